#pragma once

#include "app/drawing/ObjectEditingPanel.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>

class ProjectEditingView;

namespace kit {
class Control;
}

// The view every object panel builds on: the editing screen it is shown in (read once, when the
// panel is made, and not retained) and the action its dismissal runs, which ends the object's edit
// mode.
// Thread: main.
class ObjectPanelView : public kit::View, public ObjectEditingPanel {
public:
    void setCenter(kit::Point center) override { kit::View::setCenter(center); }
    void setDismissAction(std::function<void()> action) { dismissAction = std::move(action); }
    std::shared_ptr<ProjectEditingView> hostView() const { return host.lock(); }
    // A lift inside `control` closes the panel as `dismiss` with no successor does.
    void addDismissButton(kit::Control& control);

protected:
    // Shown in the editing screen registered when the panel is made.
    explicit ObjectPanelView(const kit::Rect& frame);
    // Shown in `hostView`, whichever screen is registered.
    ObjectPanelView(const kit::Rect& frame, const std::shared_ptr<ProjectEditingView>& hostView);

    // Adds the panel as the last subview of the editing screen.
    void showInHost();
    // Runs the dismiss action, when there is one, then takes the panel off the screen.
    void dismissFromHost();

private:
    std::weak_ptr<ProjectEditingView> host;
    std::function<void()> dismissAction;
};
