#pragma once

#include "kit/ui/ViewController.h"

#include <memory>

class ProjectEditingView;

// The controller of the editing screen: its view is one `ProjectEditingView` over the whole screen.
// Its interface stays portrait whatever the device does; the screen turns its controls instead.
// Thread: main.
class ProjectEditingViewController final : public kit::ViewController {
public:
    ProjectEditingViewController();

    const std::shared_ptr<ProjectEditingView>& projectEditingView() const { return editingView; }

    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    bool shouldAutorotate() const override { return false; }
    int preferredInterfaceOrientationForPresentation() const;

private:
    std::shared_ptr<ProjectEditingView> editingView;
};
