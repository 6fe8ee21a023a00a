/*
 * Tracks which fingers are down on a picture view and passes each touch event to the delegate. The
 * list is updated before the delegate is called, so `selected()` already gives the new answer
 * inside the callback.
 */
#include "app/editor/DraggableView.h"

#include <algorithm>

DraggableView::DraggableView(const kit::Rect& frame)
    : kit::ImageView(frame)
{
    setUserInteractionEnabled(true);
}

DraggableView::~DraggableView() = default;

void DraggableView::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    for (const auto& touch : touches) {
        // A touch that is already listed is not added again, so the list holds each finger once.
        if (std::ranges::find(currentTouches, touch) == currentTouches.end())
            currentTouches.push_back(touch);
    }
    // The delegate may take the view away while it handles the touch.
    const auto keepAlive = shared_from_this();
    if (auto receiver = delegate.lock())
        receiver->touchesInDraggableViewBeganCall(*this, touches);
}

void DraggableView::touchesMoved(const kit::TouchSet& touches, const kit::Event&)
{
    // `shared_from_this` requires the view to be owned by a shared pointer.
    const auto keepAlive = shared_from_this();
    if (auto receiver = delegate.lock())
        receiver->touchesInDraggableViewMovedCall(*this, touches);
}

void DraggableView::touchesEnded(const kit::TouchSet& touches, const kit::Event&)
{
    forget(touches);
    const auto keepAlive = shared_from_this();
    if (auto receiver = delegate.lock())
        receiver->touchesInDraggableViewEndedCall(*this, touches);
}

void DraggableView::touchesCancelled(const kit::TouchSet& touches, const kit::Event&)
{
    forget(touches);
    const auto keepAlive = shared_from_this();
    if (auto receiver = delegate.lock())
        receiver->touchesInDraggableViewCanceledCall(*this, touches);
}

void DraggableView::forget(const kit::TouchSet& touches)
{
    // Only the given touches go: with two fingers down and one lifted, one stays and `selected()`
    // remains true.
    std::erase_if(
        currentTouches, [&](const auto& touch) { return std::ranges::find(touches, touch) != touches.end(); });
}
