// The screen's side of the cloud sign-in panel.
#include "app/filemanager/screen/FileManagerCloudLogin.h"

#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"

ScreenCloudLogin::ScreenCloudLogin(FileManagerViewController& screen)
    : screen(screen)
{
}

void FileManagerViewController::showKoofrLogin(bool preferCreate)
{
    cloudLoginSide().showKoofrLogin(preferCreate);
}

ScreenCloudLogin& FileManagerViewController::cloudLoginSide()
{
    // Made on first use and then kept. It must be held by a shared pointer, because the panel's
    // delegate comes from `weak_from_this`, which would be empty otherwise.
    if (!cloudLogin)
        cloudLogin = std::make_shared<ScreenCloudLogin>(*this);
    return *cloudLogin;
}

void ScreenCloudLogin::showKoofrLogin(bool preferCreate)
{
    // The screen's panel slot doubles as the flag that a panel is open, so a second request is
    // dropped, even if it prefers the other mode.
    if (screen.koofrLoginPanel())
        return;
    auto panel
        = FMKoofrLoginView::initWithDelegate(std::weak_ptr<FMKoofrLoginViewDelegate>(weak_from_this()), preferCreate);
    screen.koofrLoginPanel() = panel;
    screen.addSubview(panel);
    screen.hideTapToAddButton();
}

FMKoofrLoginView* ScreenCloudLogin::panel() const
{
    // The cast gives null both for an empty slot and for a panel of another type.
    return dynamic_cast<FMKoofrLoginView*>(screen.koofrLoginPanel().get());
}

void ScreenCloudLogin::koofrLoginViewWillClose()
{
    // Emptying the slot is what allows `showKoofrLogin` to open a panel again.
    screen.koofrLoginPanel().reset();
}

bool ScreenCloudLogin::koofrLoginWithUserName(
    const std::string& userName, const std::string& password, Done success, Failure failure)
{
    return screen.cloudSynchroniser().koofrLoginWithUserName(
        userName, password, std::move(success), std::move(failure));
}

void ScreenCloudLogin::koofrUserCreated(const std::string& userName, const std::string& password)
{
    screen.cloudSynchroniser().koofrUserCreated(userName, password);
}

void ScreenCloudLogin::settingChanged(const std::string& name)
{
    // Other setting names are ignored. This one opens the panel with account creation preferred.
    if (name == "createCloudAccount")
        showKoofrLogin(true);
}

kit::Value::Dictionary ScreenCloudLogin::settingsDetails(const CloudSyncScreen::UserInfo& info)
{
    // A field that is not known gets no entry rather than an empty one, and a picture that cannot
    // be turned into PNG data is left out in the same way.
    kit::Value::Dictionary details;
    if (info.userName)
        details["userName"] = kit::Value(*info.userName);
    if (info.userEmail)
        details["userEmail"] = kit::Value(*info.userEmail);
    if (info.userProfilePicture)
        if (auto png = info.userProfilePicture->pngData())
            details["userProfilePicture"] = kit::Value(std::move(*png));
    return details;
}

void ScreenCloudLogin::addCustomValues(const kit::Value::Dictionary& wanted, kit::Value::Dictionary& answers) const
{
    const kit::Value::Dictionary known = settingsDetails(screen.cloudSynchroniser().signedInUser());
    // In each pair the first name is the question and the second is the key of the answer. If
    // "koofrUserEmail" is wanted and the address is known, it is stored under "userEmail"; if it
    // is not known, `answers` gets no such entry. Questions outside these three are left
    // untouched.
    for (const auto& [asked, answer] :
        { std::pair { "koofrUserName", "userName" }, std::pair { "koofrUserEmail", "userEmail" },
            std::pair { "koofrUserProfilePicture", "userProfilePicture" } })
        if (wanted.contains(asked))
            if (const auto value = known.find(answer); value != known.end())
                answers[answer] = value->second;
}
