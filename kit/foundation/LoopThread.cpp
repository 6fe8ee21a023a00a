#include "kit/foundation/LoopThread.h"

#include "kit/foundation/Log.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <unordered_map>

namespace kit {

struct LoopThread::Core {
    boost::asio::io_context context { 1 };
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning { context.get_executor() };
    std::atomic<std::thread::id> threadId;

    std::mutex mutex; // guards liveTimers and nextTimer
    std::unordered_map<TimerId, RunLoop::TimerId> liveTimers; // ours to the main loop's, until fired or cancelled
    TimerId nextTimer = 1;

    // The main loop's timer of a live timer, which is live no longer; nothing when it fired or was cancelled.
    std::optional<RunLoop::TimerId> claim(TimerId timer)
    {
        std::lock_guard lock(mutex);
        const auto found = liveTimers.find(timer);
        if (found == liveTimers.end())
            return std::nullopt;
        const auto mainTimer = found->second;
        liveTimers.erase(found);
        return mainTimer;
    }
};

LoopThread::LoopThread(std::string name)
    : threadName(std::move(name))
    , core(std::make_shared<Core>())
{
    thread = std::jthread([core = core, name = threadName] {
        core->threadId = std::this_thread::get_id();
        // Linux keeps 15 characters of a thread name; the rest is only for logs.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        core->context.run();
    });
    // isCurrent must be right from the first call on.
    while (core->threadId.load() == std::thread::id())
        std::this_thread::yield();
}

LoopThread::~LoopThread()
{
    stop();
}

void LoopThread::post(std::function<void()> work)
{
    boost::asio::post(core->context, std::move(work));
}

LoopThread::TimerId LoopThread::schedule(double delaySeconds, std::function<void()> work)
{
    // The main loop only hands the work over; whether it still runs is decided on this thread,
    // so a cancel made here before it runs always wins.
    std::lock_guard lock(core->mutex);
    const TimerId id = core->nextTimer++;
    core->liveTimers[id] = RunLoop::main().schedule(
        delaySeconds, [weakCore = std::weak_ptr(core), id, work = std::move(work)]() mutable {
            if (const auto core = weakCore.lock())
                boost::asio::post(core->context, [weakCore, id, work = std::move(work)] {
                    if (const auto core = weakCore.lock(); core && core->claim(id))
                        work();
                });
        });
    return id;
}

void LoopThread::cancel(TimerId timer)
{
    if (const auto mainTimer = core->claim(timer))
        RunLoop::main().cancel(*mainTimer);
}

bool LoopThread::isCurrent() const
{
    return std::this_thread::get_id() == core->threadId;
}

void LoopThread::stop()
{
    KIT_ASSERT(!isCurrent());
    core->keepRunning.reset();
    core->context.stop();
    if (thread.joinable())
        thread.join();
}

boost::asio::io_context& LoopThread::ioContext()
{
    return core->context;
}

} // namespace kit
