#pragma once

#include "kit/foundation/RunLoop.h"

#include <functional>

namespace boost::asio {
class io_context;
}

namespace kit {
class LoopThread;
}

namespace kit::net {

// The loop a socket lives on: the main run loop or a LoopThread. Its Asio context carries the
// socket's I/O, its timers read the main run loop's clock (so a manual clock steps time-outs).
// The loop must outlive every socket on it.
// Thread: any.
class SocketLoop final {
public:
    using TimerId = RunLoop::TimerId;

    static SocketLoop main() { return SocketLoop(nullptr); }
    static SocketLoop of(LoopThread& thread) { return SocketLoop(&thread); }

    boost::asio::io_context& ioContext() const;
    void post(std::function<void()> work) const;
    TimerId schedule(double delaySeconds, std::function<void()> work) const;
    void cancel(TimerId timer) const;
    double now() const { return RunLoop::main().now(); }
    bool isCurrent() const;

private:
    explicit SocketLoop(LoopThread* thread)
        : thread(thread)
    {
    }

    LoopThread* thread = nullptr; // none: the main run loop
};

} // namespace kit::net
