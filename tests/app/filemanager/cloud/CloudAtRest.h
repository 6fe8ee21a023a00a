#pragma once

#include "app/filemanager/cloud/CloudSynchroniser.h"

namespace test::cloud {

// Whether a device's cloud account is at rest: nothing queued or executing, no pass fetching mounts
// or activities, and no exchange with the service running (a download or an answer still on its
// way). Anything less may look quiet between two steps of one change.
inline bool atRest(CloudSynchroniser& sync)
{
    const auto& queue = sync.queue;
    const auto client = sync.getKoofrManager();
    return !sync.pass.fetchingMounts && !sync.pass.fetchingActivities && !queue.koofrActionExecuting
        && (!queue.koofrQueue || queue.koofrQueue->empty()) && (!client || client->exchangesRunning() == 0);
}

} // namespace test::cloud
