/*
 * Checks how campaign parameters are taken from a URL, and how a new push token reaches observers
 * while its value stays out of the call record and the log.
 */
#include "kit/devices/Analytics.h"
#include "kit/devices/PushMessaging.h"
#include "kit/foundation/NotificationCenter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(Analytics, TakesCampaignParametersFromTheUrlQuery)
{
    struct Case {
        const char* url;
        kit::CampaignParameters expected;
    };
    // Two keys change their names: utm_campaign becomes "name" and utm_term becomes "keyword". A
    // plus sign turns into a space, an empty value such as utm_source= is left out, and text
    // without a query gives an empty result.
    const Case cases[] = {
        { "quillon://migrate?utm_source=news&utm_medium=mail&utm_campaign=spring+sale&utm_term=tape&utm_content=top",
            { { "source", "news" }, { "medium", "mail" }, { "name", "spring sale" }, { "keyword", "tape" },
                { "content", "top" } } },
        { "https://example.org/?utm_source=&utm_medium=banner&other=1", { { "medium", "banner" } } },
        { "file:///tmp/plan.qlf", {} },
        { "not a url", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(kit::campaignParametersFromUrl(c.url), c.expected);
    }
}

TEST(PushMessaging, AnnouncesANewTokenWithoutRecordingOrLoggingIt)
{
    auto& messaging = kit::pushMessaging();
    // The messaging object is shared, so calls left by other tests must go first.
    messaging.clearRecordedCalls();
    test::LogCapture log;
    int announced = 0;
    const auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kPushMessagingTokenRefreshNotification, &messaging, [&](const kit::Notification&) {
            // The token has to be stored before the notification is posted, since observers read
            // it from here.
            EXPECT_EQ(messaging.token(), "tok-77aa");
            ++announced;
        });

    messaging.registerForUserNotifications(kit::kUserNotificationTypeBadge | kit::kUserNotificationTypeAlert);
    messaging.refreshToken("tok-77aa");
    kit::NotificationCenter::defaultCenter().removeObserver(observer);

    EXPECT_EQ(announced, 1);
    EXPECT_EQ(
        messaging.recordedCalls(), (std::vector<std::string> { "registerForUserNotifications 5", "refreshToken" }));
    EXPECT_TRUE(log.contains("push messaging: refreshToken"));
    EXPECT_FALSE(log.contains("tok-77aa"));
}

} // namespace
