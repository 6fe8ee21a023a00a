/*
 * Drives views, gesture recognizers and application delegates through the test host and compares
 * what they saw. A test first shows a view tree or launches a delegate; touches and typed text
 * then go to what is shown, and time moves on when the test calls advance. The shared application,
 * the main run loop, the default notification centre and the display's frame clock belong to the
 * whole process. That is why an observer is removed as soon as it has served, and why the last
 * test checks that the former clock is back.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Animation.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using kit::Point;
using kit::Rect;

// Takes typed text while it is the first responder.
class Field final : public kit::View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool acceptsTextInput() const override { return true; }
    void insertText(std::string_view more) override { text += more; }
    void deleteBackward() override
    {
        // One character: its continuation bytes and its lead byte.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        // What is left is the lead byte, or a plain ASCII character for which the loop removed
        // nothing. For "ü" (C3 BC) the loop takes BC and this takes C3. Empty text stays empty.
        if (!text.empty())
            text.pop_back();
    }
    std::string text;
};

TEST(TestHost, GesturesReachTheRecognizersOfTheShownTree)
{
    kit::TestHost host("iphone-8");
    auto root = std::make_shared<kit::View>();
    auto button = std::make_shared<kit::View>(Rect::make(20, 40, 60, 30));
    root->addSubview(button);
    auto& window = host.show(root);
    // The window takes the size of the named device, here 375 by 667 points, and the root view is
    // stretched to fill it.
    EXPECT_EQ(window.frame(), Rect::make(0, 0, 375, 667));
    EXPECT_EQ(root->frame(), window.bounds());

    int taps = 0;
    button->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([&](kit::GestureRecognizer&) { ++taps; }));
    Point panned;
    auto pan = std::make_shared<kit::PanGestureRecognizer>([&](kit::GestureRecognizer& r) {
        panned = static_cast<kit::PanGestureRecognizer&>(r).translationInView(root.get());
    });
    // Limits the pan to one finger, while the pinch and the swipe below use two.
    pan->setMaximumNumberOfTouches(1);
    double pinched = 0;
    auto pinch = std::make_shared<kit::PinchGestureRecognizer>(
        [&](kit::GestureRecognizer& r) { pinched = static_cast<kit::PinchGestureRecognizer&>(r).scale(); });
    int swipes = 0;
    auto swipe = std::make_shared<kit::SwipeGestureRecognizer>([&](kit::GestureRecognizer&) { ++swipes; });
    // Two fingers are required, so the one-finger drag does not count as a swipe. The final count
    // of 1 covers all the gestures made before it as well.
    swipe->setNumberOfTouchesRequired(2);
    swipe->setDirection(kit::kSwipeDirectionUp);
    // The element type is spelled out because the three pointers have different types, from which
    // a braced list could not deduce a common one.
    for (auto recognizer : std::vector<std::shared_ptr<kit::GestureRecognizer>> { pan, pinch, swipe })
        root->addGestureRecognizer(recognizer);

    host.tap(*button);
    EXPECT_EQ(taps, 1);
    // The translation runs from the first point to the last, whatever the corner between them: 150
    // - 100 = 50 across and 400 - 300 = 100 down.
    host.drag({ { 100, 300 }, { 150, 300 }, { 150, 400 } });
    EXPECT_EQ(panned, (Point { 50, 100 }));
    // The fingers start 100 apart and end 250 apart, which makes a scale of 250 / 100 = 2.5.
    host.pinch({ 187, 300 }, 100, 250);
    EXPECT_DOUBLE_EQ(pinched, 2.5);
    // y grows downwards, so going from 500 to 350 is a swipe up. The last argument is the number
    // of fingers.
    host.swipe({ 100, 500 }, { 100, 350 }, 2);
    EXPECT_EQ(swipes, 1);
}

TEST(TestHost, TypesIntoTheFirstResponderAndStepsTheClock)
{
    kit::TestHost host;
    auto field = std::make_shared<Field>(Rect::make(0, 0, 100, 30));
    host.show(field);
    // The field is shown but is not yet the first responder, so the text goes nowhere.
    host.type("ignored");
    EXPECT_EQ(field->text, "");
    ASSERT_TRUE(field->becomeFirstResponder());
    // Each \b removes a whole character: first "e", then "ß" with both its bytes. That leaves
    // "Grü", and "sse" makes it "Grüsse".
    host.type("Grüße\b\bsse");
    EXPECT_EQ(field->text, "Grüsse");

    bool fired = false;
    // The timer only posts the work that sets the flag. The flag must be set when advance returns,
    // so advance has to run what a due timer posts and not just the timer.
    kit::RunLoop::main().schedule(0.5, [&] { kit::RunLoop::main().post([&] { fired = true; }); });
    host.advance(0.49);
    EXPECT_FALSE(fired);
    host.advance(0.01);
    EXPECT_TRUE(fired);
}

TEST(TestHost, ScreenshotsTheScreenAndOneView)
{
    kit::TestHost host("iphone-4s");
    auto root = std::make_shared<kit::View>();
    root->setBackgroundColor(kit::Color::white());
    auto box = std::make_shared<kit::View>(Rect::make(10, 10, 20, 20));
    box->setBackgroundColor(kit::Color::rgb(0, 0, 1));
    root->addSubview(box);
    host.show(root);
    kit::View::animate(1, [&] { box->setCenter({ 220, 20 }); });
    // Half of the one-second animation. The centre moves from x = 20 to x = 220, so the box is now
    // drawn around 20 + 200 / 2 = 120.
    host.advance(0.5);

    const auto screen = host.screenshot();
    ASSERT_TRUE(screen);
    const auto image = kit::Image::decode(*screen);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640); // 320 points at scale 2
    auto blueAt = [&](const kit::Image& picture, int x, int y) {
        const auto p = picture.pixels();
        const size_t i = (size_t(y) * size_t(picture.pixelWidth()) + size_t(x)) * 4;
        // Pixels are stored as B, G, R, A. The white background is high in blue too, so the low
        // red value is what tells the box from it.
        return p[i] > 200 && p[i + 2] < 50;
    };
    // On the screen the box is half way; in a snapshot it is where it was set.
    EXPECT_TRUE(blueAt(*image, 2 * 120, 2 * 20));
    EXPECT_FALSE(blueAt(*image, 2 * 20, 2 * 20));
    const auto snapshot = host.screenshot(*root);
    ASSERT_TRUE(snapshot);
    const auto set = kit::Image::decode(*snapshot);
    ASSERT_TRUE(set);
    EXPECT_TRUE(blueAt(*set, 2 * 220, 2 * 20));
}

// Notes each lifecycle call in order, and makes its own window at launch as an application would.
class Recorder final : public kit::ApplicationDelegate {
public:
    std::vector<std::string> calls;
    std::shared_ptr<kit::Window> window;
    bool applicationDidFinishLaunchingWithOptions(kit::Application&, const kit::Value& options) override
    {
        // A bool prints as 1 or 0, so "launch 1" stands for a launch whose options were null.
        calls.push_back("launch " + std::to_string(options.isNull()));
        window = std::make_shared<kit::Window>();
        window->setRootView(std::make_shared<kit::View>());
        window->makeKeyAndVisible();
        return true;
    }
    void applicationDidBecomeActive(kit::Application&) override { calls.push_back("active"); }
    void applicationWillResignActive(kit::Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(kit::Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(kit::Application&) override { calls.push_back("foreground"); }
    void applicationWillTerminate(kit::Application&) override { calls.push_back("terminate"); }
};

TEST(TestHost, RunsTheApplicationLifecycleAndTurnsTheDevice)
{
    kit::TestHost host("iphone-x");
    auto delegate = std::make_shared<Recorder>();
    host.launch(delegate);
    auto& app = kit::Application::shared();
    app.enterBackground();
    // A second call while already in the background must add nothing to the list.
    app.enterBackground();
    app.enterForeground();
    app.terminate();
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> {
            "launch 1", "active", "resign", "background", "foreground", "active", "terminate" }));
    EXPECT_EQ(app.statusBarFrame(), Rect::make(0, 0, 375, 44));

    std::vector<int> heard;
    // The handler writes to a local list by reference, so it is taken off again right after the
    // one change it is meant to hear.
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(kit::kDeviceOrientationDidChangeNotification,
        nullptr, [&](const kit::Notification& n) { heard.push_back(int(*n.userInfo.find("orientation")->integer())); });
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(heard, std::vector<int> { 3 });
    // The window has its turned size at once. The root view's size is compared only after the
    // posted work has run.
    EXPECT_EQ(host.window().bounds().size, (kit::Size { 812, 375 }));
    host.runPostedWork();
    EXPECT_EQ(host.window().rootView()->bounds().size, (kit::Size { 812, 375 }));
    // On this device the status bar is 44 points high upright and has no height in landscape.
    EXPECT_EQ(app.statusBarFrame(), Rect::make(0, 0, 812, 0));
    EXPECT_EQ(app.statusBarOrientation(), 3);
}

TEST(TestHost, OpeningOtherApplicationsIsRecordedAndRefusedForUnknownSchemes)
{
    kit::TestHost host;
    auto& app = kit::Application::shared();
    struct Case {
        const char* url;
        bool opens;
    };
    // The scheme decides: its case does not matter, and nothing like "//" has to follow the colon.
    // Text without a colon or with nothing before it has no scheme and is refused.
    const Case cases[] = {
        { "https://example.com/help", true },
        { "MAILTO:someone@example.com", true },
        { "app-settings:", true },
        { "youtubevideo://abc", false },
        { "no scheme at all", false },
        { ":empty", false },
    };
    std::vector<std::string> urls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(app.canOpenURL(c.url), c.opens);
        EXPECT_EQ(app.openURL(c.url), c.opens);
        urls.push_back(c.url);
    }
    // Refused URLs are recorded too, in order. Each stands there once, so asking canOpenURL leaves
    // no record.
    EXPECT_EQ(app.openedURLs(), urls);
}

} // namespace

namespace {

TEST(TestHost, EachAdvanceIsADisplayFrameForGLSurfaces)
{
    // Taken before the inner block, whose host puts a clock of its own in place for as long as it
    // lives.
    const auto before = kit::gl::FrameClock::display();
    {
        kit::TestHost host;
        auto clock = kit::gl::FrameClock::display();
        EXPECT_NE(clock, before);
        std::uint64_t seen = 0;
        std::stop_source stop;
        std::promise<bool> beat;
        auto result = beat.get_future();
        // Nothing orders the start of this thread against the advance below. A beat given before
        // the wait begins must therefore still count as later than `seen`, which is 0.
        std::jthread surface([&] { beat.set_value(clock->waitForBeatAfter(seen, stop.get_token())); });
        host.advance(1.0 / 60);
        const bool arrived = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Without a beat the thread would wait on, and both result.get() and the join at the end
        // of the block would hang. The stop request ends the wait, so a failure is reported
        // instead.
        if (!arrived)
            stop.request_stop();
        EXPECT_TRUE(arrived);
        EXPECT_TRUE(result.get());
    }
    EXPECT_EQ(kit::gl::FrameClock::display(), before);
}

} // namespace
