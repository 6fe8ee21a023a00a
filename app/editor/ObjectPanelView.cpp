/*
 * Ties a panel to an editing screen through a weak pointer: showing it does nothing once that
 * screen has gone, while dismissing works without the screen.
 */
#include "app/editor/ObjectPanelView.h"

#include "app/editor/ProjectEditingView.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/Control.h"

ObjectPanelView::ObjectPanelView(const kit::Rect& frame)
    : ObjectPanelView(frame, StaticDataContainer::shared().projectEditingViewRef().get())
{
}

ObjectPanelView::ObjectPanelView(const kit::Rect& frame, const std::shared_ptr<ProjectEditingView>& hostView)
    : kit::View(frame)
    , host(hostView)
{
}

void ObjectPanelView::addDismissButton(kit::Control& control)
{
    // The control may outlive the panel (it belongs to whoever made it): the panel is held weakly.
    std::weak_ptr<kit::View> weakSelf = shared_from_this();
    // The locked pointer keeps the panel alive until `dismiss` returns, even if leaving its
    // superview drops the last other owner.
    control.addTarget(
        [weakSelf](kit::Control&) {
            if (auto self = weakSelf.lock())
                std::dynamic_pointer_cast<ObjectPanelView>(self)->dismiss(nullptr);
        },
        kit::kControlEventTouchUpInside);
}

void ObjectPanelView::showInHost()
{
    if (const auto screen = host.lock())
        screen->addSubview(shared_from_this());
}

void ObjectPanelView::dismissFromHost()
{
    // The action runs while the panel is still in its superview.
    if (dismissAction)
        dismissAction();
    removeFromSuperview();
}
