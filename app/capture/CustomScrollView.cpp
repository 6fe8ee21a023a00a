/*
 * Passes touches to the owner and then to the base scroll view, which gets them even when the
 * owner is gone or a drag holds back the report.
 */
#include "app/capture/CustomScrollView.h"

void CustomScrollView::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    if (!isDragging()) {
        if (const auto delegate = owner.lock())
            delegate->scroolViewTouchesBegan(*this, touches, event);
    }
    kit::ScrollView::touchesBegan(touches, event);
}

void CustomScrollView::touchesMoved(const kit::TouchSet& touches, const kit::Event& event)
{
    // Without a dragging check, so the owner can also follow the finger during a scroll.
    if (const auto delegate = owner.lock())
        delegate->scroolViewTouchesMoved(*this, touches, event);
    kit::ScrollView::touchesMoved(touches, event);
}

void CustomScrollView::touchesEnded(const kit::TouchSet& touches, const kit::Event& event)
{
    if (!isDragging()) {
        if (const auto delegate = owner.lock())
            delegate->scroolViewTouchesEnded(*this, touches, event);
    }
    kit::ScrollView::touchesEnded(touches, event);
}
