/*
 * Checks the order in which a canvas performs work pushed to its draw thread, and when its GL
 * context comes and goes. Pushed items collect in one buffer while the other is performed, and the
 * two swap once per cycle, so an item runs in the second cycle after its push. The cases drive an
 * inline canvas by hand off the main thread, record each call as text and compare the whole list.
 * Creating the context goes through the same queue, so every test first needs two cycles, and each
 * ends with teardown.
 */
#include "app/glview/GLView.h"
#include "kit/foundation/Dispatch.h"
#include "tests/support/glview/CanvasTestSupport.h"

#include <gtest/gtest.h>

namespace {

using test::Events;
using test::Tag;
using test::Target;

// Everything the cases push, with one inline canvas whose cycles the case runs; each cycle's end
// is marked "|" in the events.
struct Bench {
    std::shared_ptr<Events> events = std::make_shared<Events>();
    // Receives the event list that exists at construction, and goes on using that one when a case
    // later replaces the bench's own.
    std::shared_ptr<GLView> canvas = std::make_shared<test::RecordingCanvas>(kit::Rect::make(0, 0, 0, 0), events);
    std::shared_ptr<Target> target = std::make_shared<Target>(events);
    std::shared_ptr<Tag> a = std::make_shared<Tag>(Tag { "a" });
    std::shared_ptr<Tag> b = std::make_shared<Tag>(Tag { "b" });

    void cycle()
    {
        canvas->performThreadCycle();
        // Added after the cycle, so whatever stands before a bar happened during that cycle and
        // two bars in a row mean an idle one.
        events->add("|");
    }
    void cycles(int count)
    {
        for (int i = 0; i < count; ++i)
            cycle();
    }
    std::function<void()> note(const char* name)
    {
        // Captures the list that is current when note() is called, so it must be called after the
        // runner has put in the fresh list.
        return [events = events, name] { events->add(name); };
    }
};

TEST(GLViewQueue, PerformsPushedItemsAsTheWorkQueueRulesSay)
{
    struct Case {
        const char* name;
        void (*run)(Bench&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "an item runs in the second cycle after its push",
            [](Bench& b) {
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.cycles(2);
            },
            { "|", "hit", "|" } },
        { "equal pushes within one swap collapse",
            [](Bench& b) {
                // All three pushes land in the same buffer before it swaps, so one call remains;
                // the third cycle shows that no copy was put off.
                for (int i = 0; i < 3; ++i)
                    b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hitWith>(b.target, b.a);
                b.cycles(3);
            },
            { "|", "hit a", "|", "|" } },
        { "an equal push after the swap runs again one cycle later",
            [](Bench& b) {
                // The first cycle swaps the buffers, so the next equal push enters an empty one
                // and finds nothing to collapse with. Both run, one cycle apart.
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.cycle();
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.cycles(3);
            },
            { "|", "hit", "|", "hit", "|", "|" } },
        { "different arguments or operations do not collapse; two null arguments do",
            [](Bench& b) {
                // Target, operation and argument together decide equality. Six pushes leave five
                // calls, because only the two null arguments match.
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hitWith>(b.target, b.a);
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hitWith>(b.target, b.b);
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hitWith>(b.target, std::shared_ptr<Tag>());
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hitWith>(b.target, std::shared_ptr<Tag>());
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::other>(b.target);
                b.cycles(2);
            },
            { "|", "hit a", "hit b", "hit null", "hit", "other", "|" } },
        { "a repeating and a one-shot push collapse into the repeating one recorded first",
            [](Bench& b) {
                // The entry recorded first survives with its own kind, so this one runs in cycles
                // two, three and four.
                b.canvas->pushRepeatingTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.cycles(4);
            },
            { "|", "hit", "|", "hit", "|", "hit", "|" } },
        { "a one-shot and a repeating push collapse into the one-shot recorded first",
            [](Bench& b) {
                // The reverse order keeps the one-shot entry: it runs in the second cycle, and the
                // request to repeat is lost with the duplicate.
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.canvas->pushRepeatingTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.cycles(4);
            },
            { "|", "hit", "|", "|", "|" } },
        { "a dropped duplicate never calls its completion",
            [](Bench& b) {
                // The completion belongs to the dropped entry, so code that waits for it must not
                // count on a call when an equal item is already queued.
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target, b.note("first done"));
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target, b.note("second done"));
                b.cycles(2);
            },
            { "|", "hit", "first done", "|" } },
        { "a repeating item's completion runs once, after its first perform",
            [](Bench& b) {
                b.canvas->pushRepeatingTargetSelectorPairToMainDrawThread<&Target::hit>(b.target, b.note("done"));
                b.cycles(4);
            },
            { "|", "hit", "done", "|", "hit", "|", "hit", "|" } },
        { "repeating items run after the cycle's new items, in the order they first ran",
            [](Bench& b) {
                b.canvas->pushRepeatingTargetSelectorPairToMainDrawThread<&Target::hitWith>(b.target, b.a);
                b.canvas->pushRepeatingTargetSelectorPairToMainDrawThread<&Target::hitWith>(b.target, b.b);
                b.cycle();
                // Pushed after the first cycle, so it becomes due in the third, where it runs
                // ahead of the two items already repeating.
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::other>(b.target);
                b.cycles(3);
            },
            { "|", "hit a", "hit b", "|", "other", "hit a", "hit b", "|", "hit a", "hit b", "|" } },
        { "a null target performs nothing, is never a duplicate, and still completes",
            [](Bench& b) {
                // Two equal pushes without a target are both kept, so both completions run
                // although nothing is performed.
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(
                    std::shared_ptr<Target>(), b.note("one"));
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(
                    std::shared_ptr<Target>(), b.note("two"));
                b.cycles(2);
            },
            { "|", "one", "two", "|" } },
        { "teardown discards what waits in either buffer",
            [](Bench& b) {
                // After one cycle this item sits in the buffer due next, while the one pushed
                // below waits in the buffer still filling. Teardown empties both, so the two later
                // cycles add only their bars.
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::hit>(b.target);
                b.cycle();
                b.canvas->pushTargetSelectorPairToMainDrawThread<&Target::other>(b.target);
                b.canvas->performThreadDestruction();
                b.cycles(2);
            },
            { "|", "|", "|" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        ASSERT_TRUE(test::runOffMain([&] {
            bench.cycle(); // the canvas's own first item, the context, waits one cycle like any other
            bench.cycle();
            // Replaced after the warm-up, so the bar marks and anything the canvas recorded so far
            // stay out of the comparison.
            bench.events = std::make_shared<Events>();
            // The old target still writes to the old list, so it has to be rebuilt on the new one.
            bench.target = std::make_shared<Target>(bench.events);
            c.run(bench);
            bench.canvas->performThreadDestruction();
        }));
        // Read after the off-main run has finished, so nothing is adding to the list any more.
        EXPECT_EQ(bench.events->list(), c.expected);
    }
}

TEST(GLViewQueue, InlineCanvasMakesItsContextInTheSecondCycle)
{
    auto events = std::make_shared<Events>();
    auto canvas = std::make_shared<test::RecordingCanvas>(kit::Rect::make(0, 0, 320, 480), events);
    // Drawing still happens, as the recorded frame shows, but framePresented must not be called.
    canvas->setShouldPresent(false);
    kit::gl::GLContext* afterFirst = nullptr;
    kit::gl::GLContext* afterSecond = nullptr;
    int presented = 0;
    canvas->framePresented = [&](const kit::Image&) { ++presented; };
    ASSERT_TRUE(test::runOffMain([&] {
        canvas->performThreadCycle();
        // Sampled between the cycles: the context is still queued after the first and exists after
        // the second.
        afterFirst = GLView::mainGLContext();
        canvas->performThreadCycle();
        afterSecond = GLView::mainGLContext();
        canvas->drawView();
        canvas->performThreadDestruction();
    }));
    EXPECT_EQ(afterFirst, nullptr);
    EXPECT_NE(afterSecond, nullptr);
    EXPECT_FALSE(canvas->shouldPresent()) << "a made context leaves presenting off";
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(canvas->bufferWidth(), 320);
    EXPECT_EQ(canvas->bufferHeight(), 480);
    // Four bytes for each pixel: 320 * 480 * 4 = 614400.
    EXPECT_EQ(canvas->bufferSize(), 614400);
    GLKMatrixSystem expected;
    // The width always spans -1 to 1 and the height follows the view's proportions: 480 / 320 =
    // 1.5.
    matrixSystemLoadOrtho(expected, -1, 1, -1.5f, 1.5f, -1, 1);
    EXPECT_EQ(matrixSystemGetMatrix(canvas->projectionMatrix()), matrixSystemGetMatrix(expected));
    EXPECT_EQ(GLView::mainGLContext(), nullptr) << "teardown clears the live context";
    EXPECT_EQ(events->list(), std::vector<std::string> { "frame" }) << "an inline canvas sends no drawingBegan";
}

TEST(GLViewQueue, ViewWithoutWidthWhenItsContextIsMadeNeverGetsAFramebuffer)
{
    // With a width of 0 there is nothing to allocate a framebuffer for when the context is made.
    auto canvas = std::make_shared<test::RecordingCanvas>(kit::Rect::make(0, 0, 0, 16), std::make_shared<Events>());
    ASSERT_TRUE(test::runOffMain([&] {
        canvas->performThreadCycle();
        canvas->performThreadCycle();
        // Lets go of the context so that the second run can make it current again.
        test::leaveContext();
    }));
    // The view gains a size only after its context exists. Two further cycles give any queued work
    // its turn, yet buffer width and framebuffer stay 0.
    canvas->setFrame(kit::Rect::make(0, 0, 32, 16));
    ASSERT_TRUE(test::runOffMain([&] {
        canvas->performThreadCycle();
        canvas->performThreadCycle();
        canvas->performThreadDestruction();
    }));
    EXPECT_EQ(canvas->bufferWidth(), 0);
    EXPECT_EQ(canvas->mainFrameBuffer(), 0u);
}

} // namespace
