/*
 * Passes each line to the watcher, if there is one, then to the installed sink or, without a sink,
 * to stderr if the level reaches the threshold. Watcher and sink sit behind one mutex that stays
 * held while they run, so neither may log or be replaced from inside its own call. A failed
 * assertion takes the same way before the process aborts.
 */
#include "kit/foundation/Log.h"

#include "kit/foundation/LogWatcher.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace kit {

namespace {

    std::mutex& sinkMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    LogSink& currentSink()
    {
        static LogSink sink; // guarded by sinkMutex(); empty means stderr
        return sink;
    }

    const char* levelName(LogLevel level)
    {
        switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::warning:
            return "warning";
        case LogLevel::error:
            return "error";
        }
        return "?";
    }

    LogSink& currentWatcher()
    {
        static LogSink watcher; // guarded by sinkMutex()
        return watcher;
    }

    LogLevel processThreshold()
    {
        static const LogLevel threshold = stderrLogThreshold(std::getenv("QUILLON_LOG"));
        return threshold;
    }

} // namespace

LogLevel stderrLogThreshold(const char* setting)
{
    for (const LogLevel level : { LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error }) {
        // A null setting matches no level and falls through to the build's default.
        if (setting && std::string_view(setting) == levelName(level))
            return level;
    }
#ifdef NDEBUG
    return LogLevel::info;
#else
    return LogLevel::debug;
#endif
}

void log(LogLevel level, std::string_view line)
{
    std::lock_guard lock(sinkMutex());
    if (currentWatcher())
        currentWatcher()(level, line);
    if (currentSink()) {
        currentSink()(level, line);
        return;
    }
    // This comparison relies on the enumerators of LogLevel standing in order of severity.
    if (level < processThreshold())
        return;
    // The view need not end in a NUL, so its length goes along as the precision.
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()), line.data());
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

LogSink setLogWatcher(LogSink watcher)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentWatcher(), std::move(watcher));
}

void assertionFailed(const char* expression, const char* file, int line)
{
    const std::string message
        = std::string("assertion failed: ") + expression + " at " + file + ":" + std::to_string(line);
    bool sunk = false;
    {
        // This lock must be gone before log takes the same mutex, which is not recursive.
        std::lock_guard lock(sinkMutex());
        sunk = static_cast<bool>(currentSink());
    }
    log(LogLevel::error, message);
    // A sink (a test's capture of the log) may keep the line: why the process ends must still reach
    // its error stream.
    if (sunk)
        std::fprintf(stderr, "[error] %s\n", message.c_str());
    std::abort();
}

} // namespace kit
