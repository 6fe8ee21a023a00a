#pragma once

#include "kit/foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Thread: any; locked inside. A social network's app-event reporter: told of the launch, of URLs
// handed to the application and of every activation. Nothing leaves the machine: the Linux
// stand-in records each call and owns no URL of its own, so it answers every URL with false.
class SocialAppEvents {
public:
    virtual ~SocialAppEvents() = default;

    virtual void applicationDidFinishLaunching(const Value& launchOptions) = 0;
    // True when the URL was the reporter's own.
    virtual bool openURL(std::string_view url, std::string_view sourceApplication, const Value& annotation) = 0;
    virtual void activateApp() = 0;

    // "launch", "openURL <url>", "activateApp", in call order, since the process started or the
    // last `clearRecordedCalls`.
    virtual std::vector<std::string> recordedCalls() const = 0;
    virtual void clearRecordedCalls() = 0;
};

SocialAppEvents& socialAppEvents();

} // namespace kit
