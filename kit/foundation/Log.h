#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kit {

// Thread: any; locked inside. One process-wide sink for log lines, stderr unless replaced. Some
// behaviours are defined by the exact line they log, so tests swap the sink to read them.
enum class LogLevel { debug, info, warning, error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

void log(LogLevel level, std::string_view line);
inline void logDebug(std::string_view line) { log(LogLevel::debug, line); }
inline void logInfo(std::string_view line) { log(LogLevel::info, line); }
inline void logWarning(std::string_view line) { log(LogLevel::warning, line); }
inline void logError(std::string_view line) { log(LogLevel::error, line); }

// Installs `sink` and returns the previous one; an empty sink restores stderr. An installed sink
// receives every line; stderr only those at or above `stderrLogThreshold`.
LogSink setLogSink(LogSink sink);

// The lowest level written to stderr for a setting of QUILLON_LOG ("debug", "info", "warning",
// "error"). Unset or unknown: debug lines in a debug build, none in an optimised one, where a
// per-frame or per-texture line would drown what matters. Read once, at the first line logged.
LogLevel stderrLogThreshold(const char* setting);

// Logs the broken invariant with its place and aborts: for bugs, never for outside input.
[[noreturn]] void assertionFailed(const char* expression, const char* file, int line);

} // namespace kit

#define KIT_ASSERT(expression)                                                                                        \
    ((expression) ? static_cast<void>(0) : ::kit::assertionFailed(#expression, __FILE__, __LINE__))
