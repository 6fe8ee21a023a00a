/*
 * Carries out Avahi's poll functions with Asio waits on the main run loop. Asio waits fire once
 * while Avahi's watches last, so a watch is armed again after its callback, with at most one wait
 * outstanding for reading and one for writing. Handlers can still be queued after Avahi has freed
 * or changed their object. They therefore check a weak token before touching it, and then whether
 * the event or time is still wanted.
 */
#include "kit/net/AvahiLoopPoll.h"

#include "kit/foundation/RunLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/system_timer.hpp>

#include <cstdint>
#include <sys/time.h>

// Avahi declares these types and leaves their contents to the poll implementation.
struct AvahiWatch {
    AvahiWatch(int fd, AvahiWatchEvent wanted, AvahiWatchCallback callback, void* userdata)
        : descriptor(kit::RunLoop::main().ioContext(), fd)
        , wanted(wanted)
        , callback(callback)
        , userdata(userdata)
    {
    }
    // Releasing also cancels outstanding waits; their handlers run later, find the token expired
    // and leave the deleted watch alone.
    ~AvahiWatch() { descriptor.release(); } // the descriptor belongs to the D-Bus connection

    boost::asio::posix::stream_descriptor descriptor;
    AvahiWatchEvent wanted;
    // Set only around the callback, so watchGetEvents answers zero at other times.
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback;
    void* userdata;
    // These two keep `arm` from starting a second wait in a direction that already has one, which
    // would call Avahi twice for one event.
    bool waitingRead = false;
    bool waitingWrite = false;
    std::shared_ptr<int> token = std::make_shared<int>(0); // waits hold it weakly: gone with the watch
};

struct AvahiTimeout {
    AvahiTimeout(AvahiTimeoutCallback callback, void* userdata)
        : timer(kit::RunLoop::main().ioContext())
        , callback(callback)
        , userdata(userdata)
    {
    }
    boost::asio::system_timer timer;
    AvahiTimeoutCallback callback;
    void* userdata;
    // A wait that already fired may still be queued when the time-out is moved or freed: it
    // runs the callback only while its generation is current and the time-out lives.
    std::uint64_t generation = 0;
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

namespace kit::net {

namespace {

    void arm(AvahiWatch* watch);

    void await(AvahiWatch* watch, boost::asio::posix::descriptor_base::wait_type type, AvahiWatchEvent event,
        bool AvahiWatch::*waiting)
    {
        watch->*waiting = true;
        watch->descriptor.async_wait(
            type, [watch, event, waiting, token = std::weak_ptr(watch->token)](boost::system::error_code error) {
                // Must come first: if the watch was freed, even clearing its flag would write to
                // deleted memory.
                if (token.expired())
                    return;
                watch->*waiting = false;
                // A direction dropped by watchUpdate keeps its wait, which ends here unreported.
                // If the direction is wanted again before the wait fires, that same wait serves
                // it.
                if (error == boost::asio::error::operation_aborted || !(watch->wanted & event))
                    return;
                watch->happened = error ? AVAHI_WATCH_ERR : event;
                watch->callback(watch, watch->descriptor.native_handle(), watch->happened, watch->userdata);
                // The callback may have freed the watch, so the token is checked again before the
                // watch is used.
                if (!token.expired()) {
                    watch->happened = static_cast<AvahiWatchEvent>(0);
                    arm(watch);
                }
            });
    }

    void arm(AvahiWatch* watch)
    {
        if ((watch->wanted & AVAHI_WATCH_IN) && !watch->waitingRead)
            await(watch, boost::asio::posix::descriptor_base::wait_read, AVAHI_WATCH_IN, &AvahiWatch::waitingRead);
        if ((watch->wanted & AVAHI_WATCH_OUT) && !watch->waitingWrite)
            await(watch, boost::asio::posix::descriptor_base::wait_write, AVAHI_WATCH_OUT, &AvahiWatch::waitingWrite);
    }

    AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void* userdata)
    {
        auto* watch = new AvahiWatch(fd, event, callback, userdata); // owned by Avahi until watchFree
        arm(watch);
        return watch;
    }

    void watchUpdate(AvahiWatch* watch, AvahiWatchEvent event)
    {
        watch->wanted = event;
        arm(watch);
    }

    AvahiWatchEvent watchGetEvents(AvahiWatch* watch)
    {
        return watch->happened;
    }

    void watchFree(AvahiWatch* watch)
    {
        delete watch;
    }

    void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when)
    {
        // Cancelling cannot take back a handler already queued without an error. If it was started
        // at generation 1, this makes the count 2 and the handler does nothing.
        ++timeout->generation;
        timeout->timer.cancel();
        // A null time switches the time-out off but keeps it for a later update.
        if (!when)
            return;
        // Both parts count from the Unix epoch: 5 s and 250000 us give 5.25 s after it. A time
        // already past fires from the loop, not inside this call.
        const auto at = std::chrono::system_clock::time_point(
            std::chrono::seconds(when->tv_sec) + std::chrono::microseconds(when->tv_usec));
        timeout->timer.expires_at(std::chrono::time_point_cast<boost::asio::system_timer::duration>(at));
        timeout->timer.async_wait([timeout, generation = timeout->generation, token = std::weak_ptr(timeout->token)](
                                      boost::system::error_code error) {
            // The token is tested before the generation, which lies in the time-out and cannot be
            // read once that is freed.
            if (!error && !token.expired() && timeout->generation == generation)
                timeout->callback(timeout, timeout->userdata);
        });
    }

    AvahiTimeout* timeoutNew(
        const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback, void* userdata)
    {
        auto* timeout = new AvahiTimeout(callback, userdata); // owned by Avahi until timeoutFree
        timeoutUpdate(timeout, when);
        return timeout;
    }

    void timeoutFree(AvahiTimeout* timeout)
    {
        delete timeout;
    }

} // namespace

AvahiLoopPoll::AvahiLoopPoll()
{
    // The functions take the main run loop directly and ignore the poll object they are passed.
    api.userdata = this;
    api.watch_new = watchNew;
    api.watch_update = watchUpdate;
    api.watch_get_events = watchGetEvents;
    api.watch_free = watchFree;
    api.timeout_new = timeoutNew;
    api.timeout_update = timeoutUpdate;
    api.timeout_free = timeoutFree;
}

AvahiLoopPoll::~AvahiLoopPoll() = default;

} // namespace kit::net
