/*
 * Holds the process-wide event sink and the recorder used when none is set. sinkMutex guards only
 * the pointer; the recorder locks its own list.
 */
#include "app/sharing/BrivolaEvents.h"

#include <mutex>

namespace {

std::mutex sinkMutex; // guards sink
std::shared_ptr<BrivolaEvents> sink;

} // namespace

void BrivolaEventRecorder::brivolaEvent(std::string_view category, std::string_view action, std::string_view label)
{
    if (category.empty())
        return;
    std::lock_guard lock(mutex);
    events.push_back({ std::string(category), std::string(action), std::string(label) });
}

std::vector<BrivolaEvents::Event> BrivolaEventRecorder::recordedEvents() const
{
    std::lock_guard lock(mutex);
    // Copied under the lock, so the caller's list stays unchanged while other threads record.
    return events;
}

void BrivolaEventRecorder::clearRecordedEvents()
{
    std::lock_guard lock(mutex);
    events.clear();
}

std::shared_ptr<BrivolaEvents> brivolaEvents()
{
    std::lock_guard lock(sinkMutex);
    // Also true after a null sink was set: the next call then makes a new, empty recorder.
    if (!sink)
        sink = std::make_shared<BrivolaEventRecorder>();
    return sink;
}

void setBrivolaEvents(std::shared_ptr<BrivolaEvents> events)
{
    std::lock_guard lock(sinkMutex);
    sink = std::move(events);
}
