/*
 * Reads campaign parameters out of URLs and keeps an in-memory record of analytics hits, which
 * also go to the log. Settings, user properties, the screen name and the hits share one mutex.
 * Both kinds of send build a hit from the current screen name and pass it to `record`, which logs
 * it and adds it to a bounded queue. Readers get copies, so what they hold does not change with
 * later calls.
 */
#include "kit/devices/Analytics.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Url.h"

#include <deque>
#include <mutex>

namespace kit {

// A URL that does not parse gives an empty map. "utm_source=news&utm_term=" yields only source =
// news, and when a field is repeated its last non-empty value wins.
CampaignParameters campaignParametersFromUrl(std::string_view url)
{
    static constexpr std::pair<const char*, const char*> kFields[]
        = { { "utm_source", "source" }, { "utm_medium", "medium" }, { "utm_campaign", "name" },
              { "utm_term", "keyword" }, { "utm_content", "content" } };
    CampaignParameters campaign;
    const auto parsed = Url::parse(url);
    if (!parsed)
        return campaign;
    for (const auto& [name, value] : queryItems(parsed->query)) {
        for (const auto& [field, parameter] : kFields) {
            if (name == field && !value.empty())
                campaign[parameter] = value;
        }
    }
    return campaign;
}

namespace {

    class AnalyticsStandIn final : public Analytics {
    public:
        void setTrackUncaughtExceptions(bool track) override
        {
            std::lock_guard lock(mutex);
            setup.trackUncaughtExceptions = track;
        }

        void setDispatchInterval(double seconds) override
        {
            std::lock_guard lock(mutex);
            setup.dispatchInterval = seconds;
        }

        void createTracker(std::string_view trackingId) override
        {
            std::lock_guard lock(mutex);
            setup.trackingId = trackingId;
        }

        void setAllowIDFACollection(bool allow) override
        {
            std::lock_guard lock(mutex);
            setup.allowIDFACollection = allow;
        }

        AnalyticsConfiguration configuration() const override
        {
            std::lock_guard lock(mutex);
            return setup;
        }

        // A second value for the same name replaces the first. Properties are kept apart from the
        // hits, so recorded hits do not show them.
        void setUserProperty(std::string_view name, std::string_view value) override
        {
            std::lock_guard lock(mutex);
            properties[std::string(name)] = value;
        }

        std::map<std::string, std::string> userProperties() const override
        {
            std::lock_guard lock(mutex);
            return properties;
        }

        // Each hit copies the name when it is sent, so a change affects later hits only.
        void setScreenName(std::string_view name) override
        {
            std::lock_guard lock(mutex);
            screenName = name;
        }

        // Takes no lock itself: the overload it calls does, and std::mutex must not be locked
        // twice by one thread.
        void sendScreenView() override { sendScreenView(CampaignParameters {}); }

        void sendScreenView(const CampaignParameters& campaign) override
        {
            // Held from reading the screen name until the hit is queued, so the queue's order
            // matches the order of the log lines.
            std::lock_guard lock(mutex);
            record({ AnalyticsHit::Kind::screenView, screenName, {}, {}, {}, campaign });
        }

        void sendEvent(std::string_view category, std::string_view action, std::string_view label) override
        {
            std::lock_guard lock(mutex);
            record({ AnalyticsHit::Kind::event, screenName, std::string(category), std::string(action),
                std::string(label), {} });
        }

        std::vector<AnalyticsHit> recordedHits() const override
        {
            std::lock_guard lock(mutex);
            // The copy is complete before the lock is released.
            return { hits.begin(), hits.end() };
        }

        // Empties the queue only; configuration, user properties and screen name stay, so a test
        // that needs those fresh must set them itself.
        void clearRecordedHits() override
        {
            std::lock_guard lock(mutex);
            hits.clear();
        }

    private:
        // Called with the mutex held; the log sink is our own and never calls back here.
        void record(AnalyticsHit hit)
        {
            // Logging comes first because the hit is moved into the queue at the end. The campaign
            // is not logged.
            if (hit.kind == AnalyticsHit::Kind::screenView)
                logInfo("analytics: screen view \"" + hit.screenName + "\"");
            else
                logInfo("analytics: event \"" + hit.category + "\" \"" + hit.action + "\" \"" + hit.label + "\"");
            // Hits arrive one at a time under the mutex, so testing for equality is enough: at
            // 1000 the oldest goes and the new one brings the count back to 1000.
            if (hits.size() == kHitQueueCapacity)
                hits.pop_front();
            hits.push_back(std::move(hit));
        }

        // Mutable so that the const readers can lock it.
        mutable std::mutex mutex;
        AnalyticsConfiguration setup; // guarded by mutex
        std::map<std::string, std::string> properties; // guarded by mutex
        std::string screenName; // guarded by mutex
        std::deque<AnalyticsHit> hits; // guarded by mutex; oldest first, at most kHitQueueCapacity
    };

} // namespace

Analytics& analytics()
{
    static AnalyticsStandIn standIn;
    return standIn;
}

} // namespace kit
