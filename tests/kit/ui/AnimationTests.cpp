/*
 * Checks view animations and keyed layer animations against a clock moved by hand, so that the
 * value at a given moment can be compared exactly. A change in an animation block sets the model
 * at once, while the layer's presentation moves from the old value to the new one; a keyed
 * animation affects the presentation and leaves the model alone. Advancing the clock also brings
 * the completions that have come due. The fixture puts its clock into the main run loop before a
 * test and a real one back afterwards, because that loop is shared.
 */
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Animation.h"
#include "kit/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

using kit::Point;
using kit::Rect;

class AnimationTest : public testing::Test {
protected:
    // Must come before a test starts an animation, as start and completion times are read from
    // this clock.
    void SetUp() override { kit::RunLoop::main().setClock(clock); }
    // The main run loop outlives the fixture, so without this later tests would find a clock that
    // stands still.
    void TearDown() override { kit::RunLoop::main().setClock(std::make_shared<kit::RealClock>()); }

    // Completions that fall due run before this returns: the tests look at their results right
    // after a step, without running the loop themselves.
    void step(double seconds) { clock->advance(seconds); }

    // Time starts at 50, not 0, so an animation of 0.25 s completes at 50.25 and a mix-up of
    // elapsed and absolute time shows.
    std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>(50);
};

TEST_F(AnimationTest, FadeThenRemovalRunsOnTheClock)
{
    auto parent = std::make_shared<kit::View>(Rect::make(0, 0, 100, 100));
    auto popup = std::make_shared<kit::View>(Rect::make(10, 10, 50, 50));
    parent->addSubview(popup);
    // Lets the completion and the checks reach the view without owning it.
    std::weak_ptr<kit::View> weakPopup = popup;
    std::optional<double> completedAt;
    std::optional<bool> finished;
    kit::View::animate(
        0.25, [&] { popup->setAlpha(0); },
        [&](bool f) {
            completedAt = clock->now();
            finished = f;
            // The lock succeeds because the parent still owns the popup at this point; removal
            // ends that ownership.
            weakPopup.lock()->removeFromSuperview();
        });
    // The block that captured this pointer by reference has already run, so the pointer can be
    // dropped while the fade goes on.
    popup.reset();

    auto shown = weakPopup.lock();
    EXPECT_EQ(shown->alpha(), 0); // the model changes at once
    EXPECT_EQ(shown->layer().presentation().opacity, 1);
    step(0.125);
    EXPECT_NEAR(shown->layer().presentation().opacity, 0.5, 1e-9); // ease-in-out is half way at half time
    // 0.125 + 0.124 = 0.249 s, just short of the 0.25 s duration, so nothing may have completed
    // yet.
    step(0.124);
    EXPECT_FALSE(completedAt);
    EXPECT_GT(shown->layer().presentation().opacity, 0);
    step(0.001);
    ASSERT_TRUE(completedAt);
    EXPECT_DOUBLE_EQ(*completedAt, 50.25);
    EXPECT_TRUE(*finished);
    EXPECT_EQ(shown->layer().presentation().opacity, 0);
    EXPECT_TRUE(parent->subviews().empty());
    // The last reference the test holds; if the view lived on, the finished animation or the
    // parent would be keeping it.
    shown.reset();
    EXPECT_TRUE(weakPopup.expired());
}

TEST_F(AnimationTest, LaterAnimationOfTheSamePropertyInterrupts)
{
    auto view = std::make_shared<kit::View>(Rect::make(0, 0, 10, 10));
    std::vector<std::pair<double, bool>> completions;
    kit::View::animate(
        1, 0, kit::kViewAnimationOptionCurveLinear,
        [&] {
            // The center's x starts at 5, the middle of a frame 10 wide, and so travels 100
            // points.
            view->setCenter({ 105, 5 });
        },
        [&](bool f) {
            completions.push_back({ clock->now(), f });
        });
    step(0.5);
    EXPECT_NEAR(view->layer().presentation().position.x, 55, 1e-9);
    // Starting from the current state means from 55 on the screen, not from 105, which the model
    // already holds.
    kit::View::animate(
        1, 0, kit::kViewAnimationOptionCurveLinear | kit::kViewAnimationOptionBeginFromCurrentState,
        [&] {
            view->setCenter({ 5, 5 });
        },
        [&](bool f) {
            completions.push_back({ clock->now(), f });
        });
    // The interrupted animation reports at once, without a further step, and with false because it
    // was cut short.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], (std::pair<double, bool> { 50.5, false }));
    // The second one starts where the first was on the screen.
    EXPECT_NEAR(view->layer().presentation().position.x, 55, 1e-9);
    step(0.5);
    // Half of the way from 55 to 5: 55 - 25 = 30.
    EXPECT_NEAR(view->layer().presentation().position.x, 30, 1e-9);
    step(0.5);
    // The second animation began at 50.5 and runs its full second.
    EXPECT_EQ(completions.back(), (std::pair<double, bool> { 51.5, true }));
}

TEST_F(AnimationTest, CurvesDelaysAndStartValues)
{
    struct Case {
        const char* name;
        double delay;
        unsigned options;
        double at; // seconds after the block
        // Ease-in and ease-out mirror each other, so at half time their values add up to 100. With
        // a delay of 0.5, the moment 0.75 is 0.25 s into the movement and gives 25; at 0.4 it has
        // not begun.
        double expectedX;
    };
    // Center x animates from 0 to 100 over 1 s.
    const Case cases[] = {
        { "linear", 0, kit::kViewAnimationOptionCurveLinear, 0.25, 25 },
        { "ease in starts slowly", 0, kit::kViewAnimationOptionCurveEaseIn, 0.5, 31.5355 },
        { "ease out starts quickly", 0, kit::kViewAnimationOptionCurveEaseOut, 0.5, 68.4645 },
        { "ease in-out by default", 0, 0, 0.25, 12.9162 },
        { "old value held through the delay", 0.5, kit::kViewAnimationOptionCurveLinear, 0.4, 0 },
        { "after the delay", 0.5, kit::kViewAnimationOptionCurveLinear, 0.75, 25 },
        { "done", 0.5, 0, 1.5, 100 },
    };
    // A block of no duration after a delay jumps when the delay is over.
    {
        // A frame from -5 to 5 puts the center's x at 0.
        auto view = std::make_shared<kit::View>(Rect::make(-5, 0, 10, 10));
        kit::View::animate(0, 0.5, 0, [&] { view->setCenter({ 100, 5 }); });
        step(0.4);
        EXPECT_EQ(view->layer().presentation().position.x, 0);
        // 0.4 + 0.2 = 0.6 s, past the delay of 0.5.
        step(0.2);
        EXPECT_EQ(view->layer().presentation().position.x, 100);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<kit::View>(Rect::make(-5, 0, 10, 10));
        kit::View::animate(1, c.delay, c.options, [&] { view->setCenter({ 100, 5 }); });
        step(c.at);
        // The expected values are rounded to four decimals, hence the wider tolerance.
        EXPECT_NEAR(view->layer().presentation().position.x, c.expectedX, 1e-3);
        // The model has its final value from the start, even while a delay still holds the old one
        // on the screen.
        EXPECT_EQ(view->center().x, 100);
        // Runs out the longest case, 0.5 s of delay and 1 s of movement, before the next one
        // begins.
        step(2);
    }
}

TEST_F(AnimationTest, NestedBlocksKeepTheirOwnTimingAndCompletionsChain)
{
    auto a = std::make_shared<kit::View>(Rect::make(0, 0, 10, 10));
    auto b = std::make_shared<kit::View>(Rect::make(0, 0, 10, 10));
    std::vector<std::string> done;
    kit::View::animate(
        1, 0, kit::kViewAnimationOptionCurveLinear,
        [&] {
            a->setAlpha(0);
            // The inner block keeps its own 2 s and its own completion; the outer one neither
            // shortens it nor waits for it.
            kit::View::animate(
                2, 0, kit::kViewAnimationOptionCurveLinear, [&] { b->setAlpha(0); },
                [&](bool) { done.push_back("inner"); });
            // Two changes of one property in one block make one animation from the first start.
            a->setFrame(Rect::make(50, 0, 10, 10));
            // setFrame puts the center at 55 and this moves it on to 105. The animation must still
            // start at 5: half way is then 55, whereas a start at 55 would give 80.
            a->setCenter({ 105, 5 });
        },
        [&](bool finished) {
            done.push_back(finished ? "outer" : "outer cut");
            // Begins at 1 s, when the outer block ends, and so completes at 1.5 s, before the
            // inner block at 2 s.
            kit::View::animate(
                0.5, [&] { a->setAlpha(1); }, [&](bool) { done.push_back("chained"); });
        });
    step(0.5);
    EXPECT_NEAR(a->layer().presentation().opacity, 0.5, 1e-9);
    EXPECT_NEAR(a->layer().presentation().position.x, 55, 1e-9);
    // A quarter of the inner block's 2 s has passed, so a quarter of the fade is done.
    EXPECT_NEAR(b->layer().presentation().opacity, 0.75, 1e-9);
    step(0.5);
    EXPECT_EQ(done, (std::vector<std::string> { "outer" }));
    step(0.5);
    EXPECT_EQ(done, (std::vector<std::string> { "outer", "chained" }));
    step(0.5);
    EXPECT_EQ(done, (std::vector<std::string> { "outer", "chained", "inner" }));
}

TEST_F(AnimationTest, BlockWithoutChangesCompletesOnTheNextTurn)
{
    std::optional<bool> finished;
    kit::View::animate(
        0.3, [] {}, [&](bool f) { finished = f; });
    EXPECT_FALSE(finished);
    // No time passes: with nothing to animate the 0.3 s are not waited for, but the completion is
    // still not called from within animate.
    step(0);
    EXPECT_EQ(finished, true);
}

TEST_F(AnimationTest, AnimatingViewsTakeTouchesOnlyWhenAllowed)
{
    struct Case {
        unsigned options;
        bool hit;
    };
    for (const auto& c : { Case { 0, false }, Case { kit::kViewAnimationOptionAllowUserInteraction, true } }) {
        SCOPED_TRACE(c.options);
        auto root = std::make_shared<kit::View>(Rect::make(0, 0, 100, 100));
        auto moving = std::make_shared<kit::View>(Rect::make(0, 0, 50, 50));
        root->addSubview(moving);
        kit::View::animate(1, 0, c.options, [&] { moving->setAlpha(0.5); });
        // Without the option the touch must miss the moving view while its animation runs.
        EXPECT_EQ(root->hitTest({ 10, 10 }, nullptr) == moving.get(), c.hit);
        // Ends the animation, after which both cases must hit the view again.
        step(1);
        EXPECT_EQ(root->hitTest({ 10, 10 }, nullptr), moving.get());
    }
}

TEST_F(AnimationTest, RepeatingKeyedGroupLoopsUntilRemoved)
{
    // The center's y is 70 + 10 = 80. That is the model value, to which the view returns once the
    // group is removed.
    auto arrow = std::make_shared<kit::View>(Rect::make(0, 70, 20, 20));
    auto group = std::make_shared<kit::AnimationGroup>();
    // Two legs of 0.6 s fill one round: up from 80 to 60, then back down.
    group->duration = 1.2;
    group->repeatCount = kit::Animation::kRepeatForever;
    for (auto [from, to, begin] : { std::tuple { 80.0, 60.0, 0.0 }, std::tuple { 60.0, 80.0, 0.6 } }) {
        auto leg = std::make_shared<kit::BasicAnimation>("position.y");
        leg->fromValue = from;
        leg->toValue = to;
        // Counted from the start of the group's round, not from the clock, which already stands at
        // 50.
        leg->beginTime = begin;
        leg->duration = 0.6;
        leg->timingFunction = kit::TimingFunction::easeInEaseOut();
        group->animations.push_back(leg);
    }
    std::vector<bool> completions;
    group->completion = [&](bool finished) { completions.push_back(finished); };
    arrow->layer().addAnimation(group, "arrowAnimation");
    EXPECT_EQ(arrow->layer().animationForKey("arrowAnimation"), group);

    struct Sample {
        double at;
        double y;
    };
    // The last sample falls in a later round: 7.8 = 6 × 1.2 + 0.6, the end of the first leg, hence
    // 60.
    const Sample samples[]
        = { { 0, 80 }, { 0.3, 70 }, { 0.6, 60 }, { 0.9, 70 }, { 1.2, 80 }, { 1.5, 70 }, { 7.8, 60 } };
    double elapsed = 0;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.at);
        // Sample times count from the start, so the clock moves by the difference to the previous
        // one.
        step(s.at - elapsed);
        elapsed = s.at;
        EXPECT_NEAR(arrow->layer().presentation().position.y, s.y, 1e-9);
    }
    EXPECT_TRUE(completions.empty());
    // The group counts as one running animation, although it holds two legs.
    EXPECT_EQ(kit::Layer::runningAnimationCount(), 1);
    arrow->layer().removeAnimation("arrowAnimation");
    // Removal reports false straight away; a group that repeats forever has no other end here.
    EXPECT_EQ(completions, std::vector<bool> { false });
    EXPECT_EQ(arrow->layer().presentation().position.y, 80);
    EXPECT_EQ(arrow->layer().animationForKey("arrowAnimation"), nullptr);
    EXPECT_EQ(kit::Layer::runningAnimationCount(), 0);
}

TEST_F(AnimationTest, KeyedAnimationsFillAndRepeatCounts)
{
    auto spinner = std::make_shared<kit::View>(Rect::make(0, 0, 30, 30));
    auto spin = std::make_shared<kit::BasicAnimation>("transform.rotation.z");
    spin->fromValue = 0.0;
    spin->toValue = std::numbers::pi;
    spin->duration = 1;
    // Two and a half rounds of 1 s make 2.5 s, and the last round stops half way through the turn.
    spin->repeatCount = 2.5;
    spin->fillMode = kit::FillMode::forwards;
    // Together with the forwards fill this keeps the final angle on the screen after the
    // completion has run.
    spin->removedOnCompletion = false;
    std::vector<double> doneAt;
    spin->completion = [&](bool) { doneAt.push_back(clock->now()); };
    spinner->layer().addAnimation(spin, "SpinAnimation");
    step(1.25);
    const auto turned = spinner->layer().presentation().transform.affine();
    // After 1.25 s the second round is a quarter done, and a quarter of pi is pi / 4. The angle is
    // read from the first row of the matrix.
    EXPECT_NEAR(std::atan2(turned.b, turned.a), std::numbers::pi / 4, 1e-9);
    step(1.25);
    EXPECT_EQ(doneAt, std::vector<double> { 52.5 });
    // Kept, showing where it stopped: half a turn into the third repeat.
    step(1);
    const auto held = spinner->layer().presentation().transform.affine();
    EXPECT_NEAR(std::atan2(held.b, held.a), std::numbers::pi / 2, 1e-9);
    EXPECT_EQ(spinner->layer().animationKeys(), std::vector<std::string> { "SpinAnimation" });
    spinner->layer().removeAllAnimations();
    // The completion already ran at 52.5; removing the kept animation must not call it again.
    EXPECT_EQ(doneAt.size(), 1u);
    EXPECT_TRUE(spinner->layer().presentation().transform.isIdentity());

    // Without a start value it starts from the screen; without an end, at the model.
    auto fade = std::make_shared<kit::BasicAnimation>("opacity");
    fade->toValue = 0.0;
    fade->duration = 1;
    // Set outside a block, so it applies at once and is the value the fade starts from.
    spinner->setAlpha(0.5);
    spinner->layer().addAnimation(fade, "");
    step(0.5);
    // Half of the way from 0.5 to 0.
    EXPECT_NEAR(spinner->layer().presentation().opacity, 0.25, 1e-9);
    step(0.5);
    // This animation is not kept after its end, so the model's 0.5 shows again instead of the
    // final 0.
    EXPECT_EQ(spinner->layer().presentation().opacity, 0.5);
}

} // namespace

namespace {

// The first completion drops the test's only owning pointer while removeAllAnimations is still at
// work. The call must nevertheless go on to the second animation and report it too, leaving
// nothing counted as running.
TEST_F(AnimationTest, CompletionMayReleaseTheAnimatedView)
{
    auto view = std::make_shared<kit::View>(kit::Rect::make(0, 0, 10, 10));
    int calls = 0;
    for (const char* key : { "a", "b" }) {
        auto fade = std::make_shared<kit::BasicAnimation>("opacity");
        fade->fromValue = 1.0;
        fade->toValue = 0.0;
        fade->completion = [&](bool finished) {
            EXPECT_FALSE(finished);
            ++calls;
            // The capture is by reference, so the completion does not keep the view alive; on the
            // second call the pointer is already null and the reset does nothing.
            view.reset();
        };
        view->layer().addAnimation(fade, key);
    }
    // Taken beforehand for this one call; nothing may use it afterwards, when the view has been
    // released.
    auto* layer = &view->layer();
    layer->removeAllAnimations();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(kit::Layer::runningAnimationCount(), 0);
}

} // namespace

namespace {

TEST_F(AnimationTest, EveryAnimatablePropertyIsHalfWayAtHalfTime)
{
    struct Case {
        const char* name;
        // Runs inside a linear block of 1 s; the matching check sees the presentation after 0.5 s.
        std::function<void(kit::View&)> change;
        std::function<void(const kit::LayerState&)> check;
    };
    const Case cases[] = {
        { "frame", [](kit::View& v) { v.setFrame(Rect::make(100, 0, 30, 10)); },
            [](const kit::LayerState& s) {
                EXPECT_NEAR(s.position.x, 60, 1e-9); // the center goes from 5 to 115
                // From 10 to 30 wide.
                EXPECT_NEAR(s.bounds.size.width, 20, 1e-9);
            } },
        { "bounds (a scroll offset)", [](kit::View& v) { v.setBounds(Rect::make(0, 200, 10, 10)); },
            [](const kit::LayerState& s) { EXPECT_NEAR(s.bounds.origin.y, 100, 1e-9); } },
        { "center",
            [](kit::View& v) {
                v.setCenter({ 5, 45 });
            },
            [](const kit::LayerState& s) { EXPECT_NEAR(s.position.y, 25, 1e-9); } },
        { "transform",
            [](kit::View& v) { v.setTransform(kit::AffineTransform::makeRotation(std::numbers::pi / 2).scaled(3, 3)); },
            [](const kit::LayerState& s) {
                // Angle and scale must move separately: half of a quarter turn is pi / 4, and half
                // way from 1 to 3 is 2. Blending the matrix entries instead would give a = 0.5 and
                // b = 1.5, a wrong angle and a length of about 1.58.
                EXPECT_NEAR(std::atan2(s.transform.affine().b, s.transform.affine().a), std::numbers::pi / 4, 1e-9);
                EXPECT_NEAR(std::hypot(s.transform.affine().a, s.transform.affine().b), 2, 1e-9);
            } },
        { "alpha", [](kit::View& v) { v.setAlpha(0.2); },
            [](const kit::LayerState& s) { EXPECT_NEAR(s.opacity, 0.6, 1e-9); } },
        { "background colour", [](kit::View& v) { v.setBackgroundColor(kit::Color::rgb(0, 0, 1)); },
            [](const kit::LayerState& s) {
                // From pure red to pure blue, so both channels pass 0.5.
                EXPECT_NEAR(s.backgroundColor.red, 0.5, 1e-9);
                EXPECT_NEAR(s.backgroundColor.blue, 0.5, 1e-9);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<kit::View>(Rect::make(0, 0, 10, 10));
        // Gives the colour case a defined start; the other cases do not depend on it.
        view->setBackgroundColor(kit::Color::rgb(1, 0, 0));
        const kit::LayerState before = view->layer().model();
        kit::View::animate(1, 0, kit::kViewAnimationOptionCurveLinear, [&] { c.change(*view); });
        // Nothing may jump when the block returns: the screen still shows the state from before
        // the change.
        EXPECT_EQ(view->layer().presentation(), before);
        step(0.5);
        c.check(view->layer().presentation());
        step(0.5);
        // Compares the whole state, so a property that missed its end value or moved by mistake
        // shows as well.
        EXPECT_EQ(view->layer().presentation(), view->layer().model());
    }
}

TEST_F(AnimationTest, KeyedAnimationWaitsForItsBeginTime)
{
    auto view = std::make_shared<kit::View>(Rect::make(0, 0, 10, 10));
    // The model's opacity stays 1 throughout. Where the fill does not cover a side, that 1 shows;
    // otherwise it is the start value 0 before the beginning or the end value 0.5 after the end.
    struct Case {
        kit::FillMode fill;
        double beforeStart;
        double afterEnd;
    };
    for (const auto& c : { Case { kit::FillMode::removed, 1, 1 }, Case { kit::FillMode::backwards, 0, 1 },
             Case { kit::FillMode::both, 0, 0.5 } }) {
        SCOPED_TRACE(int(c.fill));
        auto fade = std::make_shared<kit::BasicAnimation>("opacity");
        fade->fromValue = 0.0;
        fade->toValue = 0.5;
        // An absolute time on the clock, unlike the begin times of animations inside a group.
        fade->beginTime = clock->now() + 1;
        fade->duration = 1;
        fade->fillMode = c.fill;
        // Keeps the animation past its end, so that its fill mode alone decides what shows there.
        fade->removedOnCompletion = false;
        view->layer().addAnimation(fade, "fade");
        step(0.5);
        EXPECT_EQ(view->layer().presentation().opacity, c.beforeStart);
        step(1);
        // 1.5 s after adding, the fade is 0.5 s into its 1 s: half way from 0 to 0.5.
        EXPECT_NEAR(view->layer().presentation().opacity, 0.25, 1e-9);
        step(1);
        EXPECT_EQ(view->layer().presentation().opacity, c.afterEnd);
        // The view serves all cases and the animation does not go by itself, so it would otherwise
        // reach into the next one.
        view->layer().removeAnimation("fade");
    }
}

} // namespace

namespace {

TEST_F(AnimationTest, TransformPartsEachChangeTheirOwnPart)
{
    auto card = std::make_shared<kit::View>(Rect::make(0, 0, 40, 40));
    kit::Transform3D perspective;
    // The perspective entry, read back below as m34; the animated parts must leave it alone.
    perspective.m[2][3] = -1.0 / 1500;
    card->layer().setTransform(perspective);
    auto group = std::make_shared<kit::AnimationGroup>();
    // Adds an animation of 1 s for one part of the transform; all of them run side by side in the
    // group.
    const auto part = [&](const char* keyPath, double from, double to) {
        auto a = std::make_shared<kit::BasicAnimation>(keyPath);
        a->fromValue = from;
        a->toValue = to;
        a->duration = 1;
        group->animations.push_back(a);
    };
    part("transform.rotation.z", -std::numbers::pi / 20, 0);
    part("transform.rotation.y", 0, -std::numbers::pi);
    part("transform.scale.x", 1, 3);
    part("transform.translation.x", 0, 100);
    group->duration = 1;
    // The fill is set on the group, and so holds all four parts at their end values.
    group->fillMode = kit::FillMode::forwards;
    group->removedOnCompletion = false;
    card->layer().addAnimation(group, "flip");
    // Half-way the card stands on its edge: a quarter turn about y, which must not eat the turn about z.
    step(0.5);
    const auto halfState = card->layer().presentation();
    // The parts are optional and are dereferenced next, so the test stops here if they are absent.
    ASSERT_TRUE(halfState.transformParts);
    const auto half = *halfState.transformParts;
    EXPECT_NEAR(half.rotationY, -std::numbers::pi / 2, 1e-9);
    // Half way from -pi / 20 to 0. The parts are compared instead of the matrix, where the two
    // rotations are mixed.
    EXPECT_NEAR(half.rotationZ, -std::numbers::pi / 40, 1e-9);
    EXPECT_NEAR(half.translationX, 50, 1e-9);
    EXPECT_NEAR(half.m34, -1.0 / 1500, 1e-12); // the model's perspective is kept
    // Half a second past the end, where the forwards fill has to hold the final values.
    step(1);
    const auto end = card->layer().presentation();
    ASSERT_TRUE(end.transformParts);
    EXPECT_NEAR(end.transformParts->rotationY, -std::numbers::pi, 1e-9);
    EXPECT_NEAR(end.transformParts->scaleX, 3, 1e-9);
    EXPECT_NEAR(end.transformParts->translationX, 100, 1e-9);
    EXPECT_NEAR(end.transformParts->m34, -1.0 / 1500, 1e-12);
}

} // namespace
