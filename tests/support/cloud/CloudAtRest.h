#pragma once

// When a device's cloud account has nothing left to do, for tests that wait on it.
#include "app/filemanager/cloud/CloudSynchroniser.h"

namespace test::cloud {

// No pass fetching, nothing executing or queued and no exchange with the service running.
inline bool atRest(CloudSynchroniser& sync)
{
    auto& queue = sync.queue;
    const auto manager = sync.getKoofrManager();
    return !sync.pass.fetchingMounts && !sync.pass.fetchingActivities && !queue.koofrActionExecuting
        && (!queue.koofrQueue || queue.koofrQueue->empty()) && (!manager || manager->exchangesRunning() == 0);
}

} // namespace test::cloud
