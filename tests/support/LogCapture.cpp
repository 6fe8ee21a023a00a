/*
 * Swaps in a sink that appends each log line under a mutex, so other threads may log while a test
 * reads.
 */
#include "tests/support/LogCapture.h"

#include <algorithm>

namespace test {

LogCapture::LogCapture()
{
    previous = kit::setLogSink([this](kit::LogLevel, std::string_view line) {
        std::lock_guard lock(mutex);
        captured.emplace_back(line);
    });
}

LogCapture::~LogCapture() { kit::setLogSink(std::move(previous)); }

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(mutex);
    return captured;
}

bool LogCapture::contains(const std::string& fragment) const
{
    // lines() takes the mutex itself and returns a copy, so the search runs without holding it.
    auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

} // namespace test
