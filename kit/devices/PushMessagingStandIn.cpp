/*
 * Records each push-messaging request instead of sending it, and keeps one registration token in
 * memory. The token changes only through refreshToken, which records the call, stores the token
 * and then announces it, so an observer that reads the token on the notification finds it already
 * stored. One instance serves the whole process.
 */
#include "kit/devices/PushMessaging.h"

#include "kit/devices/RecordedCalls.h"
#include "kit/foundation/NotificationCenter.h"

#include <mutex>

namespace kit {

namespace {

    class PushMessagingStandIn final : public PushMessaging {
    public:
        void configure() override { calls.add("configure"); }

        void registerForUserNotifications(unsigned types) override
        {
            calls.add("registerForUserNotifications " + std::to_string(types));
        }

        void registerForRemoteNotifications() override { calls.add("registerForRemoteNotifications"); }
        void connectToDirectChannel() override { calls.add("connectToDirectChannel"); }

        std::optional<std::string> token() const override
        {
            std::lock_guard lock(mutex);
            return currentToken;
        }

        void refreshToken(std::string token) override
        {
            calls.add("refreshToken"); // the token is a credential: it stays out of records and logs
            {
                std::lock_guard lock(mutex);
                currentToken = std::move(token);
            }
            // Posted after the lock is released: the mutex is not recursive, so an observer
            // calling token() on this thread would otherwise lock it a second time.
            NotificationCenter::defaultCenter().post(kPushMessagingTokenRefreshNotification, this);
        }

        std::vector<std::string> recordedCalls() const override { return calls.list(); }
        void clearRecordedCalls() override { calls.clear(); }

    private:
        RecordedCalls calls { "push messaging" };
        mutable std::mutex mutex;
        std::optional<std::string> currentToken; // guarded by mutex
    };

} // namespace

PushMessaging& pushMessaging()
{
    static PushMessagingStandIn standIn;
    return standIn;
}

} // namespace kit
