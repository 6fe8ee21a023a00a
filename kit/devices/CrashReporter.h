#pragma once

#include <string>
#include <vector>

namespace kit {

// Thread: any; locked inside. The crash reporter the application starts at launch. Nothing leaves
// the machine: the Linux stand-in records that it was started and collects no reports.
class CrashReporter {
public:
    virtual ~CrashReporter() = default;

    virtual void start() = 0;

    // "start", in call order, since the process started or the last `clearRecordedCalls`.
    virtual std::vector<std::string> recordedCalls() const = 0;
    virtual void clearRecordedCalls() = 0;
};

CrashReporter& crashReporter();

} // namespace kit
