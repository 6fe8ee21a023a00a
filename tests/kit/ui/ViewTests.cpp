/*
 * Checks the geometry, tree, layout and hit-testing rules of views on small trees built by hand.
 * The geometry tests rest on one model, in which the center places the anchor point in the
 * superview and the frame is derived from center, bounds and transform. The layout tests count
 * layoutSubviews calls, since a walk from the root lays out just the views with an open request.
 * The hit-testing tests send points through a window and compare the view that comes back.
 */
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "tests/support/RectExpectations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using kit::AffineTransform;
using kit::Point;
using kit::Rect;
using kit::Size;

TEST(View, GeometryFollowsCenterBoundsAnchorAndTransform)
{
    const double quarter = std::numbers::pi / 2;
    // A square of side 100 turned by 45 degrees needs a box as wide as its diagonal, 100 * s2 or
    // about 141.4, which starts at about -20.7.
    const double s2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        Rect frame;
        Point anchor;
        AffineTransform transform;
        Point center;
        Rect bounds;
        // What frame() gives once the transform is set: the upright box around the transformed
        // bounds. A 100 x 50 view turned a quarter about (60, 45) becomes 50 x 100, starting at 60
        // - 25 = 35 and 45 - 50 = -5.
        Rect readFrame;
    };
    // With the anchor at the top left the turn pivots on (10, 20). A quarter turn takes (x, y) to
    // (-y, x), so the 100 x 50 bounds reach from 10 - 50 = -40 to 10 across and from 20 to 120
    // down.
    const Case cases[] = {
        { "plain", Rect::make(10, 20, 100, 50), { 0.5, 0.5 }, {}, { 60, 45 }, Rect::make(0, 0, 100, 50),
            Rect::make(10, 20, 100, 50) },
        { "negative size standardised", Rect::make(110, 70, -100, -50), { 0.5, 0.5 }, {}, { 60, 45 },
            Rect::make(0, 0, 100, 50), Rect::make(10, 20, 100, 50) },
        { "quarter turn about the center", Rect::make(10, 20, 100, 50), { 0.5, 0.5 },
            AffineTransform::makeRotation(quarter), { 60, 45 }, Rect::make(0, 0, 100, 50),
            Rect::make(35, -5, 50, 100) },
        { "eighth turn of a square", Rect::make(0, 0, 100, 100), { 0.5, 0.5 },
            AffineTransform::makeRotation(quarter / 2), { 50, 50 }, Rect::make(0, 0, 100, 100),
            Rect::make(50 - 50 * s2, 50 - 50 * s2, 100 * s2, 100 * s2) },
        { "scale about the center", Rect::make(0, 0, 100, 40), { 0.5, 0.5 }, AffineTransform::makeScale(2, 0.5),
            { 50, 20 }, Rect::make(0, 0, 100, 40), Rect::make(-50, 10, 200, 20) },
        { "anchor at the top left", Rect::make(10, 20, 100, 50), { 0, 0 }, {}, { 10, 20 }, Rect::make(0, 0, 100, 50),
            Rect::make(10, 20, 100, 50) },
        { "quarter turn about the top left", Rect::make(10, 20, 100, 50), { 0, 0 },
            AffineTransform::makeRotation(quarter), { 10, 20 }, Rect::make(0, 0, 100, 50),
            Rect::make(-40, 20, 50, 100) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<kit::View>();
        view->setAnchorPoint(c.anchor);
        // As the screens do: identity first, then the frame, then the transform back.
        view->setTransform(AffineTransform::identity());
        view->setFrame(c.frame);
        view->setTransform(c.transform);
        EXPECT_NEAR(view->center().x, c.center.x, 1e-9);
        EXPECT_NEAR(view->center().y, c.center.y, 1e-9);
        EXPECT_EQ(view->bounds(), c.bounds);
        test::expectRectNear(view->frame(), c.readFrame);
    }
}

TEST(View, AnchorPointMovesTheFrameNotTheCenter)
{
    auto view = std::make_shared<kit::View>(Rect::make(0, 0, 100, 100));
    view->setAnchorPoint({ 0, 0 });
    // The center still says where the anchor point lies; since that is now the top left corner,
    // the frame moves by half its size, from (0, 0) to (50, 50).
    EXPECT_EQ(view->center(), (Point { 50, 50 }));
    EXPECT_EQ(view->frame(), Rect::make(50, 50, 100, 100));
}

TEST(View, BoundsOriginShiftsContentWithoutMovingTheFrame)
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 320, 480));
    auto parent = std::make_shared<kit::View>(Rect::make(0, 0, 320, 480));
    auto child = std::make_shared<kit::View>(Rect::make(10, 300, 50, 50));
    root->addSubview(parent);
    parent->addSubview(child);
    // The bounds origin is the content coordinate shown at the view's top left, so the child at y
    // 300 appears at 300 - 200 = 100, and the outer (0, 0) is (0, 200) inside.
    parent->setBounds(Rect::make(0, 200, 320, 480));
    EXPECT_EQ(parent->frame(), Rect::make(0, 0, 320, 480));
    EXPECT_EQ(child->convertPointToView({ 0, 0 }, nullptr), (Point { 10, 100 }));
    EXPECT_EQ(parent->convertRectFromView(Rect::make(0, 0, 10, 10), nullptr), Rect::make(0, 200, 10, 10));
}

TEST(View, ConvertsThroughTurnedAncestors)
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 400, 400));
    auto turned = std::make_shared<kit::View>(Rect::make(100, 100, 200, 100));
    turned->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    auto leaf = std::make_shared<kit::View>(Rect::make(0, 0, 20, 20));
    root->addSubview(turned);
    turned->addSubview(leaf);
    // The turned view's center (200, 150) stays; its (0, 0) corner lands at (250, 50).
    const Point corner = leaf->convertPointToView({ 0, 0 }, root.get());
    EXPECT_NEAR(corner.x, 250, 1e-9);
    EXPECT_NEAR(corner.y, 50, 1e-9);
    const Point back = root->convertPointToView(corner, leaf.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // The leaf's far corner (20, 20) lies (-80, -30) from the turned center, which a quarter turn
    // makes (30, -80), so it lands at (230, 70). With the first corner at (250, 50) the box is 20
    // x 20 from (230, 50).
    test::expectRectNear(leaf->convertRectToView(leaf->bounds(), root.get()), Rect::make(230, 50, 20, 20));
    test::expectRectNear(leaf->convertRectFromView(Rect::make(230, 50, 20, 20), root.get()), leaf->bounds());
}

TEST(View, HierarchyOrderAndRemoval)
{
    auto parent = std::make_shared<kit::View>();
    auto a = std::make_shared<kit::View>();
    auto b = std::make_shared<kit::View>();
    auto c = std::make_shared<kit::View>();
    auto d = std::make_shared<kit::View>();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubviewBelow(c, *a);
    parent->insertSubviewAbove(d, *a);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<kit::View>> { c, a, d, b }));
    parent->bringSubviewToFront(*c);
    parent->sendSubviewToBack(*b);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<kit::View>> { b, a, d, c }));
    // Inserting a view that is already a child moves it, and an index past the end is taken as the
    // end: b, a, d, c becomes b, d, c, a, and then c goes first.
    parent->insertSubviewAt(a, 99);
    parent->insertSubviewAt(c, 0);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<kit::View>> { c, b, d, a }));

    std::weak_ptr<kit::View> weak = d;
    d.reset();
    // With d reset the parent holds the last lasting reference; the temporary from lock() keeps
    // the view alive during its own removal and lets it go at the end of the statement.
    weak.lock()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<kit::View>> { c, b }));

    // Adding to another superview moves the view.
    auto other = std::make_shared<kit::View>();
    other->addSubview(b);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<kit::View>> { c }));
    EXPECT_EQ(b->superview(), other.get());
}

TEST(View, MoveToSuperviewKeepsTheScreenPlace)
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 320, 480));
    auto from = std::make_shared<kit::View>(Rect::make(20, 30, 200, 200));
    auto to = std::make_shared<kit::View>(Rect::make(100, 200, 200, 200));
    auto moving = std::make_shared<kit::View>(Rect::make(5, 5, 40, 30));
    root->addSubview(from);
    root->addSubview(to);
    from->addSubview(moving);
    // The place is carried through the shared root: (20 + 5, 30 + 5) = (25, 35) there, and less
    // the new superview's origin (100, 200) this is (-75, -165).
    moving->moveToSuperview(to);
    EXPECT_EQ(moving->superview(), to.get());
    EXPECT_EQ(moving->frame(), Rect::make(-75, -165, 40, 30));
}

// Counts its layout passes instead of arranging anything, so a test can tell whether a walk laid
// it out or skipped it.
class LayoutCounter final : public kit::View {
public:
    using View::View;
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

TEST(View, LayoutRunsOnSizeChangeAndOnRequestOnly)
{
    auto view = std::make_shared<LayoutCounter>(Rect::make(0, 0, 10, 10));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    // Both calls move the view but keep its 10 x 10 size, so neither asks for layout.
    view->setCenter({ 50, 50 });
    view->setFrame(Rect::make(30, 30, 10, 10));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    // The size change and the explicit request merge into one pass, and the second layoutIfNeeded
    // finds nothing open.
    view->setFrame(Rect::make(30, 30, 20, 10));
    view->setNeedsLayout();
    view->layoutIfNeeded();
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 2);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 3);
}

// A walk from the root reaches every view that asked for layout, however deep, and however it came
// to ask: by request, by a size change, or by arriving in the tree with its own request still open.
TEST(View, AWalkFromTheRootReachesEveryViewThatWaitsForLayout)
{
    auto root = std::make_shared<LayoutCounter>(Rect::make(0, 0, 100, 100));
    auto middle = std::make_shared<LayoutCounter>(Rect::make(0, 0, 50, 50));
    auto deep = std::make_shared<LayoutCounter>(Rect::make(0, 0, 10, 10));
    auto sibling = std::make_shared<LayoutCounter>(Rect::make(0, 0, 10, 10));
    root->addSubview(middle);
    root->addSubview(sibling);
    middle->addSubview(deep);
    root->layoutIfNeeded();
    ASSERT_EQ(deep->layouts, 1);

    deep->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 2) << "asked by request";
    EXPECT_EQ(middle->layouts, 1);
    EXPECT_EQ(sibling->layouts, 1);

    deep->setFrame(Rect::make(0, 0, 20, 10));
    root->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 3) << "asked by a size change";

    // A subtree that asked while it was out of the tree.
    deep->removeFromSuperview();
    deep->setNeedsLayout();
    sibling->addSubview(deep);
    root->layoutIfNeeded();
    EXPECT_EQ(deep->layouts, 4) << "asked before it arrived";

    auto fresh = std::make_shared<LayoutCounter>(Rect::make(0, 0, 5, 5));
    auto freshChild = std::make_shared<LayoutCounter>(Rect::make(0, 0, 5, 5));
    fresh->addSubview(freshChild);
    middle->addSubview(fresh);
    root->layoutIfNeeded();
    EXPECT_EQ(fresh->layouts, 1) << "new views are laid out once they arrive";
    EXPECT_EQ(freshChild->layouts, 1);
    EXPECT_EQ(root->layouts, 1);
}

// A view that asks during a walk, after the walk has passed it, is laid out by the next walk.
TEST(View, ARequestMadeDuringAWalkIsServedByTheNextOne)
{
    class Requesting final : public kit::View {
    public:
        using View::View;
        void layoutSubviews() override
        {
            if (other)
                other->setNeedsLayout();
        }
        std::shared_ptr<kit::View> other;
    };
    auto root = std::make_shared<LayoutCounter>(Rect::make(0, 0, 100, 100));
    auto earlier = std::make_shared<LayoutCounter>(Rect::make(0, 0, 10, 10));
    auto later = std::make_shared<Requesting>(Rect::make(0, 0, 10, 10));
    root->addSubview(earlier);
    root->addSubview(later);
    root->layoutIfNeeded();
    ASSERT_EQ(earlier->layouts, 1);

    // Set only after the first walk, so that walk left no request open. The next walk passes
    // earlier first, then later marks it, and the walk after that raises the count from 1 to 2.
    later->other = earlier;
    later->setNeedsLayout();
    root->layoutIfNeeded();
    root->layoutIfNeeded();
    EXPECT_EQ(earlier->layouts, 2);
}
class WideTarget final : public kit::View {
public:
    using View::View;
    // Answers touches 20 points around its bounds too.
    bool pointInside(Point point, const kit::Event*) const override
    {
        // Negative insets enlarge the rectangle, so a 40 x 40 view answers from -20 up to 60 on
        // both axes.
        return bounds().insetBy(-20, -20).contains(point);
    }
};

TEST(View, HitTestingSkipsWhatCannotBeTouched)
{
    auto window = std::make_shared<kit::Window>(Rect::make(0, 0, 320, 480));
    auto back = std::make_shared<kit::View>(Rect::make(0, 0, 320, 240));
    auto front = std::make_shared<kit::View>(Rect::make(100, 100, 100, 100));
    auto wide = std::make_shared<WideTarget>(Rect::make(50, 300, 40, 40));
    auto outside = std::make_shared<kit::View>(Rect::make(300, 0, 100, 50)); // partly outside `back`
    window->addSubview(back);
    window->addSubview(front);
    window->addSubview(wide);
    back->addSubview(outside);

    struct Case {
        const char* name;
        std::function<void()> change;
        Point point;
        kit::View* expected;
    };
    // (200, 150) lies on the far edge of front, 100 + 100, which is not part of it. (45, 295) is
    // (-5, -5) in the wide view, out of its bounds but within its 20 points.
    const Case cases[] = {
        { "front-most sibling", [] {}, { 150, 150 }, front.get() },
        { "far edge is outside", [] {}, { 200, 150 }, back.get() },
        { "hidden", [&] { front->setHidden(true); }, { 150, 150 }, back.get() },
        { "alpha just below 0.01", [&] { front->setAlpha(0.009); }, { 150, 150 }, back.get() },
        { "alpha 0.01 still hit", [&] { front->setAlpha(0.01); }, { 150, 150 }, front.get() },
        { "interaction off", [&] { front->setUserInteractionEnabled(false); }, { 150, 150 }, back.get() },
        { "interaction off hides subviews", [&] { back->setUserInteractionEnabled(false); }, { 310, 10 },
            window.get() },
        { "subview inside its superview", [] {}, { 310, 10 }, outside.get() },
        { "subview beyond its superview", [] {}, { 310, 245 }, window.get() },
        { "pointInside widened", [] {}, { 45, 295 }, wide.get() },
        { "off the window", [] {}, { -1, 10 }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share these views, so what an earlier case changed is undone before the next
        // change is applied.
        for (auto* v : std::initializer_list<kit::View*> { back.get(), front.get() }) {
            v->setHidden(false);
            v->setAlpha(1);
            v->setUserInteractionEnabled(true);
        }
        c.change();
        EXPECT_EQ(window->hitTest(c.point, nullptr), c.expected);
    }
}

TEST(View, HitTestingFollowsTransforms)
{
    auto window = std::make_shared<kit::Window>(Rect::make(0, 0, 400, 400));
    auto bar = std::make_shared<kit::View>(Rect::make(100, 180, 200, 40));
    window->addSubview(bar);
    // Around its center (200, 200) the 200 x 40 bar now covers x 180 to 220 and y 100 to 300;
    // (110, 200) was inside it before the turn and no longer is.
    bar->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    EXPECT_EQ(window->hitTest({ 200, 110 }, nullptr), bar.get());
    EXPECT_EQ(window->hitTest({ 110, 200 }, nullptr), window.get());
}

} // namespace
