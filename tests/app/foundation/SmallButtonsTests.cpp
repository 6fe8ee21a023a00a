/*
 * Puts each of the two small buttons on a simulated phone screen and checks what it shows and when
 * it fires. A test builds a button, gives it a frame and adds it to the root view, and the fixture
 * has already handed that root to the host. Moving the host's clock lets layout and fades run
 * before their results are read. Taps and touches also go through the host, so a disabled button
 * or a finger outside the bounds counts, and a counter captured by the touch-up-inside target
 * records what got through.
 */
#include "app/foundation/ActivityButton.h"
#include "app/foundation/CustomButton.h"
#include "kit/host/TestHost.h"
#include "kit/ui/ActivityIndicatorView.h"

#include <gtest/gtest.h>

namespace {

class SmallButtonsTest : public testing::Test {
protected:
    // Members are built before this body runs, so root already exists when the host shows it.
    SmallButtonsTest() { host.show(root); }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>();
};

} // namespace

TEST_F(SmallButtonsTest, ActivityButtonSwapsItsTitleForTheSpinner)
{
    auto button = std::make_shared<ActivityButton>();
    button->setFrame(kit::Rect::make(20, 100, 200, 44));
    button->setTitleString("Sign In");
    int taps = 0;
    button->addTarget([&taps](kit::Control&) { ++taps; }, kit::kControlEventTouchUpInside);
    root->addSubview(button);
    host.advance(0.1);
    // The label is inset by 5 on the left and right: 200 - 2 * 5 = 190. The spinner sits at half
    // of 200 by 44.
    EXPECT_EQ(button->titleLabel().frame(), kit::Rect::make(5, 0, 190, 44));
    EXPECT_EQ(button->activityIndicator().center(), (kit::Point { 100, 22 }));
    EXPECT_EQ(button->titleLabel().text(), "Sign In");
    EXPECT_EQ(button->layer().cornerRadius(), 3);

    struct Step {
        const char* name;
        void (ActivityButton::*action)();
        // Seconds to let pass before checking. Starting takes effect at once, so it needs 0;
        // stopping fades the title in and needs time to finish.
        double settle;
        bool enabled;
        double alpha;
        double titleAlpha;
        bool spinning;
        int taps;
    };
    // The steps share one button and build on each other: "done" has to undo what "busy" left
    // behind. The first step stops a spinner that was never started and must leave the button
    // usable.
    const Step steps[] = {
        { "idle stop only fades the title in again", &ActivityButton::stopActivityIndicator, 0.3, true, 1, 1, false,
            1 },
        { "busy", &ActivityButton::startActivityIndicator, 0, false, 0.5, 0, true, 0 },
        { "done", &ActivityButton::stopActivityIndicator, 0.3, true, 1, 1, false, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        taps = 0;
        ((*button).*step.action)();
        host.advance(step.settle);
        EXPECT_EQ(button->enabled(), step.enabled);
        EXPECT_EQ(button->alpha(), step.alpha);
        // The presentation layer gives the opacity on screen at this moment, so a fade still under
        // way would show up here.
        EXPECT_EQ(button->titleLabel().layer().presentation().opacity, step.titleAlpha);
        EXPECT_EQ(button->activityIndicator().isAnimating(), step.spinning);
        EXPECT_EQ(button->activityIndicator().hidden(), !step.spinning);
        host.tap(*button);
        EXPECT_EQ(taps, step.taps);
    }
}

TEST_F(SmallButtonsTest, ActivityButtonTitleFadesBackOverAFifthOfASecond)
{
    auto button = std::make_shared<ActivityButton>();
    button->setFrame(kit::Rect::make(20, 100, 200, 44));
    root->addSubview(button);
    button->startActivityIndicator();
    host.advance(0.1);
    button->stopActivityIndicator();
    // Half of the 0.2 s fade. The wide bounds below prove that it is under way without tying the
    // test to an easing curve; another 0.15 s takes it past the end.
    host.advance(0.1);
    const double midway = button->titleLabel().layer().presentation().opacity;
    EXPECT_GT(midway, 0.05);
    EXPECT_LT(midway, 0.95);
    host.advance(0.15);
    EXPECT_EQ(button->titleLabel().layer().presentation().opacity, 1);
}

TEST_F(SmallButtonsTest, CustomButtonDarkensOnlyWhileTheFingerIsInside)
{
    auto icon = std::make_shared<kit::View>(kit::Rect::make(0, 0, 30, 20));
    auto button = std::make_shared<CustomButton>(icon);
    button->setFrame(kit::Rect::make(40, 100, 100, 60));
    int taps = 0;
    button->addTarget([&taps](kit::Control&) { ++taps; }, kit::kControlEventTouchUpInside);
    root->addSubview(button);
    host.advance(0.1);
    EXPECT_FALSE(icon->userInteractionEnabled());
    // Centred in the button: half of 100 by 60.
    EXPECT_EQ(icon->center(), (kit::Point { 50, 30 }));
    EXPECT_EQ(button->shade().frame(), kit::Rect::make(0, 0, 100, 60));

    // The button covers x 40 to 140 and y 100 to 160, so this is its centre; y 400 lies 240 below
    // its bottom edge.
    const kit::Point inside { 90, 130 };
    const kit::Point farOutside { 90, 400 };
    struct Move {
        const char* name;
        kit::TouchPhase phase;
        kit::Point location;
        double shade;
    };
    const Move moves[] = {
        { "pressed", kit::TouchPhase::began, inside, 0.3 },
        { "dragged out", kit::TouchPhase::moved, farOutside, 0 },
        { "dragged back in", kit::TouchPhase::moved, inside, 0.3 },
        { "dragged out again", kit::TouchPhase::moved, farOutside, 0 },
        { "released outside", kit::TouchPhase::ended, farOutside, 0 },
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        host.touch({ { 1, move.phase, move.location } });
        EXPECT_EQ(button->shade().alpha(), move.shade);
    }
    // The finger was lifted outside, so the whole drag counts as no tap even though it began on
    // the button.
    EXPECT_EQ(taps, 0);

    host.tap(*button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->shade().alpha(), 0);
}
