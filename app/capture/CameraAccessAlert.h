#pragma once

#include "kit/ui/AlertView.h"

#include <memory>

// The alert telling the user that the application may not use the camera: an empty title, the
// text of "_CAMERA_ACCESS_DENIED_" with the application's name, and "Ok" alone before system
// version 8, else "Cancel" and "Settings". It answers "Settings" itself by opening the application's
// settings page, so the answer still comes after the view that showed it is gone.
// Thread: main.
class CameraAccessAlert final : public kit::AlertView, public kit::AlertViewDelegate {
public:
    static std::shared_ptr<CameraAccessAlert> show(int tag);

    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;

    CameraAccessAlert(std::optional<std::string> cancel, std::vector<std::string> others); // through `show`
};
