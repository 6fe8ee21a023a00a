#pragma once

#include <mutex>
#include <optional>

// Thread: any; locked inside. A process-wide value worked out on its first use and kept. Two first
// uses at the same moment compute it once. `reset` exists for tests that run several device
// profiles or homes in one process; the application never calls it.
template <typename T> class LazyValue final {
public:
    template <typename Compute> T get(Compute&& compute)
    {
        std::lock_guard lock(mutex);
        if (!value)
            value = compute();
        return *value;
    }

    void reset()
    {
        std::lock_guard lock(mutex);
        value.reset();
    }

private:
    std::mutex mutex;
    std::optional<T> value; // guarded by mutex
};
