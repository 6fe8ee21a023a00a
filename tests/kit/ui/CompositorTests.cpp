/*
 * Renders small view trees through kit::Compositor and checks the resulting pixels, and in places
 * how much work a frame took. Two paths are exercised: snapshot and wholeFrame draw a tree in one
 * go, while a Compositor kept over a tree is asked to update() after each change and answers
 * whether it drew. Several tests hold the second path against a whole redraw, since a partial
 * frame must look like a full one. Tests with animations drive time by a manual clock that the
 * main run loop shares, so frames depend on the test's own steps and not on the speed of the
 * machine.
 */
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Context.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>
#include <utility>

namespace {

using kit::Color;
using kit::Rect;

using test::Pixel;

// Coordinates are pixels of the image, not points: at scale 2 the point (10, 10) is read at (20,
// 20). Each channel is checked separately, so a failure shows which one is off. The default
// tolerance leaves room for blending and rounding; tests whose edges lie on whole pixels pass 0
// and demand the exact colour.
void expectColor(const kit::Image& image, int x, int y, Pixel expected, int tolerance = 8)
{
    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
    const Pixel p = test::pixelAt(image, x, y);
    EXPECT_NEAR(p.red, expected.red, tolerance);
    EXPECT_NEAR(p.green, expected.green, tolerance);
    EXPECT_NEAR(p.blue, expected.blue, tolerance);
    EXPECT_NEAR(p.alpha, expected.alpha, tolerance);
}

constexpr Pixel kWhite { 255, 255, 255, 255 };
constexpr Pixel kRed { 255, 0, 0, 255 };
constexpr Pixel kBlue { 0, 0, 255, 255 };
constexpr Pixel kBlack { 0, 0, 0, 255 };

// The square is 40 wide and centred on (50, 50), and an eighth of a turn stands it on a corner.
// Half its diagonal is 20 * 1.414 = 28.3, which gives the tips the probes are placed around. With
// radius 0 the shadow has a hard edge, so a probe finds either full black or none of it.
std::shared_ptr<kit::View> makeScene()
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 100, 100));
    root->setBackgroundColor(Color::white());
    auto card = std::make_shared<kit::View>(Rect::make(30, 30, 40, 40));
    card->setBackgroundColor(Color::rgb(1, 0, 0));
    card->layer().setCornerRadius(10);
    card->layer().setBorderWidth(4);
    card->layer().setBorderColor(Color::rgb(0, 0, 1));
    card->layer().setShadowOpacity(1);
    card->layer().setShadowRadius(0);
    card->layer().setShadowOffset({ 0, 10 });
    card->setTransform(kit::AffineTransform::makeRotation(std::numbers::pi / 4));
    root->addSubview(card);
    return root;
}

// The corner radius of 10 pulls each tip in by 10 * 0.414 = 4.1 points, so the card spans about
// 25.9 to 74.1 down the middle column and its shadow, 10 lower, 35.9 to 84.1. That is why y 24 is
// white and y 82 is black. The shadow probe also shows that the offset is not turned with the
// card: turned along, the shadow would fall to the lower left and miss (50, 82).
TEST(Compositor, ScreenshotShowsRoundedBorderedShadowedTurnedView)
{
    auto root = makeScene();
    // Encoding and decoding again puts the PNG round trip under test as well as the drawing. Both
    // results are asserted before use, because the probes read from the decoded image.
    const auto png = kit::Compositor::snapshot(*root, 1).pngData();
    ASSERT_TRUE(png);
    const auto image = kit::Image::decode(*png);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 100);

    struct Probe {
        const char* what;
        int x, y;
        Pixel color;
    };
    // The card turns into a diamond around (50, 50) with its tips 28.3 points out.
    const Probe probes[] = {
        { "fill at the middle", 50, 50, kRed },
        { "outside the diamond where the square stood", 32, 32, kWhite },
        { "border inside an edge", 63, 37, kBlue },
        { "top tip rounded away", 50, 24, kWhite },
        { "shadow below the bottom tip", 50, 82, kBlack },
        { "no shadow above", 50, 18, kWhite },
    };
    // The border probe (63, 37) is 13 right and 13 up from the centre. The edge runs where the two
    // distances add up to 28.3, so 26 lies about 1.6 points inside it, well within the 4 point
    // border.
    for (const auto& p : probes) {
        SCOPED_TRACE(p.what);
        expectColor(*image, p.x, p.y, p.color);
    }
}

// Three views stand side by side, each 20 points wide, and each shows one effect on a white root.
// The snapshot is taken at scale 2, so the probes at x 20, 50, 70, 90 and 110 read the points 10,
// 25, 35, 45 and 55.
TEST(Compositor, GroupOpacityClippingAndMask)
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 60, 20));
    root->setBackgroundColor(Color::white());
    auto faded = std::make_shared<kit::View>(Rect::make(0, 0, 20, 20));
    faded->setBackgroundColor(Color::rgb(1, 0, 0));
    auto inner = std::make_shared<kit::View>(Rect::make(0, 0, 20, 20));
    inner->setBackgroundColor(Color::rgb(0, 0, 1));
    faded->addSubview(inner);
    faded->setAlpha(0.5); // one group: the blue covers the red, then the whole is halved
    auto clipping = std::make_shared<kit::View>(Rect::make(20, 0, 20, 20));
    clipping->setClipsToBounds(true);
    auto spill = std::make_shared<kit::View>(Rect::make(10, 0, 30, 20));
    spill->setBackgroundColor(Color::rgb(0, 1, 0)); // reaches to x 60 unless clipped at 40
    clipping->addSubview(spill);
    auto masked = std::make_shared<kit::View>(Rect::make(40, 0, 20, 20));
    masked->setBackgroundColor(Color::black());
    // The mask is in the layer's own coordinates: its 0 to 10 keeps the root's 40 to 50 and drops
    // 50 to 60. The dropped half is also where an unclipped spill would show, because in the kept
    // half the black view lies in front of it.
    masked->layer().setMask(kit::Path::rect(Rect::make(0, 0, 10, 20)));
    for (auto& v : { faded, clipping, masked })
        root->addSubview(v);

    const auto image = kit::Compositor::snapshot(*root, 2);
    ASSERT_EQ(image.pixelWidth(), 120);
    // Half of blue over white gives 127, 127, 255. Fading each view by itself would let the red
    // through: red over white is 255, 127, 127, and half of blue over that is about 127, 63, 191.
    expectColor(image, 20, 20, { 127, 127, 255, 255 });
    // The clipping view has no background and its child starts 10 points in, so the root shows
    // here.
    expectColor(image, 50, 20, kWhite);
    expectColor(image, 70, 20, { 0, 255, 0, 255 });
    expectColor(image, 90, 20, kBlack); // the masked view, no spill over it
    expectColor(image, 110, 20, kWhite); // masked away, and no spill
}

// A view that draws its own content and counts how often it is asked to. The count tells a new
// drawing of the content apart from a new frame that shows the same content elsewhere, which the
// surface's pixels alone can't do.
class Sign final : public kit::View {
public:
    using View::View;
    bool drawsContent() const override { return true; }
    void drawRect(kit::Context& context, const Rect& rect) override
    {
        ++draws;
        context.setFillColor(color);
        context.fillRect(rect);
    }
    // A plain field: assigning it runs no code of the view, so a test that changes it after the
    // first frame must call setNeedsDisplay as well.
    Color color = Color::rgb(0, 1, 0);
    int draws = 0;
};

// update() returns true for a frame it drew and false when nothing had changed. The test relies on
// the exact sequence of calls, because the frame count at the end adds up every true among them.
TEST(Compositor, RedrawsOnlyWhenSomethingChanged)
{
    auto clock = std::make_shared<kit::ManualClock>();
    // The main run loop outlives this test, so the clock set here has to be replaced at the end.
    // Otherwise later code would go on reading a clock that nobody advances.
    kit::RunLoop::main().setClock(clock);
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 40, 40));
    auto sign = std::make_shared<Sign>(Rect::make(0, 0, 20, 20));
    root->addSubview(sign);
    kit::Compositor compositor(root, 1);

    EXPECT_TRUE(compositor.update());
    EXPECT_FALSE(compositor.update());
    expectColor(compositor.surface(), 5, 5, { 0, 255, 0, 255 });

    // Moving the view needs a new frame but not a new drawing of its content.
    sign->setCenter({ 30, 30 });
    EXPECT_TRUE(compositor.update());
    EXPECT_EQ(sign->draws, 1);
    sign->color = Color::rgb(1, 0, 0);
    sign->setNeedsDisplay();
    EXPECT_TRUE(compositor.update());
    EXPECT_EQ(sign->draws, 2);
    expectColor(compositor.surface(), 30, 30, kRed);

    // A running animation draws every frame until it ends.
    kit::View::animate(0.1, [&] { sign->setAlpha(0); });
    EXPECT_TRUE(compositor.update());
    // Two steps of 0.05 s make up the whole 0.1 s. Frames are due at the start, at the middle and
    // at the end, and the update after that finds nothing left to do.
    clock->advance(0.05);
    EXPECT_TRUE(compositor.update());
    clock->advance(0.05);
    EXPECT_TRUE(compositor.update());
    EXPECT_FALSE(compositor.update());
    // The root has no background here, so where the sign has faded out the surface shows opaque
    // black.
    expectColor(compositor.surface(), 30, 30, { 0, 0, 0, 255 });
    // One first frame, one for the move, one for the new colour and three for the animation. The
    // two updates that returned false don't count.
    EXPECT_EQ(compositor.framesDrawn(), 6);
    kit::RunLoop::main().setClock(std::make_shared<kit::RealClock>());
}

// The frame is 40 points wide and the first sign starts at x 100, so its drawRect must not run.
// Its child sits at -100 in the parent, which is x 0 in the root. The search therefore can't drop
// a whole subtree because the parent alone is out of sight.
TEST(Compositor, ContentOutsideTheFrameIsDrawnOnlyOnceItComesIntoView)
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 40, 40));
    auto away = std::make_shared<Sign>(Rect::make(100, 0, 20, 20));
    // A child reaching back into the frame shows although its parent lies outside it.
    auto reachingIn = std::make_shared<Sign>(Rect::make(-100, 0, 20, 20));
    reachingIn->color = Color::rgb(0, 0, 1);
    away->addSubview(reachingIn);
    root->addSubview(away);
    kit::Compositor compositor(root, 1);

    EXPECT_TRUE(compositor.update());
    EXPECT_EQ(away->draws, 0);
    EXPECT_EQ(reachingIn->draws, 1);
    expectColor(compositor.surface(), 5, 5, kBlue);

    // Centre (30, 30) puts the 20 point sign at 20 to 40 both ways, just inside the frame. Its
    // child moves along with it, to x -80, and leaves the frame.
    away->setCenter({ 30, 30 });
    EXPECT_TRUE(compositor.update());
    EXPECT_EQ(away->draws, 1);
    expectColor(compositor.surface(), 30, 30, { 0, 255, 0, 255 });
}

} // namespace

namespace {

TEST(Compositor, PatternBackgroundTilesFromTheViewsOrigin)
{
    // Two pixels, red then blue (premultiplied B, G, R, A).
    const auto tile = kit::Image::fromPixels(2, 1, { 0, 0, 255, 255, 255, 0, 0, 255 });
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 20, 1));
    root->setBackgroundColor(Color::white());
    // The odd origin is what makes the test tell. The tile is two pixels wide, so counted from the
    // root's origin x 11 would fall on the tile's second pixel and be blue; counted from the
    // view's own origin it is the first pixel and red. The view covers x 11 to 15, so 10 and 16
    // are the white on either side.
    auto striped = std::make_shared<kit::View>(Rect::make(11, 0, 5, 1));
    striped->setBackgroundColor(Color::pattern(tile));
    root->addSubview(striped);
    const auto image = kit::Compositor::snapshot(*root, 1);
    expectColor(image, 10, 0, kWhite, 0);
    expectColor(image, 11, 0, kRed, 0);
    expectColor(image, 12, 0, kBlue, 0);
    expectColor(image, 13, 0, kRed, 0);
    expectColor(image, 16, 0, kWhite, 0);
}

} // namespace

namespace {

// The largest difference of any channel between two images of the same size.
int largestDifference(const kit::Image& a, const kit::Image& b)
{
    const auto pa = a.pixels();
    const auto pb = b.pixels();
    // Buffers of unequal length start at 255, the largest difference there is, so they fail any
    // limit below that whatever their bytes hold. The loop stops at the shorter of the two and
    // never reads past an end.
    int largest = pa.size() == pb.size() ? 0 : 255;
    for (size_t i = 0; i < std::min(pa.size(), pb.size()); ++i)
        largest = std::max(largest, std::abs(int(pa[i]) - int(pb[i])));
    return largest;
}

// Applies random changes to a random tree and compares the updated surface with a whole redraw
// after each step. One compositor lives through all 150 steps of a scale, so an area it forgot to
// redraw stays on its surface and shows up in the comparison. The traces name the scale, the step
// and the index of the change.
TEST(Compositor, RedrawingOnlyTheChangedAreaMatchesAFullRedraw)
{
    auto clock = std::make_shared<kit::ManualClock>();
    kit::RunLoop::main().setClock(clock);
    // A fixed seed makes a run of the same build repeat its choices, so a failing step can be
    // reached again.
    std::mt19937 random(7);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    // The upper bound is inclusive, hence the minus one. The count must be at least 1, since 0
    // would wrap round to the largest size_t; the view list always holds the root and so meets
    // this.
    auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };

    // At scale 1.5 an edge on a whole point can fall between two pixels: 1 point is 1.5 pixels.
    // That tests the rounding of changed areas, which whole scales strain less.
    for (const double scale : { 1.0, 1.5, 2.0 }) {
        SCOPED_TRACE(scale);
        auto root = std::make_shared<kit::View>(Rect::make(0, 0, 160, 120));
        root->setBackgroundColor(Color::white());
        // Views are added to this list but never taken out, even when they leave the tree. Later
        // steps may therefore change a detached view or give it a child, and the compositor has to
        // cope with changes that show nowhere.
        std::vector<std::shared_ptr<kit::View>> views { root };
        auto addView = [&] {
            auto view = std::make_shared<kit::View>(
                Rect::make(uniform(-10, 150), uniform(-10, 110), uniform(5, 40), uniform(5, 40)));
            view->setBackgroundColor(Color::rgb(uniform(0, 1), uniform(0, 1), uniform(0, 1)));
            // The parent is picked before the new view joins the list, so a view can't become its
            // own subview.
            views[pick(views.size())]->addSubview(view);
            views.push_back(view);
        };
        for (int i = 0; i < 12; ++i)
            addView();
        kit::Compositor compositor(root, scale);
        // The first update draws everything, so the steps below start from a complete surface.
        compositor.update();

        const std::vector<std::function<void(kit::View&)>> changes {
            [&](kit::View& v) {
                v.setCenter({ uniform(0, 160), uniform(0, 120) });
            },
            [&](kit::View& v) { v.setBackgroundColor(Color::rgb(uniform(0, 1), uniform(0, 1), uniform(0, 1))); },
            [&](kit::View& v) { v.setHidden(!v.hidden()); },
            [&](kit::View& v) { v.setAlpha(uniform(0.2, 1)); },
            [&](kit::View& v) { v.setTransform(kit::AffineTransform::makeRotation(uniform(-1, 1))); },
            [&](kit::View& v) { v.layer().setCornerRadius(uniform(0, 8)); },
            [&](kit::View& v) {
                v.layer().setShadowOpacity(0.8);
                v.layer().setShadowRadius(uniform(0, 3));
                v.layer().setShadowOffset({ uniform(-4, 4), uniform(-4, 4) });
            },
            [&](kit::View& v) {
                // The root has no superview, and neither has a view that an earlier step removed.
                if (v.superview())
                    v.superview()->bringSubviewToFront(v);
            },
            [&](kit::View& v) {
                // The root has to stay, because both the compositor and the reference frame start
                // from it.
                if (&v != root.get())
                    v.removeFromSuperview();
            },
            [&](kit::View&) { addView(); },
            [&](kit::View& v) { kit::View::animate(0.2, [&] {
                                    v.setCenter({ uniform(0, 160), uniform(0, 120) });
                                }); },
        };
        for (int step = 0; step < 150; ++step) {
            SCOPED_TRACE(step);
            const size_t which = pick(changes.size());
            SCOPED_TRACE(which);
            changes[which](*views[pick(views.size())]);
            // A move animated over 0.2 s spans four of these steps, so other changes land while it
            // is still running.
            clock->advance(0.05);
            // The result is ignored on purpose: a change to a hidden or detached view may leave
            // nothing to draw.
            compositor.update();
            // Drawn whole without a search of its own, which would take the marks the compositor
            // follows and hide a change it missed.
            // Cairo rasterises an edge cut by the clip a few levels differently; a pixel left stale
            // would be off by a whole colour.
            ASSERT_LE(largestDifference(compositor.surface(), kit::Compositor::wholeFrame(*root, scale)), 12);
        }
    }
    kit::RunLoop::main().setClock(std::make_shared<kit::RealClock>());
}

// Counts the views a frame visits. The tree has 1 root, 20 groups and 20 * 40 = 800 leaves, which
// together tile the 320 by 480 frame without gaps. The first frame has to visit them all, and that
// gives the small second number its meaning.
TEST(Compositor, AFrameLooksOnlyWhereSomethingChanged)
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 320, 480));
    root->setBackgroundColor(Color::white());
    std::vector<std::shared_ptr<kit::View>> leaves;
    for (int row = 0; row < 20; ++row) {
        auto group = std::make_shared<kit::View>(Rect::make(0, row * 24, 320, 24));
        for (int column = 0; column < 40; ++column) {
            auto leaf = std::make_shared<kit::View>(Rect::make(column * 8, 0, 8, 24));
            leaf->setBackgroundColor(Color::rgb(column % 2, 0, row % 2));
            group->addSubview(leaf);
            leaves.push_back(leaf);
        }
        root->addSubview(group);
    }
    kit::Compositor compositor(root, 1);
    ASSERT_TRUE(compositor.update());
    EXPECT_GT(compositor.viewsWalked(), 800);

    // Leaf 345 is row 8, column 25, as 345 = 8 * 40 + 25. Odd column and even row make it red, so
    // turning it green is a visible change.
    leaves[345]->setBackgroundColor(Color::rgb(0, 1, 0));
    ASSERT_TRUE(compositor.update());
    // The root, the leaf's group and the leaf, not the 821 views of the tree.
    EXPECT_LE(compositor.viewsWalked(), 3) << "the search goes down only where a view changed";
    // The reference compositor is made only after the update under test and its count have been
    // read. It shows that the short search did not miss anything on the surface.
    kit::Compositor full(root, 1);
    full.redraw();
    EXPECT_EQ(largestDifference(compositor.surface(), full.surface()), 0);
}

// A white root and a blue square in it: the root and the square.
std::pair<std::shared_ptr<kit::View>, std::shared_ptr<kit::View>> blueOnWhite(Rect rootFrame, Rect squareFrame)
{
    auto root = std::make_shared<kit::View>(rootFrame);
    root->setBackgroundColor(Color::white());
    auto square = std::make_shared<kit::View>(squareFrame);
    square->setBackgroundColor(Color::rgb(0, 0, 1));
    root->addSubview(square);
    return { root, square };
}

// The shade starts at alpha 0, so it contributes nothing to the picture when it joins the tree,
// yet the compositor must notice when the animation makes it visible. The child checks that the
// subtree under it appears too.
TEST(Compositor, AViewAnAnimationFadesInFromNothingShowsInEveryFrame)
{
    test::ManualClockScope time;
    const auto [root, square] = blueOnWhite(Rect::make(0, 0, 40, 40), Rect::make(10, 10, 20, 20));
    kit::Compositor compositor(root, 1);
    ASSERT_TRUE(compositor.update());
    // A shade with a child, as an overlay fades in over the screen.
    auto shade = std::make_shared<kit::View>(Rect::make(0, 0, 40, 40));
    shade->setBackgroundColor(Color::rgb(1, 0, 0));
    auto ring = std::make_shared<kit::View>(Rect::make(15, 15, 10, 10));
    ring->setBackgroundColor(Color::rgb(0, 1, 0));
    shade->addSubview(ring);
    shade->setAlpha(0);
    root->addSubview(shade);
    kit::View::animate(1, [&] { shade->setAlpha(1); });
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE(step);
        // The first step is at time 0, where the alpha is still 0 and a frame need not be drawn,
        // so only the surface is checked. Comparing before the clock moves makes the ten steps
        // cover 0 to 0.9 s.
        static_cast<void>(compositor.update());
        ASSERT_EQ(largestDifference(compositor.surface(), kit::Compositor::wholeFrame(*root, 1)), 0);
        time.clock().advance(0.1);
    }
}

// A host rests its frames until the compositor says the screen changes next: a view that has not
// shown yet changes it the first frame it shows, and not before.
TEST(Compositor, TheHostIsToldOfTheFrameAViewFadingInFromNothingFirstShowsIn)
{
    struct Case {
        const char* name;
        double delay;
        double firstShown; // the first frame time (every 0.1 s) at which the view shows
    };
    const Case cases[] = {
        { "at once", 0, 0.1 },
        { "after a delay", 0.35, 0.4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClockScope time;
        const auto [root, shade] = blueOnWhite(Rect::make(0, 0, 40, 40), Rect::make(0, 0, 40, 40));
        shade->setAlpha(0);
        kit::Compositor compositor(root, 1);
        ASSERT_TRUE(compositor.update());
        kit::View::animate(1, c.delay, 0, [&] { shade->setAlpha(1); });
        static_cast<void>(compositor.update());
        // Asks from time 0, with a frame every 0.1 s, looking at most 2 s ahead. With a delay of
        // 0.35 s the frame at 0.3 still shows nothing, so the answer is 0.4. An answer of 2 would
        // mean that no change was found.
        EXPECT_NEAR(compositor.nextChange(0, 0.1, 2), c.firstShown, 1e-9);
    }
}

// Checks that a small move stays cheap, in that the pixel buffer is kept and only the area around
// the view is drawn, and that the result is still the same as a full redraw.
TEST(Compositor, ASmallChangeRedrawsItsOwnAreaInTheLastFramesPixels)
{
    constexpr double kScale = 2;
    const auto [root, arrow] = blueOnWhite(Rect::make(0, 0, 320, 480), Rect::make(150, 300, 15, 11));
    kit::Compositor compositor(root, kScale);
    ASSERT_TRUE(compositor.update());
    EXPECT_EQ(compositor.drawnPixels(), Rect::make(0, 0, 640, 960));
    // Only the address is compared later. No image is held across the loop, since a held frame
    // would rightly make the compositor go to another buffer.
    const std::uint8_t* const buffer = compositor.surface().pixels().data();

    // The first two moves overlap the place the view left; the last jumps from 280 back to 300 and
    // leaves a gap of 9 points. It also returns the view to where the held frame is expected to
    // show it.
    for (const double y : { 290.0, 280.0, 300.0 }) {
        SCOPED_TRACE(y);
        const Rect before = arrow->frame();
        arrow->setFrame(Rect::make(150, y, 15, 11));
        ASSERT_TRUE(compositor.update());
        EXPECT_EQ(compositor.surface().pixels().data(), buffer) << "a new window-sized buffer for a small change";
        // The old and the new place of the view, and the one pixel around that edges are drawn whole with.
        const Rect changed = before.unite(arrow->frame());
        // Moving from y 300 to 290 joins to y 290 to 311 in points, which is 580 to 622 in pixels.
        // One pixel more on each side makes 579 to 623.
        const Rect allowed = kit::AffineTransform::makeScale(kScale, kScale).apply(changed).insetBy(-1, -1);
        // Joining with the allowed area leaves it unchanged only if the drawn area lies inside it.
        // The next check sets the lower bound: the old and the new place must both be covered.
        EXPECT_EQ(compositor.drawnPixels().unite(allowed), allowed);
        EXPECT_TRUE(compositor.drawnPixels().contains(allowed.insetBy(1, 1)));
        kit::Compositor full(root, kScale);
        full.redraw();
        EXPECT_EQ(largestDifference(compositor.surface(), full.surface()), 0);
    }

    // A caller still holding a frame keeps its picture; the next frame goes to pixels of its own.
    const kit::Image held = compositor.surface();
    arrow->setFrame(Rect::make(10, 10, 15, 11));
    ASSERT_TRUE(compositor.update());
    expectColor(held, 155 * 2, 305 * 2, kBlue, 0);
    expectColor(held, 15 * 2, 15 * 2, kWhite, 0);
    expectColor(compositor.surface(), 155 * 2, 305 * 2, kWhite, 0);
    expectColor(compositor.surface(), 15 * 2, 15 * 2, kBlue, 0);
}

// A slow animation moves its layer a whole pixel at a time: a frame in which it moved less draws
// nothing, and the compositor tells the host when the next whole pixel comes.
TEST(Compositor, AnAnimationDrawsAFrameOnlyWhereItMovesItsLayerAWholePixel)
{
    constexpr double kScale = 2;
    test::ManualClockScope time;
    kit::ManualClock& clock = time.clock();
    const auto [root, arrow] = blueOnWhite(Rect::make(0, 0, 40, 40), Rect::make(0, 0, 10, 10));
    kit::Compositor compositor(root, kScale);
    ASSERT_TRUE(compositor.update());

    // 10 points down in a second: a pixel (half a point) every 0.05 s.
    auto move = std::make_shared<kit::BasicAnimation>("position.y");
    // The position is the layer's centre, and 5 is where the 10 point square already stands, so
    // the animation starts without a jump.
    move->fromValue = 5.0;
    move->toValue = 15.0;
    move->duration = 1;
    arrow->layer().addAnimation(move, "move");
    static_cast<void>(compositor.update());
    const long long drawn = compositor.framesDrawn();

    clock.advance(0.02); // 0.4 pixels
    EXPECT_FALSE(compositor.update()) << "a frame drawn for less than a pixel";
    EXPECT_EQ(compositor.framesDrawn(), drawn);
    // The arguments are the present time, the frame interval and how far ahead to look. At 0.03 s
    // the layer has moved 0.6 pixels, which rounds to a whole one, so that is the next frame worth
    // drawing. Below, the limit of 0.005 s ends the search first and 0.02 + 0.005 comes back.
    EXPECT_NEAR(compositor.nextChange(0.02, 0.01, 1), 0.03, 1e-9);
    EXPECT_NEAR(compositor.nextChange(0.02, 0.01, 0.005), 0.025, 1e-9) << "no change within the limit";

    clock.advance(0.01); // 0.6 pixels: drawn one whole pixel down, its edge on the pixel grid
    EXPECT_TRUE(compositor.update());
    expectColor(compositor.surface(), 4, 0, kWhite, 0);
    expectColor(compositor.surface(), 4, 1, kBlue, 0);
    // The square is 10 points or 20 pixels tall, so one pixel down it fills the rows 1 to 20.
    expectColor(compositor.surface(), 4, 20, kBlue, 0);
    expectColor(compositor.surface(), 4, 21, kWhite, 0);

    // Its end shows the model's place, once.
    clock.advance(1);
    // The condition never holds, so the run loop just runs for its short limit, which gives it a
    // turn after the clock has passed the animation's end. The layer then falls back to its own
    // position, rows 0 to 19, as the animation never changed it.
    static_cast<void>(kit::RunLoop::main().runUntil([] { return false; }, 0.001));
    EXPECT_TRUE(compositor.update());
    EXPECT_FALSE(compositor.update());
    expectColor(compositor.surface(), 4, 19, kBlue, 0);
    expectColor(compositor.surface(), 4, 20, kWhite, 0);
}

} // namespace

namespace {

// The rows of one pixel column whose pixel is red.
int redRows(const kit::Image& image, int x)
{
    int rows = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        const Pixel p = test::pixelAt(image, x, y);
        // The limits leave out blended edge pixels: half red over white has green at about 127 and
        // doesn't count.
        rows += p.red > 200 && p.green < 60 && p.alpha > 200;
    }
    return rows;
}

// The 60 point card is centred in the frame, so a turn about its centre keeps it around x 50,
// where the tests read. With doubleSided false the card vanishes once its back faces the viewer.
std::shared_ptr<kit::View> cardOnWhite(const kit::Transform3D& transform, bool doubleSided)
{
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 100, 100));
    root->setBackgroundColor(Color::white());
    auto card = std::make_shared<kit::View>(Rect::make(20, 20, 60, 60));
    card->setBackgroundColor(Color::rgb(1, 0, 0));
    card->layer().setTransform(transform);
    card->layer().setDoubleSided(doubleSided);
    root->addSubview(card);
    return root;
}

// Turned by 45 degrees, the card's edges lie 21.2 to each side and 21.2 nearer or farther. Seen
// from 150 away the near edge grows by 150 / 128.8 to about 70 rows and the far one shrinks by 150
// / 171.2 to about 53. Across, the card spans some 43 columns instead of 60.
TEST(Compositor, TurnedLayersShowPerspectiveAndHideTheirBack)
{
    // An eighth turn about y in perspective: the left edge comes towards the eye, so it is taller.
    const auto turned = kit::TransformParts { .rotationY = std::numbers::pi / 4, .m34 = -1.0 / 150 }.compose();
    const auto image = kit::Compositor::snapshot(*cardOnWhite(turned, false), 1);
    int left = 0;
    // Both searches stop at the image's edge, so a missing card leaves left at 100 and right at 0
    // and fails the assertion below instead of reading outside the image. The heights are then
    // taken one column further in, clear of the softened edge.
    while (left < 100 && redRows(image, left) == 0)
        ++left;
    int right = 99;
    while (right > 0 && redRows(image, right) == 0)
        --right;
    ASSERT_LT(left + 10, right);
    EXPECT_GT(redRows(image, left + 1), redRows(image, right - 1) + 6);
    // Squashed across: narrower than the flat card.
    EXPECT_LT(right - left, 50);

    // Half a turn about y lays the card on its own outline with its back to the viewer, so column
    // 50 holds either none of its 60 rows or all of them.
    const auto over = kit::Transform3D::makeRotation(std::numbers::pi, 0, 1, 0);
    EXPECT_EQ(redRows(kit::Compositor::snapshot(*cardOnWhite(over, false), 1), 50), 0);
    EXPECT_EQ(redRows(kit::Compositor::snapshot(*cardOnWhite(over, true), 1), 50), 60);
}

TEST(Compositor, SiblingsDrawInRisingZPosition)
{
    auto root = cardOnWhite(kit::Transform3D::identity(), true);
    auto lid = std::make_shared<kit::View>(Rect::make(20, 20, 60, 60));
    lid->setBackgroundColor(Color::rgb(0, 0, 1));
    root->addSubview(lid);
    expectColor(kit::Compositor::snapshot(*root, 1), 50, 50, kBlue);
    // The first subview is the card, which the lid covers because it was added later. Raising the
    // card's z position brings it on top without changing the order of the subviews.
    root->subviews().front()->layer().setZPosition(250);
    expectColor(kit::Compositor::snapshot(*root, 1), 50, 50, kRed);
}

} // namespace

// A transform that flattens a view has no inverse. Cairo refuses such a matrix and then ignores
// further drawing on that context, so one flat view could blank everything drawn after it. The
// test looks for damage in the same frame, in the next one, and once the flat view is gone.
TEST(Compositor, AViewFlattenedToNothingStopsNeitherItsSiblingsNorLaterFrames)
{
    struct Case {
        const char* name;
        kit::Transform3D flattening;
    };
    const Case cases[] = {
        { "scaled to a line", kit::Transform3D::fromAffine(kit::AffineTransform::makeScale(0, 1)) },
        { "scaled to a point", kit::Transform3D::fromAffine(kit::AffineTransform::makeScale(0, 0)) },
        { "turned edge-on", kit::Transform3D::makeRotation(std::numbers::pi / 2, 0, 1, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<kit::View>(Rect::make(0, 0, 100, 100));
        root->setBackgroundColor(Color::white());
        auto marker = std::make_shared<kit::View>(Rect::make(60, 60, 30, 30));
        marker->setBackgroundColor(Color::rgb(0, 0, 1));
        root->addSubview(marker);
        kit::Compositor window(root, 1);
        ASSERT_TRUE(window.update());

        auto flat = std::make_shared<kit::View>(Rect::make(10, 10, 40, 40));
        flat->setBackgroundColor(Color::rgb(1, 0, 0));
        flat->layer().setTransform(c.flattening);
        // Index 0 puts the flat view behind the marker and so before it in drawing order; drawn
        // last, it could not disturb the marker in the same frame.
        root->insertSubviewAt(flat, 0);
        window.update();
        expectColor(window.surface(), 75, 75, kBlue);
        marker->setBackgroundColor(Color::rgb(1, 0, 0));
        EXPECT_TRUE(window.update());
        expectColor(window.surface(), 75, 75, kRed);
        flat->removeFromSuperview();
        window.update();
        // This point lies in the flat view's frame of 10 to 50, where nothing red may be left
        // behind.
        expectColor(window.surface(), 30, 30, kWhite);
    }
}

// A view that draws itself, its size animated from nothing (a title growing in): at its start it
// covers nothing, and what is drawn after it shows in a whole redraw as in the host's frames.
TEST(Compositor, AViewThatDrawsItselfGrowingFromNoSizeStopsNeitherItsSiblingsNorLaterFrames)
{
    struct Case {
        const char* name;
        Rect from;
    };
    const Case cases[] = {
        { "no width", Rect::make(0, 0, 0, 20) },
        { "no height", Rect::make(0, 0, 40, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClockScope time;
        auto root = std::make_shared<kit::View>(Rect::make(0, 0, 100, 100));
        root->setBackgroundColor(Color::white());
        auto title = std::make_shared<kit::Label>(Rect::make(10, 10, 40, 20));
        title->setText("Title");
        root->addSubview(title);
        auto marker = std::make_shared<kit::View>(Rect::make(60, 60, 30, 30));
        marker->setBackgroundColor(Color::rgb(0, 0, 1));
        root->addSubview(marker);
        // Only the start value is set, so the title grows from the empty size to the bounds its
        // layer already has.
        auto grow = std::make_shared<kit::BasicAnimation>("bounds");
        grow->fromValue = c.from;
        grow->duration = 1;
        title->layer().addAnimation(grow, "grow");

        // The whole redraw is checked at time 0, while the title is still empty, before any
        // compositor has been set up for the tree. The marker was added after the title and so is
        // drawn after it.
        expectColor(kit::Compositor::wholeFrame(*root, 1), 75, 75, kBlue);
        kit::Compositor window(root, 1);
        ASSERT_TRUE(window.update());
        expectColor(window.surface(), 75, 75, kBlue);
        time.clock().advance(0.5);
        marker->setBackgroundColor(Color::rgb(1, 0, 0));
        EXPECT_TRUE(window.update());
        expectColor(window.surface(), 75, 75, kRed);
    }
}
