/*
 * Checks the padlock view by its geometry, its drawn pixels and its handling of touches. The
 * geometry is a natural size of 152 × 270 times the scale, with the shackle sliding down in
 * proportion to the locked percentage. The pixel test draws at scale 1, so its coordinates are
 * those of the natural size, and the touch test expects a tap on the padlock to arrive at the view
 * that holds it.
 */
#include "app/canvas/LockerView.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Compositor.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RectExpectations.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

TEST(LockerView, GeometryFollowsScaleAndPercentage)
{
    struct Case {
        const char* name;
        double scale;
        double percentage;
        kit::Size size;
        double shackleY;
    };
    // The shackle's y is 66 × scale × percentage / 100: 66 × 0.225 gives 14.85 when closed, and
    // 150 percent at scale 1 gives 99. The percentage moves the shackle but never changes its
    // size.
    const Case cases[] = {
        { "phone, open", 0.225, 0, { 34.2, 60.75 }, 0 },
        { "phone, closed", 0.225, 100, { 34.2, 60.75 }, 14.85 },
        { "tablet, closed", 0.375, 100, { 57, 101.25 }, 24.75 },
        { "half way at scale 1", 1, 50, { 152, 270 }, 33 },
        { "past closed, not clamped", 1, 150, { 152, 270 }, 99 },
        { "past open, not clamped", 1, -50, { 152, 270 }, -33 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto padlock = LockerView::initWithScale(c.scale);
        padlock->setLockedPercentage(c.percentage);
        EXPECT_NEAR(padlock->frame().width(), c.size.width, 1e-9);
        EXPECT_NEAR(padlock->frame().height(), c.size.height, 1e-9);
        const kit::Rect shackle = padlock->shackleFrame();
        EXPECT_NEAR(shackle.origin.y, c.shackleY, 1e-9);
        EXPECT_NEAR(shackle.size.width, 152 * c.scale, 1e-9);
        EXPECT_NEAR(shackle.size.height, 160 * c.scale, 1e-9);
    }
    EXPECT_EQ(LockerView::naturalSize(), (kit::Size { 152, 270 }));
}

bool inked(const kit::Image& image, int x, int y)
{
    // More than half opaque counts as drawn, so the faint edge of a smoothed outline does not.
    return test::pixelAt(image, x, y).alpha > 128;
}

TEST(LockerView, ShackleRisesWhenOpenAndSinksIntoTheBodyWhenClosed)
{
    test::TempHome home;
    const auto padlock = LockerView::initWithScale(1);
    padlock->setLockedPercentage(0);
    const kit::Image open = kit::Compositor::snapshot(*padlock, 1);
    padlock->setLockedPercentage(100);
    const kit::Image closed = kit::Compositor::snapshot(*padlock, 1);
    for (const auto& [image, name] : { std::pair { &open, "padlock-open.png" }, { &closed, "padlock-closed.png" } }) {
        const auto png = image->pngData();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }
    // The top of the arch, on the middle line, only while open.
    EXPECT_TRUE(inked(open, 76, 12));
    // Closing at scale 1 moves the shackle down by 66, so the arch seen at y 12 while open is
    // found at y 78 below.
    EXPECT_FALSE(inked(closed, 76, 12));
    // A leg of the shackle above the body in both, the arch top of the closed one lower down.
    EXPECT_TRUE(inked(open, 34, 120));
    EXPECT_TRUE(inked(closed, 34, 120));
    EXPECT_TRUE(inked(closed, 76, 78));
    // The body is where it was.
    EXPECT_TRUE(inked(open, 76, 200));
    EXPECT_TRUE(inked(closed, 76, 200));
    // The same red value shows that the percentage leaves the body's colour alone as well as its
    // place.
    EXPECT_EQ(test::pixelAt(open, 76, 200).red, test::pixelAt(closed, 76, 200).red);
}

// Records the touches that reach it.
class TouchedView final : public kit::View {
public:
    using kit::View::View;
    // Counts calls, not the touches in the set; a single tap gives one.
    void touchesBegan(const kit::TouchSet&, const kit::Event&) override { ++touches; }
    int touches = 0;
};

TEST(LockerView, TapOnThePadlockReachesTheViewBelow)
{
    test::TempHome home;
    kit::TestHost host;
    const auto below = std::make_shared<TouchedView>(kit::Rect::make(0, 0, 320, 480));
    const auto padlock = LockerView::initWithScale(0.225);
    // Centres the padlock, about 34 × 61 points, on the spot that is tapped, so the tap falls well
    // inside it.
    padlock->setCenter({ 160, 240 });
    below->addSubview(padlock);
    host.show(below);
    host.tap({ 160, 240 });
    EXPECT_EQ(below->touches, 1);
}

} // namespace
