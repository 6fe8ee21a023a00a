#pragma once

// What tests wait for on a synchroniser beside the stand-in cloud service. Header only: the
// program that includes it links the synchroniser itself.
#include "app/filemanager/cloud/CloudSynchroniser.h"
#include "tests/support/cloud/StandinProcess.h"

#include <algorithm>
#include <optional>
#include <string>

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

// The bytes of a file of the account's device mount ("/Quillon/Plan.qlf"); none when it is not there.
inline std::optional<std::string> accountFileBytes(
    const StandinProcess& standin, const std::string& token, const std::string& mountId, const std::string& path)
{
    std::string query;
    for (const char c : path)
        query += c == ' ' ? std::string("%20") : std::string(1, c);
    const auto answer = standin.call("GET", "/api/v2/mounts/" + mountId + "/files/get?path=" + query, token);
    return answer.status == 200 ? std::optional(answer.body) : std::nullopt;
}

} // namespace test::cloud
