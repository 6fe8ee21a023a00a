/*
 * Feeds scripted touches into a Window and checks which views and gesture recognizers hear of
 * them, in what order and with what result. The fixture owns a hand-driven clock, a window and a
 * full-size target view; touches go in stamped with the clock's time, and the recording views
 * append what reaches them to one shared log. Recognizers sit on the target or a child and report
 * through actions or their state. Timing counts, so tests step the clock between touches, and
 * loops that add a recognizer per case remove it before the next.
 */
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/LongPressGestureRecognizer.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kit::GestureRecognizerState;
using kit::Point;
using kit::Rect;
using kit::TouchPhase;

// Writes down every touch call it gets, with the touches' tap counts.
class RecordingView final : public kit::View {
public:
    // With handles false the view logs nothing and hands its touches to the base class, which lets
    // them climb to its superview.
    RecordingView(Rect frame, std::vector<std::string>& log, std::string name, bool handles = true)
        : View(frame)
        , log(log)
        , name(std::move(name))
        , handles(handles)
    {
    }
    void touchesBegan(const kit::TouchSet& t, const kit::Event& e) override
    {
        if (!record("began", t))
            View::touchesBegan(t, e);
    }
    void touchesMoved(const kit::TouchSet& t, const kit::Event& e) override
    {
        if (!record("moved", t))
            View::touchesMoved(t, e);
    }
    void touchesEnded(const kit::TouchSet& t, const kit::Event& e) override
    {
        if (!record("ended", t))
            View::touchesEnded(t, e);
    }
    void touchesCancelled(const kit::TouchSet& t, const kit::Event& e) override
    {
        if (!record("cancelled", t))
            View::touchesCancelled(t, e);
    }

private:
    // The number written is the size of the touch set, so two fingers arriving in one call give
    // "began 2". The result tells the caller whether to stop here or go on to the View version.
    bool record(const char* what, const kit::TouchSet& touches)
    {
        if (handles)
            log.push_back(name + " " + what + " " + std::to_string(touches.size()));
        return handles;
    }

    // Refers to the fixture's list, so the views of one test write into a single sequence and
    // their relative order can be compared.
    std::vector<std::string>& log;
    std::string name;
    bool handles;
};

// Gives each test a fresh clock, window, log and target, since gtest builds a new fixture object
// per test. The target fills the window, so a touch that misses a test's own subviews lands on it.
class TouchTest : public testing::Test {
protected:
    // The manual clock goes into the run loop before the window exists, so recognizer delays and
    // touch timestamps share one time that moves only when a test steps it.
    void SetUp() override
    {
        clock = std::make_shared<kit::ManualClock>(100);
        kit::RunLoop::main().setClock(clock);
        window = std::make_shared<kit::Window>(Rect::make(0, 0, 320, 480));
        target = std::make_shared<RecordingView>(Rect::make(0, 0, 320, 480), log, "target");
        window->addSubview(target);
    }
    // The main run loop outlives the test, so the real clock must be put back or later code using
    // the loop would find time standing still.
    void TearDown() override { kit::RunLoop::main().setClock(std::make_shared<kit::RealClock>()); }

    // Changes in one call form one event: on a view that takes several touches, two fingers sent
    // together arrive in the same set, sent apart in separate calls. Without a step in between,
    // successive events carry the same time.
    void send(std::vector<kit::Window::TouchInput> changes) { window->sendTouches(changes, clock->now()); }
    void finger(int id, TouchPhase phase, Point at) { send({ { id, phase, at } }); }
    // Moving the clock is enough to make waiting recognizers act: the delayed single tap and the
    // long press below fire from a step with no further touch.
    void step(double seconds) { clock->advance(seconds); }
    // One finger down at `from`, moved in `steps` equal moves 10 ms apart to `to`, then lifted.
    void drag(Point from, Point to, int steps)
    {
        finger(1, TouchPhase::began, from);
        for (int i = 1; i <= steps; ++i) {
            step(0.01);
            // Converting to double avoids an integer division, which would give 0 until the last
            // step. Dragging y from 10 to 40 in 3 steps visits 20, 30 and 40.
            const double f = double(i) / steps;
            finger(1, TouchPhase::moved, { from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f });
        }
        finger(1, TouchPhase::ended, to);
    }

    std::shared_ptr<kit::ManualClock> clock;
    std::shared_ptr<kit::Window> window;
    std::vector<std::string> log;
    std::shared_ptr<RecordingView> target;
};

TEST_F(TouchTest, UnhandledTouchesClimbTheResponderChain)
{
    // The touch at (20, 20) hits this view, but it handles nothing, so the log names the target
    // instead.
    auto passer = std::make_shared<RecordingView>(Rect::make(10, 10, 50, 50), log, "passer", false);
    auto handler = std::make_shared<RecordingView>(Rect::make(100, 100, 50, 50), log, "handler");
    target->addSubview(passer);
    target->addSubview(handler);
    finger(1, TouchPhase::began, { 20, 20 });
    finger(1, TouchPhase::ended, { 20, 20 });
    finger(2, TouchPhase::began, { 120, 120 });
    // Far outside the handler's frame, yet still delivered to it: a touch stays with the view it
    // began on.
    finger(2, TouchPhase::moved, { 300, 300 });
    finger(2, TouchPhase::ended, { 300, 300 });
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "target began 1", "target ended 1", "handler began 1", "handler moved 1", "handler ended 1" }));
}

TEST_F(TouchTest, TouchKeepsIdentityAndCountsTaps)
{
    std::vector<std::shared_ptr<kit::Touch>> seen;
    std::vector<int> tapCounts;
    auto tap = std::make_shared<kit::TapGestureRecognizer>([&](kit::GestureRecognizer&) {});
    target->addGestureRecognizer(tap);
    for (int i = 0; i < 3; ++i) {
        finger(1, TouchPhase::began, { 100, 100 });
        // Holding the touch keeps it alive after the lift, so a later touch cannot reuse its
        // address and the final inequality really means distinct objects.
        seen.push_back(window->activeTouches().front());
        tapCounts.push_back(seen.back()->tapCount());
        finger(1, TouchPhase::moved, { 102, 101 });
        EXPECT_EQ(window->activeTouches().front(), seen.back());
        EXPECT_EQ(seen.back()->previousLocationInView(target.get()), (Point { 100, 100 }));
        finger(1, TouchPhase::ended, { 102, 101 });
        EXPECT_EQ(seen.back()->phase(), TouchPhase::ended);
        // The gap decides the count: 0.1 s after the first lift the next touch counts as tap 2,
        // while 0.5 s after the second makes the third start again at 1.
        step(i == 1 ? 0.5 : 0.1);
    }
    EXPECT_EQ(tapCounts, (std::vector<int> { 1, 2, 1 }));
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(TouchTest, TapWaitsForTheDoubleTapItRequiresToFail)
{
    std::vector<std::string> events;
    auto single = std::make_shared<kit::TapGestureRecognizer>(
        [&](kit::GestureRecognizer& r) { events.push_back("single " + std::to_string(int(r.state()))); });
    auto twice = std::make_shared<kit::TapGestureRecognizer>(
        [&](kit::GestureRecognizer& r) { events.push_back("double " + std::to_string(int(r.state()))); });
    twice->setNumberOfTapsRequired(2);
    // From here a lift alone is not enough for the single tap: it has to wait until the double tap
    // has failed.
    single->requireGestureRecognizerToFail(twice);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(twice);

    finger(1, TouchPhase::began, { 50, 50 });
    finger(1, TouchPhase::ended, { 50, 50 });
    EXPECT_TRUE(events.empty());
    // Brackets the wait between 0.34 and 0.36 s: nothing may fire at the first, and the single tap
    // must have fired by the second.
    step(0.34);
    EXPECT_TRUE(events.empty());
    step(0.02);
    EXPECT_EQ(events, (std::vector<std::string> { "single 3" }));

    events.clear();
    // A full second parts the earlier tap from the next two, so it cannot be counted with them.
    step(1);
    for (int i = 0; i < 2; ++i) {
        finger(1, TouchPhase::began, { 50, 50 });
        step(0.05);
        finger(1, TouchPhase::ended, { 50, 50 });
        step(0.1);
    }
    // Lasts longer than the wait measured above, so a single tap that was merely postponed would
    // show up in the events.
    step(1);
    EXPECT_EQ(events, (std::vector<std::string> { "double 3" }));
    EXPECT_EQ(single->state(), GestureRecognizerState::possible);
}

TEST_F(TouchTest, TapNeedsItsFingersAndStillness)
{
    struct Case {
        const char* name;
        int touchesRequired;
        // Each inner list is sent as one event, so a case can put fingers down together or one
        // after the other.
        std::vector<std::vector<kit::Window::TouchInput>> moments;
        bool recognised;
    };
    // "moved too far" slides 11 points and comes back before lifting, so the slide itself must
    // fail the tap, whatever the final position; a shift of 5 by 5 passes. The target is not set
    // to take several touches, yet the two-finger case succeeds: a recognizer counts fingers that
    // its view is not given.
    const Case cases[] = {
        { "one finger", 1, { { { 1, TouchPhase::began, { 50, 50 } } }, { { 1, TouchPhase::ended, { 55, 55 } } } },
            true },
        { "moved too far", 1,
            { { { 1, TouchPhase::began, { 50, 50 } } }, { { 1, TouchPhase::moved, { 61, 50 } } },
                { { 1, TouchPhase::ended, { 50, 50 } } } },
            false },
        { "two fingers for one", 1,
            { { { 1, TouchPhase::began, { 50, 50 } }, { 2, TouchPhase::began, { 80, 50 } } },
                { { 1, TouchPhase::ended, { 50, 50 } }, { 2, TouchPhase::ended, { 80, 50 } } } },
            false },
        { "two fingers lifted one by one", 2,
            { { { 1, TouchPhase::began, { 50, 50 } } }, { { 2, TouchPhase::began, { 80, 50 } } },
                { { 1, TouchPhase::ended, { 50, 50 } } }, { { 2, TouchPhase::ended, { 80, 50 } } } },
            true },
        { "one finger for two", 2,
            { { { 1, TouchPhase::began, { 50, 50 } } }, { { 1, TouchPhase::ended, { 50, 50 } } } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int recognised = 0;
        auto tap = std::make_shared<kit::TapGestureRecognizer>([&](kit::GestureRecognizer&) { ++recognised; });
        tap->setNumberOfTouchesRequired(c.touchesRequired);
        target->addGestureRecognizer(tap);
        for (const auto& moment : c.moments)
            send(moment);
        EXPECT_EQ(recognised, c.recognised ? 1 : 0);
        EXPECT_EQ(tap->state(), GestureRecognizerState::possible);
        target->removeGestureRecognizer(*tap);
        // Spaces the cases in time so that taps at the same spot do not run together into a
        // multiple tap.
        step(1);
    }
}

TEST_F(TouchTest, LongPressBeginsAfterItsDurationAndEndsOnLift)
{
    std::vector<GestureRecognizerState> states;
    auto press = std::make_shared<kit::LongPressGestureRecognizer>(
        [&](kit::GestureRecognizer& r) { states.push_back(r.state()); });
    press->setMinimumPressDuration(0.5);
    target->addGestureRecognizer(press);

    finger(1, TouchPhase::began, { 100, 100 });
    step(0.49);
    EXPECT_TRUE(states.empty());
    finger(1, TouchPhase::moved, { 108, 100 }); // within the allowed 10 points
    // Brings the press to 0.51 s, past its 0.5 s, so it begins from the clock alone while the
    // finger rests.
    step(0.02);
    // Another 92 points, well over the tolerance, but that limit applies only until the press
    // begins; now the move is reported as a change.
    finger(1, TouchPhase::moved, { 200, 100 });
    finger(1, TouchPhase::ended, { 200, 100 });
    EXPECT_EQ(states,
        (std::vector<GestureRecognizerState> {
            GestureRecognizerState::began, GestureRecognizerState::changed, GestureRecognizerState::ended }));
    // The view's touch was taken away when the press began.
    EXPECT_EQ(log, (std::vector<std::string> { "target began 1", "target moved 1", "target cancelled 1" }));

    states.clear();
    finger(1, TouchPhase::began, { 100, 100 });
    // Moving 11 points before the duration is up fails the press, so even a further second brings
    // no action.
    finger(1, TouchPhase::moved, { 111, 100 });
    step(1);
    finger(1, TouchPhase::ended, { 111, 100 });
    EXPECT_TRUE(states.empty());
}

TEST_F(TouchTest, PanReportsTranslationAndVelocityInViewCoordinates)
{
    auto child = std::make_shared<RecordingView>(Rect::make(0, 0, 320, 480), log, "child");
    // The scale makes the child's coordinates differ from the window's, so a distance read in the
    // wrong space would be off by a factor of 2.
    child->setTransform(kit::AffineTransform::makeScale(2, 2));
    target->addSubview(child);
    std::vector<GestureRecognizerState> states;
    Point translation;
    Point velocity;
    auto pan = std::make_shared<kit::PanGestureRecognizer>([&](kit::GestureRecognizer& r) {
        // The cast holds because this action belongs to the pan alone. Translation is asked for
        // without a view, which yields unscaled window distances; velocity is asked for in the
        // child's scaled space.
        auto& p = static_cast<kit::PanGestureRecognizer&>(r);
        states.push_back(r.state());
        translation = p.translationInView(nullptr);
        velocity = p.velocityInView(child.get());
    });
    child->addGestureRecognizer(pan);

    finger(1, TouchPhase::began, { 160, 240 });
    step(0.01);
    // 5 points are too few to start the pan, so the child still sees this move. The next one
    // starts it, and the child gets a cancellation in its place and nothing after that.
    finger(1, TouchPhase::moved, { 165, 240 });
    EXPECT_TRUE(states.empty());
    step(0.01);
    finger(1, TouchPhase::moved, { 180, 240 });
    EXPECT_EQ(states.back(), GestureRecognizerState::began);
    // Counted from where the finger went down, 160 to 180, so the 5 points travelled before the
    // pan began are included.
    EXPECT_EQ(translation, (Point { 20, 0 }));
    step(0.02);
    finger(1, TouchPhase::moved, { 180, 280 });
    EXPECT_EQ(translation, (Point { 20, 40 }));
    EXPECT_NEAR(velocity.x, 0, 1e-9);
    EXPECT_NEAR(velocity.y, 1000, 1e-6); // 2000 points per second on the screen, halved by the scale
    // Makes the finger's current place the new zero: the next move, from 180 to 190, reads (10, 0)
    // rather than (30, 40).
    pan->setTranslation({}, nullptr);
    step(0.01);
    finger(1, TouchPhase::moved, { 190, 280 });
    EXPECT_EQ(translation, (Point { 10, 0 }));
    finger(1, TouchPhase::ended, { 190, 280 });
    EXPECT_EQ(states.back(), GestureRecognizerState::ended);
    EXPECT_EQ(log, (std::vector<std::string> { "child began 1", "child moved 1", "child cancelled 1" }));
}

TEST_F(TouchTest, PinchScalesWithTheFingersDistance)
{
    std::vector<double> scales;
    auto pinch = std::make_shared<kit::PinchGestureRecognizer>(
        [&](kit::GestureRecognizer& r) { scales.push_back(static_cast<kit::PinchGestureRecognizer&>(r).scale()); });
    target->addGestureRecognizer(pinch);
    target->setMultipleTouchEnabled(true);
    // The fingers start 100 points apart and later stand 150 and 200 apart, which gives scales of
    // 1.5 and 2 against the starting distance.
    send({ { 1, TouchPhase::began, { 110, 200 } }, { 2, TouchPhase::began, { 210, 200 } } });
    step(0.1);
    send({ { 1, TouchPhase::moved, { 85, 200 } }, { 2, TouchPhase::moved, { 235, 200 } } });
    EXPECT_EQ(pinch->state(), GestureRecognizerState::began);
    // The scale grew from 1 to 1.5 in 0.1 s, a rate of 5 per second.
    EXPECT_NEAR(pinch->velocity(), 5, 1e-9);
    step(0.1);
    send({ { 1, TouchPhase::moved, { 60, 200 } }, { 2, TouchPhase::moved, { 260, 200 } } });
    send({ { 1, TouchPhase::ended, { 60, 200 } } });
    send({ { 2, TouchPhase::ended, { 260, 200 } } });
    // The repeated 2 comes from the end of the gesture: the two separate lifts cause one action
    // between them.
    EXPECT_EQ(scales, (std::vector<double> { 1.5, 2, 2 }));
    EXPECT_EQ(pinch->state(), GestureRecognizerState::possible);
}

TEST_F(TouchTest, SwipeRecognisesDirectionAndFingerCount)
{
    struct Case {
        const char* name;
        unsigned directions;
        int touchesRequired;
        Point move;
        double seconds;
        bool recognised;
    };
    // Two fingers are sent in each case, so in the last one the recognizer asks for one and gets
    // one too many. A drift of 10 over 120 points passes, 60 over 80 does not; 80 points are long
    // enough, 40 are not.
    const Case cases[] = {
        { "two fingers left", kit::kSwipeDirectionLeft, 2, { -120, 10 }, 0.2, true },
        { "two fingers up, either way", kit::kSwipeDirectionUp | kit::kSwipeDirectionDown, 2, { 0, -80 }, 0.2, true },
        { "wrong direction", kit::kSwipeDirectionRight, 2, { -120, 0 }, 0.2, false },
        { "too slow", kit::kSwipeDirectionLeft, 2, { -120, 0 }, 2.0, false },
        { "too crooked", kit::kSwipeDirectionLeft, 2, { -80, 60 }, 0.2, false },
        { "too short", kit::kSwipeDirectionDown, 2, { 0, 40 }, 0.2, false },
        { "one finger for two", kit::kSwipeDirectionRight, 1, { 120, 0 }, 0.2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int recognised = 0;
        auto swipe = std::make_shared<kit::SwipeGestureRecognizer>([&](kit::GestureRecognizer& r) {
            // A swipe has no began or changed stage: its action runs once, with the state already
            // ended.
            EXPECT_EQ(r.state(), GestureRecognizerState::ended);
            ++recognised;
        });
        swipe->setDirection(c.directions);
        swipe->setNumberOfTouchesRequired(c.touchesRequired);
        target->addGestureRecognizer(swipe);
        const Point a { 200, 240 };
        const Point b { 200, 290 };
        send({ { 1, TouchPhase::began, a }, { 2, TouchPhase::began, b } });
        // Four equal moves share out both distance and time: (-120, 10) in 0.2 s becomes (-30,
        // 2.5) per 0.05 s, and both fingers shift alike.
        for (int i = 1; i <= 4; ++i) {
            step(c.seconds / 4);
            const Point d { c.move.x * i / 4, c.move.y * i / 4 };
            send({ { 1, TouchPhase::moved, { a.x + d.x, a.y + d.y } },
                { 2, TouchPhase::moved, { b.x + d.x, b.y + d.y } } });
        }
        send({ { 1, TouchPhase::ended, {} }, { 2, TouchPhase::ended, {} } });
        EXPECT_EQ(recognised, c.recognised ? 1 : 0);
        target->removeGestureRecognizer(*swipe);
    }
}

TEST_F(TouchTest, CancelsTouchesInViewDecidesWhatTheViewSees)
{
    struct Case {
        bool cancels;
        bool delays;
        std::vector<std::string> viewSees;
    };
    // The drag moves 10 points at a time. In the first case the view still sees the move to 10
    // points, then the one to 20 starts the pan and cancels the touch. With cancelling off, the
    // view gets the whole drag. With both flags on, the touch is held back, and once the pan wins
    // the view never learns of it.
    const Case cases[] = {
        { true, false, { "target began 1", "target moved 1", "target cancelled 1" } },
        { false, false, { "target began 1", "target moved 1", "target moved 1", "target moved 1", "target ended 1" } },
        { true, true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cancels) + std::to_string(c.delays));
        log.clear();
        auto pan = std::make_shared<kit::PanGestureRecognizer>();
        pan->setCancelsTouchesInView(c.cancels);
        pan->setDelaysTouchesBegan(c.delays);
        target->addGestureRecognizer(pan);
        drag({ 10, 10 }, { 10, 40 }, 3);
        EXPECT_EQ(log, c.viewSees);
        target->removeGestureRecognizer(*pan);
    }
}

TEST_F(TouchTest, DelayedTouchesReachTheViewWhenTheRecognizerFails)
{
    auto swipe = std::make_shared<kit::SwipeGestureRecognizer>();
    swipe->setDelaysTouchesBegan(true);
    target->addGestureRecognizer(swipe);
    finger(1, TouchPhase::began, { 100, 100 });
    EXPECT_TRUE(log.empty());
    // A lift without any movement fails the swipe, which releases the held touch: the view gets
    // its beginning first and then its end.
    finger(1, TouchPhase::ended, { 100, 100 });
    EXPECT_EQ(log, (std::vector<std::string> { "target began 1", "target ended 1" }));
}

// A two-finger tap whose fingers lift one after the other: the view hears of the first lift only
// when the tap is decided, as a cancellation after the tap's targets ran, or as the end it was.
TEST_F(TouchTest, DelayedEndsWaitForTheTapToDecide)
{
    struct Case {
        const char* name;
        Point secondLift;
        std::vector<std::string> viewSees;
    };
    // On success the action runs before the view is told, and each finger is cancelled in a call
    // of its own. On failure the held end of finger 1 comes out ahead of the move that made the
    // tap fail.
    const Case cases[] = {
        { "recognised", { 200, 100 }, { "target began 2", "action", "target cancelled 1", "target cancelled 1" } },
        // The second finger slid too far: the tap failed and the first end is delivered then.
        { "failed", { 260, 100 }, { "target began 2", "target ended 1", "target moved 1", "target ended 1" } },
    };
    // Without this the target would take only one of the two fingers and could not log "began 2".
    target->setMultipleTouchEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto tap
            = std::make_shared<kit::TapGestureRecognizer>([&](kit::GestureRecognizer&) { log.push_back("action"); });
        tap->setNumberOfTouchesRequired(2);
        tap->setDelaysTouchesEnded(true);
        target->addGestureRecognizer(tap);
        send({ { 1, TouchPhase::began, { 100, 100 } }, { 2, TouchPhase::began, { 200, 100 } } });
        finger(1, TouchPhase::ended, { 100, 100 });
        EXPECT_EQ(log, std::vector<std::string> { "target began 2" });
        // Only the failing case has another x; its 60-point slide is what rules the tap out.
        if (c.secondLift.x != 200)
            finger(2, TouchPhase::moved, c.secondLift);
        finger(2, TouchPhase::ended, c.secondLift);
        EXPECT_EQ(log, c.viewSees);
        target->removeGestureRecognizer(*tap);
    }
}

TEST_F(TouchTest, ButtonInsideATappableViewKeepsItsTap)
{
    int tapped = 0;
    int pressed = 0;
    auto tap = std::make_shared<kit::TapGestureRecognizer>([&](kit::GestureRecognizer&) { ++tapped; });
    target->addGestureRecognizer(tap);
    auto button = std::make_shared<kit::Button>(Rect::make(100, 100, 80, 40));
    button->addTarget([&](kit::Control&) { ++pressed; }, kit::kControlEventTouchUpInside);
    target->addSubview(button);
    // The middle of the button, which lies inside the tappable target: the button's action runs
    // and the recognizer on its superview stays silent.
    finger(1, TouchPhase::began, { 140, 120 });
    finger(1, TouchPhase::ended, { 140, 120 });
    EXPECT_EQ(std::pair(tapped, pressed), std::pair(0, 1));
    step(1);
    finger(1, TouchPhase::began, { 20, 20 });
    finger(1, TouchPhase::ended, { 20, 20 });
    EXPECT_EQ(std::pair(tapped, pressed), std::pair(1, 1));
    // Both actions refer to locals of this test, while the target lives on in the fixture, so they
    // are detached before those locals go.
    button->removeFromSuperview();
    target->removeGestureRecognizer(*tap);
}

// Answers from two switches that a test flips between cases, so one delegate object can serve the
// whole table.
class Referee final : public kit::GestureRecognizerDelegate {
public:
    bool receive = true;
    bool together = false;
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneously(kit::GestureRecognizer&, kit::GestureRecognizer&) override
    {
        return together;
    }
};

TEST_F(TouchTest, DelegateDecidesWhatRecognizersGetAndShare)
{
    auto referee = std::make_shared<Referee>();
    auto pan = std::make_shared<kit::PanGestureRecognizer>();
    auto pinch = std::make_shared<kit::PinchGestureRecognizer>();
    // Only the pan gets the delegate. Its yes is enough to let both gestures run together, and its
    // refusal of touches does not keep them from the pinch.
    pan->setDelegate(referee);
    target->addGestureRecognizer(pan);
    target->addGestureRecognizer(pinch);
    // One event suits both recognizers: the midpoint goes from (150, 200) to (180, 220), which is
    // a pan, while the gap grows from 100 to 140, which is a pinch.
    auto twoFingerStretch = [&] {
        send({ { 1, TouchPhase::began, { 100, 200 } }, { 2, TouchPhase::began, { 200, 200 } } });
        step(0.01);
        send({ { 1, TouchPhase::moved, { 110, 220 } }, { 2, TouchPhase::moved, { 250, 220 } } });
    };
    auto lift = [&] { send({ { 1, TouchPhase::ended, {} }, { 2, TouchPhase::ended, {} } }); };

    struct Case {
        const char* name;
        bool receive;
        bool together;
        GestureRecognizerState pan;
        GestureRecognizerState pinch;
    };
    const Case cases[] = {
        // The pan is listed first, so it recognises first and fails the pinch.
        { "exclusive", true, false, GestureRecognizerState::began, GestureRecognizerState::failed },
        { "together", true, true, GestureRecognizerState::began, GestureRecognizerState::began },
        { "pan refused the touches", false, false, GestureRecognizerState::possible, GestureRecognizerState::began },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answers are set before the fingers go down, so they hold for the whole gesture.
        referee->receive = c.receive;
        referee->together = c.together;
        twoFingerStretch();
        // The states are read while the fingers are still down; lifting them afterwards lets both
        // recognizers start the next case afresh.
        EXPECT_EQ(pan->state(), c.pan);
        EXPECT_EQ(pinch->state(), c.pinch);
        lift();
    }
}

TEST_F(TouchTest, ExclusiveAndSingleTouchViewsRefuseExtraFingers)
{
    auto left = std::make_shared<RecordingView>(Rect::make(0, 0, 100, 100), log, "left");
    auto right = std::make_shared<RecordingView>(Rect::make(200, 0, 100, 100), log, "right");
    target->addSubview(left);
    target->addSubview(right);

    // A second finger on a view without multiple touch is not its.
    send({ { 1, TouchPhase::began, { 10, 10 } } });
    // Inside left but refused, and it does not fall through to the target either, which would have
    // logged it.
    send({ { 2, TouchPhase::began, { 20, 20 } } });
    send({ { 1, TouchPhase::ended, { 10, 10 } }, { 2, TouchPhase::ended, { 20, 20 } } });
    EXPECT_EQ(log, (std::vector<std::string> { "left began 1", "left ended 1" }));

    // While an exclusive view tracks a finger, other views get none; and the other way round.
    log.clear();
    left->setExclusiveTouch(true);
    send({ { 1, TouchPhase::began, { 10, 10 } } });
    send({ { 2, TouchPhase::began, { 210, 10 } } });
    send({ { 1, TouchPhase::ended, {} }, { 2, TouchPhase::ended, {} } });
    // This time the plain view is touched first: finger 3 on right makes the exclusive left refuse
    // finger 4.
    send({ { 3, TouchPhase::began, { 210, 10 } } });
    send({ { 4, TouchPhase::began, { 10, 10 } } });
    send({ { 3, TouchPhase::ended, {} }, { 4, TouchPhase::ended, {} } });
    EXPECT_EQ(log, (std::vector<std::string> { "left began 1", "left ended 1", "right began 1", "right ended 1" }));
}

TEST_F(TouchTest, DisablingEndsAGestureInProgress)
{
    std::vector<GestureRecognizerState> states;
    auto pan
        = std::make_shared<kit::PanGestureRecognizer>([&](kit::GestureRecognizer& r) { states.push_back(r.state()); });
    target->addGestureRecognizer(pan);
    finger(1, TouchPhase::began, { 10, 10 });
    finger(1, TouchPhase::moved, { 10, 60 });
    // The 50-point move has begun the pan, so switching it off runs the action once more with the
    // cancelled state. The move and lift that follow add nothing.
    pan->setEnabled(false);
    finger(1, TouchPhase::moved, { 10, 90 });
    finger(1, TouchPhase::ended, { 10, 90 });
    EXPECT_EQ(states,
        (std::vector<GestureRecognizerState> { GestureRecognizerState::began, GestureRecognizerState::cancelled }));
    EXPECT_EQ(pan->state(), GestureRecognizerState::possible);
}

} // namespace
