#include "kit/foundation/ThreadPool.h"

#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <pthread.h>

namespace kit {

namespace {

    thread_local const ThreadPool* currentPool = nullptr;

} // namespace

ThreadPool::ThreadPool(std::string name, std::size_t maxThreads)
    : poolName(std::move(name))
    , maxThreads(std::max<std::size_t>(1, maxThreads))
{
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    available.notify_all();
    // Work still waiting or running may hop to the main thread: on the main thread, keep serving
    // it until all work is done, so the joins below cannot deadlock. An idle pool runs nothing
    // here, and at exit the main loop has ended: the hops are dropped, never run.
    if (isMainThread()) {
        RunLoop::main().runUntil([this] {
            std::lock_guard lock(mutex);
            return pending.empty() && busyThreads == 0;
        });
    }
    for (auto& thread : threads)
        thread.join();
}

void ThreadPool::dispatch(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex);
        // At exit a worker may still hand on its next step (a thumbnail pass, a hop back from
        // the main thread); the pool no longer takes work, and it is not run.
        if (stopping) {
            logWarning(poolName + ": work offered while stopping is dropped");
            return;
        }
        pending.push_back(std::move(work));
        startWorkerIfNeeded();
    }
    available.notify_one();
}

void ThreadPool::startWorkerIfNeeded()
{
    if (idleThreads < pending.size() && threads.size() < maxThreads)
        threads.emplace_back([this] { workerLoop(); });
}

void ThreadPool::endIdleWorkers()
{
    std::vector<std::jthread> gone; // joined once the lock is let go, as they end
    {
        std::unique_lock lock(mutex);
        if (stopping)
            return;
        leaving = idleThreads;
        available.notify_all();
        // An idle worker that finds work on waking takes it instead, so the wait also ends once no
        // worker is idle.
        workerEnded.wait(lock, [this] { return leaving == 0 || idleThreads == 0; });
        leaving = 0;
        for (auto thread = threads.begin(); thread != threads.end();) {
            if (std::erase(ended, thread->get_id()) != 0) {
                gone.push_back(std::move(*thread));
                thread = threads.erase(thread);
            } else {
                ++thread;
            }
        }
        // Work offered while the workers ended finds the room they left.
        startWorkerIfNeeded();
    }
}

void ThreadPool::dispatchSync(const std::function<void()>& work)
{
    KIT_ASSERT(!(isCurrent() && maxThreads == 1));
    Completion done;
    dispatch([&] {
        work();
        done.signal();
    });
    done.wait();
}

bool ThreadPool::isCurrent() const
{
    return currentPool == this;
}

void ThreadPool::workerLoop()
{
    currentPool = this;
    pthread_setname_np(pthread_self(), poolName.substr(0, 15).c_str());
    std::unique_lock lock(mutex);
    for (;;) {
        ++idleThreads;
        available.wait(lock, [this] { return stopping || leaving > 0 || !pending.empty(); });
        --idleThreads;
        // One asked to end that takes work instead is no longer idle: the ending may be done.
        if (leaving > 0)
            workerEnded.notify_all();
        if (pending.empty() && !stopping) {
            --leaving;
            ended.push_back(std::this_thread::get_id());
            workerEnded.notify_all();
            return;
        }
        if (pending.empty())
            return;
        auto work = std::move(pending.front());
        pending.pop_front();
        ++busyThreads;
        lock.unlock();
        work();
        work = nullptr; // release what the work captured before taking the lock again
        lock.lock();
        --busyThreads;
        if (stopping) {
            lock.unlock();
            RunLoop::main().wakeUp(); // the destructor may be serving the main thread until we are done
            lock.lock();
        }
    }
}

void ThreadPool::dispatchSpread(
    std::size_t count, std::size_t shares, std::function<bool(std::size_t)> each, std::function<void()> done)
{
    shares = std::min(count, shares);
    if (shares == 0) {
        done();
        return;
    }
    const auto left = std::make_shared<std::atomic<std::size_t>>(shares);
    const auto shared = std::make_shared<const std::function<bool(std::size_t)>>(std::move(each));
    const auto finished = std::make_shared<const std::function<void()>>(std::move(done));
    for (std::size_t first = 0; first < shares; ++first) {
        dispatch([count, shares, first, left, shared, finished] {
            for (std::size_t index = first; index < count && (*shared)(index); index += shares) { }
            if (left->fetch_sub(1) == 1)
                (*finished)();
        });
    }
}

ThreadPool& globalQueue()
{
    static ThreadPool pool("global", std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

} // namespace kit
