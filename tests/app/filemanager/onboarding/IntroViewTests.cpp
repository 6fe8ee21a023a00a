/*
 * Plays IntroView's pages against a clock the tests move by hand, and checks the room and box
 * timelines, page changes by offset, swipe and turn, and picture placement per device. showIntro
 * puts the view on the stage with a counting delegate but starts nothing; activate or activatePage
 * does that, and a timeline begins one second later. The tests then advance to chosen moments and
 * compare picture names, progress flags and displayed opacities. Rendered colours are checked by
 * mapping a point of a view into a decoded screenshot.
 */
#include "app/filemanager/onboarding/IntroView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"
#include "tests/kit/ui/Pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Used in two ways: compared exactly with a key's background colour, and within a tolerance with
// screenshot pixels.
const kit::Color kAccent = kit::Color::rgb255(0, 122, 255);

// Holds the view and its delegate together, so the delegate lives as long as the test's Intro
// does.
struct Intro {
    std::shared_ptr<IntroView> view;
    std::shared_ptr<test::CountingSetupDelegate> delegate = std::make_shared<test::CountingSetupDelegate>();
};

Intro showIntro(test::OnboardingStage& stage)
{
    Intro intro { IntroView::create(kit::Device::screenBounds()) };
    intro.view->setDelegate(intro.delegate);
    stage.show(intro.view);
    return intro;
}

// Reads the presentation layer, the opacity on display at this moment. During a fade it can differ
// from alpha(), which gives the value the view was set to.
double shownAlpha(const kit::View& view)
{
    return view.layer().presentation().opacity;
}

// Colour channels run from 0 to 1 and pixels from 0 to 255, so each channel is scaled and rounded
// first: 122 / 255 comes back as 122. The tolerance holds for each channel by itself, not for
// their sum.
bool near(const test::Pixel& pixel, const kit::Color& color, int tolerance = 16)
{
    return std::abs(pixel.red - static_cast<int>(std::lround(color.red * 255))) <= tolerance
        && std::abs(pixel.green - static_cast<int>(std::lround(color.green * 255))) <= tolerance
        && std::abs(pixel.blue - static_cast<int>(std::lround(color.blue * 255))) <= tolerance;
}

// The pixel of the screenshot under a point of `view`.
test::Pixel probe(const kit::Image& shot, const kit::View& view, kit::Point at)
{
    const double scale = shot.pixelWidth() / kit::Device::screenSize().width;
    // A null target view asks for window coordinates, which match the screenshot's after scaling.
    const kit::Point window = view.convertPointToView(at, nullptr);
    return test::pixelAt(shot, static_cast<int>(window.x * scale), static_cast<int>(window.y * scale));
}

TEST(IntroView, RoomTimelineTypesTheLineAndAddsTheOtherDimensions)
{
    test::OnboardingStage stage("iphone-x");
    Intro intro = showIntro(stage);
    IntroView& v = *intro.view;
    intro.view->activate();
    stage.host().advance(1.0); // the room's timeline starts one second after activation
    ASSERT_TRUE(v.roomAnimationInProgress());

    struct Checkpoint {
        // Times count from the start of the timeline, not from the checkpoint before.
        double at; // since the start of the timeline
        const char* picture;
        double keypad, line, line160, angle, line215;
        int litKey; // -1: none
    };
    // Typing is caught twice, with key 3 lit at 2.3 and key 6 at 3.2. By 5.3 the keypad is gone
    // and the second line and the angle are shown, while the third line is still hidden.
    const Checkpoint checkpoints[] = {
        { 0.2, "intro_arrow306-1.png", 0, 0, 0, 0, 0, -1 },
        { 2.3, "intro_arrow306-2.png", 1, 1, 0, 0, 0, 3 },
        { 3.2, "intro_arrow306-3.png", 1, 1, 0, 0, 0, 6 },
        { 5.3, "intro_arrow306-4.png", 0, 1, 1, 1, 0, -1 },
    };
    double now = 0;
    for (const auto& c : checkpoints) {
        SCOPED_TRACE(c.at);
        // Moves by the difference between checkpoints, so the clock goes on by 0.2, 2.1, 0.9 and
        // 2.1 seconds.
        stage.host().advance(c.at - now);
        now = c.at;
        EXPECT_EQ(v.arrowImageName(), c.picture);
        EXPECT_NEAR(shownAlpha(v.keyboard()), c.keypad, 0.01);
        EXPECT_NEAR(shownAlpha(v.arrowImage()), c.line, 0.01);
        EXPECT_NEAR(shownAlpha(v.arrow160Image()), c.line160, 0.01);
        EXPECT_NEAR(shownAlpha(v.angleImage()), c.angle, 0.01);
        EXPECT_NEAR(shownAlpha(v.arrow215Image()), c.line215, 0.01);
        // Goes through the ten keys, so a key left lit beside the expected one fails too. A litKey
        // of -1 equals no digit and so demands that none is lit.
        for (int digit = 0; digit < 10; ++digit)
            EXPECT_EQ(v.keyboardButton(digit).backgroundColor() == kAccent, digit == c.litKey) << digit;
        // An exact comparison works, since both sides are the same literal and c.at is never
        // computed.
        if (c.at == 0.2) {
            // The fingers come down together, to the touch marks' resting alpha.
            EXPECT_EQ(v.touch1Image().alpha(), 0.8);
            EXPECT_EQ(v.touch2Image().alpha(), 0.8);
        }
        if (c.at == 2.3) {
            auto png = stage.keepScreenshot("onboarding-intro-room-typing-iphone-x.png");
            const auto shot = kit::Image::decode(png).value();
            // A corner of the key, clear of its white digit.
            EXPECT_TRUE(near(probe(shot, v.keyboardButton(3), { 8, 6 }), kAccent));
            // The counter-check: an unlit key probed at the same spot must not match, or the check
            // above would prove nothing.
            EXPECT_FALSE(near(probe(shot, v.keyboardButton(5), { 8, 6 }), kAccent));
            // The line's yellow stroke, left of its label.
            EXPECT_TRUE(near(probe(shot, v.arrowImage(), { 60, 10.5 }), kit::Color::rgb255(255, 214, 10), 40));
        }
    }
    EXPECT_TRUE(v.roomAnimationInProgress());
    // Goes from 5.3 to 6.1 seconds. The timeline ends in between, and the third line has come up
    // by then.
    stage.host().advance(6.1 - now);
    EXPECT_FALSE(v.roomAnimationInProgress());
    EXPECT_NEAR(shownAlpha(v.arrow215Image()), 1, 0.01);
    EXPECT_EQ(shownAlpha(v.touch1Image()), 0);
}

TEST(IntroView, BoxTimelineLeavesTheAreaLabelTurnedAndShrunkOnTheBox)
{
    test::OnboardingStage stage("iphone-x");
    Intro intro = showIntro(stage);
    IntroView& v = *intro.view;
    // Activates the page without scrolling to it, so the timeline is tested apart from page
    // turning.
    v.activatePage(1);
    stage.host().advance(1.0);
    ASSERT_TRUE(v.boxAnimationInProgress());
    stage.host().advance(4.1);
    EXPECT_FALSE(v.boxAnimationInProgress());
    EXPECT_EQ(v.boxAreaImageName(), "intro_boxAreaEdit.png"); // the final look comes just after the flag
    stage.host().advance(0.5);

    EXPECT_EQ(v.boxAreaImageName(), "intro_boxArea.png");
    EXPECT_EQ(shownAlpha(v.boxAreaImage()), 1);
    // The picture's place is a 163 by 95 rectangle at (151, 234), which gives the centre (232.5,
    // 281.5).
    EXPECT_EQ(v.boxAreaImage().center(), (kit::Point { 151 + 163 / 2.0, 234 + 95 / 2.0 }));
    // Centre and bounds are compared because the frame of a turned view is the box around it, not
    // its own size.
    EXPECT_EQ(v.boxAreaImage().bounds().size, (kit::Size { 163, 95 }));
    // A turn of -18 degrees and a shrink to 0.68, which makes a about 0.647 and b about -0.210.
    // The tiny tolerance below allows for rounding alone.
    const auto turned = kit::AffineTransform::makeRotation(-std::numbers::pi / 10).scaled(0.68, 0.68);
    EXPECT_NEAR(v.boxAreaImage().transform().a, turned.a, 1e-9);
    EXPECT_NEAR(v.boxAreaImage().transform().b, turned.b, 1e-9);
    EXPECT_NEAR(v.boxAreaImage().transform().c, turned.c, 1e-9);
    EXPECT_EQ(shownAlpha(v.toolsSelectedImage()), 1);
    for (kit::View* mark : { static_cast<kit::View*>(&v.boxToolTouchImage()),
             static_cast<kit::View*>(&v.boxTouch1Image()), static_cast<kit::View*>(&v.boxTouch2Image()) })
        EXPECT_EQ(shownAlpha(*mark), 0);
}

// Counted from the first activation: the room would start at 1.0, but the return at 0.9 moves the
// start to 1.9. The checks fall at 1.8 (not yet running), 1.95 (running), 7.85 (still running) and
// 8.05 (finished).
TEST(IntroView, AwayAndBackWithinASecondStartsTheRoomOnceFromTheReturn)
{
    test::OnboardingStage stage("iphone-x");
    Intro intro = showIntro(stage);
    IntroView& v = *intro.view;
    v.activate();
    stage.host().advance(0.5);
    v.activatePage(1);
    stage.host().advance(0.4);
    v.activatePage(0);
    stage.host().advance(0.9); // past the first start, which the return replaced
    EXPECT_FALSE(v.roomAnimationInProgress());
    EXPECT_TRUE(v.boxAnimationInProgress()); // leaving a page stops nothing
    stage.host().advance(0.15);
    EXPECT_TRUE(v.roomAnimationInProgress());
    // At 7.85 seconds a timeline begun at 1.0 would already have ended at 7.0, so the flag also
    // tells which start counted.
    stage.host().advance(5.9);
    EXPECT_TRUE(v.roomAnimationInProgress()); // six seconds from the one start
    stage.host().advance(0.2);
    EXPECT_FALSE(v.roomAnimationInProgress());
    EXPECT_EQ(v.arrowImageName(), "intro_arrow306-4.png");
}

TEST(IntroView, ARestingOffsetGivesTheNearestPage)
{
    struct Case {
        double pages; // the resting offset in page widths
        int page;
    };
    const Case cases[] = { { 0.4, 0 }, { 0.6, 1 }, { 1.4, 1 }, { 1.6, 2 }, { 2.4, 2 } };
    test::OnboardingStage stage("iphone-x");
    Intro intro = showIntro(stage);
    IntroView& v = *intro.view;
    const double width = kit::Device::screenSize().width;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        // Sets the offset and calls the handler by hand, so the view can rest between pages. On a
        // width of 375, 1.4 pages is an offset of 525 and gives page 1.
        v.scrollView().setContentOffset({ c.pages * width, 0 });
        v.scrollViewDidEndDecelerating(v.scrollView());
        EXPECT_EQ(v.pageControl().currentPage(), c.page);
        EXPECT_EQ(v.currentActivePage(), c.page);
    }
}

TEST(IntroView, ASwipeTurnsThePageAndATurnOfTheDeviceKeepsIt)
{
    test::OnboardingStage stage("ipad");
    Intro intro = showIntro(stage);
    IntroView& v = *intro.view;
    v.activate();
    for (int page = 1; page <= 2; ++page) {
        // A drag of 450 points to the left. One swipe must turn one page, so the loop ends on page
        // 2.
        stage.host().swipe({ 600, 500 }, { 150, 500 });
        stage.host().advance(1.5);
        EXPECT_EQ(v.currentActivePage(), page);
        EXPECT_EQ(v.pageControl().currentPage(), page);
    }
    stage.turn(kit::kDeviceOrientationLandscapeLeft);
    // The offset has to be worked out again from the new width: page 2 is at 1536 on the 768-point
    // portrait screen and at 2048 in landscape.
    EXPECT_EQ(v.scrollView().contentOffset().x, 2 * kit::Device::screenSize().width);
    EXPECT_EQ(v.currentActivePage(), 2);

    stage.host().tap(v.doneButton());
    EXPECT_EQ(intro.delegate->ended, 1);
}

TEST(IntroView, PicturesScaleAndSitByScreenType)
{
    // room, box and share are the scales of the three pictures; the lifts are the points by which
    // a picture sits above the vertical middle.
    struct Case {
        const char* profile;
        double room, box, share;
        double roomLift, boxLift;
    };
    const Case cases[] = {
        { "iphone-4s", 0.75, 0.75, 0.65, 60, 20 },
        { "iphone-se", 0.8, 0.8, 0.8, 30, 0 },
        { "iphone-x", 0.9, 0.9, 0.9, 30, 0 },
        { "iphone-8-plus", 1, 1, 1, 30, 0 },
        { "ipad", 1.2, 1.2, 1.2, 30, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        test::OnboardingStage stage(c.profile);
        Intro intro = showIntro(stage);
        IntroView& v = *intro.view;
        const double h = kit::Device::screenSize().height;
        EXPECT_EQ(v.roomImage().transform(), kit::AffineTransform::makeScale(c.room, c.room));
        EXPECT_EQ(v.boxImage().transform(), kit::AffineTransform::makeScale(c.box, c.box));
        EXPECT_EQ(v.shareImage().transform(), kit::AffineTransform::makeScale(c.share, c.share));
        // The scale leaves the centre where it is, so the unscaled height of 446.5 is used. On a
        // height of 812: (812 - 446.5) / 2 - 30 + 223.25 = 376, which is 30 above the middle at
        // 406.
        EXPECT_DOUBLE_EQ(v.roomImage().center().y, (h - 446.5) / 2 - c.roomLift + 446.5 / 2);
        EXPECT_DOUBLE_EQ(v.boxImage().center().y, (h - 400) / 2 - c.boxLift + 200);
    }
}

TEST(IntroView, EveryPageLooksFinishedOnPhoneAndTablet)
{
    for (const char* profile : { "iphone-x", "ipad" }) {
        SCOPED_TRACE(profile);
        test::OnboardingStage stage(profile);
        Intro intro = showIntro(stage);
        IntroView& v = *intro.view;
        const double width = kit::Device::screenSize().width;
        v.activate();
        // Covers the one-second delay and the six-second room timeline, so the screenshot shows
        // the finished picture.
        stage.host().advance(7);
        stage.keepScreenshot(std::string("onboarding-intro-room-") + profile + ".png");
        v.scrollView().setContentOffset({ width, 0 });
        v.scrollViewDidEndDecelerating(v.scrollView());
        // Long enough for the delay of one second, the box timeline of about four and the final
        // look that follows it.
        stage.host().advance(6);
        stage.keepScreenshot(std::string("onboarding-intro-box-") + profile + ".png");
        v.scrollView().setContentOffset({ 2 * width, 0 });
        v.scrollViewDidEndDecelerating(v.scrollView());
        stage.host().advance(1);
        auto png = stage.keepScreenshot(std::string("onboarding-intro-share-") + profile + ".png");
        // "Get started" wears theme 0's accent on a first start.
        const auto shot = kit::Image::decode(png).value();
        EXPECT_TRUE(near(probe(shot, v.doneButton(), { 8, 8 }), kAccent));
    }
}

} // namespace
