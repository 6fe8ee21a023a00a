/*
 * Forwards each call to the LoopThread if there is one and to the main run loop otherwise, so
 * socket code need not know which it runs on.
 */
#include "kit/net/SocketLoop.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/LoopThread.h"

namespace kit::net {

boost::asio::io_context& SocketLoop::ioContext() const
{
    return thread ? thread->ioContext() : RunLoop::main().ioContext();
}

void SocketLoop::post(std::function<void()> work) const
{
    if (thread)
        thread->post(std::move(work));
    else
        RunLoop::main().post(std::move(work));
}

SocketLoop::TimerId SocketLoop::schedule(double delaySeconds, std::function<void()> work) const
{
    // The id belongs to the loop that issued it, so cancel() has to go through a SocketLoop for
    // that same loop.
    return thread ? thread->schedule(delaySeconds, std::move(work))
                  : RunLoop::main().schedule(delaySeconds, std::move(work));
}

void SocketLoop::cancel(TimerId timer) const
{
    if (thread)
        thread->cancel(timer);
    else
        RunLoop::main().cancel(timer);
}

bool SocketLoop::isCurrent() const
{
    return thread ? thread->isCurrent() : isMainThread();
}

} // namespace kit::net
