#include "tests/support/cloud/StandinProcess.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/PropertyList.h"

#include <csignal>
#include <stdexcept>

namespace test::cloud {

using Json = nlohmann::json;

// A single quote cannot be escaped inside single quotes, so each one closes the text, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

StandinProcess::StandinProcess(const std::filesystem::path& stateFolder)
    : process("exec " CLOUD_STANDIN " --state " + shellQuoted(stateFolder.string()))
{
    process.readLine(); // "address https://…"
    configFile = process.readLine().substr(std::string("config ").size());
    const auto xml = kit::readFileContents(configFile);
    const auto config = xml ? kit::parsePropertyList(*xml) : kit::Expected<kit::Value>(kit::Value());
    if (!config || !config->find("host"))
        throw std::runtime_error("the cloud stand-in wrote no configuration");
    host = *config->find("host")->string();
    caFile = *config->find("caFile")->string();
    clientId = *config->find("clientId")->string();
    clientSecret = *config->find("clientSecret")->string();
}

void StandinProcess::kill()
{
    process.signal(SIGKILL);
    process.wait();
}

CurlAnswer StandinProcess::curl(
    const std::string& method, const std::string& pathAndQuery, const std::string& arguments) const
{
    ChildProcess child("timeout 60 curl -sS --cacert " + shellQuoted(caFile) + " -X " + method
        + " -w '\\n%{http_code}' " + shellQuoted("https://" + host + pathAndQuery) + " " + arguments + " 2>/dev/null");
    // Reading to the end comes before the wait, because a child with a full pipe would never exit.
    const std::string out = child.readAll();
    CurlAnswer answer;
    answer.exitCode = child.wait();
    // The `-w` format puts the status on a line of its own after the body, so {"a":1} answered
    // with 200 arrives as {"a":1}, a newline and 200. Searching from the end keeps line breaks
    // within the body.
    const auto lastLine = out.rfind('\n');
    answer.status = lastLine == std::string::npos ? 0 : std::atoi(out.c_str() + lastLine + 1);
    answer.body = lastLine == std::string::npos ? out : out.substr(0, lastLine);
    return answer;
}

CurlAnswer StandinProcess::call(
    const std::string& method, const std::string& pathAndQuery, const std::string& token, const Json& body) const
{
    std::string arguments = token.empty() ? "" : "-H " + shellQuoted("Authorization: Bearer " + token);
    if (!body.is_null())
        arguments += " -H 'Content-Type: application/json; charset=utf-8' --data-binary " + shellQuoted(body.dump());
    return curl(method, pathAndQuery, arguments);
}

CurlAnswer StandinProcess::control(const std::string& what, const Json& body) const
{
    return call("POST", "/control/" + what, "", body);
}

Json StandinProcess::grant(const Json& fields) const
{
    Json body = { { "client_id", clientId }, { "client_secret", clientSecret } };
    // `fields` wins over the client's own credentials where keys coincide, so a test can send a
    // wrong secret.
    body.update(fields);
    return call("POST", "/oauth2/token", "", body).json();
}

std::pair<std::string, std::string> StandinProcess::account(const std::string& email) const
{
    const Json made
        = control("accounts", { { "email", email }, { "password", "pw" }, { "firstName", "A" }, { "lastName", "B" } })
              .json();
    const Json token = grant({ { "grant_type", "password" }, { "username", email }, { "password", "pw" } });
    return { token.value("access_token", ""), made.value("mountId", "") };
}

} // namespace test::cloud
