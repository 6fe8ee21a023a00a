#pragma once

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ScrollPhysics.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>

namespace kit {

class ScrollView;
class Timer;

// What a scroll view tells its delegate; each default does nothing. Velocities are in points per
// second, positive when the content offset grows.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // Every change of the content offset, by the user, by deceleration or by the program.
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // The finger lifts; `targetContentOffset` is where the content will come to rest and may be
    // changed to stop elsewhere.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point& /*targetContentOffset*/) { }
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    // An animated `setContentOffset` or `scrollRectToVisible` arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

// A view whose bounds' origin (the content offset) moves over a larger content. The user drags
// the content with a pan gesture; on lift it coasts to rest (or to the next page with paging),
// bouncing back from beyond the edges when `bounces`. With scrolling switched off the user cannot
// move it, while programmatic scrolling still works.
//
// Touches land in the content first: a subview receives the touch at once, and when the finger
// starts to pan the scroll view takes the touch over and cancels the subview's touches, unless
// `touchesShouldCancelInContentView` answers false for the touched view; then the scroll view
// stays still and the subview keeps the touch (an item being dragged, for instance).
// Thread: main.
class ScrollView : public View {
public:
    // Answers for every scroll view whether a pan may take a touch from `view`; the application
    // installs its own rule once. Without one, controls keep their touches and other views give
    // them up.
    using ContentTouchPolicy = std::function<bool(const View& view)>;
    static void setContentTouchPolicy(ContentTouchPolicy policy);
    // The rule without a policy, for a policy that decides only for views of its own kind.
    static bool defaultContentTouchRule(const View& view);

    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;

    Size contentSize() const { return content; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Moves at once (ending any deceleration or scrolling animation) and tells the delegate.
    void setContentOffset(Point offset);
    // Animated: eases to the offset, telling the delegate of each step and then
    // `scrollViewDidEndScrollingAnimation`; nothing happens when it is already there.
    void setContentOffset(Point offset, bool animated);
    // Scrolls the least needed to show `rect` (content coordinates), within the content.
    void scrollRectToVisible(const Rect& rect, bool animated);
    const EdgeInsets& contentInset() const { return inset; }
    void setContentInset(const EdgeInsets& insets);

    bool pagingEnabled() const { return paging; }
    void setPagingEnabled(bool enabled) { paging = enabled; }
    bool bounces() const { return bouncing; }
    void setBounces(bool bounces) { bouncing = bounces; }
    bool alwaysBounceVertical() const { return bounceVertical; }
    void setAlwaysBounceVertical(bool always) { bounceVertical = always; }
    bool alwaysBounceHorizontal() const { return bounceHorizontal; }
    void setAlwaysBounceHorizontal(bool always) { bounceHorizontal = always; }
    bool scrollEnabled() const { return userScrolling; }
    void setScrollEnabled(bool enabled);
    bool showsHorizontalScrollIndicator() const { return horizontalIndicatorShown; }
    void setShowsHorizontalScrollIndicator(bool shows) { horizontalIndicatorShown = shows; }
    bool showsVerticalScrollIndicator() const { return verticalIndicatorShown; }
    void setShowsVerticalScrollIndicator(bool shows) { verticalIndicatorShown = shows; }
    double decelerationRate() const { return rate; }
    void setDecelerationRate(double decelerationRate) { rate = decelerationRate; }

    bool isTracking() const { return dragging; }
    bool isDragging() const { return dragging; }
    bool isDecelerating() const { return decelerating; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { scrollDelegate = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return scrollDelegate.lock(); }
    GestureRecognizer& panGestureRecognizer() { return *pan; }

    // Whether a pan may cancel the touches of `view`, a subview where a touch began.
    virtual bool touchesShouldCancelInContentView(const View& view);

    void layoutSubviews() override;

protected:
    // Runs after every change of the content offset, before the delegate hears of it, so a
    // subclass can bring its content up to date (a table lays out the rows that came into view).
    virtual void contentOffsetDidChange() { }

private:
    class PanDelegate;
    friend class PanDelegate;

    Point minimumOffset() const;
    Point maximumOffset() const;
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    bool panShouldBegin();
    void panChanged();
    void panBegan();
    void panMoved();
    void panEnded();
    Point restingTarget(Point velocity) const;
    // Glides to `target`; `ending` runs once it arrives.
    void glide(Point target, double glideRate, std::function<void()> ending);
    void glideStep();
    void stopGlide();
    void moveContent(Point offset);
    void updateIndicators();

    Size content;
    EdgeInsets inset;
    bool paging = false;
    bool bouncing = true;
    bool bounceVertical = false;
    bool bounceHorizontal = false;
    bool userScrolling = true;
    bool horizontalIndicatorShown = true;
    bool verticalIndicatorShown = true;
    double rate = scroll_physics::kNormalDecelerationRate;
    bool dragging = false;
    bool decelerating = false;
    Point dragStartOffset;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate;
    std::vector<std::weak_ptr<View>> touchedViews;
    std::shared_ptr<PanDelegate> panDelegate;
    std::shared_ptr<GestureRecognizer> pan;

    scroll_physics::Deceleration glideX;
    scroll_physics::Deceleration glideY;
    double glideStart = 0;
    std::shared_ptr<Timer> glideTimer;
    std::function<void()> glideEnding;
    std::shared_ptr<View> horizontalIndicator;
    std::shared_ptr<View> verticalIndicator;
};

} // namespace kit
