#pragma once

#include "kit/ui/NavigationController.h"

// The application's navigation stack. Whether the interface turns, and to which orientations, is
// for the screen the user sees to say, so the editor and the file manager each keep their own.
// Thread: main.
class CustomNavigationController final : public kit::NavigationController {
public:
    using kit::NavigationController::NavigationController;

    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
};
