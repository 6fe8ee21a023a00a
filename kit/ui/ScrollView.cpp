/*
 * Moves a view's bounds origin over its content, by drag, by timed glide or at once. The pan
 * recognizer's callback leads through panBegan, panMoved and panEnded; a lift picks a target and
 * starts a glide, which a repeating timer advances. These paths change the offset through
 * moveContent, which updates the indicators, then the subclass hook, then the delegate. One glide
 * can run at a time, and starting or stopping one discards the previous ending callback. The view
 * must be owned by a shared_ptr, since moving and gliding call shared_from_this.
 */
#include "kit/ui/ScrollView.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Control.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace physics = scroll_physics;

namespace {

    constexpr double kFrameInterval = 1.0 / 60;
    constexpr double kIndicatorThickness = 2.5;
    constexpr double kIndicatorMargin = 2;
    constexpr double kIndicatorMinimumLength = 7;

    ScrollView::ContentTouchPolicy& contentTouchPolicy()
    {
        // One policy shared by all scroll views, built on first use so that it can be set during
        // static initialisation too.
        static ScrollView::ContentTouchPolicy policy;
        return policy;
    }

} // namespace

// The pan recognizer's say: a scroll view decides whether its pan may start.
class ScrollView::PanDelegate final : public GestureRecognizerDelegate {
public:
    explicit PanDelegate(ScrollView& owner)
        : owner(owner)
    {
    }
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return owner.panShouldBegin(); }
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) override
    {
        // The views the current gesture's fingers landed in, asked about when the pan begins.
        if (recognizer.numberOfTouches() == 0)
            owner.touchedViews.clear();
        // Kept as weak references, so the list does not hold a removed view alive until the pan
        // begins.
        owner.touchedViews.push_back(touch.view());
        return true;
    }

private:
    ScrollView& owner; // the scroll view owns this delegate
};

void ScrollView::setContentTouchPolicy(ContentTouchPolicy policy)
{
    contentTouchPolicy() = std::move(policy);
}

ScrollView::ScrollView(Rect frame)
    : View(frame)
    , panDelegate(std::make_shared<PanDelegate>(*this))
    , pan(std::make_shared<PanGestureRecognizer>([this](GestureRecognizer&) { panChanged(); }))
{
    pan->setDelegate(panDelegate);
    addGestureRecognizer(pan);
    setClipsToBounds(true);
}

ScrollView::~ScrollView()
{
    // The timer repeats, so it has to be invalidated; its callback holds the view weakly and does
    // not delay this destructor.
    if (glideTimer)
        glideTimer->invalidate();
}

bool ScrollView::touchesShouldCancelInContentView(const View& view)
{
    if (const auto& policy = contentTouchPolicy())
        return policy(view);
    return defaultContentTouchRule(view);
}

bool ScrollView::defaultContentTouchRule(const View& view)
{
    // Covers classes derived from Control as well, which a comparison of exact types would miss.
    return dynamic_cast<const Control*>(&view) == nullptr;
}

void ScrollView::setContentSize(Size size)
{
    // The offset is left as it is, even if the new content is shorter.
    content = size;
    updateIndicators();
}

void ScrollView::setContentInset(const EdgeInsets& insets)
{
    inset = insets;
}

void ScrollView::setScrollEnabled(bool enabled)
{
    userScrolling = enabled;
    pan->setEnabled(enabled);
}

Point ScrollView::minimumOffset() const
{
    return { -inset.left, -inset.top };
}

Point ScrollView::maximumOffset() const
{
    const Size size = bounds().size;
    const Point minimum = minimumOffset();
    // Content 1000 high in a 400-point view with insets 20 above and 10 below scrolls from -20 to
    // 610. Content that fits gets a maximum equal to the minimum, so the range is never reversed
    // and can be passed to std::clamp.
    return { std::max(minimum.x, content.width + inset.right - size.width),
        std::max(minimum.y, content.height + inset.bottom - size.height) };
}

bool ScrollView::scrollsHorizontally() const
{
    // The bounce flag makes an axis draggable even when its range is empty, so short content can
    // still be pulled.
    return bounceHorizontal || maximumOffset().x > minimumOffset().x;
}

bool ScrollView::scrollsVertically() const
{
    return bounceVertical || maximumOffset().y > minimumOffset().y;
}

// Takes the offset without clamping it. The glide is stopped and the flag cleared before the move,
// so the delegate already sees the view at rest when it hears of the scroll; the interrupted
// glide's ending does not run.
void ScrollView::setContentOffset(Point offset)
{
    stopGlide();
    decelerating = false;
    moveContent(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    if (offset == contentOffset()) {
        // Already there: a scroll still running elsewhere ends here rather than carrying on.
        if (glideTimer) {
            stopGlide();
            updateIndicators();
        }
        return;
    }
    decelerating = false;
    glide(offset, physics::kAnimatedScrollRate, [this] {
        if (auto listener = delegate())
            listener->scrollViewDidEndScrollingAnimation(*this);
    });
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    const Rect shown = bounds();
    // Works on one axis. A view showing 100 to 500 moves to 130 for a rectangle from 450 to 530. A
    // rectangle that starts earlier, or is at least as long as the view, is aligned by its start.
    const auto axis = [](double offset, double length, double start, double extent) {
        if (extent >= length || start < offset)
            return start;
        if (start + extent > offset + length)
            return start + extent - length;
        return offset;
    };
    Point target { axis(shown.origin.x, shown.size.width, rect.origin.x, rect.size.width),
        axis(shown.origin.y, shown.size.height, rect.origin.y, rect.size.height) };
    const Point minimum = minimumOffset();
    const Point maximum = maximumOffset();
    // Near the ends of the content the wanted alignment may lie outside the scrollable range.
    target.x = std::clamp(target.x, minimum.x, maximum.x);
    target.y = std::clamp(target.y, minimum.y, maximum.y);
    setContentOffset(target, animated);
}

void ScrollView::moveContent(Point offset)
{
    // An unchanged offset ends here, so a glide step or drag that moves nothing does not notify
    // the delegate.
    if (offset == contentOffset())
        return;
    auto keepAlive = shared_from_this(); // the delegate may take the view off the screen
    Rect shown = bounds();
    shown.origin = offset;
    setBounds(shown);
    updateIndicators();
    contentOffsetDidChange();
    if (auto listener = delegate())
        listener->scrollViewDidScroll(*this);
}

bool ScrollView::panShouldBegin()
{
    if (!userScrolling)
        return false;
    auto& recognizer = static_cast<PanGestureRecognizer&>(*pan);
    const Point moved = recognizer.translationInView(this);
    // A pan along an axis this view cannot scroll is left to an enclosing scroll view.
    const bool horizontal = std::abs(moved.x) > std::abs(moved.y);
    // Equal movement on both axes counts as vertical.
    if (horizontal ? !scrollsHorizontally() : !scrollsVertically())
        return false;
    // One refusing view among those touched is enough to stop the pan. The scroll view itself is
    // not asked about, and views that no longer exist are skipped.
    for (const auto& weakTouched : touchedViews) {
        auto touched = weakTouched.lock();
        if (touched && touched.get() != this && !touchesShouldCancelInContentView(*touched))
            return false;
    }
    return true;
}

void ScrollView::panChanged()
{
    switch (pan->state()) {
    case GestureRecognizerState::began:
        panBegan();
        break;
    case GestureRecognizerState::changed:
        panMoved();
        break;
    case GestureRecognizerState::ended:
    // A cancelled pan settles like a lifted one; otherwise `dragging` would stay set and the
    // content could remain past an edge.
    case GestureRecognizerState::cancelled:
        panEnded();
        break;
    default:
        break;
    }
}

// Catches content that is still gliding, without running that glide's ending, and records the
// offset from which the whole drag is measured.
void ScrollView::panBegan()
{
    auto keepAlive = shared_from_this();
    stopGlide();
    decelerating = false;
    dragging = true;
    dragStartOffset = contentOffset();
    // Drops the movement spent on recognising the pan, so the content does not jump by that amount
    // on the first move.
    static_cast<PanGestureRecognizer&>(*pan).setTranslation({}, this);
    if (auto listener = delegate())
        listener->scrollViewWillBeginDragging(*this);
}

void ScrollView::panMoved()
{
    const Point moved = static_cast<PanGestureRecognizer&>(*pan).translationInView(this);
    const Point minimum = minimumOffset();
    const Point maximum = maximumOffset();
    const Size size = bounds().size;
    Point offset = contentOffset();
    // The content follows the finger, so the offset changes the opposite way: from 100, a movement
    // of -30 gives 130. Working from the start of the drag rather than the last offset keeps the
    // edge damping from being applied to an already damped value.
    if (scrollsHorizontally())
        offset.x = physics::draggedOffset(dragStartOffset.x - moved.x, minimum.x, maximum.x, size.width, bouncing);
    if (scrollsVertically())
        offset.y = physics::draggedOffset(dragStartOffset.y - moved.y, minimum.y, maximum.y, size.height, bouncing);
    moveContent(offset);
}

Point ScrollView::restingTarget(Point velocity) const
{
    const Point offset = contentOffset();
    const Point minimum = minimumOffset();
    const Point maximum = maximumOffset();
    if (paging) {
        const Size page = bounds().size;
        return { physics::pagingTarget(offset.x, velocity.x, page.width, dragStartOffset.x, maximum.x),
            physics::pagingTarget(offset.y, velocity.y, page.height, dragStartOffset.y, maximum.y) };
    }
    // The result lies within the range even if the drag left the content beyond an edge, which is
    // what makes it spring back. An axis that does not scroll keeps its offset.
    return { scrollsHorizontally() ? physics::restingOffset(offset.x, velocity.x, minimum.x, maximum.x) : offset.x,
        scrollsVertically() ? physics::restingOffset(offset.y, velocity.y, minimum.y, maximum.y) : offset.y };
}

// Runs in a fixed order: choose the target, let the delegate change it, then decide from the
// result whether there is anything to glide. The delegate is fetched again for each call because
// an earlier call may have replaced or released it.
void ScrollView::panEnded()
{
    auto keepAlive = shared_from_this();
    const Point panVelocity = static_cast<PanGestureRecognizer&>(*pan).velocityInView(this);
    // The sign is turned round because the finger and the offset move in opposite directions.
    const Point velocity { scrollsHorizontally() ? -panVelocity.x : 0, scrollsVertically() ? -panVelocity.y : 0 };
    Point target = restingTarget(velocity);
    if (auto listener = delegate())
        listener->scrollViewWillEndDragging(*this, velocity, target);
    dragging = false;
    const bool willDecelerate = target != contentOffset();
    if (auto listener = delegate())
        listener->scrollViewDidEndDragging(*this, willDecelerate);
    // With no glide to follow, no later step would hide the indicators, so they are refreshed
    // here.
    if (!willDecelerate) {
        updateIndicators();
        return;
    }
    decelerating = true;
    if (auto listener = delegate())
        listener->scrollViewWillBeginDecelerating(*this);
    // At the default rate, a free glide whose target was not clamped or changed starts at exactly
    // the lift velocity, so the hand-over from finger to glide is smooth. The flag is cleared
    // before the delegate is told.
    glide(target, paging ? physics::kFastDecelerationRate : rate, [this] {
        decelerating = false;
        if (auto listener = delegate())
            listener->scrollViewDidEndDecelerating(*this);
    });
}

void ScrollView::glide(Point target, double glideRate, std::function<void()> ending)
{
    // Must come before the new ending is stored, because it clears `glideEnding`.
    stopGlide();
    const Point from = contentOffset();
    glideX = { from.x, target.x, glideRate };
    glideY = { from.y, target.y, glideRate };
    glideStart = RunLoop::main().now();
    glideEnding = std::move(ending);
    // A strong reference in the repeating timer would keep the view alive for as long as the glide
    // runs.
    std::weak_ptr<View> weakSelf = shared_from_this();
    glideTimer = Timer::scheduledTimer(kFrameInterval, true, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock())
            static_cast<ScrollView&>(*self).glideStep();
    });
}

void ScrollView::glideStep()
{
    auto keepAlive = shared_from_this();
    // Progress follows the clock, not a count of ticks, so late or missed ticks make the steps
    // larger but not the glide longer.
    const double elapsed = RunLoop::main().now() - glideStart;
    // The axes can finish at different times; the one that is done rests exactly on its target
    // while the other goes on.
    const bool done = glideX.finishedAt(elapsed) && glideY.finishedAt(elapsed);
    moveContent({ glideX.offsetAt(elapsed), glideY.offsetAt(elapsed) });
    if (!done)
        return;
    // Taken out before stopGlide clears it and run last, so the ending can start another glide
    // without having it torn down here.
    auto ending = std::move(glideEnding);
    stopGlide();
    updateIndicators();
    if (ending)
        ending();
}

// Ends the glide where it stands and drops the ending without running it. It does not refresh the
// indicators; callers do that where needed.
void ScrollView::stopGlide()
{
    if (glideTimer)
        glideTimer->invalidate();
    glideTimer.reset();
    glideEnding = nullptr;
}

void ScrollView::layoutSubviews()
{
    updateIndicators();
}

void ScrollView::updateIndicators()
{
    // An existing timer counts as movement, which is why glideStep stops the glide before its
    // final refresh.
    const bool moving = dragging || glideTimer != nullptr;
    const Rect shown = bounds();
    const auto place = [&](std::shared_ptr<View>& indicator, bool wanted, bool horizontal) {
        const double viewLength = horizontal ? shown.size.width : shown.size.height;
        const double contentLength = horizontal ? content.width : content.height;
        // Content no longer than the view has nothing to indicate, and leaving here also keeps the
        // division by their difference below from being by zero.
        if (!wanted || !moving || contentLength <= viewLength || viewLength <= 0) {
            if (indicator)
                indicator->setHidden(true);
            return;
        }
        if (!indicator) {
            indicator = std::make_shared<View>();
            indicator->setBackgroundColor(Color::black().withAlpha(0.35));
            indicator->layer().setCornerRadius(kIndicatorThickness / 2);
            indicator->setUserInteractionEnabled(false);
            addSubview(indicator);
        }
        // A 400-point view on 1000 points of content has a track of 393.5 and an indicator 157.4
        // long; at offset 300, halfway, it has travelled 118.05. The clamp on the fraction keeps
        // it on the track while the content is pulled past an edge.
        const double track = viewLength - 2 * kIndicatorMargin - kIndicatorThickness;
        const double offset = horizontal ? shown.origin.x : shown.origin.y;
        const double length = std::max(kIndicatorMinimumLength, track * viewLength / contentLength);
        const double travel = std::clamp(offset / (contentLength - viewLength), 0.0, 1.0) * (track - length);
        // Indicators are subviews and so scroll with the content; adding the bounds origin holds
        // them still on the screen, and needs repeating after each move.
        indicator->setFrame(horizontal ? Rect::make(shown.origin.x + kIndicatorMargin + travel,
                                shown.maxY() - kIndicatorMargin - kIndicatorThickness, length, kIndicatorThickness)
                                       : Rect::make(shown.maxX() - kIndicatorMargin - kIndicatorThickness,
                                           shown.origin.y + kIndicatorMargin + travel, kIndicatorThickness, length));
        indicator->setHidden(false);
        // Content added since the last refresh could otherwise cover it.
        bringSubviewToFront(*indicator);
    };
    place(horizontalIndicator, horizontalIndicatorShown, true);
    place(verticalIndicator, verticalIndicatorShown, false);
}

} // namespace kit
