/*
 * Checks how the application hands out, counts, ends and expires background task grants. Both
 * tests work on the one shared application object, so the fixture resets it as each test is torn
 * down; otherwise the grant the expiry test leaves open would be counted in a later test.
 */
#include "kit/ui/Application.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BackgroundTaskTest : public ::testing::Test {
protected:
    ~BackgroundTaskTest() override { kit::Application::shared().reset(); }
    kit::Application& application = kit::Application::shared();
};

TEST_F(BackgroundTaskTest, GrantsAreDistinctAndEndByIdentifier)
{
    const auto first = application.beginBackgroundTask({});
    const auto second = application.beginBackgroundTask({});
    EXPECT_NE(first, kit::kInvalidBackgroundTask);
    EXPECT_NE(second, kit::kInvalidBackgroundTask);
    EXPECT_NE(first, second);
    EXPECT_EQ(application.backgroundTaskCount(), 2u);
    application.endBackgroundTask(first);
    application.endBackgroundTask(first); // a second end of the same grant changes nothing
    application.endBackgroundTask(kit::kInvalidBackgroundTask);
    EXPECT_EQ(application.backgroundTaskCount(), 1u);
    application.endBackgroundTask(second);
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
}

TEST_F(BackgroundTaskTest, ExpiryCallsEachHeldGrantsHandlerOnce)
{
    std::vector<int> heard;
    // Declared before the call because the handler captures it by reference: the identifier exists
    // only once the call returns, and the handler reads it later, at expiry.
    kit::BackgroundTaskIdentifier ending = kit::kInvalidBackgroundTask;
    ending = application.beginBackgroundTask([&] {
        heard.push_back(1);
        application.endBackgroundTask(ending);
    });
    application.beginBackgroundTask([&] { heard.push_back(2); }); // does not end its grant
    const auto ended = application.beginBackgroundTask([&] { heard.push_back(3); });
    application.endBackgroundTask(ended);

    application.expireBackgroundTasks();
    EXPECT_EQ(heard, (std::vector<int> { 1, 2 }));
    // Expiry runs handlers but leaves ending to them, so the second grant is still counted.
    EXPECT_EQ(application.backgroundTaskCount(), 1u);
}

} // namespace
