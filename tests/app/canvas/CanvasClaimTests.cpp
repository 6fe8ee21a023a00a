#include "app/canvas/CanvasClaim.h"
#include "app/canvas/CanvasPresence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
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
    EXPECT_TRUE(CanvasClaim::takeAlone());
}

TEST(CanvasClaim, OfThreadsAskingTogetherExactlyOneGetsIt)
{
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::atomic<int> taken = 0;
    std::vector<std::unique_ptr<CanvasClaim>> claims(kThreads);
    {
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

} // namespace
