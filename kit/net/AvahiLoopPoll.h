#pragma once

#include <avahi-common/watch.h>

#include <memory>

namespace kit::net {

// Avahi's poll interface served by the main run loop's Asio context: the client library's
// descriptor watches and time-outs become Asio waits, so its callbacks run on the main thread
// with no thread or polling of its own. Time-outs are wall-clock times, as Avahi gives them.
// Thread: main. Must outlive every Avahi object made with it.
class AvahiLoopPoll final {
public:
    AvahiLoopPoll();
    ~AvahiLoopPoll();
    AvahiLoopPoll(const AvahiLoopPoll&) = delete;
    AvahiLoopPoll& operator=(const AvahiLoopPoll&) = delete;

    const AvahiPoll* poll() const { return &api; }

private:
    AvahiPoll api {};
};

} // namespace kit::net
