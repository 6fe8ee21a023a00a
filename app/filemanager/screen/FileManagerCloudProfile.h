#pragma once

#include "app/filemanager/cloudpanels/FMKoofrUserSettings.h"

#include <memory>
#include <optional>
#include <string>

class FileManagerViewController;

// The file manager screen's side of the cloud profile panel: it shows the panel over the screen
// filled with what the cloud client knows of the user, sends what the user saved to the service
// (the names in one user change, the picture as an upload; the answers only reach the log) and
// tells the open settings screen the new name and picture at once, before the service answered.
// Thread: main.
class ScreenCloudProfile final : public FMKoofrUserSettingsDelegate,
                                 public std::enable_shared_from_this<ScreenCloudProfile> {
public:
    explicit ScreenCloudProfile(FileManagerViewController& screen);

    void showKoofrUserSettings();
    FMKoofrUserSettings* panel() const;

    void saveUserWithName(const std::optional<std::string>& firstName, const std::optional<std::string>& lastName,
        const std::optional<kit::Image>& image) override;
    void koofrUserSettingsWillClose() override;
    void presentViewController(std::shared_ptr<kit::ViewController> picker, bool animated) override;
    void dismissViewController(const std::shared_ptr<kit::ViewController>& picker, bool animated) override;

private:
    FileManagerViewController& screen;
};
