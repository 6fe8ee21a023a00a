/*
 * Builds the editing view over the shared screen rectangle and installs it as the controller's
 * view, so both pointers name one object; the orientation answers then hold the interface to
 * portrait.
 */
#include "app/editor/ProjectEditingViewController.h"

#include "app/editor/ProjectEditingView.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/Device.h"

ProjectEditingViewController::ProjectEditingViewController()
    : editingView(std::make_shared<ProjectEditingView>(StaticDataContainer::shared().screenRect()))
{
    setView(editingView);
}

unsigned ProjectEditingViewController::supportedInterfaceOrientations() const
{
    return kit::kInterfaceOrientationMaskPortrait;
}

bool ProjectEditingViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    // Upside-down portrait is refused as well, since only the one upright code matches.
    return orientation == kit::kDeviceOrientationPortrait;
}

int ProjectEditingViewController::preferredInterfaceOrientationForPresentation() const
{
    return kit::kDeviceOrientationPortrait;
}
