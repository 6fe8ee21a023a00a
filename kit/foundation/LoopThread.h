#pragma once

#include "kit/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace kit {

// A named thread with a loop of its own: posted work runs there one item at a time in posting
// order, as do the handlers of its Asio context (sockets a connection serves on this thread).
// Timers ride on the main run loop's timers and so read its Clock: under a manual clock they fire
// when the test advances it, with the real clock once their time came while the main loop runs
// (the application's main thread always does). A fired timer's work is posted to this thread.
//
// `stop` lets the work running now finish, drops what is still queued, then joins; the
// destructor stops. Work posted after `stop` is dropped.
// Thread: any for post, schedule, cancel, isCurrent; stop and the destructor from any thread but
// this one.
class LoopThread final {
public:
    using TimerId = RunLoop::TimerId;

    explicit LoopThread(std::string name);
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    const std::string& name() const { return threadName; }

    void post(std::function<void()> work);
    // Runs `work` on this thread once `delaySeconds` passed on the main run loop's clock.
    // Cancelled on this thread, a timer never runs; cancelled elsewhere, it never starts after
    // `cancel` returns unless it is running already.
    TimerId schedule(double delaySeconds, std::function<void()> work);
    void cancel(TimerId timer);

    bool isCurrent() const;
    void stop();

    // The Asio context served by this thread. Callers include <boost/asio/io_context.hpp>.
    boost::asio::io_context& ioContext();

private:
    struct Core;

    const std::string threadName;
    std::shared_ptr<Core> core; // shared with timers still pending on the main loop
    std::jthread thread; // last: joined before the rest is destroyed
};

} // namespace kit
