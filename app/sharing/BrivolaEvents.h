#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Where the sharing controller sends its cross-promotion events (category, action, label). The
// promotion client plugs itself in with `setBrivolaEvents`; until then the events are kept by a
// recorder, which tests read.
// Thread: any; locked inside.
class BrivolaEvents {
public:
    struct Event {
        std::string category;
        std::string action;
        std::string label;
        bool operator==(const Event&) const = default;
    };

    virtual ~BrivolaEvents() = default;
    // Nothing for an empty category.
    virtual void brivolaEvent(std::string_view category, std::string_view action, std::string_view label) = 0;
};

// Keeps every event it is given.
class BrivolaEventRecorder final : public BrivolaEvents {
public:
    void brivolaEvent(std::string_view category, std::string_view action, std::string_view label) override;
    std::vector<Event> recordedEvents() const;
    void clearRecordedEvents();

private:
    mutable std::mutex mutex; // guards events
    std::vector<Event> events;
};

// The process's sink: a recorder until another is set.
std::shared_ptr<BrivolaEvents> brivolaEvents();
void setBrivolaEvents(std::shared_ptr<BrivolaEvents> events);
