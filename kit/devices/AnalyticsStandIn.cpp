#include "kit/devices/Analytics.h"

#include "kit/foundation/Log.h"

#include <mutex>

namespace kit {

namespace {

    class AnalyticsStandIn final : public Analytics {
    public:
        void setScreenName(std::string_view name) override
        {
            std::lock_guard lock(mutex);
            screenName = name;
        }

        void sendScreenView() override
        {
            std::lock_guard lock(mutex);
            record({ AnalyticsHit::Kind::screenView, screenName, {}, {}, {} });
        }

        void sendEvent(std::string_view category, std::string_view action, std::string_view label) override
        {
            std::lock_guard lock(mutex);
            record({ AnalyticsHit::Kind::event, screenName, std::string(category), std::string(action),
                std::string(label) });
        }

        std::vector<AnalyticsHit> recordedHits() const override
        {
            std::lock_guard lock(mutex);
            return hits;
        }

        void clearRecordedHits() override
        {
            std::lock_guard lock(mutex);
            hits.clear();
        }

    private:
        // Called with the mutex held; the log sink is our own and never calls back here.
        void record(AnalyticsHit hit)
        {
            if (hit.kind == AnalyticsHit::Kind::screenView)
                logInfo("analytics: screen view \"" + hit.screenName + "\"");
            else
                logInfo("analytics: event \"" + hit.category + "\" \"" + hit.action + "\" \"" + hit.label + "\"");
            hits.push_back(std::move(hit));
        }

        mutable std::mutex mutex;
        std::string screenName; // guarded by mutex
        std::vector<AnalyticsHit> hits; // guarded by mutex
    };

} // namespace

Analytics& analytics()
{
    static AnalyticsStandIn standIn;
    return standIn;
}

} // namespace kit
