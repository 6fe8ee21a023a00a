/*
 * Checks the process-wide count of live canvases and the exclusive claim built on it. A claim is
 * granted only while the count is 0 and then counts as one itself, so claims and canvases shut
 * each other's later claims out until they are destroyed. When the count falls back to 0, the
 * shared label picture cache is emptied. Since the count is shared, each test must let go of what
 * it holds for the next one to start from 0.
 */
#include "app/canvas/CanvasClaim.h"
#include "app/canvas/CanvasPresence.h"
#include "app/drawing/LabelPictureCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

namespace {

TEST(CanvasClaim, IsTakenOnlyWhereNoCanvasLivesAndCountsAsOneWhileHeld)
{
    auto claim = CanvasClaim::takeAlone();
    ASSERT_TRUE(claim);
    EXPECT_EQ(CanvasPresence::liveCanvasCount(), 1);
    EXPECT_FALSE(CanvasClaim::takeAlone());
    claim.reset();
    EXPECT_EQ(CanvasPresence::liveCanvasCount(), 0);
    {
        const CanvasPresence canvas;
        EXPECT_FALSE(CanvasClaim::takeAlone());
    }
    // The claim is a temporary that ends with this statement, so the count is 0 again for the
    // tests that follow.
    EXPECT_TRUE(CanvasClaim::takeAlone());
}

TEST(CanvasClaim, ARefusalTellsWhetherAHiddenRendersClaimKeptIt)
{
    struct Case {
        const char* name;
        CanvasClaim::Holder holder;
        bool renderHolds;
    };
    const Case cases[] = {
        { "a render's claim", CanvasClaim::Holder::render, true },
        { "a canvas's claim", CanvasClaim::Holder::canvas, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = CanvasClaim::takeAlone(c.holder);
        ASSERT_TRUE(held);
        {
            const CanvasPresence renderedOn; // the canvas made under the claim counts beside it
            EXPECT_EQ(CanvasPresence::liveCanvasCount(), 2);
            // Unlike takeAlone, this also reports who stood in the way. The refusal names the
            // render's claim even though a plain canvas is counted too.
            const auto refused = CanvasClaim::attemptAlone();
            EXPECT_FALSE(refused.claim);
            EXPECT_EQ(refused.renderHolds, c.renderHolds);
        }
        held.reset();
        EXPECT_EQ(CanvasPresence::liveCanvasCount(), 0);
        const auto free = CanvasClaim::attemptAlone();
        EXPECT_TRUE(free.claim);
        EXPECT_FALSE(free.renderHolds);
    }
}

TEST(CanvasClaim, OfThreadsAskingTogetherExactlyOneGetsIt)
{
    constexpr int kThreads = 8;
    // The latch holds every thread until all eight have arrived, so the requests really compete.
    std::latch start(kThreads);
    std::atomic<int> taken = 0;
    // Claims are kept until the test ends; if the winner dropped its claim at once, a later thread
    // could rightly get a second one. The vector has its full size beforehand, and each thread
    // writes only its own slot.
    std::vector<std::unique_ptr<CanvasClaim>> claims(kThreads);
    {
        // Leaving this block joins the threads, so the checks below run after every request has
        // finished.
        std::vector<std::jthread> threads;
        for (int index = 0; index < kThreads; ++index)
            threads.emplace_back([&, index] {
                start.arrive_and_wait();
                claims[static_cast<std::size_t>(index)] = CanvasClaim::takeAlone();
                if (claims[static_cast<std::size_t>(index)])
                    ++taken;
            });
    }
    EXPECT_EQ(taken.load(), 1);
    EXPECT_EQ(CanvasPresence::liveCanvasCount(), 1);
}

TEST(CanvasPresence, TheLastCanvasOrClaimToGoLetsTheKeptLabelPicturesGo)
{
    const LabelPictureCache::Key key { "1.25 m", kit::Font::systemFont(20), { 40, 20 }, false, true, 1 };
    auto& cache = LabelPictureCache::shared();
    // 4 x 4 pixels of 4 bytes make the 64 bytes. It is called again for the second half because
    // the first ends with the cache emptied.
    const auto keep = [&] { cache.insert(key, kit::Image::fromPixels(4, 4, std::vector<std::uint8_t>(64))); };

    keep();
    auto claim = CanvasClaim::takeAlone();
    std::optional<CanvasPresence> editor(std::in_place);
    claim.reset(); // the editor's: let go once its canvas is made
    EXPECT_TRUE(cache.find(key)) << "while the editor's canvas lives";
    editor.reset();
    EXPECT_FALSE(cache.find(key)) << "after the editor's canvas";

    keep();
    claim = CanvasClaim::takeAlone();
    // The same pair released in the opposite order: whichever goes last, claim or canvas, must
    // empty the cache.
    std::optional<CanvasPresence> hidden(std::in_place);
    hidden.reset(); // an off-screen run's: let go before its claim
    EXPECT_TRUE(cache.find(key)) << "while the run's claim is held";
    claim.reset();
    EXPECT_FALSE(cache.find(key)) << "after the run's claim";
}

} // namespace
