#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit {

// Up to `maxThreads` worker threads taking work in submission order; threads start when work
// needs them and are joined by the destructor, which first runs the work already submitted (on
// the main thread it serves the main run loop meanwhile, so that work may still hop there); work
// offered once the destructor has begun is dropped.
// With one thread the work runs strictly one item after another (see SerialQueue).
// Thread: any.
class ThreadPool final {
public:
    ThreadPool(std::string name, std::size_t maxThreads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    const std::string& name() const { return poolName; }

    void dispatch(std::function<void()> work);
    // Runs `work` on a worker and returns when it has run; waiting on the main thread keeps the
    // main run loop serving (see Completion). Calling it from this pool's own worker is a bug
    // when the pool has one thread (it would wait for itself).
    void dispatchSync(const std::function<void()>& work);

    // Spreads items 0 to `count` - 1 over at most `shares` works on the pool, each taking every
    // `shares`-th item from its own first, so that the first items are done first; a share ends
    // early when `each` answers false. `done` runs once every share has ended, on the worker that
    // ended last (at once on the calling thread when there is nothing to do).
    void dispatchSpread(
        std::size_t count, std::size_t shares, std::function<bool(std::size_t index)> each, std::function<void()> done);

    // Whether the calling thread is one of this pool's workers.
    bool isCurrent() const;

    // Ends the workers waiting for work and returns once they are gone: a worker kept idle holds its
    // stack's pages and the small blocks it keeps for itself in the heap, which pin pages of it. Work
    // running meanwhile goes on; later work starts workers anew. For when a large working set is gone.
    void endIdleWorkers();

private:
    void workerLoop();
    // Starts a worker when the waiting work outnumbers the idle workers and there is room (with the
    // lock held).
    void startWorkerIfNeeded();

    const std::string poolName;
    const std::size_t maxThreads;

    std::mutex mutex; // guards everything below
    std::condition_variable available;
    std::deque<std::function<void()>> pending;
    std::size_t idleThreads = 0;
    std::size_t busyThreads = 0; // running work
    std::size_t leaving = 0; // idle workers asked to end
    std::vector<std::thread::id> ended; // workers that ended when asked, not joined yet
    std::condition_variable workerEnded;
    bool stopping = false;
    std::vector<std::jthread> threads; // last: joined before the rest is destroyed
};

// The shared pool for background work (opening projects, imports, exports, archives).
ThreadPool& globalQueue();

} // namespace kit
