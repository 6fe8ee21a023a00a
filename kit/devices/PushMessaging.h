#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {

// Posted on the default notification center, on the thread that refreshed the token, when the
// messaging service hands out a new registration token (object: the messaging client).
inline constexpr const char* kPushMessagingTokenRefreshNotification = "kit.pushMessagingTokenRefresh";

// The kinds of user notifications an application asks to show, as a mask.
enum UserNotificationType : unsigned {
    kUserNotificationTypeBadge = 1u << 0,
    kUserNotificationTypeSound = 1u << 1,
    kUserNotificationTypeAlert = 1u << 2,
};

// Thread: any; locked inside. The push-messaging client together with the system's notification
// registration. Nothing leaves the machine: the Linux stand-in records every call and hands out a
// token only when told to (`refreshToken`), as the service would after registration.
class PushMessaging {
public:
    virtual ~PushMessaging() = default;

    virtual void configure() = 0;
    // Asks the user to allow the given kinds (a mask of UserNotificationType), with no categories.
    virtual void registerForUserNotifications(unsigned types) = 0;
    virtual void registerForRemoteNotifications() = 0;
    virtual void connectToDirectChannel() = 0;
    // The current registration token; none before the first refresh.
    virtual std::optional<std::string> token() const = 0;

    // The service's side: stores a new token and posts kPushMessagingTokenRefreshNotification.
    virtual void refreshToken(std::string token) = 0;

    // "configure", "registerForUserNotifications <mask>", "registerForRemoteNotifications",
    // "connectToDirectChannel", "refreshToken" (without the token), in call order, since the
    // process started or the last `clearRecordedCalls`.
    virtual std::vector<std::string> recordedCalls() const = 0;
    virtual void clearRecordedCalls() = 0;
};

PushMessaging& pushMessaging();

} // namespace kit
