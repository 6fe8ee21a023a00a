#pragma once

#include <functional>
#include <memory>

namespace kit {

// Crossing to the main thread. The main thread is the thread that started the process; it runs
// RunLoop::main(). Work for other threads goes to a SerialQueue, globalQueue() or an
// OperationQueue.

bool isMainThread();

// Any thread: runs `work` on the main thread later, in posting order.
void dispatchMain(std::function<void()> work);

// Any thread: runs `work` on the main thread and returns when it has run. On the main thread it
// runs inline. It cannot deadlock against a main thread that is itself waiting for the calling
// thread, as long as the main thread waits through Completion (or SerialQueue::dispatchSync, or
// RunLoop::runUntil), which keep serving main-thread work while they wait.
void dispatchMainSync(const std::function<void()>& work);

// Any thread: runs `work` on the main thread for an object that lives there and whose caller needs
// no answer: at once when called there, else posted, to run in posting order. `alive` is the object's
// weak reference: posted work runs only if the object still lives, and holds it meanwhile, so the
// object is never let go off the main thread.
template <typename T> void dispatchMainWhileAlive(std::weak_ptr<T> alive, std::function<void()> work)
{
    if (isMainThread()) {
        work();
        return;
    }
    dispatchMain([alive = std::move(alive), work = std::move(work)] {
        if (const auto held = alive.lock())
            work();
    });
}

// Any thread: lets `held` go on the main thread. A reference that another thread took from a weak
// one to an object the main thread owns may have become the last one meanwhile; letting it go there
// would destroy the object on a thread that must never run its destructor.
template <typename T> void releaseOnMain(std::shared_ptr<T> held)
{
    if (held && !isMainThread())
        dispatchMain([held = std::move(held)] {});
}

// Any thread: a reference to `held` for work that runs, and may end, on another thread. Its copies
// share one hold on `held`, which the last of them to go lets go on the main thread (see
// `releaseOnMain`), wherever that copy ends: work that outlives every other owner of a main-thread
// object never destroys it.
template <typename T> std::shared_ptr<T> releasedOnMain(std::shared_ptr<T> held)
{
    T* const object = held.get();
    return std::shared_ptr<T>(object, [held = std::move(held)](T*) mutable { releaseOnMain(std::move(held)); });
}

// A handle on a delayed call: `cancel()` (any thread) makes sure it will not run if it has not
// started yet. Copies share the call; dropping every copy does not cancel it.
class DispatchToken final {
public:
    DispatchToken() = default;
    void cancel() const;

private:
    friend DispatchToken dispatchAfter(double, std::function<void()>);
    struct State;
    explicit DispatchToken(std::shared_ptr<State> state)
        : state(std::move(state))
    {
    }
    std::shared_ptr<State> state;
};

// Any thread: runs `work` on the main thread once `delaySeconds` passed on the main run loop's
// clock (so under a manual clock, when it is advanced that far).
DispatchToken dispatchAfter(double delaySeconds, std::function<void()> work);

} // namespace kit
