/*
 * Sends simulated touches to a Control inside a test host and checks which control events it fires
 * and which states it passes through. The fixture puts the control on a backdrop view and records
 * each event in order. A test then moves a finger or lets the host tap or drag, and reads the
 * record, the control's state or the backdrop's touch count.
 */
#include "Finger.h"
#include "kit/ui/Control.h"

#include <gtest/gtest.h>

using kit::Control;
using kit::Rect;

namespace {

// A superview that notes the touches that reach it through the responder chain.
class Backdrop final : public kit::View {
public:
    using View::View;
    void touchesBegan(const kit::TouchSet&, const kit::Event&) override { ++touchesReceived; }
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override { ++touchesReceived; }
    int touchesReceived = 0;
};

// Members are built in the order they are declared, before the constructor's body runs. The host
// must therefore stay ahead of the finger, which is made from it.
class ControlTest : public testing::Test {
protected:
    ControlTest()
    {
        host.show(backdrop);
        backdrop->addSubview(control);
        const unsigned all = kit::kControlEventAllTouchEvents | kit::kControlEventValueChanged;
        // Registers one target per event bit, so each entry in the record names exactly one event
        // and the record keeps the order in which they fired. The walk ends at the value-changed
        // bit; an event on a higher bit would go unrecorded.
        for (unsigned bit = 1; bit <= kit::kControlEventValueChanged; bit <<= 1) {
            if (all & bit)
                control->addTarget([this, bit](Control&) { events.push_back(bit); }, bit);
        }
    }

    int count(unsigned event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<Backdrop> backdrop = std::make_shared<Backdrop>(Rect::make(0, 0, 320, 480));
    std::shared_ptr<Control> control = std::make_shared<Control>(Rect::make(100, 100, 60, 40));
    std::vector<unsigned> events;
    test::Finger finger { host };
};

} // namespace

TEST_F(ControlTest, TrackingOutAndBackInFiresTouchUpInsideOnce)
{
    finger.down({ 120, 120 });
    EXPECT_TRUE(control->highlighted());
    finger.move({ 240, 120 }); // 80 points right of the control: beyond the slop
    EXPECT_FALSE(control->highlighted());
    // The control ends at x 160, so this is 40 points outside it and still counts as inside for
    // tracking.
    finger.move({ 200, 120 }); // within the slop again
    EXPECT_TRUE(control->highlighted());
    finger.up({ 200, 120 });
    EXPECT_FALSE(control->highlighted());

    EXPECT_EQ(count(kit::kControlEventTouchDown), 1);
    EXPECT_EQ(count(kit::kControlEventTouchDragExit), 1);
    EXPECT_EQ(count(kit::kControlEventTouchDragEnter), 1);
    EXPECT_EQ(count(kit::kControlEventTouchUpInside), 1);
    EXPECT_EQ(count(kit::kControlEventTouchUpOutside), 0);
    // The touch-up has to be the last event, with no exit or cancel after it.
    EXPECT_EQ(events.back(), kit::kControlEventTouchUpInside);
}

TEST_F(ControlTest, LiftingBeyondTheSlopIsTouchUpOutside)
{
    // The control's bottom edge is at y 140, so the finger lifts 160 points below it.
    host.drag({ { 120, 120 }, { 120, 300 } }, 0.1);
    EXPECT_EQ(count(kit::kControlEventTouchUpOutside), 1);
    EXPECT_EQ(count(kit::kControlEventTouchUpInside), 0);
}

TEST_F(ControlTest, DisabledControlSendsNothingAndPassesTouchesOn)
{
    control->setEnabled(false);
    EXPECT_EQ(control->state(), kit::kControlStateDisabled);
    host.tap({ 120, 120 });
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(control->highlighted());
    // One touch began and one ended, each passed on once by the disabled control.
    EXPECT_EQ(backdrop->touchesReceived, 2);
}

TEST_F(ControlTest, StateCombinesSelectedHighlightedAndDisabled)
{
    control->setSelected(true);
    finger.down({ 120, 120 });
    EXPECT_EQ(control->state(), kit::kControlStateSelected | kit::kControlStateHighlighted);
    control->setEnabled(false); // taking the control away mid-press ends the press
    EXPECT_EQ(control->state(), kit::kControlStateSelected | kit::kControlStateDisabled);
    finger.up({ 120, 120 });
    EXPECT_EQ(count(kit::kControlEventTouchUpInside), 0);
}

TEST_F(ControlTest, RemovedTargetHearsNothing)
{
    int heard = 0;
    const int target = control->addTarget([&heard](Control&) { ++heard; }, kit::kControlEventTouchUpInside);
    control->removeTarget(target);
    host.tap({ 120, 120 });
    EXPECT_EQ(heard, 0);
    // The fixture's own target still hears the tap, which proves that the event fired and that
    // only the removed target was left out.
    EXPECT_EQ(count(kit::kControlEventTouchUpInside), 1);
}
