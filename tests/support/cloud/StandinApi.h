#pragma once

#include "tests/support/cloud/StandinStore.h"
#include "tests/support/net/HttpTestServer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test::cloud {

// One request as the service's operations see it: the path split into its decoded segments, the
// decoded query, and the account its bearer token names (empty for the unauthenticated ones).
struct Call {
    const HttpTestServer::Request& request;
    std::vector<std::string> segments;
    std::map<std::string, std::string> query;
    std::string accountId;

    std::string queryValue(const std::string& key) const;
};

// A change in a device mount's tree, for the events sockets.
struct Change {
    std::string deviceMountId;
    std::string path;
    std::string newPath;
    std::string eventType; // "fileCreated", "fileMoved", "fileDeleted"
};

// The REST operations of the cloud service on the store: tokens, accounts, user and pictures,
// mounts, files, the activity feed, members, links and receivers. Every change to a tree goes
// to the feed and to `onChange`. The caller holds the store's lock.
class StandinApi final {
public:
    using Reply = HttpTestServer::Reply;
    using Json = StandinStore::Json;

    StandinApi(StandinStore& store, std::function<void(const Change&)> onChange);

    Reply token(const Call& call);
    Reply createAccount(const Call& call);
    // Every operation that needs a signed-in account.
    Reply authenticated(const Call& call);

    // Changes made as another device of the account would: the feed and the events follow.
    Reply putAsOtherDevice(const std::string& accountId, const std::string& path, const std::string* bytes);
    Reply removeAsOtherDevice(const std::string& accountId, const std::string& path);
    Reply moveAsOtherDevice(const std::string& accountId, const std::string& from, const std::string& to);

private:
    Reply user(const Call& call);
    Reply changeAccount(const Call& call);
    Reply picture(const Call& call, const std::string& accountId);
    Reply setPicture(const Call& call);
    Reply activity(const Call& call);
    Reply mounts(const Call& call);
    Reply mountOperation(const Call& call, Json& mount);
    Reply files(const Call& call, Json& mount, const std::string& operation);
    Reply put(const Call& call, const Json& mount);
    Reply submount(const Call& call, const Json& mount);
    Reply members(const Call& call, Json& mount);
    Reply links(const Call& call, const Json& mount, const std::string& kind);

    Json mountJson(const Json& mount, const std::string& viewer);
    Json userJson(const std::string& accountId, const Json& permissions);
    Json itemJson(const std::string& path, const Json& entry) const;
    Json linkJson(const Json& link) const;
    void record(const std::string& accountId, const std::string& userAgent, const std::string& deviceMountId,
        const std::string& type, const std::string& path, const std::string& newPath = "");

    StandinStore& store;
    std::function<void(const Change&)> onChange;
};

} // namespace test::cloud
