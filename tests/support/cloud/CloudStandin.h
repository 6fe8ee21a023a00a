#pragma once

#include "tests/support/cloud/StandinApi.h"
#include "tests/support/cloud/StandinStore.h"
#include "tests/support/net/HttpTestServer.h"
#include "tests/support/net/TestCa.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace test::cloud {

// A stand-in of the cloud service on loopback: HTTPS REST and the events WebSocket on one port
// at "localhost", state in `stateFolder` (see StandinStore), its own CA and server certificate
// there, and the configuration file the cloud client reads ("CloudService.plist": "host",
// "caFile", "clientId", "clientSecret"). Beside the service, "/control/…" seeds accounts and
// trees, changes a tree as another device would, reads the recorded requests, plays faults and
// lets held replies go ("/control/release"). A recorded request's body of up to `kKeptBodyBytes`
// is kept in a file of the state folder ("bodyFile"), so the request can be sent again as it was;
// a sign-in's is not (it carries the password or a refresh token).
// Each recorded request also carries the steps, on one counter, at which it was received and at
// which its reply's last bytes went out ("received", "answered"): a request received before
// another's answer overlapped it. A fault may name files of the client's disk ("noteFiles"): the
// request it meets is recorded with their bytes as they were at its arrival ("filesAtArrival",
// by path; a missing file is left out), what a process of the client ended then would leave.
// Requests are served on the connections' threads, one at a time (`mutex`).
class CloudStandin final {
public:
    // `port` 0: the port of the last run when it is free, else any free port.
    explicit CloudStandin(std::filesystem::path stateFolder, std::uint16_t port = 0);
    ~CloudStandin();
    CloudStandin(const CloudStandin&) = delete;
    CloudStandin& operator=(const CloudStandin&) = delete;

    std::string host() const; // "localhost:port"
    std::filesystem::path configFile() const;

private:
    using Reply = HttpTestServer::Reply;
    using Json = StandinStore::Json;

    struct Fault {
        std::string match; // a path prefix
        int remaining = 1; // the n-th matching request
        std::string mode; // "cut", "status", "slow", "hold", "noLength"
        int status = 0;
        std::string body;
        std::size_t pieceBytes = 1;
        int pauseMs = 0;
        bool held = false; // also held after its first piece until released, as "hold" is
        std::vector<std::string> noteFiles; // read at the request's arrival
    };
    struct EventSocket {
        std::shared_ptr<WebSocketChannel> channel;
        std::string accountId;
        std::set<std::string> mountIds; // registered
    };

    static constexpr std::size_t kKeptBodyBytes = 64 * 1024;

    Reply handle(const HttpTestServer::Request& request);
    void keepBody(const std::string& body, Json& record);
    // The files named, as they are on disk now, into the request's record.
    static void noteFiles(const std::vector<std::string>& paths, Json& record);
    Reply serve(const Call& call);
    Reply control(const Call& call);
    std::optional<Reply> upgrade(
        const HttpTestServer::Request& request, const std::shared_ptr<WebSocketChannel>& channel);
    void registerMount(EventSocket& socket, const std::string& text);
    void publish(const Change& change);
    std::optional<Fault> takeFault(const std::string& path);
    // Waits until "/control/release" lets go the replies held since `generation`, or a minute passed.
    void holdUntilReleased(int generation);
    void releaseHeldReplies();
    // The account a bearer token (or the events socket's token) names; empty when none does.
    std::string accountFor(const std::string& token);
    void writeConfig();

    std::mutex mutex; // guards everything below and the store
    StandinStore store;
    StandinApi api;
    std::vector<Fault> faults;
    Json recorded = Json::array();
    std::int64_t steps = 0; // of "received" and "answered"
    std::vector<std::shared_ptr<EventSocket>> sockets;
    Json eventLog = Json::array(); // what the events sockets received: {"text"} or {"ping": true}
    std::mutex holdMutex; // guards releases; a held reply waits on it without `mutex`
    std::condition_variable released;
    int releases = 0;
    TestCa ca;
    std::unique_ptr<HttpTestServer> server;
};

} // namespace test::cloud
