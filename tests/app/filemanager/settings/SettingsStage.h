#pragma once

#include "app/filemanager/settings/FMSettings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "kit/ui/ViewController.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The standard user defaults, which the settings screens read and write.
inline std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

// Records what the settings screen tells its owner, and answers as the file manager screen would.
class RecordingOwner final : public FMSettingsDelegate {
public:
    void showSettingsBackButton(bool show) override { requests.push_back(show ? "back" : "no back"); }
    void showSettingsSaveButton(bool show) override { requests.push_back(show ? "save" : "no save"); }
    std::string getHelpURL(double, double) override { return helpURL; }
    void settingChanged(const std::string& name, const kit::Value& customData) override
    {
        announced.push_back(name);
        data.push_back(customData);
    }
    bool isLoggedInToKoofr() override { return loggedIn; }
    kit::Value::Dictionary getCustomValues(const kit::Value::Dictionary& wanted) override;
    void presentMailComposer(std::shared_ptr<kit::ViewController> composer) override
    {
        root->presentViewController(std::move(composer), true);
    }
    void showKoofrUserSettings() override { ++profileShown; }
    std::uint64_t getAvailableStorageSpace() override { return 0; }
    std::uint64_t getUsedStorage() override { return 0; }

    std::optional<kit::Value::Array> whatsNewPages;
    kit::Value::Dictionary cloudUser; // "userName", "userEmail", "userProfilePicture"
    std::string helpURL;
    bool loggedIn = false;
    std::vector<std::string> requests;
    std::vector<std::string> announced;
    std::vector<kit::Value> data;
    int profileShown = 0;
    std::shared_ptr<kit::ViewController> root = std::make_shared<kit::ViewController>();
};

// A device profile on the manual clock in a fresh home, with the values a first start writes; the
// settings screen shown over the whole screen of a root view controller.
class SettingsStage {
public:
    explicit SettingsStage(const std::string& profile, bool firstStart = true);
    ~SettingsStage();

    FMSettings& open();
    void settle() { host->advance(0.5); }
    void keepScreenshot(const std::string& name);
    // "category/action/label" of the usage events sent so far.
    static std::vector<std::string> events();

    TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<FMSettings> screen;
};

} // namespace test
