#pragma once

#include "app/cloud/KoofrManager.h"

#include "kit/foundation/RunLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempHome.h"
#include "tests/support/cloud/StandinProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace test::cloud {

// The end of one cloud operation: which block ran (exactly one, once), its value and its error.
template <typename Value = bool> struct Answer {
    int calls = 0;
    std::optional<Value> value; // set by success
    std::optional<kit::Error> error;
    bool failed = false;

    template <typename... Args> auto done()
    {
        return [this](const Args&... args) {
            ++calls;
            if constexpr (sizeof...(Args) == 0)
                value = Value {};
            else
                value = Value(args...);
        };
    }
    KoofrManager::Failure failure()
    {
        return [this](const std::optional<kit::Error>& failure) {
            ++calls;
            failed = true;
            error = failure;
        };
    }
    // True when exactly one block ran before the deadline.
    bool wait()
    {
        return kit::RunLoop::main().runUntil([this] { return calls > 0; }, 120) && calls == 1;
    }
    std::string errorDomain() const { return error ? error->domain : std::string("(none)"); }
};

// A signed-in client of a fresh stand-in account "ann@example.com", and the stand-in's records.
class KoofrClientTest : public ::testing::Test {
protected:
    using Json = nlohmann::json;

    std::shared_ptr<KoofrManager> newClient(std::weak_ptr<KoofrManagerDelegate> delegate = {}) const
    {
        return KoofrManager::initWithDelegate(std::move(delegate), CloudConfiguration::fromFile(standin.configFile));
    }
    void signIn(KoofrManager& client, const std::string& email = "ann@example.com")
    {
        Answer<> login;
        client.loginWithUserName(email, "pw", login.done(), login.failure());
        ASSERT_TRUE(login.wait());
        ASSERT_TRUE(login.value) << login.errorDomain();
    }
    void loadMounts(KoofrManager& client)
    {
        Answer<> loaded;
        client.getMountsWithSuccess([&](const KoofrManager::Mounts&) { loaded.done()(); }, loaded.failure());
        ASSERT_TRUE(loaded.wait());
        ASSERT_TRUE(loaded.value);
    }
    Json requests() const { return standin.call("GET", "/control/requests", "").json(); }
    // The recorded requests whose path contains `fragment`.
    Json requestsTo(const std::string& fragment) const
    {
        Json found = Json::array();
        for (const auto& request : requests())
            if (request["path"].get<std::string>().find(fragment) != std::string::npos)
                found.push_back(request);
        return found;
    }
    // A folder or file (with `content`) in an account's device mount, made as another device would,
    // with the folders above it that are missing.
    void put(const std::string& path, const std::optional<std::string>& content = std::nullopt,
        const std::string& email = "ann@example.com") const
    {
        for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            standin.control("files", { { "email", email }, { "path", path.substr(0, slash) } });
        Json body = { { "email", email }, { "path", path } };
        if (content)
            body["content"] = *content;
        ASSERT_EQ(standin.control("files", body).status, 200) << path;
    }
    Json account(const std::string& email) const
    {
        return standin
            .control(
                "accounts", { { "email", email }, { "password", "pw" }, { "firstName", "A" }, { "lastName", "B" } })
            .json();
    }

    std::string tokenOf(const std::string& email) const
    {
        return standin.grant(
            { { "grant_type", "password" }, { "username", email }, { "password", "pw" } })["access_token"];
    }
    // `owner` shares its folder `folder` (made when missing) as the mount `name`; `member`, when
    // given, joins it. The shared-folder mount's ID.
    std::string share(const std::string& owner, const std::string& folder, const std::string& name,
        const std::string& member = "") const
    {
        const std::string token = tokenOf(owner);
        put(folder, std::nullopt, owner);
        std::string device;
        const Json listed = standin.call("GET", "/api/v2/mounts", token).json();
        for (const auto& mount : listed["mounts"])
            if (mount["type"] == "device")
                device = mount["id"];
        const auto created = standin
                                 .call("POST", "/api/v2/mounts/" + device + "/submounts", token,
                                     { { "path", folder }, { "name", name } })
                                 .json();
        if (!member.empty())
            standin.call("POST", "/api/v2/mounts/" + created["id"].get<std::string>() + "/users", token,
                { { "email", member }, { "permissions", { { "READ", true }, { "WRITE", true } } } });
        return created["id"];
    }

    TempHome home;
    ManualClockScope clock;
    StandinProcess standin { home.path() / "standin" };
    Json ann = account("ann@example.com");
};

} // namespace test::cloud
