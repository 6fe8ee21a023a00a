#pragma once

#include "kit/ui/ScrollView.h"

#include <memory>

class CustomScrollView;

// What a `CustomScrollView` tells its owner of the touches it sees; each default does nothing.
class CustomScrollViewViewDelegate {
public:
    virtual ~CustomScrollViewViewDelegate() = default;
    virtual void scroolViewTouchesBegan(CustomScrollView&, const kit::TouchSet&, const kit::Event&) { }
    virtual void scroolViewTouchesMoved(CustomScrollView&, const kit::TouchSet&, const kit::Event&) { }
    virtual void scroolViewTouchesEnded(CustomScrollView&, const kit::TouchSet&, const kit::Event&) { }
};

// A scroll view that reports touches to its owner before handling them itself: began and ended
// only while it is not being dragged, moved always.
// Thread: main.
class CustomScrollView final : public kit::ScrollView {
public:
    explicit CustomScrollView(kit::Rect frame = {})
        : kit::ScrollView(frame)
    {
    }

    void setOwner(std::weak_ptr<CustomScrollViewViewDelegate> delegate) { owner = std::move(delegate); }
    int scrollAnimationTag() const { return animationTag; }
    void setScrollAnimationTag(int tag) { animationTag = tag; }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    std::weak_ptr<CustomScrollViewViewDelegate> owner;
    int animationTag = 0;
};
