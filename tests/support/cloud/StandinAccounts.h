#pragma once

// Setting up the stand-in service's accounts for a test, through its control hooks and its API.
#include "tests/support/cloud/StandinProcess.h"

#include <filesystem>
#include <optional>
#include <string>

namespace test::cloud {

// A folder or a file (with `content`) of the account's device, with the folders above it that are
// missing; false when the service refuses it.
inline bool putFile(const StandinProcess& standin, const std::string& email, const std::string& path,
    const std::optional<std::string>& content = std::nullopt)
{
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        standin.control("files", { { "email", email }, { "path", path.substr(0, slash) } });
    nlohmann::json body = { { "email", email }, { "path", path } };
    if (content)
        body["content"] = *content;
    return standin.control("files", body).status == 200;
}

// A copy of the local `file` as `name` in the account's folder (its access token and device mount),
// uploaded as a device uploads one: any bytes travel. False when the service refuses it.
inline bool uploadFile(const StandinProcess& standin, const std::string& token, const std::string& mount,
    const std::string& folder, const std::string& name, const std::filesystem::path& file)
{
    std::string query;
    for (const char c : folder + "&filename=" + name)
        query += c == ' ' ? std::string("%20") : std::string(1, c);
    return standin
               .curl("POST", "/content/api/v2/mounts/" + mount + "/files/put?path=" + query,
                   "-H " + shellQuoted("Authorization: Bearer " + token) + " -F " + shellQuoted("file=@" + file.string()))
               .status
        == 200;
}

// The owner (his access token and device mount) shares the folder at `path` with `member`, to read
// and write, named as the application names its shares: "Quillon.<folder name>". The answer's
// status and body when the service refuses.
inline std::optional<std::string> shareFolder(const StandinProcess& standin, const std::string& ownerToken,
    const std::string& ownerMount, const std::string& path, const std::string& member)
{
    const auto mount = standin.call("POST", "/api/v2/mounts/" + ownerMount + "/submounts", ownerToken,
        { { "path", path }, { "name", "Quillon." + path.substr(path.rfind('/') + 1) } });
    if (mount.status / 100 != 2)
        return std::to_string(mount.status) + " " + mount.body;
    const auto added = standin.call("POST", "/api/v2/mounts/" + mount.json().value("id", "") + "/users", ownerToken,
        { { "email", member }, { "permissions", { { "READ", true }, { "WRITE", true } } } });
    if (added.status / 100 != 2)
        return std::to_string(added.status) + " " + added.body;
    return std::nullopt;
}

// The bytes of a file of the account (its access token and device mount); none when it is not there.
inline std::optional<std::string> fileBytes(
    const StandinProcess& standin, const std::string& token, const std::string& mount, const std::string& path)
{
    std::string query;
    for (const char c : path)
        query += c == ' ' ? std::string("%20") : std::string(1, c);
    const auto answer = standin.call("GET", "/api/v2/mounts/" + mount + "/files/get?path=" + query, token);
    return answer.status == 200 ? std::optional(answer.body) : std::nullopt;
}

} // namespace test::cloud
