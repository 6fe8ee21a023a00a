// KoofrManager: the events sockets. One WebSocket per watched mount (every mount but the folders
// the user shares, whose content the primary mount already covers), registered for the whole mount
// once it opens and kept alive by a ping every 30 seconds. Change notices reach the delegate in local
// paths. A connection that fails or closes is forgotten; the next mount-list load opens it again.
// The address carries the access token, so neither it nor the token is ever logged.

#include "app/cloud/KoofrManager.h"

#include "app/cloud/CloudJson.h"

#include "kit/foundation/Log.h"
#include "kit/net/UrlText.h"

namespace {

constexpr double pingInterval = 30.0;

} // namespace

KoofrManager::~KoofrManager()
{
    closeAllSockets();
}

void KoofrManager::initSocket()
{
    for (const auto& mount : mounts) {
        if (mount->device == "export" || webSockets.contains(mount->ID))
            continue;
        const std::string address
            = "wss://" + configuration.host + "/events?access_token=" + kit::net::percentEncodeQueryValue(token);
        auto socket = kit::net::WebSocket::create(address, {},
            std::static_pointer_cast<kit::net::WebSocketDelegate>(shared_from_this()),
            kit::net::TlsTrust { configuration.caFile });
        webSockets[mount->ID] = socket;
        std::weak_ptr<KoofrManager> weakSelf = weak_from_this();
        pingTimers[mount->ID] = kit::Timer::scheduledTimer(
            pingInterval, true,
            [weakSelf](kit::Timer& timer) {
                if (const auto self = weakSelf.lock())
                    self->sendPing(timer);
            },
            kit::Value(mount->ID));
        socket->open(); // last: the connection and its timer are both kept before it can report anything
    }
    std::vector<std::string> watched;
    for (const auto& [mountID, socket] : webSockets)
        watched.push_back(mountID);
    for (const auto& mountID : watched) {
        if (getMountForID(mountID))
            continue;
        webSockets[mountID]->close(1000, "");
        forgetSocket(mountID);
    }
}

void KoofrManager::sendPing(kit::Timer& timer)
{
    // The timer names its connection by the mount ID both are kept under.
    const std::string* mountID = timer.userInfo().string();
    const auto found = mountID ? webSockets.find(*mountID) : webSockets.end();
    if (found != webSockets.end() && found->second->isOpen())
        found->second->sendPing();
}

void KoofrManager::closeAllSockets()
{
    std::vector<std::string> watched;
    for (const auto& [mountID, socket] : webSockets)
        watched.push_back(mountID);
    for (const auto& mountID : watched) {
        webSockets[mountID]->close(1000, "");
        forgetSocket(mountID);
    }
}

void KoofrManager::forgetSocket(const std::string& mountID)
{
    webSockets.erase(mountID);
    if (const auto timer = pingTimers.find(mountID); timer != pingTimers.end()) {
        timer->second->invalidate();
        pingTimers.erase(timer);
    }
}

std::optional<std::string> KoofrManager::mountIDOfSocket(const kit::net::WebSocket& socket) const
{
    for (const auto& [mountID, stored] : webSockets)
        if (stored.get() == &socket)
            return mountID;
    return std::nullopt;
}

void KoofrManager::webSocketDidOpen(kit::net::WebSocket& socket)
{
    const auto mountID = mountIDOfSocket(socket);
    if (!mountID || !getMountForID(*mountID))
        return;
    // The service reads this exact text; the ID goes in as a JSON string.
    socket.sendText(
        R"({"action": "register", "requestId": 1, "mountId": )" + cloud::Json(*mountID).dump() + R"(, "path": "/"})");
}

std::optional<kit::Value::Dictionary> KoofrManager::eventOfNotice(std::string_view text)
{
    const auto notice = cloud::Json::parse(text.begin(), text.end(), nullptr, false);
    if (!notice.is_object() || cloud::textFor(notice, "action") != "event" || !notice.contains("event")
        || !notice["event"].is_object())
        return std::nullopt;
    return *cloud::valueOf(notice["event"]).dictionary();
}

void KoofrManager::webSocketDidReceiveText(kit::net::WebSocket&, const std::string& text)
{
    auto event = eventOfNotice(text);
    if (!event)
        return;
    const auto textOf = [&](const char* key) {
        const auto found = event->find(key);
        return found != event->end() ? found->second.string() : nullptr;
    };
    const std::string* mountID = textOf("mountId");
    const auto mount = mountID ? getMountForID(*mountID) : nullptr;
    const std::string* path = textOf("path");
    if (!mount || !path || !isValidPath(*path, *mount))
        return;
    const auto localPath = translatePath(*path, *mount);
    if (!localPath)
        return;
    (*event)["path"] = *localPath;
    if (const std::string* newPath = textOf("newPath")) {
        if (const auto localNewPath = translatePath(*newPath, *mount))
            (*event)["newPath"] = *localNewPath;
        else
            event->erase("newPath");
    }
    if (const auto receiver = delegate.lock())
        receiver->didReceiveKoofrAction(*event);
}

void KoofrManager::webSocketDidFail(kit::net::WebSocket& socket, const kit::Error&)
{
    if (const auto mountID = mountIDOfSocket(socket)) {
        kit::logDebug("events socket failed");
        forgetSocket(*mountID);
    }
}

void KoofrManager::webSocketDidClose(kit::net::WebSocket& socket, int, const std::string&, bool)
{
    if (const auto mountID = mountIDOfSocket(socket)) {
        kit::logDebug("events socket closed");
        forgetSocket(*mountID);
    }
}
