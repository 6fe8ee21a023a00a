/*
 * Checks the one shared keyboard: the notifications it posts, its frame, and typing through its
 * keys. The KeyboardTest cases use no window and move a manual clock by hand, so they can look at
 * the moment just before a slide ends. The KeyboardOnScreen cases run a whole test host, with a
 * window, taps and its own advance. As the keyboard outlives each test, it has to be put away and
 * its slide run to the end before the next one starts.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/KeyboardKeys.h"
#include "kit/ui/TextField.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

using kit::Keyboard;
using kit::Rect;

namespace {

// Records the keyboard notifications with their end frames, in order.
class KeyboardLog final {
public:
    // The callbacks keep a pointer to this object, so it must stay where it was built until the
    // destructor has removed them.
    KeyboardLog()
    {
        for (const char* name : { Keyboard::kWillShowNotification, Keyboard::kDidShowNotification,
                 Keyboard::kWillHideNotification, Keyboard::kDidHideNotification })
            ids.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const kit::Notification& note) {
                    // The three lists grow together, so one index means the same notification in
                    // each of them.
                    names.push_back(note.name);
                    endFrames.push_back(Keyboard::endFrame(note));
                    durations.push_back(Keyboard::animationDuration(note));
                }));
    }
    ~KeyboardLog()
    {
        for (auto id : ids)
            kit::NotificationCenter::defaultCenter().removeObserver(id);
    }

    std::vector<std::string> names;
    std::vector<Rect> endFrames;
    std::vector<double> durations;

private:
    std::vector<kit::NotificationCenter::ObserverId> ids;
};

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kit::Device::select("iphone-8")); }
    void TearDown() override
    {
        // Hiding only starts the slide; the second that follows is long enough to finish it, so no
        // pending end reaches the next test.
        Keyboard::shared().hide();
        clock.clock().advance(1);
    }

    // As a member, the manual clock is in place before SetUp and remains until TearDown has made
    // its last advance.
    test::ManualClockScope clock;
};

} // namespace

TEST_F(KeyboardTest, ShowAndHideAnnounceFramesAndFinishAfterTheSlide)
{
    KeyboardLog log;
    Keyboard::shared().show(std::make_shared<kit::View>(Rect::make(0, 0, 375, 44)));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(log.names, std::vector<std::string> { Keyboard::kWillShowNotification });
    // Stopping a hundredth of a second short proves that the did-show notice waits for the full
    // slide; the next advance covers exactly the rest.
    clock.clock().advance(Keyboard::kAnimationDuration - 0.01);
    EXPECT_EQ(log.names.size(), 1u);
    clock.clock().advance(0.01);
    ASSERT_EQ(log.names.size(), 2u);
    EXPECT_EQ(log.names[1], Keyboard::kDidShowNotification);
    // 216 points of keys plus the 44-point accessory, at the bottom of the 375 x 667 screen.
    EXPECT_EQ(log.endFrames[1], Rect::make(0, 667 - 260, 375, 260));
    EXPECT_DOUBLE_EQ(log.durations[0], Keyboard::kAnimationDuration);

    Keyboard::shared().hide();
    clock.clock().advance(Keyboard::kAnimationDuration);
    ASSERT_EQ(log.names.size(), 4u);
    EXPECT_EQ(log.names[2], Keyboard::kWillHideNotification);
    EXPECT_EQ(log.names[3], Keyboard::kDidHideNotification);
    // A hidden keyboard keeps its size and ends with its top at 667, just below the screen.
    EXPECT_EQ(log.endFrames[3], Rect::make(0, 667, 375, 260));
}

// The frame spans the width of the turned screen and sits at its bottom edge: iphone-8 in
// landscape is 667 x 375, so 162 points of keys start at y 213.
TEST_F(KeyboardTest, HeightFollowsTheProfileAndOrientation)
{
    struct Case {
        const char* profile;
        int orientation;
        Rect frame;
    };
    const Case cases[] = {
        { "iphone-8", kit::kDeviceOrientationPortrait, Rect::make(0, 451, 375, 216) },
        { "iphone-8", kit::kDeviceOrientationLandscapeLeft, Rect::make(0, 375 - 162, 667, 162) },
        { "iphone-x", kit::kDeviceOrientationPortrait, Rect::make(0, 812 - 291, 375, 291) },
        { "ipad", kit::kDeviceOrientationLandscapeRight, Rect::make(0, 768 - 352, 1024, 352) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.orientation));
        ASSERT_TRUE(kit::Device::select(c.profile));
        kit::Device::setOrientation(c.orientation);
        Keyboard::shared().show(nullptr);
        // The clock has not moved since show, so the frame must already be the final one and not a
        // point along the slide.
        EXPECT_EQ(Keyboard::shared().frame(), c.frame);
        // The clock does not move here either, so the next row shows the keyboard while this hide
        // is still unfinished.
        Keyboard::shared().hide();
    }
}

TEST_F(KeyboardTest, TurningTheDeviceAnnouncesTheNewFrameWhileShown)
{
    Keyboard::shared().show(nullptr);
    // The first slide ends before the log is attached, so what it records comes from the turn
    // alone.
    clock.clock().advance(1);
    KeyboardLog log;
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    clock.clock().advance(1);
    EXPECT_EQ(
        log.names, (std::vector<std::string> { Keyboard::kWillShowNotification, Keyboard::kDidShowNotification }));
    // Reading the first entry of an empty list would be undefined, so the test stops here if
    // nothing was announced.
    ASSERT_FALSE(log.endFrames.empty());
    EXPECT_EQ(log.endFrames[0], Rect::make(0, 375 - 162, 667, 162));
}

TEST_F(KeyboardTest, AHideOvertakenByAShowNeverReportsDidHide)
{
    Keyboard::shared().show(nullptr);
    clock.clock().advance(1);
    KeyboardLog log;
    Keyboard::shared().hide();
    Keyboard::shared().show(nullptr);
    // One second would be enough for both slides, so a hide that had not been cancelled by the
    // show would add its did-hide notice here.
    clock.clock().advance(1);
    EXPECT_EQ(log.names,
        (std::vector<std::string> {
            Keyboard::kWillHideNotification, Keyboard::kWillShowNotification, Keyboard::kDidShowNotification }));
}

TEST(KeyboardOnScreen, AccessoryRidesAboveTheKeysAndTakesTaps)
{
    kit::TestHost host("iphone-8");
    auto root = std::make_shared<kit::View>();
    host.show(root);
    auto bar = std::make_shared<kit::Button>(Rect::make(0, 0, 375, 50));
    int taps = 0;
    bar->addTarget([&taps](kit::Control&) { ++taps; }, kit::kControlEventTouchUpInside);

    Keyboard::shared().show(bar);
    // The extra 0.05 seconds carry the host safely past the end of the slide before positions are
    // read.
    host.advance(Keyboard::kAnimationDuration + 0.05);
    ASSERT_NE(bar->window(), nullptr);
    // Converting to a null view gives window coordinates. The bar's top is at 667 - 216 - 50 =
    // 401, so the tap below lands at y 426.
    const Rect onScreen = bar->convertRectToView(bar->bounds(), nullptr);
    EXPECT_EQ(onScreen, Rect::make(0, 667 - 216 - 50, 375, 50));
    host.tap({ 100, onScreen.midY() });
    EXPECT_EQ(taps, 1);

    Keyboard::shared().hide();
    host.advance(Keyboard::kAnimationDuration + 0.05);
    // The keyboard must let go of the accessory view when it is hidden, not just move it off the
    // screen.
    EXPECT_EQ(bar->window(), nullptr);
}

namespace {

// Counts the Returns its field is offered.
struct ReturnCounter final : kit::TextFieldDelegate {
    // Returning true allows the Return, so the test can see that even then the text and the focus
    // stay as they were.
    bool textFieldShouldReturn(kit::TextField&) override
    {
        ++returns;
        return true;
    }
    int returns = 0;
};

} // namespace

TEST(KeyboardOnScreen, TappedKeysTypeIntoTheFocusedField)
{
    kit::TestHost host("iphone-8");
    auto root = std::make_shared<kit::View>();
    auto field = std::make_shared<kit::TextField>(Rect::make(20, 100, 335, 40));
    auto returns = std::make_shared<ReturnCounter>();
    field->setDelegate(returns);
    root->addSubview(field);
    host.show(root);
    // Tapping the field gives it the focus, which is what brings the keyboard up; the test never
    // calls show.
    host.tap(*field);
    host.advance(Keyboard::kAnimationDuration + 0.05);

    using Keys = kit::KeyboardKeys;
    struct Step {
        const char* key;
        const char* text; // the field's text after the tap
    };
    // Each text builds on the one before, so the order matters. Keys that change the page leave
    // the text alone, the number page stays open after "4" so that "@" can follow, and backspace
    // removes the three-byte euro sign whole.
    const Step steps[] = {
        { Keys::kShiftLabel, "" },
        { "H", "H" },
        { "i", "Hi" }, // shift lets go after one letter
        { Keys::kSpaceLabel, "Hi " },
        { Keys::kNumbersLabel, "Hi " },
        { "4", "Hi 4" },
        { "@", "Hi 4@" },
        { Keys::kSymbolsLabel, "Hi 4@" },
        { "\xE2\x82\xAC", "Hi 4@\xE2\x82\xAC" },
        { Keys::kLettersLabel, "Hi 4@\xE2\x82\xAC" },
        { Keys::kBackspaceLabel, "Hi 4@" },
        { "q", "Hi 4@q" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        // tapKey returns false when the current page has no such key. The test stops then, because
        // all later steps would be off.
        ASSERT_TRUE(host.tapKey(step.key));
        EXPECT_EQ(field->text(), step.text);
    }
    EXPECT_FALSE(host.tapKey("Q")) << "without shift the letters are small";
    ASSERT_TRUE(host.tapKey(Keys::kReturnLabel));
    EXPECT_EQ(returns->returns, 1);
    EXPECT_EQ(field->text(), "Hi 4@q");
    EXPECT_TRUE(field->isFirstResponder()) << "a key never takes the focus from the field";
    Keyboard::shared().hide();
    host.advance(1);
}

TEST(KeyboardOnScreen, KeysAskedForBeforeAnyWindowIsKeyComeUpInTheFirstKeyWindow)
{
    kit::TestHost host("iphone-8");
    auto root = std::make_shared<kit::View>();
    auto field = std::make_shared<kit::TextField>(Rect::make(20, 100, 335, 40));
    root->addSubview(field);
    // The field takes the focus while its screen is still being built, before any window is key.
    ASSERT_TRUE(field->becomeFirstResponder());
    host.show(root);
    host.advance(Keyboard::kAnimationDuration + 0.05);

    // The lookup gives null when the key is not on show, so it is checked before it is used.
    const auto key = Keyboard::shared().key("s");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->window(), &host.window());
    // Being attached to the window is not enough; the whole key has to lie inside its bounds to be
    // tappable.
    EXPECT_TRUE(host.window().bounds().contains(key->convertRectToView(key->bounds(), nullptr)));
    ASSERT_TRUE(host.tapKey("s"));
    EXPECT_EQ(field->text(), "s");
    field->resignFirstResponder();
    host.advance(1);
}
