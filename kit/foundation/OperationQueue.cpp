/*
 * Adds to a thread pool a list of unfinished operations, so that they can be counted, cancelled
 * and waited for. The pool's job skips the body of a cancelled operation but finishes it all the
 * same, which takes it off the list and wakes the waiters once the list is empty.
 */
#include "kit/foundation/OperationQueue.h"

#include "kit/foundation/Completion.h"

#include <algorithm>

namespace kit {

OperationQueue::OperationQueue(std::string name, std::size_t maxConcurrentOperationCount)
    : pool(std::move(name), maxConcurrentOperationCount)
{
}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<Operation> OperationQueue::addOperation(Body body)
{
    auto operation = std::make_shared<Operation>();
    {
        // Listed before it is dispatched: a quick worker could otherwise finish it first, and it
        // would then stay listed.
        std::lock_guard lock(mutex);
        operations.push_back(operation);
    }
    pool.dispatch([this, operation, body = std::move(body)] {
        if (!operation->isCancelled())
            body(*operation);
        finish(operation);
    });
    return operation;
}

void OperationQueue::finish(const std::shared_ptr<Operation>& operation)
{
    std::vector<std::shared_ptr<Completion>> waiters;
    {
        std::lock_guard lock(mutex);
        operation->finished = true;
        std::erase(operations, operation);
        if (operations.empty())
            waiters.swap(idleWaiters);
    }
    for (const auto& waiter : waiters)
        waiter->signal();
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(mutex);
    for (const auto& operation : operations)
        operation->cancel();
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(mutex);
    return operations.size();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    auto idle = std::make_shared<Completion>();
    {
        // Check and registration share one lock, so the last finish cannot slip in between and
        // leave this waiter unsignalled.
        std::lock_guard lock(mutex);
        if (operations.empty())
            return;
        idleWaiters.push_back(idle);
    }
    idle->wait();
}

} // namespace kit
