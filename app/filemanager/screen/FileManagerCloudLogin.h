#pragma once

#include "app/cloud/CloudSyncScreen.h"
#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"

#include "kit/foundation/Value.h"

#include <memory>
#include <string>

class FileManagerViewController;

// The file manager screen's side of the cloud sign-in: it shows the sign-in panel over the screen
// and is the panel's owner (the sign-in and a new account go to the screen's synchroniser), opens
// the panel from the "Shared" root while no sign-in is stored and from the settings' "Create
// account", and tells the settings screen what it knows of the signed-in user. Thread: main.
class ScreenCloudLogin final : public FMKoofrLoginViewDelegate, public std::enable_shared_from_this<ScreenCloudLogin> {
public:
    explicit ScreenCloudLogin(FileManagerViewController& screen);

    void showKoofrLogin(bool preferCreate);
    FMKoofrLoginView* panel() const;

    // The settings' cloud names this side answers ("createCloudAccount").
    void settingChanged(const std::string& name);
    // The settings screen's questions "koofrUserName", "koofrUserEmail", "koofrUserProfilePicture",
    // answered into `answers` under "userName", "userEmail" and "userProfilePicture".
    void addCustomValues(const kit::Value::Dictionary& wanted, kit::Value::Dictionary& answers) const;
    // The settings screen's form of what is known of the user.
    static kit::Value::Dictionary settingsDetails(const CloudSyncScreen::UserInfo& info);

    bool koofrLoginWithUserName(
        const std::string& userName, const std::string& password, Done success, Failure failure) override;
    void koofrUserCreated(const std::string& userName, const std::string& password) override;
    void koofrLoginViewWillClose() override;

private:
    FileManagerViewController& screen;
};
