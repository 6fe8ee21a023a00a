#pragma once

// A synchroniser beside the stand-in cloud service as tests drive it: its sign-in and what they
// wait for. Header only: the program that includes it links the synchroniser itself.
#include "app/cloud/CloudSynchroniser.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <functional>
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
        && (!queue.koofrQueue || queue.koofrQueue->empty()) && queue.batchesWriting == 0
        && (!client || client->exchangesRunning() == 0);
}

// Signed in with every events socket open: live changes of the account reach the synchroniser.
inline bool eventsSocketsOpen(const CloudSynchroniser& sync)
{
    const auto client = sync.getKoofrManager();
    return sync.isLoggedInToKoofr() && client && !client->webSockets.empty()
        && std::all_of(client->webSockets.begin(), client->webSockets.end(),
            [](const auto& socket) { return socket.second->isOpen(); });
}

// Signs in with the network up, as the settings screen does; true once the service accepted.
// `waitFor` turns the caller's loop until its condition holds, false when its time ran out.
inline bool signIn(CloudSynchroniser& sync, const std::string& email, const std::string& password,
    const std::function<bool(const std::function<bool()>&)>& waitFor)
{
    kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, true);
    sync.internetReachable = true;
    bool answered = false;
    bool signedIn = false;
    if (sync.koofrLoginWithUserName(
            email, password, [&] { answered = signedIn = true; },
            [&](const std::optional<kit::Error>&) { answered = true; }))
        return false; // already signed in: not the fresh sign-in a test starts from
    return waitFor([&] { return answered; }) && signedIn;
}

} // namespace test::cloud
