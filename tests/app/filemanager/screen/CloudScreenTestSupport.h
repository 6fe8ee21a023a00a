#pragma once

#include "tests/app/filemanager/screen/ScreenTestSupport.h"

#include "app/cloud/CloudSynchroniser.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/cloud/StandinAccounts.h"
#include "tests/support/cloud/StandinProcess.h"
#include "tests/support/cloud/SynchroniserSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>

// The file manager screen beside a stand-in cloud service, signed in through the screen's own
// synchroniser.
class CloudScreenTest : public BrowsingTest {
protected:
    void TearDown() override
    {
        if (screen && standin)
            waitIdle();
        BrowsingTest::TearDown();
    }
    CloudSynchroniser& sync() { return screen->cloudSynchroniser(); }
    // A stand-in cloud service with the account "ann@example.com", whose "/Quillon" holds the library;
    // the cloud client is configured for it.
    void startCloud()
    {
        standin = std::make_unique<test::cloud::StandinProcess>(home.path() / "standin");
        config = std::make_unique<test::ScopedEnvironment>("QUILLON_CLOUD_CONFIG", standin->configFile.c_str());
        std::tie(token, mountId) = standin->account("ann@example.com");
        putCloud("/Quillon");
    }
    // A folder or file (with `content`) of the account, with the folders above it that are missing.
    void putCloud(const std::string& path, const std::optional<std::string>& content = std::nullopt) const
    {
        ASSERT_TRUE(test::cloud::putFile(*standin, "ann@example.com", path, content)) << path;
    }
    // Signs in through the screen's synchroniser with the network up; the sign-in's pass and the
    // work it queued run to their end.
    void signIn()
    {
        ASSERT_TRUE(test::cloud::signIn(sync(), "ann@example.com", "pw",
            [](const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 120); }));
        waitIdle();
    }
    // The bytes of a file of the account; none when it is not there.
    std::optional<std::string> standinBytes(const std::string& path) const
    {
        return test::cloud::fileBytes(*standin, token, mountId, path);
    }
    bool idle() { return test::cloud::atRest(sync()); }
    void waitIdle()
    {
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return idle(); }, 120));
    }
    std::shared_ptr<FMFileView> paneDocumentTitled(const std::string& title)
    {
        for (const auto& item : screen->filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->title() == title)
                return file;
        return nullptr;
    }

    std::unique_ptr<test::cloud::StandinProcess> standin;
    std::unique_ptr<test::ScopedEnvironment> config;
    std::string token;
    std::string mountId;
};
