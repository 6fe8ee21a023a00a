#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One hit as the analytics client sent it: a screen view or an event. Every hit carries the
// tracker's screen name at the time it was sent, as a real tracker would.
struct AnalyticsHit {
    enum class Kind { screenView, event };
    Kind kind = Kind::event;
    std::string screenName;
    std::string category;
    std::string action;
    std::string label;

    bool operator==(const AnalyticsHit&) const = default;
};

// Thread: any; locked inside. The usage-analytics client's default tracker. Nothing leaves the
// machine: the Linux stand-in writes each hit to the log and keeps it for tests to read.
class Analytics {
public:
    virtual ~Analytics() = default;

    virtual void setScreenName(std::string_view name) = 0;
    virtual void sendScreenView() = 0;
    // An event hit without a value.
    virtual void sendEvent(std::string_view category, std::string_view action, std::string_view label) = 0;

    // The hits sent since the process started or the last `clearRecordedHits`.
    virtual std::vector<AnalyticsHit> recordedHits() const = 0;
    virtual void clearRecordedHits() = 0;
};

// The process's default tracker.
Analytics& analytics();

} // namespace kit
