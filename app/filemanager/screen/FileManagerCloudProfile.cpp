// The screen's side of the cloud profile panel.
#include "app/filemanager/screen/FileManagerCloudProfile.h"

#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"

#include "kit/foundation/Log.h"

namespace {

// Opens the profile panel filled from the cloud client and hands what was saved to the client and
// to the cloud side of the screen. The open panel is held by the screen and not here: a set
// pointer blocks a second panel, and koofrUserSettingsWillClose frees the place again. Empty names
// count as unknown, so the panel gets no value instead of an empty text. A missing client does not
// stop the work; the panel opens without details, and saving logs a failure.
std::optional<std::string> known(const std::string& value)
{
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

void logOutcome(const char* what, bool ok)
{
    kit::logDebug(std::string(what) + (ok ? " OK" : " fail"));
}

} // namespace

ScreenCloudProfile::ScreenCloudProfile(FileManagerViewController& screen)
    : screen(screen)
{
}

void FileManagerViewController::showKoofrUserSettings()
{
    cloudProfileSide().showKoofrUserSettings();
}

ScreenCloudProfile& FileManagerViewController::cloudProfileSide()
{
    // Made on first use, and as a shared object because the panel is given a weak pointer to it as
    // its delegate.
    if (!cloudProfile)
        cloudProfile = std::make_shared<ScreenCloudProfile>(*this);
    return *cloudProfile;
}

void ScreenCloudSide::showKoofrUserSettings()
{
    screen.showKoofrUserSettings();
}

void ScreenCloudProfile::showKoofrUserSettings()
{
    // One panel at a time: a second request is ignored until koofrUserSettingsWillClose has
    // emptied the pointer.
    if (screen.koofrUserSettingsPanel())
        return;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<kit::Image> picture;
    if (const auto client = screen.cloudSynchroniser().getKoofrManager()) {
        firstName = known(client->userFirstName);
        lastName = known(client->userLastName);
        picture = client->userProfilePicture;
    }
    auto shown = FMKoofrUserSettings::initWithDelegate(
        std::weak_ptr<FMKoofrUserSettingsDelegate>(weak_from_this()), firstName, lastName, picture);
    screen.koofrUserSettingsPanel() = shown;
    screen.addSubview(shown);
    screen.hideTapToAddButton();
}

FMKoofrUserSettings* ScreenCloudProfile::panel() const
{
    // Null when no panel is open or when the view held there is of another type.
    return dynamic_cast<FMKoofrUserSettings*>(screen.koofrUserSettingsPanel().get());
}

void ScreenCloudProfile::koofrUserSettingsWillClose()
{
    screen.koofrUserSettingsPanel().reset();
}

void ScreenCloudProfile::presentViewController(std::shared_ptr<kit::ViewController> picker, bool animated)
{
    screen.presentViewController(std::move(picker), animated);
}

void ScreenCloudProfile::dismissViewController(const std::shared_ptr<kit::ViewController>& picker, bool animated)
{
    // Closes the picker if it is the one on show; a controller presented in the meantime stays.
    if (picker && screen.presentedViewController() == picker)
        screen.dismissViewController(animated);
}

void ScreenCloudProfile::saveUserWithName(const std::optional<std::string>& firstName,
    const std::optional<std::string>& lastName, const std::optional<kit::Image>& image)
{
    CloudSyncScreen::UserInfo settingsDetails;
    const auto client = screen.cloudSynchroniser().getKoofrManager();
    auto& sd = FMSDCont::shared();
    if (firstName || lastName) {
        // Without a client (the sign-in of a new account failed) there is nobody to tell.
        if (client)
            client->modifyUserWithEmail(
                std::nullopt, firstName, lastName, std::nullopt, std::nullopt, [] { logOutcome("user names", true); },
                [](const std::optional<kit::Error>&) { logOutcome("user names", false); });
        else
            logOutcome("user names", false);
        if (firstName)
            sd.tEvent("Cloud", "didAddProfileName", "");
        if (lastName)
            sd.tEvent("Cloud", "didAddProfileSurname", "");
        // Both names are read from the client, so the settings screen gets a full name even if one
        // of them was saved: "Ann" and "Lee" give "Ann Lee".
        if (client)
            settingsDetails.userName = client->userFirstName + " " + client->userLastName;
    }
    if (image) {
        if (client)
            client->setUserProfilePictureWithImage(
                *image, [] { logOutcome("profile picture", true); },
                [](const std::optional<kit::Error>&) { logOutcome("profile picture", false); });
        else
            logOutcome("profile picture", false);
        sd.tEvent("Cloud", "didAddProfileImage", "");
        if (client)
            settingsDetails.userProfilePicture = client->userProfilePicture;
    }
    // Runs on every save, also without a client or with nothing given; the details not filled in
    // above then stay unset.
    screen.cloudSide().didLoginToKoofr(settingsDetails);
}
