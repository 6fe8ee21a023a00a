#pragma once

#include <mutex>
#include <utility>

// State shared between threads, kept with the one mutex that guards it: it is reached only through
// `with`, which runs the given function with the lock held. The function must not call back into
// anything that may take the same lock, nor any virtual function of the owner.
// Thread: any; locked inside.
template <typename State> class Guarded final {
public:
    Guarded() = default;
    explicit Guarded(State initial)
        : state(std::move(initial))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    template <typename Function> decltype(auto) with(Function&& function)
    {
        std::lock_guard lock(mutex);
        return std::forward<Function>(function)(state);
    }
    template <typename Function> decltype(auto) with(Function&& function) const
    {
        std::lock_guard lock(mutex);
        return std::forward<Function>(function)(std::as_const(state));
    }
    State copy() const
    {
        return with([](const State& current) { return current; });
    }

private:
    mutable std::mutex mutex;
    State state;
};
