#pragma once

#include "kit/foundation/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace test {

// Collects every log line while alive, then restores the previous sink.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;

private:
    mutable std::mutex mutex;
    std::vector<std::string> captured; // guarded by mutex
    kit::LogSink previous;
};

} // namespace test
