#include "app/editor/ObjectPanelView.h"

#include "app/editor/ProjectEditingView.h"
#include "app/foundation/StaticDataContainer.h"

ObjectPanelView::ObjectPanelView(const kit::Rect& frame)
    : kit::View(frame)
    , host(StaticDataContainer::shared().projectEditingViewRef().get())
{
}

void ObjectPanelView::showInHost()
{
    if (const auto screen = host.lock())
        screen->addSubview(shared_from_this());
}

void ObjectPanelView::dismissFromHost()
{
    if (dismissAction)
        dismissAction();
    removeFromSuperview();
}
