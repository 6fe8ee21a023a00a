#pragma once

#include "kit/ui/View.h"

#include <cstdint>

class ZEBView;

// Receives the four touch phases of a `ZEBView`: type 0 began, 1 moved, 2 ended, 3 cancelled.
class ZEBViewDelegate {
public:
    virtual ~ZEBViewDelegate() = default;
    virtual void viewTouches(ZEBView& view, const kit::TouchSet& touches, const kit::Event& event, int type) = 0;
};

// A view with a position key that hands its touches to its delegate instead of passing them up
// the responder chain. The container's drag layer is a plain one; every item view is one.
// Thread: main.
class ZEBView : public kit::View {
public:
    explicit ZEBView(kit::Rect frame = {});

    // Not owned; an item view is its own delegate, so it never outlives it.
    void setDelegate(ZEBViewDelegate* touchDelegate) { delegate = touchDelegate; }

    std::int64_t key() const { return viewKey; }
    virtual void setKey(std::int64_t key) { viewKey = key; }
    // From a touch's beginning until it ends or is cancelled.
    bool tracking() const { return isTracking; }
    // While the view is part of a running drag.
    bool dragging() const { return isDragging; }
    void setDragging(bool dragging) { isDragging = dragging; }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesCancelled(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    void forward(const kit::TouchSet& touches, const kit::Event& event, int type);

    ZEBViewDelegate* delegate = nullptr;
    std::int64_t viewKey = 0;
    bool isTracking = false;
    bool isDragging = false;
};
