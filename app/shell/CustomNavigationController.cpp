/*
 * Passes each rotation question to the screen that is visible now, and falls back to the kit's own
 * navigation controller when there is none.
 */
#include "app/shell/CustomNavigationController.h"

bool CustomNavigationController::shouldAutorotate() const
{
    auto visible = visibleViewController();
    return visible ? visible->shouldAutorotate() : kit::NavigationController::shouldAutorotate();
}

unsigned CustomNavigationController::supportedInterfaceOrientations() const
{
    auto visible = visibleViewController();
    return visible ? visible->supportedInterfaceOrientations()
                   : kit::NavigationController::supportedInterfaceOrientations();
}
