#pragma once

// What tests wait for on a synchroniser beside the stand-in cloud service. Header only: the
// program that includes it links the synchroniser itself.
#include "app/filemanager/cloud/CloudSynchroniser.h"

#include <algorithm>

namespace test::cloud {

// The account is at rest: no pass fetching, the action queue empty with nothing executing, and no
// exchange of the client on its way (a folder listing has no queue record of its own).
inline bool atRest(const CloudSynchroniser& sync)
{
    const auto& queue = sync.queue;
    const auto client = sync.getKoofrManager();
    return !sync.pass.fetchingMounts && !sync.pass.fetchingActivities && !queue.koofrActionExecuting
        && (!queue.koofrQueue || queue.koofrQueue->empty()) && (!client || client->exchangesRunning() == 0);
}

// Signed in with every events socket open: live changes of the account reach the synchroniser.
inline bool eventsSocketsOpen(const CloudSynchroniser& sync)
{
    const auto client = sync.getKoofrManager();
    return sync.isLoggedInToKoofr() && client && !client->webSockets.empty()
        && std::all_of(client->webSockets.begin(), client->webSockets.end(),
            [](const auto& socket) { return socket.second->isOpen(); });
}

} // namespace test::cloud
