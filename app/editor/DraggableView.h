#pragma once

#include "kit/ui/ImageView.h"
#include "kit/ui/Touch.h"

#include <memory>

class DraggableView;

// What a draggable view tells the object that moves it: each touch that begins, moves, ends or is
// cancelled on it, with the view. The view does not move itself.
// Thread: main.
class DraggableViewTouchEvents {
public:
    virtual ~DraggableViewTouchEvents() = default;
    virtual void touchesInDraggableViewBeganCall(DraggableView& view, const kit::TouchSet& touches) = 0;
    virtual void touchesInDraggableViewMovedCall(DraggableView& view, const kit::TouchSet& touches) = 0;
    virtual void touchesInDraggableViewEndedCall(DraggableView& view, const kit::TouchSet& touches) = 0;
    virtual void touchesInDraggableViewCanceledCall(DraggableView& view, const kit::TouchSet& touches) = 0;
};

// A picture that takes touches and reports them to its touch delegate (held weakly), which decides
// where the view goes. Its touches end here: they do not climb to the superview.
// Thread: main.
class DraggableView : public kit::ImageView {
public:
    explicit DraggableView(const kit::Rect& frame = {});
    ~DraggableView() override;

    // Whether a finger is down on the view.
    bool selected() const { return !currentTouches.empty(); }
    std::shared_ptr<DraggableViewTouchEvents> touchDelegate() const { return delegate.lock(); }
    void setTouchDelegate(std::weak_ptr<DraggableViewTouchEvents> touchDelegate)
    {
        delegate = std::move(touchDelegate);
    }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesCancelled(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    void forget(const kit::TouchSet& touches);

    kit::TouchSet currentTouches;
    std::weak_ptr<DraggableViewTouchEvents> delegate;
};
