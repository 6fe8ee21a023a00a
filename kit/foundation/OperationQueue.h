#pragma once

#include "kit/foundation/ThreadPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

class Completion;

// One piece of work on an OperationQueue. Cancelling one that has not started keeps it from
// running; one already running sees `isCancelled()` and should stop early. Thread: any.
class Operation final {
public:
    void cancel() { cancelled = true; }
    bool isCancelled() const { return cancelled; }
    bool isFinished() const { return finished; }

private:
    friend class OperationQueue;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> finished = false;
};

// Runs operations in submission order, at most `maxConcurrentOperationCount` at a time, on its
// own threads. The destructor waits for the operations it holds (cancelled ones are skipped).
// Thread: any.
class OperationQueue final {
public:
    using Body = std::function<void(const Operation&)>;

    OperationQueue(std::string name, std::size_t maxConcurrentOperationCount);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    std::shared_ptr<Operation> addOperation(Body body);
    void cancelAllOperations();
    // Operations added and not yet finished (running or waiting, cancelled or not).
    std::size_t operationCount() const;
    // Blocks until every operation added so far has finished; on the main thread, main-thread
    // work keeps running meanwhile (see Completion).
    void waitUntilAllOperationsAreFinished();

private:
    void finish(const std::shared_ptr<Operation>& operation);

    mutable std::mutex mutex; // guards operations and idleWaiters
    std::vector<std::shared_ptr<Operation>> operations;
    std::vector<std::shared_ptr<Completion>> idleWaiters;
    ThreadPool pool; // last: its destructor runs the remaining operations while the rest is alive
};

} // namespace kit
