// The camera's spirit level and tap-to-focus marker.
#include "tests/app/capture/CameraViewFixture.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Feeds made-up gravity readings to the camera view's spirit level and taps to its focus marker,
// then checks where both go and how they move. Readings reach the level through the motion
// manager's script or by calling accelerometerReading() directly. The first reading creates the
// level with class 0 and a later one gives it a class from 1 to 4, so tests send the same reading
// twice before they rely on the class. The focus tests step the host's clock through the blinking
// and compare the shared camera's call record.
kit::Acceleration reading(double x, double y)
{
    return { x, y, 0 };
}

TEST_F(CameraViewTest, TheLevelAppearsWithTheFirstReadingAndTakesItsClassFromTheSecond)
{
    // A settle time of 0 leaves the clock still and skips the wait for the session, so no reading
    // has come in and the level doesn't exist yet.
    start("iphone-8", 1, {}, 0);
    EXPECT_FALSE(view->wasserVaga());
    kit::MotionManager::scriptReadings({ reading(0, -1), reading(0, -1) });
    // Enough for the first scripted reading but not for the second, which arrives in the 0.03 s
    // further down.
    host->advance(0.031);
    ASSERT_TRUE(view->wasserVaga());
    ASSERT_TRUE(view->wasserVagaBg());
    // 0 means not classified yet: the first reading only brings the level into being.
    EXPECT_EQ(view->levelOrientation(), 0);
    // The slider's range reaches a little past the ±0.13 at which the bubble itself is stopped.
    EXPECT_EQ(view->wasserVaga()->minimumValue(), -0.15);
    EXPECT_EQ(view->wasserVaga()->maximumValue(), 0.15);
    EXPECT_FALSE(view->wasserVaga()->userInteractionEnabled());
    // The tube lies beneath the bubble, both on the camera view itself.
    EXPECT_EQ(view->wasserVaga()->superview(), view.get());
    // Subviews are drawn in order, so the one with the lower index lies beneath.
    const auto& children = view->subviews();
    const auto tubeAt = std::ranges::find(children, view->wasserVagaBg());
    const auto bubbleAt = std::ranges::find(children, view->wasserVaga());
    EXPECT_LT(tubeAt, bubbleAt);
    host->advance(0.03);
    EXPECT_EQ(view->levelOrientation(), 1);
}

TEST_F(CameraViewTest, ReadingsAreClassifiedAndSmoothedIntoTheBubble)
{
    start("iphone-8");
    struct Step {
        const char* name;
        kit::Acceleration input;
        std::int64_t orientation;
        // A 0 here marks a step whose result isn't written out; the loop works it out from the
        // value before the reading.
        double value; // the bubble afterwards
    };
    // From class 1 with the bubble at rest.
    const Step steps[] = {
        { "upright, tilted", reading(-0.2, -0.98), 1, 0.15 * 0.2 },
        { "flat keeps the class", reading(-0.2, -0.3), 1, 0.85 * 0.03 + 0.15 * 0.2 },
        { "to class 3 negates, then tilts by −y", reading(0.9, 0.1), 3,
            -0.85 * (0.85 * 0.03 + 0.15 * 0.2) + 0.15 * -0.1 },
        { "upside down", reading(0.1, 0.9), 2, 0 },
        { "class 4", reading(-0.9, 0.2), 4, 0 },
    };
    view->accelerometerReading(reading(0, -1));
    view->accelerometerReading(reading(0, -1));
    // Clears what earlier readings left in the bubble, so the written-out values start from
    // exactly 0.
    view->wasserVaga()->setValue(0);
    double previous = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Taken before the reading, because the rule below works on the old value.
        const double before = view->wasserVaga()->value();
        view->accelerometerReading(step.input);
        EXPECT_EQ(view->levelOrientation(), step.orientation);
        if (step.value != 0) {
            EXPECT_NEAR(view->wasserVaga()->value(), step.value, 1e-6);
        } else {
            // Checked by its rule: negated when the class changed, then smoothed towards the tilt.
            const double tilt = step.orientation == 2 ? step.input.x : step.input.y;
            // Upside down after −0.062175 with x at 0.1: 0.85 × 0.062175 + 0.015 is about 0.0678,
            // well inside the limits.
            EXPECT_NEAR(view->wasserVaga()->value(), std::clamp(-0.85 * before + 0.15 * tilt, -0.13, 0.13), 1e-6);
        }
        previous = view->wasserVaga()->value();
    }
    static_cast<void>(previous);
}

TEST_F(CameraViewTest, ASteadyTiltStopsTheBubbleAtItsLimit)
{
    start("iphone-8");
    view->accelerometerReading(reading(0, -1));
    view->accelerometerReading(reading(0, -1));
    // Smoothing alone would settle at the tilt of 0.2. From rest the limit of 0.13 is reached at
    // the seventh reading, so 200 also show that the bubble stays there.
    for (int n = 0; n < 200; ++n)
        view->accelerometerReading(reading(-0.2, -0.98));
    EXPECT_DOUBLE_EQ(view->wasserVaga()->value(), 0.13);
    // The class stays 1, so nothing is negated; the bubble travels from one limit to the other by
    // smoothing alone.
    for (int n = 0; n < 200; ++n)
        view->accelerometerReading(reading(0.2, -0.98));
    EXPECT_DOUBLE_EQ(view->wasserVaga()->value(), -0.13);
}

TEST_F(CameraViewTest, TheLevelIsPlacedByItsClassAndTheScreenType)
{
    struct Case {
        const char* profile;
        std::int64_t orientation;
        kit::AffineTransform turn;
        kit::Point center;
    };
    // Upright and upside down, the level is centred across the screen. On its sides its centre is
    // 28 points from an edge: 320 − 28 = 292 for class 3 on iphone-se, 28 for class 4. The tablet
    // keeps one upright place whatever the class.
    const Case cases[] = {
        { "iphone-4s", 1, kIdentity, { 160, 380 } },
        { "iphone-se", 1, kIdentity, { 160, 449 } },
        { "iphone-8", 1, kIdentity, { 187.5, 520 } },
        { "iphone-8-plus", 1, kIdentity, { 207, 520 } },
        { "iphone-x", 1, kIdentity, { 187.5, 565 } },
        { "iphone-se", 2, kOver, { 160, 449 } },
        { "iphone-x", 2, kOver, { 187.5, 565 } },
        { "iphone-4s", 3, kLeft, { 292, 216 } },
        { "iphone-se", 3, kLeft, { 292, 244 } },
        { "iphone-8", 3, kLeft, { 347, 300 } },
        { "iphone-8-plus", 3, kLeft, { 386, 320 } },
        { "iphone-x", 3, kLeft, { 347, 358 } },
        { "iphone-4s", 4, kRight, { 28, 216 } },
        { "iphone-8", 4, kRight, { 28, 300 } },
        { "iphone-x", 4, kRight, { 28, 358 } },
        { "ipad", 1, kIdentity, { 384, 874 } },
        { "ipad", 3, kIdentity, { 384, 874 } },
    };
    // The empty first entry shifts the rest, so a class from 1 to 4 can be used directly as the
    // index.
    const kit::Acceleration gravity[] = { {}, reading(0, -1), reading(0, 1), reading(1, 0), reading(-1, 0) };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.orientation));
        start(c.profile); // the view stays upright: only the level turns
        view->accelerometerReading(gravity[c.orientation]);
        view->accelerometerReading(gravity[c.orientation]);
        // Asserted, because the place and turn below mean nothing if the class is wrong.
        ASSERT_EQ(view->levelOrientation(), c.orientation);
        const auto& bubble = *view->wasserVaga();
        const auto& tube = *view->wasserVagaBg();
        EXPECT_EQ(bubble.transform(), c.turn);
        EXPECT_EQ(bubble.center(), c.center);
        EXPECT_EQ(tube.transform(), c.turn);
        EXPECT_EQ(tube.center(), c.center);
        // The bounds ignore the turn, while the frame of a level on its side would measure 28 ×
        // 117.
        EXPECT_EQ(bubble.bounds().size, (kit::Size { 117, 28 }));
    }
}

// The test card's frame counter is the one part of the live picture that changes from frame to
// frame: the level, wherever the screen type places it, leaves it in sight.
TEST_F(CameraViewTest, TheLevelLeavesTheTestCardsFrameCounterInSight)
{
    for (const char* profile : { "iphone-4s", "iphone-se", "iphone-8", "iphone-8-plus", "iphone-x", "ipad" }) {
        SCOPED_TRACE(profile);
        start(profile);
        // Two upright readings put the level in class 1, its place for a phone held upright.
        view->accelerometerReading(reading(0, -1));
        view->accelerometerReading(reading(0, -1));
        host->advance(0.1);
        const auto first = host->screenshot();
        ASSERT_TRUE(first);
        std::optional<std::vector<std::uint8_t>> next;
        // Steps the clock until a screenshot differs from the first; the encoded pictures are
        // compared, and only the final pair is decoded.
        ASSERT_TRUE(beatUntil([&] {
            auto shot = host->screenshot();
            if (shot)
                next = std::move(*shot);
            return next && *next != *first;
        }));
        const auto a = kit::Image::decode(*first);
        const auto b = kit::Image::decode(*next);
        ASSERT_TRUE(a && b);
        // Where the two frames differ, in points.
        const double scale = a->pixelWidth() / view->bounds().size.width;
        // Starts from the null rectangle so that the first changed pixel sets the box by itself; a
        // zero rectangle at the origin would stretch it to the screen's corner.
        kit::Rect changed = kit::Rect::null();
        for (int y = 0; y < a->pixelHeight(); ++y)
            for (int x = 0; x < a->pixelWidth(); ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * a->pixelWidth() + x) * 4;
                // Compares all four bytes of the pixel, so a change in any channel counts.
                if (!std::equal(a->pixels().begin() + at, a->pixels().begin() + at + 4, b->pixels().begin() + at))
                    changed = changed.unite(kit::Rect::make(x / scale, y / scale, 1 / scale, 1 / scale));
            }
        // An empty box would pass the intersection checks below without proving anything.
        ASSERT_FALSE(changed.isNull()) << "the counter shows";
        // Makes sure the change comes from the live picture and not from some other part of the
        // screen.
        EXPECT_TRUE(view->imageView().frame().contains(kit::Point { changed.midX(), changed.midY() }));
        EXPECT_FALSE(changed.intersects(view->wasserVaga()->frame())) << "under the bubble";
        EXPECT_FALSE(changed.intersects(view->wasserVagaBg()->frame())) << "under the tube";
        if (std::string(profile) == "iphone-x")
            test::keepArtefact(*next, "camera-level-and-counter.png");
    }
}

TEST_F(CameraViewTest, ATapOnThePictureFocusesThereAndBlinksEightTimes)
{
    start("iphone-8");
    const kit::Rect picture = view->imageView().frame();
    // The tap is in screen points, while the marker's centre is expected in the picture's own: 150
    // below the picture's top.
    const kit::Point tap { 100, picture.origin.y + 150 };
    host->tap(tap);
    // The camera takes the focus point as fractions of the picture, from 0 to 1, not as points.
    const double fx = 100 / picture.size.width;
    const double fy = 150 / picture.size.height;
    char expected[64];
    // %g keeps six significant digits, and the text has to match the recorded call exactly.
    std::snprintf(expected, sizeof expected, "focusPointOfInterest %g %g", fx, fy);
    const auto calls = kit::Camera::shared().records().list();
    // The last three calls in order: the point is set first, then the focus and exposure modes
    // that act on it.
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string> { expected, "focusMode 1", "exposureMode 1" }));
    EXPECT_EQ(view->device()->focusMode(), kit::kCaptureFocusModeAutoFocus);
    EXPECT_EQ(view->focusRectBright().center(), (kit::Point { 100, 150 }));
    EXPECT_EQ(view->focusRectDark().center(), (kit::Point { 100, 150 }));
    // The tap held its finger 0.05 s: the first half of the first blink runs.
    EXPECT_TRUE(view->focusInProgress());
    EXPECT_EQ(view->focusRectBright().alpha(), 1);
    EXPECT_EQ(view->focusRectDark().alpha(), 0);
    // With the tap's 0.05 s this makes 1.45 s. That fits blinks of 0.2 s: seven are over by 1.4 s,
    // and the eighth ends at 1.6 s, within the next 0.2 s.
    host->advance(1.4);
    EXPECT_TRUE(view->focusInProgress());
    EXPECT_EQ(view->focusAnimationCount(), 7);
    host->advance(0.2);
    EXPECT_FALSE(view->focusInProgress());
    EXPECT_EQ(view->focusAnimationCount(), 8);
    EXPECT_EQ(view->focusRectBright().alpha(), 0);
    EXPECT_EQ(view->focusRectDark().alpha(), 0);
}

TEST_F(CameraViewTest, ASecondTapMovesTheMarkerAndRestartsTheCount)
{
    start("iphone-8");
    const double top = view->imageView().frame().origin.y;
    host->tap(kit::Point { 100, top + 100 });
    // Stops in the middle of the first tap's blinking, with several blinks already counted.
    host->advance(1.05);
    EXPECT_TRUE(view->focusInProgress());
    host->tap(kit::Point { 200, top + 300 });
    EXPECT_EQ(view->focusRectBright().center(), (kit::Point { 200, 300 }));
    // The count starts again, so the marker blinks its full eight times at the new place.
    EXPECT_EQ(view->focusAnimationCount(), 0);
    host->advance(1.35); // past the first tap's end, short of the second's
    // Were the first tap's blinking still in charge, it would have run out by now and ended the
    // focus early.
    EXPECT_TRUE(view->focusInProgress());
    host->advance(0.2);
    EXPECT_FALSE(view->focusInProgress());
}

TEST_F(CameraViewTest, FocusAsksOnlyWhatTheCameraSupportsAndATapOnTheBarsDoesNothing)
{
    start("iphone-8", 1, [](kit::Camera& camera) { camera.setFeatures({ .autoExpose = false }); });
    const double top = view->imageView().frame().origin.y;
    // start() leaves calls of its own in the record, such as the flash mode, so it is emptied to
    // hold only what the taps cause.
    kit::Camera::shared().records().clear();
    host->tap(kit::Point { 180, top - 20 }); // the top bar
    host->tap(kit::Point { 20, view->bounds().size.height - 20 }); // the bottom bar, beside the shutter
    EXPECT_TRUE(kit::Camera::shared().records().list().empty());
    EXPECT_FALSE(view->focusInProgress());
    EXPECT_EQ(view->focusRectBright().alpha(), 0);

    host->tap(kit::Point { 50, top + 50 });
    const auto calls = kit::Camera::shared().records().list();
    // The two modes are asked for separately: a camera without auto exposure still gets its focus.
    EXPECT_EQ(std::ranges::count(calls, "focusMode 1"), 1);
    EXPECT_EQ(std::ranges::count(calls, "exposureMode 1"), 0);

    // Without a focus point the marker still blinks, but nothing is set.
    start("iphone-8", 1, [](kit::Camera& camera) { camera.setFeatures({ .focusPointOfInterest = false }); });
    // The second start() has written its own calls again, so the record is emptied once more
    // before the tap.
    kit::Camera::shared().records().clear();
    host->tap(kit::Point { 50, view->imageView().frame().origin.y + 50 });
    EXPECT_TRUE(kit::Camera::shared().records().list().empty());
    EXPECT_TRUE(view->focusInProgress());
}

} // namespace
