#pragma once

#include "tests/support/net/ChildProcess.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>

namespace test::cloud {

// What curl got: its exit code, the reply's status and its body.
struct CurlAnswer {
    int exitCode = 0;
    int status = 0;
    std::string body;

    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// The cloud-standin program run as a child process on a state folder, and curl against it (its
// control hooks included). The process ends with the object.
class StandinProcess final {
public:
    explicit StandinProcess(const std::filesystem::path& stateFolder);

    // A crash: SIGKILL, then reaped.
    void kill();

    // curl with `arguments` after the URL ("https://<host><pathAndQuery>").
    CurlAnswer curl(
        const std::string& method, const std::string& pathAndQuery, const std::string& arguments = "") const;
    // With a bearer token (none when empty) and a JSON body (none when null).
    CurlAnswer call(const std::string& method, const std::string& pathAndQuery, const std::string& token,
        const nlohmann::json& body = nullptr) const;
    CurlAnswer control(const std::string& what, const nlohmann::json& body = nlohmann::json::object()) const;
    // A token grant with the client's credentials and `fields`.
    nlohmann::json grant(const nlohmann::json& fields) const;
    // A new account (password "pw"): its access token and its device mount's id.
    std::pair<std::string, std::string> account(const std::string& email) const;

    std::string host;
    std::string caFile;
    std::string clientId;
    std::string clientSecret;
    std::string configFile;

private:
    ChildProcess process;
};

// `text` in single quotes for the shell.
std::string shellQuoted(const std::string& text);

} // namespace test::cloud
