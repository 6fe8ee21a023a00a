/*
 * Keeps each reported event as a line of text in one `RecordedCalls` list, which the process-wide
 * instance owns and hands back on request.
 */
#include "kit/devices/SocialAppEvents.h"

#include "kit/devices/RecordedCalls.h"

namespace kit {

namespace {

    class SocialAppEventsStandIn final : public SocialAppEvents {
    public:
        void applicationDidFinishLaunching(const Value&) override { calls.add("launch"); }

        bool openURL(std::string_view url, std::string_view, const Value&) override
        {
            // Only the URL is recorded; the source application and the annotation are dropped.
            calls.add("openURL " + std::string(url));
            return false;
        }

        void activateApp() override { calls.add("activateApp"); }
        std::vector<std::string> recordedCalls() const override { return calls.list(); }
        void clearRecordedCalls() override { calls.clear(); }

    private:
        RecordedCalls calls { "social app events" };
    };

} // namespace

SocialAppEvents& socialAppEvents()
{
    // Built on the first call; C++ makes that initialization safe when threads race.
    static SocialAppEventsStandIn standIn;
    return standIn;
}

} // namespace kit
