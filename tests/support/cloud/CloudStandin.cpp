/*
 * Plays a cloud service for tests over HTTP and WebSocket. A request enters through handle(),
 * which answers control calls itself; any other request is recorded, matched against the queued
 * faults and, unless a fault replaces the reply, passed to serve(), which checks the access token
 * before the API object answers. Changes that the API reports come back through publish(), which
 * sends them to the event sockets registered for a mount that covers the path. One mutex guards
 * the store, records, faults and sockets; held replies wait on a second one, so they do not block
 * other requests.
 */
#include "tests/support/cloud/CloudStandin.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/PropertyList.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace test::cloud {

using Json = StandinStore::Json;
using Reply = HttpTestServer::Reply;

namespace {

    // Decodes a percent sign followed by two hex digits and copies everything else unchanged:
    // "a%20b" gives "a b", while "100%" stays as it is. A plus sign is not turned into a space.
    std::string percentDecoded(std::string_view text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // Splits before decoding, so an encoded & or = stays inside its field. The first = ends the
    // name, a field without one gets an empty value, and the last of repeated names wins:
    // "a=1&a=2&b" gives a = "2" and b = "".
    std::map<std::string, std::string> parsedQuery(std::string_view query)
    {
        std::map<std::string, std::string> values;
        std::stringstream fields { std::string(query) };
        for (std::string field; std::getline(fields, field, '&');) {
            const auto equals = field.find('=');
            values[percentDecoded(field.substr(0, equals))]
                = equals == std::string::npos ? "" : percentDecoded(field.substr(equals + 1));
        }
        return values;
    }

    // Decoding comes after the split, so an encoded slash stays within its segment. Empty segments
    // are dropped: "/api//v2/" gives "api" and "v2".
    std::vector<std::string> segmentsOf(std::string_view path)
    {
        std::vector<std::string> segments;
        std::stringstream parts { std::string(path) };
        for (std::string part; std::getline(parts, part, '/');)
            if (!part.empty())
                segments.push_back(percentDecoded(part));
        return segments;
    }

    Reply jsonReply(int status, const Json& body)
    {
        return { status, { { "Content-Type", "application/json; charset=utf-8" } }, body.dump() };
    }

    Reply unauthorized()
    {
        return jsonReply(
            401, { { "error", { { "code", "Unauthorized" }, { "message", "Invalid or expired token" } } } });
    }

    // Gives an empty string for a missing key, for a value that is not a string and for JSON that
    // is not an object, so callers can test for emptiness alone.
    std::string field(const Json& object, const char* key)
    {
        return object.is_object() && object.contains(key) && object[key].is_string() ? object[key].get<std::string>()
                                                                                     : std::string();
    }

    // The path below `root` of a device path inside it, as a mount rooted there names it.
    std::string below(const std::string& path, const std::string& root)
    {
        // With root "/docs" the path "/docs/a.txt" is cut to "/a.txt". Callers check isWithin()
        // first, since the cut goes by length and does not compare the prefix.
        return root == "/" ? path : normalisedPath(path.substr(root.size()));
    }

} // namespace

CloudStandin::CloudStandin(std::filesystem::path stateFolder, std::uint16_t port)
    : store(stateFolder)
    , api(store, [this](const Change& change) { publish(change); })
    , ca(stateFolder)
{
    HttpTestServer::Options options;
    // Without a port from the caller, the one saved in the state folder is used again, so a
    // restart on the same folder keeps its address. With neither, 0 is passed on, and the port the
    // server reports is saved below.
    options.port = port != 0 ? port : store.state().value("port", std::uint16_t(0));
    options.recordRequests = false; // recorded here, without the bodies
    options.upgrade = [this](const HttpTestServer::Request& request, const std::shared_ptr<WebSocketChannel>& channel) {
        return upgrade(request, channel);
    };
    server = std::make_unique<HttpTestServer>(
        [this](const HttpTestServer::Request& request) { return handle(request); }, &ca, std::move(options));
    // The server exists by now and its handlers use the same state, so the port and the
    // configuration are written under the mutex.
    std::lock_guard lock(mutex);
    store.state()["port"] = server->port();
    store.save();
    writeConfig();
}

CloudStandin::~CloudStandin()
{
    // Held replies are let go first; otherwise joining their connections could take until the hold
    // times out.
    releaseHeldReplies();
    server.reset(); // joins the connections before the state goes
}

std::string CloudStandin::host() const
{
    return "localhost:" + std::to_string(server->port());
}

std::filesystem::path CloudStandin::configFile() const
{
    return store.folder() / "CloudService.plist";
}

void CloudStandin::writeConfig()
{
    const kit::Value config(kit::Value::Dictionary { { "host", host() }, { "caFile", ca.caFile().string() },
        { "clientId", store.state()["clientId"].get<std::string>() },
        { "clientSecret", store.state()["clientSecret"].get<std::string>() } });
    const auto xml = kit::propertyListXml(config);
    if (!xml || !kit::writeFileAtomically(configFile().string(), *xml))
        throw std::runtime_error("cannot write " + configFile().string());
}

Reply CloudStandin::handle(const HttpTestServer::Request& request)
{
    const auto mark = request.target.find('?');
    const std::string path = request.target.substr(0, mark);
    Call call { request, segmentsOf(path),
        mark == std::string::npos ? std::map<std::string, std::string> {}
                                  : parsedQuery(request.target.substr(mark + 1)),
        {} };
    std::lock_guard lock(mutex);
    // Control calls leave before the recording and the faults, so they neither show up among the
    // requests nor use up a fault.
    if (!call.segments.empty() && call.segments[0] == "control")
        return control(call);
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers)
        headers[name] = value;
    recorded.push_back({ { "method", request.method }, { "path", path },
        { "query", mark == std::string::npos ? "" : request.target.substr(mark + 1) }, { "target", request.target },
        { "headers", headers }, { "bodySize", request.body.size() }, { "received", ++steps } });
    // A sign-in's body carries the password or a refresh token: it is not written to the folder.
    if (path != "/oauth2/token")
        keepBody(request.body, recorded.back());
    const std::size_t index = recorded.size() - 1;
    const auto fault = takeFault(path);
    if (fault)
        noteFiles(fault->noteFiles, recorded.back());
    // In mode "status" the request is never served, so the account stays as it was. The other
    // modes serve it in full and change only how the reply is sent.
    Reply reply = fault && fault->mode == "status"
        ? Reply { fault->status, { { "Content-Type", "application/json; charset=utf-8" } }, fault->body }
        : serve(call);
    // The cut falls at half the length, rounded down: 1001 bytes end after 500. A reply sent from
    // a file is measured by the file, not by its body string.
    if (fault && fault->mode == "cut")
        reply.cutAfter = (reply.file ? std::filesystem::file_size(*reply.file) : reply.body.size()) / 2;
    // A "status" reply can be slowed as well, by giving it a pause. The piece size is kept at one
    // byte or more, so each piece makes progress.
    if (fault && (fault->mode == "slow" || (fault->mode == "status" && fault->pauseMs > 0))) {
        reply.pieceBytes = std::max<std::size_t>(fault->pieceBytes, 1);
        reply.piecePause = std::chrono::milliseconds(fault->pauseMs);
    }
    if (fault && (fault->mode == "hold" || fault->held)) {
        reply.pieceBytes = std::max<std::size_t>(fault->pieceBytes, 1);
        // The release count is noted now, not when the wait begins, so a release that arrives in
        // between still frees this reply.
        std::lock_guard holdLock(holdMutex);
        reply.holdAfterFirstPiece = [this, generation = releases] { holdUntilReleased(generation); };
    }
    if (fault && fault->mode == "noLength")
        reply.announceLength = false;
    // Takes the lock for itself, as the one in handle() ends with its return, and finds the record
    // by index, since records added meanwhile may move it. Arrivals and answers share one counter:
    // received 1 and answered 4 around received 2 and answered 3 shows that the second exchange
    // ended inside the first.
    reply.beforeLastBytes = [this, index] {
        std::lock_guard lock(mutex);
        recorded[index]["answered"] = ++steps;
    };
    return reply;
}

// Runs before the request is served, so the record keeps what the files held on arrival. A file
// that cannot be opened is left out of the object.
void CloudStandin::noteFiles(const std::vector<std::string>& paths, Json& record)
{
    Json files = Json::object();
    for (const auto& path : paths) {
        std::ifstream file(path, std::ios::binary);
        if (file)
            files[path] = std::string(std::istreambuf_iterator<char>(file), {});
    }
    record["filesAtArrival"] = std::move(files);
}

// The file is numbered by the count of records, so the record must be added first: the record at
// index 0 gets "1.body". An empty body, or one above the size limit, leaves no file and no
// "bodyFile" entry.
void CloudStandin::keepBody(const std::string& body, Json& record)
{
    if (body.empty() || body.size() > kKeptBodyBytes)
        return;
    const auto file = store.folder() / "requests" / (std::to_string(recorded.size()) + ".body");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << body;
    record["bodyFile"] = file.string();
}

// The token and account creation routes come first because they work without an access token. For
// the rest, a missing, unknown or expired token and a deleted account end in a 401 before the API
// sees the call.
Reply CloudStandin::serve(const Call& call)
{
    const auto& s = call.segments;
    const std::string& method = call.request.method;
    if (s.size() == 2 && s[0] == "oauth2" && s[1] == "token" && method == "POST")
        return api.token(call);
    if (s.size() == 2 && s[0] == "orvane" && s[1] == "users" && method == "POST")
        return api.createAccount(call);
    const std::string authorization = call.request.header("Authorization").value_or("");
    // The 7 skips "Bearer " with its space.
    const std::string accountId = authorization.starts_with("Bearer ") ? accountFor(authorization.substr(7)) : "";
    if (accountId.empty())
        return unauthorized();
    if ((*store.accountById(accountId))["deleted"].get<bool>()) {
        // The user reply of an account that is gone is no JSON, as the service sends it.
        if (s == std::vector<std::string> { "api", "v2", "user" })
            return { 401, { { "Content-Type", "text/plain" } }, "Unauthorized" };
        return unauthorized();
    }
    Call authenticated = call;
    authenticated.accountId = accountId;
    return api.authenticated(authenticated);
}

// Returns an empty string when the token is unknown or expired. A token expires in the very
// millisecond of its expiry time, and an expiry of 0, as "expire-tokens" sets it, ends it at once.
std::string CloudStandin::accountFor(const std::string& token)
{
    const auto& tokens = store.state()["accessTokens"];
    const auto found = tokens.find(token);
    if (found == tokens.end() || (*found)["expires"].get<std::int64_t>() <= StandinStore::nowMs())
        return {};
    return (*found)["account"];
}

// Runs under the mutex that handle() took. The order of the branches matters: those above the
// check for an empty account id work without an existing account, those below it can rely on one.
Reply CloudStandin::control(const Call& call)
{
    const std::string what = call.segments.size() == 2 ? call.segments[1] : "";
    // Parsing is told not to throw; a malformed body becomes a discarded value, from which field()
    // reads empty strings.
    const Json body = Json::parse(call.request.body, nullptr, false);
    const Json* account = store.accountByEmail(field(body, "email"));
    const std::string accountId = account ? (*account)["id"].get<std::string>() : "";
    if (what == "requests")
        return jsonReply(200, recorded);
    if (what == "event-log")
        return jsonReply(200, eventLog);
    if (what == "accounts") {
        if (account || field(body, "email").empty())
            return jsonReply(409, { { "error", "user_exists" } });
        Json& created = store.addAccount(
            field(body, "email"), field(body, "password"), field(body, "firstName"), field(body, "lastName"));
        const std::string id = created["id"];
        store.save();
        return jsonReply(200, { { "id", id }, { "mountId", store.deviceMountOf(id)["id"] } });
    }
    if (what == "expire-tokens") {
        for (auto& token : store.state()["accessTokens"])
            token["expires"] = 0;
        store.save();
        return jsonReply(200, Json::object());
    }
    if (what == "token-lifetime") {
        store.state()["tokenLifetime"] = body.value("seconds", 3600);
        store.save();
        return jsonReply(200, Json::object());
    }
    // Faults queue in the order they are added. Without "nth", the next request whose path starts
    // with "match" takes the fault.
    if (what == "fault") {
        faults.push_back({ field(body, "match"), body.value("nth", 1), field(body, "mode"), body.value("status", 500),
            body.contains("body") ? body["body"].dump() : std::string(), body.value("pieceBytes", std::size_t(1)),
            body.value("pauseMs", 0), body.value("held", false),
            body.value("noteFiles", std::vector<std::string> {}) });
        return jsonReply(200, Json::object());
    }
    if (what == "release") {
        releaseHeldReplies();
        return jsonReply(200, Json::object());
    }
    if (what == "events") {
        // This only ends the channels; a socket leaves the list when its onEnd callback runs.
        for (const auto& socket : sockets) {
            if (field(body, "action") == "drop")
                socket->channel->drop();
            else
                socket->channel->close(1001, "going away");
        }
        return jsonReply(200, Json::object());
    }
    if (accountId.empty())
        return jsonReply(404, { { "error", "no_such_account" } });
    if (what == "token") {
        // An access token of the caller's choosing, for addresses that must carry any character.
        store.state()["accessTokens"][field(body, "token")]
            = { { "account", accountId }, { "expires", StandinStore::nowMs() + 3600 * 1000 } };
        store.save();
        return jsonReply(200, Json::object());
    }
    if (what == "delete-account") {
        // The account is marked and not removed, so its tokens still lead to it and serve() can
        // give the reply meant for a deleted account.
        store.accountById(accountId)->operator[]("deleted") = true;
        store.save();
        return jsonReply(200, Json::object());
    }
    if (what == "files") {
        const std::string content = field(body, "content");
        // A missing "content" is passed as null, which keeps it distinct from an empty string.
        return api.putAsOtherDevice(accountId, field(body, "path"), body.contains("content") ? &content : nullptr);
    }
    if (what == "remove")
        return api.removeAsOtherDevice(accountId, field(body, "path"));
    if (what == "move")
        return api.moveAsOtherDevice(accountId, field(body, "path"), field(body, "newPath"));
    return jsonReply(404, { { "error", "no_such_control" } });
}

// Waits for a release later than the noted count, for a minute at most, so a forgotten release
// cannot hold a connection for ever. With generation 2 the wait ends when the count reaches 3, or
// at once if it is already there.
void CloudStandin::holdUntilReleased(int generation)
{
    std::unique_lock lock(holdMutex);
    released.wait_for(lock, std::chrono::minutes(1), [&] { return releases > generation; });
}

void CloudStandin::releaseHeldReplies()
{
    {
        // The count changes under the mutex, so a waiter cannot test the old value and then miss
        // the notification. Replies held after this note the new count and wait for the next
        // release.
        std::lock_guard lock(holdMutex);
        ++releases;
    }
    released.notify_all();
}

// Counts down the faults whose prefix matches until one is due: with "nth" 3, two matching
// requests pass and the third takes the fault, which is then removed and so strikes once. The
// search ends there, so faults further down the list do not count that request.
std::optional<CloudStandin::Fault> CloudStandin::takeFault(const std::string& path)
{
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (!path.starts_with(it->match) || --it->remaining > 0)
            continue;
        // Copied before the erase, which destroys the element.
        Fault taken = *it;
        faults.erase(it);
        return taken;
    }
    return std::nullopt;
}

// Returns a reply to refuse the WebSocket and no value to accept it. The access token is read from
// the query, and a new socket gets no events until it registers a mount.
std::optional<Reply> CloudStandin::upgrade(
    const HttpTestServer::Request& request, const std::shared_ptr<WebSocketChannel>& channel)
{
    const auto mark = request.target.find('?');
    if (request.target.substr(0, mark) != "/events")
        return jsonReply(404, { { "error", "not_found" } });
    std::lock_guard lock(mutex);
    const auto query = mark == std::string::npos ? std::map<std::string, std::string> {}
                                                 : parsedQuery(request.target.substr(mark + 1));
    const auto token = query.find("access_token");
    const std::string accountId = token == query.end() ? "" : accountFor(token->second);
    if (accountId.empty())
        return unauthorized();
    auto socket = std::make_shared<EventSocket>(EventSocket { channel, accountId, {} });
    // The socket holds the channel, and the channel holds these callbacks; a strong reference in
    // them would close a cycle and keep both alive.
    std::weak_ptr<EventSocket> weak = socket;
    channel->onText = [this, weak](const std::string& text) {
        std::lock_guard lock(mutex);
        eventLog.push_back({ { "text", text } });
        if (const auto socket = weak.lock())
            registerMount(*socket, text);
    };
    channel->onPing = [this] {
        std::lock_guard lock(mutex);
        eventLog.push_back({ { "ping", true } });
    };
    channel->onEnd = [this, weak] {
        std::lock_guard lock(mutex);
        std::erase_if(sockets, [&](const auto& socket) { return socket == weak.lock(); });
    };
    sockets.push_back(std::move(socket));
    return std::nullopt;
}

// Called with the mutex held. A mount that is unknown, or that the account may not see, is
// answered with "error" and leaves the registered set unchanged. The requestId is sent back as it
// came, so the client can match the answer to its request.
void CloudStandin::registerMount(EventSocket& socket, const std::string& text)
{
    const Json message = Json::parse(text, nullptr, false);
    const Json* mount = store.mountById(field(message, "mountId"));
    const bool accepted = field(message, "action") == "register" && mount && store.canSee(*mount, socket.accountId);
    if (accepted)
        socket.mountIds.insert(field(message, "mountId"));
    socket.channel->send(Json { { "action", "response" }, { "requestId", message.value("requestId", Json()) },
        { "result", accepted ? "ok" : "error" } }
                             .dump());
}

// Takes no lock, as the API reports changes while handle() holds the mutex. A socket gets one
// event for each of its registered mounts that covers the path, with paths counted from that
// mount's root.
void CloudStandin::publish(const Change& change)
{
    for (const auto& socket : sockets) {
        for (const auto& mountId : socket->mountIds) {
            const Json* mount = store.mountById(mountId);
            // Checked for each event and not just at registration, so a mount that has since gone,
            // or that the account can no longer see, sends nothing.
            if (!mount || store.deviceMount(*mount) != change.deviceMountId || !store.canSee(*mount, socket->accountId))
                continue;
            const std::string root = (*mount)["root"];
            if (!isWithin(change.path, root))
                continue;
            // A target outside the root is left out. With root "/docs", a move from "/docs/a" to
            // "/docs/b" is sent as "/a" with newPath "/b"; a move to "/other/a" is sent with the
            // path "/a" alone.
            const std::string newPath = change.newPath.empty() || !isWithin(change.newPath, root)
                ? std::string()
                : below(change.newPath, root);
            Json event = { { "mountId", mountId }, { "path", below(change.path, root) }, { "type", change.eventType } };
            if (!newPath.empty())
                event["newPath"] = newPath;
            socket->channel->send(Json { { "action", "event" }, { "event", event } }.dump());
        }
    }
}

} // namespace test::cloud
