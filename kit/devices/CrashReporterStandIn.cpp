/*
 * Implements the crash reporter as a list of recorded calls: start only adds an entry, and
 * crashReporter() hands every caller the same instance, created on first use.
 */
#include "kit/devices/CrashReporter.h"

#include "kit/devices/RecordedCalls.h"

namespace kit {

namespace {

    class CrashReporterStandIn final : public CrashReporter {
    public:
        void start() override { calls.add("start"); }
        std::vector<std::string> recordedCalls() const override { return calls.list(); }
        void clearRecordedCalls() override { calls.clear(); }

    private:
        RecordedCalls calls { "crash reporter" };
    };

} // namespace

CrashReporter& crashReporter()
{
    static CrashReporterStandIn standIn;
    return standIn;
}

} // namespace kit
