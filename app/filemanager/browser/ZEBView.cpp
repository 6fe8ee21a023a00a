/*
 * Reduces the four touch callbacks to one delegate message with a phase number. The tracking flag
 * is updated before the delegate is told, so the delegate already reads the new state.
 */
#include "app/filemanager/browser/ZEBView.h"

ZEBView::ZEBView(kit::Rect frame)
    : kit::View(frame)
{
}

void ZEBView::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    isTracking = true;
    forward(touches, event, 0);
}

void ZEBView::touchesMoved(const kit::TouchSet& touches, const kit::Event& event)
{
    forward(touches, event, 1);
}

void ZEBView::touchesEnded(const kit::TouchSet& touches, const kit::Event& event)
{
    isTracking = false;
    forward(touches, event, 2);
}

void ZEBView::touchesCancelled(const kit::TouchSet& touches, const kit::Event& event)
{
    isTracking = false;
    forward(touches, event, 3);
}

void ZEBView::forward(const kit::TouchSet& touches, const kit::Event& event, int type)
{
    // Nothing is sent without a delegate or touches, though the tracking flag has changed by then.
    if (!delegate || touches.empty())
        return;
    auto keepAlive = shared_from_this(); // the delegate's answer may take the view off its container
    delegate->viewTouches(*this, touches, event, type);
}
