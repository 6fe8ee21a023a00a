#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Campaign parameters of a hit by name: "source", "medium", "name", "keyword", "content".
using CampaignParameters = std::map<std::string, std::string>;

// The campaign parameters a URL's query carries (utm_source, utm_medium, utm_campaign, utm_term,
// utm_content), decoded; empty ones are left out.
CampaignParameters campaignParametersFromUrl(std::string_view url);

// One hit as the analytics client sent it: a screen view or an event. Every hit carries the
// tracker's screen name at the time it was sent, as a real tracker would.
struct AnalyticsHit {
    enum class Kind { screenView, event };
    Kind kind = Kind::event;
    std::string screenName;
    std::string category;
    std::string action;
    std::string label;
    CampaignParameters campaign;

    bool operator==(const AnalyticsHit&) const = default;
};

// How the client was set up. The defaults are the client's own before any setting.
struct AnalyticsConfiguration {
    bool trackUncaughtExceptions = false;
    double dispatchInterval = 120; // seconds between batches of hits
    std::string trackingId; // the account of the default tracker; empty until one is made
    bool allowIDFACollection = false; // the advertising identifier goes with the hits

    bool operator==(const AnalyticsConfiguration&) const = default;
};

// Thread: any; locked inside. The usage-analytics client and its default tracker. Nothing leaves
// the machine: the Linux stand-in writes each hit to the log and keeps hits, configuration and
// user properties for tests to read. Like a phone's client, whose store of hits waiting to go out
// is bounded, it keeps only the latest `kHitQueueCapacity` hits: the oldest goes when a new one
// comes to a full queue, so a long session cannot grow it without bound.
class Analytics {
public:
    static constexpr std::size_t kHitQueueCapacity = 1000;

    virtual ~Analytics() = default;

    virtual void setTrackUncaughtExceptions(bool track) = 0;
    virtual void setDispatchInterval(double seconds) = 0;
    // Makes the default tracker for the account.
    virtual void createTracker(std::string_view trackingId) = 0;
    virtual void setAllowIDFACollection(bool allow) = 0;
    virtual AnalyticsConfiguration configuration() const = 0;
    // Properties of the user that go with every later hit.
    virtual void setUserProperty(std::string_view name, std::string_view value) = 0;
    virtual std::map<std::string, std::string> userProperties() const = 0;

    virtual void setScreenName(std::string_view name) = 0;
    virtual void sendScreenView() = 0;
    virtual void sendScreenView(const CampaignParameters& campaign) = 0;
    // An event hit without a value.
    virtual void sendEvent(std::string_view category, std::string_view action, std::string_view label) = 0;

    // The hits sent since the process started or the last `clearRecordedHits`, oldest first; at
    // most the latest `kHitQueueCapacity`.
    virtual std::vector<AnalyticsHit> recordedHits() const = 0;
    virtual void clearRecordedHits() = 0;
};

// The process's default tracker.
Analytics& analytics();

} // namespace kit
