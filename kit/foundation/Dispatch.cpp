#include "kit/foundation/Dispatch.h"

#include "kit/foundation/Completion.h"
#include "kit/foundation/RunLoop.h"

#include <atomic>
#include <thread>

namespace kit {

namespace {

    // Static initialisation runs on the thread that starts the process, before main().
    const std::thread::id kMainThread = std::this_thread::get_id();

} // namespace

struct DispatchToken::State {
    std::atomic<bool> cancelled = false;
    std::atomic<RunLoop::TimerId> timer = 0;
};

bool isMainThread()
{
    return std::this_thread::get_id() == kMainThread;
}

void dispatchMain(std::function<void()> work)
{
    RunLoop::main().post(std::move(work));
}

void dispatchMainSync(const std::function<void()>& work)
{
    if (isMainThread()) {
        work();
        return;
    }
    Completion done;
    // Raised when the posted work is gone: run, or dropped by a main loop that has ended (the
    // process exits), and then this returns without it rather than wait for ever.
    std::shared_ptr<Completion> raise(&done, [](Completion* completion) { completion->signal(); });
    RunLoop::main().post([&work, raise] { work(); });
    raise.reset();
    done.wait();
}

void DispatchToken::cancel() const
{
    if (!state)
        return;
    state->cancelled = true;
    RunLoop::main().cancel(state->timer);
}

DispatchToken dispatchAfter(double delaySeconds, std::function<void()> work)
{
    auto state = std::make_shared<DispatchToken::State>();
    state->timer = RunLoop::main().schedule(delaySeconds, [state, work = std::move(work)] {
        if (!state->cancelled)
            work();
    });
    return DispatchToken(std::move(state));
}

} // namespace kit
