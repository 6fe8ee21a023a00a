/*
 * Operates the switch, slider, segmented control, page control, activity indicator and progress
 * view on a test host, and checks their values, their events and some of their pixels. Controls go
 * in through add(), which counts value-changed events in the shared counter, so a test can tell a
 * change made by the finger from one made in code. Appearance is read from snapshots at scale 1,
 * where one pixel is one point in the view's own coordinates.
 */
#include "Finger.h"
#include "Pixels.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"

#include <gtest/gtest.h>

using kit::Rect;

namespace {

class SmallControlsTest : public testing::Test {
protected:
    SmallControlsTest() { host.show(root); }

    // Hands back the same pointer with its concrete type, so a test can create, show and wire a
    // control in one expression. The handler captures the fixture, whose counter is shared by
    // every control added.
    template <typename ControlType> std::shared_ptr<ControlType> add(std::shared_ptr<ControlType> control)
    {
        root->addSubview(control);
        control->addTarget([this](kit::Control&) { ++changes; }, kit::kControlEventValueChanged);
        return control;
    }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>(Rect::make(0, 0, 320, 480));
    test::Finger finger { host };
    int changes = 0;
};

} // namespace

TEST_F(SmallControlsTest, SwitchFlipsOnTapAndIsSetSilently)
{
    auto toggle = add(std::make_shared<kit::Switch>(Rect::make(100, 100, 200, 200)));
    // The frame asks for 200 by 200, but a switch keeps its own fixed size.
    EXPECT_EQ(toggle->frame().size, kit::Switch::kSize);
    // Setting the state in code changes it without an event; only the finger raises the count.
    toggle->setOn(true, false);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(changes, 0);

    host.tap({ 120, 115 });
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(changes, 1);

    // Dragging the knob to the left half leaves it off: no change, no event.
    host.drag({ { 140, 115 }, { 110, 115 } }, 5 * 0.02);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(changes, 1);
    // Released in the right half, the knob turns the switch on, which is the second counted
    // change.
    host.drag({ { 110, 115 }, { 145, 115 } }, 5 * 0.02);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(changes, 2);

    const auto on = test::snapshot(*toggle);
    EXPECT_GT(test::pixelAt(on, 8, 15).green, 150); // the on tint fills the track's left end
}

TEST_F(SmallControlsTest, SliderFollowsTheFingerWithinItsRange)
{
    auto slider = add(std::make_shared<kit::Slider>(Rect::make(10, 100, 228, 30)));
    slider->setMinimumValue(10);
    slider->setMaximumValue(20);
    // Out of range, so it is held at the maximum of 20. Like the other setters here it sends no
    // event.
    slider->setValue(50);
    EXPECT_DOUBLE_EQ(slider->value(), 20);
    slider->setValue(10);
    EXPECT_EQ(changes, 0);

    // The thumb's centre travels from 14 to 214 within the slider.
    host.drag({ { 24, 115 }, { 124, 115 } }, 0.1);
    // The slider starts at x = 10, so the thumb's centre travels from 24 to 224 on screen. At 124
    // it has covered 100 of 200 points, half of the range 10 to 20, which gives 15.
    EXPECT_DOUBLE_EQ(slider->value(), 15);
    EXPECT_GT(changes, 1); // continuous: a report for every step of the finger
    // The finger ends far beyond 224, and the value stops at the maximum.
    host.drag({ { 124, 115 }, { 400, 115 } }, 0.1);
    EXPECT_DOUBLE_EQ(slider->value(), 20);

    slider->setContinuous(false);
    changes = 0;
    // The drag passes through several values, but a slider that is not continuous reports once for
    // the whole of it.
    host.drag({ { 224, 115 }, { 200, 115 }, { 124, 115 } }, 0.1);
    EXPECT_EQ(changes, 1);
}

TEST_F(SmallControlsTest, SliderTrackPicturesStretchEitherSideOfTheThumb)
{
    // 9 by 6 points of one colour each, with 4-point caps.
    const auto picture = [](const kit::Color& color) {
        kit::BitmapContext bitmap({ 9, 6 }, false, 1);
        bitmap.context().setFillColor(color);
        bitmap.context().fillRect(Rect::make(0, 0, 9, 6));
        return bitmap.finishImage().stretchable(4, 0);
    };
    auto slider = add(std::make_shared<kit::Slider>(Rect::make(10, 100, 228, 30)));
    slider->setMinimumTrackImage(picture(kit::Color::rgb255(0, 200, 0)));
    slider->setMaximumTrackImage(picture(kit::Color::rgb255(200, 0, 0)));
    slider->setValue(0.5);
    const auto shot = test::snapshot(*slider);
    struct Case {
        const char* name;
        int x;
        int y;
        bool green;
        bool red;
    };
    // The pictures keep their height of 6 and are centred in the 30 points of the slider, so they
    // cover rows 12 to 17. Row 12 is the first with colour and row 10 is still clear. The two x
    // positions lie well to either side of the thumb.
    const Case cases[] = {
        { "minimum side", 40, 15, true, false },
        { "maximum side", 200, 15, false, true },
        { "maximum side, the picture's full height", 200, 12, false, true },
        { "above the pictures", 200, 10, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = test::pixelAt(shot, c.x, c.y);
        // Full alpha is part of the test, so a clear or half-covered pixel counts as neither
        // colour.
        EXPECT_EQ(p.alpha == 255 && p.green == 200, c.green);
        EXPECT_EQ(p.alpha == 255 && p.red == 200, c.red);
    }
}

TEST_F(SmallControlsTest, SegmentedControlSelectsOnTouchDown)
{
    auto segments = add(std::make_shared<kit::SegmentedControl>(
        std::vector<std::string> { "Grid", "List", "Date" }, Rect::make(10, 100, 300, 30)));
    EXPECT_EQ(segments->selectedSegmentIndex(), kit::SegmentedControl::kNoSegment);
    // Three segments share 300 points from x = 10, so List covers 110 to 210 and Date 210 to 310.
    // The tap at 160 hits List, and the later one at 300 hits Date.
    host.tap({ 160, 110 });
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    host.tap({ 160, 110 });
    EXPECT_EQ(changes, 1); // the same segment again is no change
    segments->setEnabledForSegment(false, 2);
    // A disabled segment ignores the tap and the selection stays.
    host.tap({ 300, 110 });
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    // An index past the last segment clears the selection, and does so without an event.
    segments->setSelectedSegmentIndex(7);
    EXPECT_EQ(segments->selectedSegmentIndex(), kit::SegmentedControl::kNoSegment);
    EXPECT_EQ(changes, 1);
}

TEST_F(SmallControlsTest, PageControlStepsTowardsTheTappedSide)
{
    auto dots = add(std::make_shared<kit::PageControl>(Rect::make(0, 400, 320, 37)));
    dots->setNumberOfPages(3);
    // Held to the last page, index 2 of three.
    dots->setCurrentPage(5);
    EXPECT_EQ(dots->currentPage(), 2);
    dots->setCurrentPage(1);
    host.tap({ 250, 418 });
    EXPECT_EQ(dots->currentPage(), 2);
    // Already on the last page, so this tap changes nothing and is not counted: three taps make
    // two changes.
    host.tap({ 250, 418 });
    EXPECT_EQ(dots->currentPage(), 2);
    host.tap({ 50, 418 });
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(changes, 2);
}

TEST_F(SmallControlsTest, ActivityIndicatorTurnsOnTheClockAndHidesWhenStopped)
{
    auto gray = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::gray);
    auto large = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::whiteLarge);
    root->addSubview(gray);
    EXPECT_EQ(gray->frame().size, (kit::Size { 20, 20 }));
    EXPECT_EQ(large->frame().size, (kit::Size { 37, 37 }));
    EXPECT_TRUE(gray->hidden());
    gray->startAnimating();
    EXPECT_FALSE(gray->hidden());
    // 0.26 seconds lies between 3/12 = 0.25 and 4/12 = 0.33, so exactly three turns have passed.
    host.advance(0.26); // three turns of a twelfth of a second
    EXPECT_EQ(gray->phase(), 3);
    gray->stopAnimating();
    EXPECT_TRUE(gray->hidden());
    // Once stopped, the phase stays where it was however far the clock runs.
    host.advance(1);
    EXPECT_EQ(gray->phase(), 3);

    // Takes effect at once on an indicator that is already stopped, which then shows its resting
    // picture.
    gray->setHidesWhenStopped(false);
    EXPECT_FALSE(gray->hidden());
    const auto picture = test::snapshot(*gray);
    EXPECT_GT(test::inkShare(picture, 0, 20), 0.05);
}

TEST_F(SmallControlsTest, ProgressViewFillsItsShareFromTheLeft)
{
    auto bar = std::make_shared<kit::ProgressView>(Rect::make(0, 0, 100, 4));
    bar->setProgressTintColor(kit::Color::rgb(1, 0, 0));
    bar->setTrackTintColor(kit::Color::rgb(0, 0, 1));
    bar->setProgress(1.7);
    EXPECT_DOUBLE_EQ(bar->progress(), 1);
    // Over 100 points the fill ends at x = 30, so x = 10 shows the progress tint and x = 50 the
    // track.
    bar->setProgress(0.3);
    const auto picture = test::snapshot(*bar);
    EXPECT_EQ(test::pixelAt(picture, 10, 2).red, 255);
    EXPECT_EQ(test::pixelAt(picture, 50, 2).blue, 255);
}
