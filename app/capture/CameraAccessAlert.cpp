/*
 * Shows the alert about denied camera access and handles its answer in the same object. `show`
 * picks the buttons by system version, makes the alert its own delegate and presents it; the
 * dismissal then opens the settings page if that button was chosen.
 */
#include "app/capture/CameraAccessAlert.h"

#include "app/foundation/PopupResources.h"
#include "app/foundation/SDCont.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Application.h"

namespace {

constexpr const char* kApplicationSettingsURL = "app-settings:";
constexpr int kSettingsButton = 1;

std::string accessDeniedText()
{
    return kit::format(popup_resources::text("_CAMERA_ACCESS_DENIED_"), kit::Bundle::main().infoString("CFBundleName"));
}

} // namespace

// The base class gets an empty delegate because no shared pointer to this object exists during
// construction; `show` sets the real one afterwards.
CameraAccessAlert::CameraAccessAlert(std::optional<std::string> cancel, std::vector<std::string> others)
    : kit::AlertView("", accessDeniedText(), std::weak_ptr<kit::AlertViewDelegate>(), std::move(cancel), std::move(others))
{
}

std::shared_ptr<CameraAccessAlert> CameraAccessAlert::show(int tag)
{
    std::shared_ptr<CameraAccessAlert> alert;
    if (SDCont::shared().mainIOSVersion() < 8)
        alert = std::make_shared<CameraAccessAlert>(popup_resources::text("Ok"), std::vector<std::string> {});
    else
        alert = std::make_shared<CameraAccessAlert>(
            popup_resources::text("Cancel"), std::vector<std::string> { popup_resources::text("Settings") });
    // The shown alert is held by its window, and so is its answer.
    alert->setDelegate(std::weak_ptr<kit::AlertViewDelegate>(alert));
    alert->setTag(tag);
    // The call is qualified because the static `show(int)` hides the base class's method of the
    // same name.
    alert->kit::AlertView::show();
    return alert;
}

void CameraAccessAlert::alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex)
{
    // Only the two-button form has a "Settings" button.
    if (buttonIndex == kSettingsButton && alert.numberOfButtons() > kSettingsButton)
        kit::Application::shared().openURL(kApplicationSettingsURL);
}
