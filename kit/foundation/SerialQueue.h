#pragma once

#include "kit/foundation/ThreadPool.h"

#include <functional>
#include <string>

namespace kit {

// A named queue running its work one item at a time, in order, on its own thread ("autosave",
// "myQueue"). The destructor runs what was already dispatched, then joins the thread.
// Thread: any.
class SerialQueue final {
public:
    explicit SerialQueue(std::string name)
        : pool(std::move(name), 1)
    {
    }

    const std::string& name() const { return pool.name(); }

    void dispatch(std::function<void()> work) { pool.dispatch(std::move(work)); }
    // Returns when `work` has run; on the main thread, main-thread work keeps running meanwhile.
    // Calling it from the queue's own thread is a bug (it would wait for itself).
    void dispatchSync(const std::function<void()>& work) { pool.dispatchSync(work); }
    bool isCurrent() const { return pool.isCurrent(); }

private:
    ThreadPool pool;
};

} // namespace kit
