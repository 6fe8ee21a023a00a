// The camera view's one-time hints of AR mode, and a device without AR measuring.
#include "tests/app/capture/CameraViewARFixture.h"

#include "tests/support/RectExpectations.h"

namespace {

using kit::Rect;

// Opens the camera with a chosen photo count and hint flag, steps the clock past the moment a hint
// is due, and checks whether it appears, where it points and what closes it. The AR hint needs
// world tracking, at least two photos and an unset flag; the take-photo hint follows the first
// finished line. Both leave a flag in the user defaults and one usage event. openWith writes both
// of its keys anew, so a flag stored by one table case does not reach the next.
TEST_F(CameraViewARTest, TheARHintComesOneSecondAfterOpeningOnlyWhenDue)
{
    struct Case {
        const char* name;
        bool worldTracking;
        std::int64_t photosTaken;
        bool shownBefore;
        bool shown;
    };
    const Case cases[] = {
        { "no photo yet", true, 0, false, false },
        { "one photo", true, 1, false, false },
        { "two photos", true, 2, false, true },
        { "many photos", true, 7, false, true },
        { "shown before", true, 2, true, false },
        { "no world tracking", false, 2, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ARSession::setWorldTrackingSupported(c.worldTracking);
        kit::analytics().clearRecordedHits();
        openWith("iphone-8", c.photosTaken, c.shownBefore);
        EXPECT_EQ(view->arButton() != nullptr, c.worldTracking);
        host->advance(0.95);
        EXPECT_FALSE(view->arHint());
        host->advance(0.1);
        EXPECT_EQ(view->arHint() != nullptr, c.shown);
        EXPECT_EQ(events("hint"), c.shown ? std::vector<std::string> { "hint cameraARHintShown" } : std::vector<std::string> {});
        EXPECT_EQ(kit::UserDefaults::standard()->boolForKey("cameraARHintShown"), c.shown || c.shownBefore);
        if (c.shown) {
            EXPECT_EQ(view->arHint()->superview(), view.get());
            EXPECT_EQ(view->arHint()->hintLabel().text(),
                "Quillon now allows you to measure distances using your camera. Try it out.");
        }
    }
}

TEST_F(CameraViewARTest, EnteringARModeOnceKeepsTheHintAway)
{
    openWith("iphone-8", 0);
    view->arButtonAction();
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("cameraARHintShown"));
    kit::UserDefaults::standard()->setInteger("numPhotosTaken", 5);
    // The camera is reopened with start, since openWith would clear the flag that entering AR mode
    // has just stored. With five photos that flag alone keeps the hint away.
    start("iphone-8", kit::kDeviceOrientationPortrait, {}, 0);
    host->advance(1.5);
    EXPECT_FALSE(view->arHint());
    EXPECT_TRUE(events("hint").empty());
}

TEST_F(CameraViewARTest, ATapOnTheARButtonThroughTheHintEntersARModeAnyOtherOnlyClosesIt)
{
    struct Case {
        const char* name;
        bool onButton;
    };
    for (const auto& c : { Case { "elsewhere", false }, Case { "on the AR button", true } }) {
        SCOPED_TRACE(c.name);
        openWith("iphone-8", 2);
        host->advance(1.5);
        ASSERT_TRUE(view->arHint());
        if (c.onButton)
            screenshot("camera-ar-4-ar-hint.png");
        const Rect button = view->arButton()->frame();
        // The point (30, 200) lies away from the AR button, so the tap may close the hint but must
        // neither switch the mode nor start focusing on the picture below.
        host->tap(c.onButton ? kit::Point { button.midX(), button.midY() } : kit::Point { 30, 200 });
        host->advance(0.5);
        EXPECT_FALSE(view->arHint());
        EXPECT_EQ(view->arMode(), c.onButton);
        EXPECT_EQ(view->focusInProgress(), false);
    }
}

TEST_F(CameraViewARTest, HintsFollowTheLayout)
{
    openWith("ipad", 2);
    host->advance(1.5);
    ASSERT_TRUE(view->arHint());
    // The camera opened in portrait, so landscape comes first to force a real change, and portrait
    // then checks the way back.
    for (int orientation : { kit::kDeviceOrientationLandscapeLeft, kit::kDeviceOrientationPortrait }) {
        SCOPED_TRACE(orientation);
        kit::Device::setOrientation(orientation);
        host->advance(0.5);
        // The test gives the view its new bounds itself and forces the layout, so the button and
        // hint frames compared below belong to the same pass.
        view->setFrame(kit::Device::screenBounds());
        view->layoutIfNeeded();
        const Rect button = view->arButton()->frame();
        EXPECT_EQ(view->arHint()->origin(), (kit::Point { button.midX(), button.minY() }));
        test::expectRectNear(view->arHint()->frame(), view->bounds());
    }
}

TEST_F(CameraViewARTest, TheTakePhotoHintComesOnceOneSecondAfterTheFirstLine)
{
    openWith("iphone-8", 0);
    host->tap(*view->arButton());
    host->advance(0.3);
    const auto& r = room();
    ASSERT_TRUE(measure(r.rulerStart, r.rulerEnd));
    // The delay counts from the tap that ended the line: nothing at 0.9 s, the hint at 1.1 s.
    host->advance(0.9);
    EXPECT_FALSE(view->takeARPhotoHint());
    host->advance(0.2);
    ASSERT_TRUE(view->takeARPhotoHint());
    EXPECT_EQ(view->takeARPhotoHint()->hintLabel().text(),
        "When you are done measuring, step back and take photo of the scene.");
    const Rect shutter = view->captureButton().frame();
    EXPECT_EQ(view->takeARPhotoHint()->origin(), (kit::Point { shutter.midX(), shutter.minY() }));
    EXPECT_EQ(events("hint"), (std::vector<std::string> { "hint cameraTakePhotoARHintShown" }));
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("cameraTakePhotoARHintShown"));
    host->advance(0.3);
    screenshot("camera-ar-5-take-photo-hint.png");

    // Closing it leaves AR mode as it was; the next line brings no other.
    host->tap(kit::Point { 30, 200 });
    host->advance(0.5);
    EXPECT_TRUE(view->arMode());
    // The pointer is kept after closing, so comparing it after the second line shows that no new
    // hint was made, and the event count that none was reported.
    const auto first = view->takeARPhotoHint();
    ASSERT_TRUE(measure(r.rulerStart, r.rulerStart + kit::Vec3 { 0, 0, 0.4f }));
    host->advance(1.5);
    EXPECT_EQ(view->takeARPhotoHint(), first);
    EXPECT_EQ(events("hint").size(), 1u);
}

TEST_F(CameraViewARTest, BelowSystemElevenThereIsNoARModeNorHint)
{
    // Three photos and an unset flag would make the hint due, and the fixture has switched world
    // tracking on, so its absence comes from the device profile. Calling the button's action
    // directly must do nothing either, and no AR view is created.
    openWith("iphone-4s", 3);
    EXPECT_FALSE(view->arButton());
    host->advance(1.5);
    EXPECT_FALSE(view->arHint());
    EXPECT_EQ(view->arButtonsPannel().alpha(), 0);
    view->arButtonAction();
    EXPECT_FALSE(view->arMode());
    EXPECT_FALSE(view->arMeasureView());
    EXPECT_TRUE(events("hint").empty());
}

} // namespace
