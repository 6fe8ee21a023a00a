#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test::cloud {

// What the cloud stand-in keeps: accounts, mounts with their members, the file trees of the
// device mounts, tokens, the activity feed and the links, as one JSON index beside a folder of
// file contents and a journal of the feed, one entry a line. Every change is written at once (the
// index replaced in one rename, contents before the index names them, a feed entry appended), so a
// killed stand-in restarts with all it acknowledged. The feed only grows: kept in the index it would be
// written whole again with every change. Not thread-safe: the service holds its lock around every
// call.
class StandinStore final {
public:
    using Json = nlohmann::json;

    explicit StandinStore(std::filesystem::path folder);

    // The folder, the index and the generated client credentials.
    const std::filesystem::path& folder() const { return root; }
    Json& state() { return document; }
    void save();
    // Adds `entry` to the end of the feed (`state()["feed"]`) and of its journal.
    void appendToFeed(Json entry);

    // Accounts.
    Json* accountById(const std::string& id);
    Json* accountByEmail(const std::string& email);
    Json& addAccount(const std::string& email, const std::string& password, const std::string& firstName,
        const std::string& lastName);
    bool passwordMatches(const Json& account, const std::string& password) const;
    void setPassword(Json& account, const std::string& password);

    // Mounts: the account's device mount and the folders shared from it ("export", seen by
    // members as "import"). `deviceMount` and `devicePath` place a path of any mount in its tree.
    Json* mountById(const std::string& id);
    Json& deviceMountOf(const std::string& accountId);
    bool canSee(const Json& mount, const std::string& accountId) const;
    std::string deviceMount(const Json& mount) const;
    std::string devicePath(const Json& mount, const std::string& path) const;

    // The file tree of a device mount: entries by normalised path ("/a/b"; "/" is the root).
    Json* entry(const std::string& deviceMountId, const std::string& path);
    Json& tree(const std::string& deviceMountId);
    std::filesystem::path contentFile(const Json& entry) const;
    Json& putFile(const std::string& deviceMountId, const std::string& path, const std::string& bytes,
        const std::string& contentType);
    Json& putFolder(const std::string& deviceMountId, const std::string& path);
    void remove(const std::string& deviceMountId, const std::string& path);
    void move(const std::string& deviceMountId, const std::string& from, const std::string& to);

    // A fresh identifier, and a random text of `length` characters from A–Z and 2–7.
    std::string newId();
    static std::string randomText(std::size_t length);
    static std::int64_t nowMs();

private:
    std::filesystem::path feedJournal() const { return root / "feed.jsonl"; }
    void readFeedJournal();

    std::filesystem::path root;
    Json document;
};

// "/a/b" from "a/b/", "//a//b", "/"; the root is "/".
std::string normalisedPath(const std::string& path);
std::string parentPath(const std::string& path);
std::string lastComponent(const std::string& path);
// Whether `path` is `folder` or lies inside it.
bool isWithin(const std::string& path, const std::string& folder);

} // namespace test::cloud
