#include "app/sharing/FileServer.h"
#include "tests/app/sharing/FileServerTestSupport.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Calls = std::vector<std::string>;

// Folder A (disk name "A 2") holding x.qlf (disk name "x 3.qlf"), Plan.qlf at the root, folder B.
const std::string kMap = "<Folder key=\"5\" name=\"A\" systemName=\"A 2\"><File key=\"1\" name=\"x.qlf\" "
                         "systemName=\"x 3.qlf\"/></Folder><File key=\"2\" name=\"Plan.qlf\" systemName=\"Plan.qlf\"/>"
                         "<Folder key=\"6\" name=\"B\" systemName=\"B\"/>";

} // namespace

TEST(FileServer, TranslatesDisplayPathsToDiskNames)
{
    test::SharingFixture sharing(kMap + "<File key=\"3\" name=\"evil.qlf\" systemName=\"../evil.qlf\"/>");
    struct Case {
        std::string path;
        std::optional<std::string> disk;
    };
    const Case cases[] = {
        { "/", "/" }, { "/A/B/x.qlf", "A 2/B/x 3.qlf" }, // B is not in A: kept, and x.qlf still looked up in A
        { "A/x.qlf", "A 2/x 3.qlf" }, { "/A//x.qlf/", "A 2/x 3.qlf" }, { "/Unknown.qlf", "Unknown.qlf" },
        { "//", "//" }, { "..", std::nullopt }, { "a/../../x", std::nullopt }, { "/A/./x.qlf", std::nullopt },
        { std::string("/A/x\0.qlf", 9), std::nullopt },
        { "/evil.qlf", std::nullopt }, // a disk name that would climb out is never handed on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(sharing.server->translatePath(c.path, 1), c.disk);
    }
}

TEST(FileServer, FinishesAFileAtEachCloseThatWroteIt)
{
    test::SharingFixture sharing(kMap);
    sharing.delegate->diskNameClashes = { "Plan.qlf" };
    auto& server = *sharing.server;
    ASSERT_EQ(test::createFileAtOnce(server, "/A/Plan.qlf"), 0);
    EXPECT_EQ(server.translatePath("/A/Plan.qlf", 1), "A 2/Plan 2.qlf");
    EXPECT_EQ(test::closeFileAtOnce(server, "/A/Plan.qlf"), 0);
    EXPECT_EQ(sharing.delegate->calls(), (Calls { "createFileStart Plan.qlf 5" })); // arriving until written
    EXPECT_EQ(test::closeFileAtOnce(server, "/A/Plan.qlf", true), 0);
    EXPECT_EQ(test::closeFileAtOnce(server, "/A/Plan.qlf"), 0);
    EXPECT_EQ(test::closeFileAtOnce(server, "/A/x.qlf", true), 0);
    EXPECT_EQ(test::closeFileAtOnce(server, "/A/gone.qlf", true), 0); // unknown: nothing
    EXPECT_EQ(sharing.delegate->calls(),
        (Calls { "createFileStart Plan.qlf 5", "createFileComplete 100 5", "createFileComplete 1 5" }));
    EXPECT_EQ(server.getContentsOfDirectoryAtPath("/A", 1), (Calls { "x.qlf", "Plan.qlf" }));
}

TEST(FileServer, RefusesOrIgnoresNamesThatNeverEnterTheCatalogue)
{
    test::SharingFixture sharing(kMap);
    std::filesystem::create_directories(sharing.volume / "A 2");
    auto& server = *sharing.server;
    struct Case {
        const char* path;
        bool folder;
        int error; // 0: made on disk without the catalogue
    };
    const Case cases[] = {
        { "/Spotlight list.qlf", false, 0 },
        { "/A/.DS_Store", false, 0 },
        { "/.spotlight-V100", false, 0 },
        { "/.TemporaryItems", true, EACCES },
        { "/Missing/new.qlf", false, ENOENT }, // never filed in the root instead
        { "/Plan.qlf/new.qlf", false, ENOENT },
        { "/Missing/Folder", true, ENOENT },
        { "/../up.qlf", false, EACCES },
        { "/..", true, EACCES },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(
            c.folder ? test::createDirectoryAtOnce(server, c.path) : test::createFileAtOnce(server, c.path), c.error);
    }
    EXPECT_TRUE(sharing.delegate->calls().empty());
    EXPECT_EQ(server.getContentsOfDirectoryAtPath("/", 1), (Calls { "A", "Plan.qlf", "B" }));
}

TEST(FileServer, RemovesKnownItemsAndAnswersEnoentForOthers)
{
    test::SharingFixture sharing(kMap);
    auto& server = *sharing.server;
    struct Case {
        const char* path;
        bool folder;
        int error;
        const char* call; // nullptr: none
    };
    const Case cases[] = {
        { "/A/x.qlf", false, 0, "removeFile 1 5" },
        { "/A/x.qlf", false, ENOENT, nullptr }, // already gone
        { "/B", false, ENOENT, nullptr }, // a folder is no file
        { "/Plan.qlf", true, ENOENT, nullptr }, // a file is no folder
        { "/", true, ENOENT, nullptr },
        { "/B", true, 0, "removeFolder 6" },
        { "/Plan.qlf", false, 0, "removeFile 2 0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        sharing.delegate->clearCalls();
        EXPECT_EQ(test::removeAtOnce(server, c.path, c.folder), c.error);
        EXPECT_EQ(sharing.delegate->calls(), c.call ? Calls { c.call } : Calls {});
    }
    EXPECT_EQ(server.getContentsOfDirectoryAtPath("/", 1), (Calls { "A" }));
}

TEST(FileServer, ACreatedFolderTakesTheTitleTheCatalogueChose)
{
    test::SharingFixture sharing(kMap);
    sharing.delegate->folderTitles = { { "B", "B 2" } };
    auto& server = *sharing.server;
    EXPECT_EQ(test::createDirectoryAtOnce(server, "/A/B"), 0);
    EXPECT_EQ(server.translatePath("/A/B", 1), "A 2/B 2");
    EXPECT_TRUE(server.isFolderAtPath("/A/B", 1));
    EXPECT_EQ(sharing.delegate->calls(), (Calls { "createFolderStart B 5" }));
}

TEST(FileServer, MovesAndRenamesKeepTheMapInStep)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        Calls calls;
        Calls rootListing;
        Calls aListing;
        std::optional<std::string> translatedDestination;
        int error = 0;
    };
    const Case cases[] = {
        { "a file renamed in place gets a new key and its new name on disk", "/Plan.qlf", "/Plan 7.qlf",
            { "moveFile 2 0 0 Plan 7.qlf" }, { "A", "B", "Plan 7.qlf" }, { "x.qlf" }, "Plan 7.qlf" },
        { "a file moved into a folder", "/A/x.qlf", "/B/y.qlf", { "moveFile 1 5 6 y.qlf" }, { "A", "Plan.qlf", "B" },
            {}, "B/y.qlf" },
        { "a folder moved and renamed becomes the first child", "/B", "/A/C", { "moveFolder 6 0 5 C" },
            { "A", "Plan.qlf" }, { "C", "x.qlf" }, "A 2/C" },
        { "a folder cannot move below itself", "/A", "/A/C", {}, { "A", "Plan.qlf", "B" }, { "x.qlf" }, "A 2/C",
            EINVAL },
        { "an unknown source moves nothing", "/Missing.qlf", "/B/Missing.qlf", {}, { "A", "Plan.qlf", "B" },
            { "x.qlf" }, "B/Missing.qlf", ENOENT },
        { "an unknown destination folder moves nothing", "/Plan.qlf", "/Missing/Plan.qlf", {}, { "A", "Plan.qlf", "B" },
            { "x.qlf" }, "Missing/Plan.qlf", ENOENT },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SharingFixture sharing(kMap);
        sharing.delegate->nextKey = 40;
        EXPECT_EQ(test::moveAtOnce(*sharing.server, c.from, c.to), c.error);
        EXPECT_EQ(sharing.delegate->calls(), c.calls);
        EXPECT_EQ(sharing.server->getContentsOfDirectoryAtPath("/", 1), c.rootListing);
        EXPECT_EQ(sharing.server->getContentsOfDirectoryAtPath("/A", 1), c.aListing);
        EXPECT_EQ(sharing.server->translatePath(c.to, 1), c.translatedDestination);
    }
}

TEST(FileServer, RefusesAMoveOntoAnExistingName)
{
    test::SharingFixture sharing(kMap);
    ASSERT_TRUE(test::writeFile(sharing.volume / "B" / "disk only.qlf", "x"));
    struct Case {
        const char* from;
        const char* to;
        bool screenAnswer;
        bool answer;
        Calls calls;
    };
    const Case cases[] = {
        { "/Plan.qlf", "/A/x.qlf", true, false, {} }, // in the map
        { "/Plan.qlf", "/A", true, false, {} }, { "/Plan.qlf", "/B/disk only.qlf", true, false, {} }, // on disk only
        { "/Plan.qlf", "/B/free.qlf", true, true, { "canMove /Plan.qlf /B/free.qlf" } },
        { "/Plan.qlf", "/B/free.qlf", false, false, { "canMove /Plan.qlf /B/free.qlf" } },
        { "/B", "/A/B", false, true, {} }, // folders are not the screen's question
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        sharing.delegate->clearCalls();
        sharing.delegate->moveAllowed = c.screenAnswer;
        EXPECT_EQ(sharing.server->canMoveFile(c.from, c.to, 1), c.answer);
        EXPECT_EQ(sharing.delegate->calls(), c.calls);
    }
}

TEST(FileServer, ReplacingTheMapDropsItsOwnEdits)
{
    test::SharingFixture sharing(kMap);
    ASSERT_EQ(test::createFileAtOnce(*sharing.server, "/New.qlf"), 0);
    sharing.server->setXmlString(sharing.mapText("<File key=\"9\" name=\"Other.qlf\" systemName=\"o.qlf\"/>"));
    EXPECT_EQ(sharing.server->getContentsOfDirectoryAtPath("/", 1), (Calls { "Other.qlf" }));
    EXPECT_EQ(sharing.server->translatePath("/Other.qlf", 1), "o.qlf");
}

TEST(FileServer, TheMapLearnsChangesWhoseSessionEndedBeforeTheAnswer)
{
    test::SharingFixture sharing(kMap);
    sharing.delegate->nextKey = 40;
    auto& server = *sharing.server;
    // An ended session's thread is gone: its replies are dropped, but the catalogue made the change.
    const FileServer::Resume ended = [](const std::function<void()>&) {};
    int replies = 0;
    const FileServer::Done reply = [&](int) { ++replies; };
    const FileServer::Created created = [&](int error, const auto&) { reply(error); };
    server.createFileAtPath("/New.qlf", 1, ended, created);
    server.createFileAtPath("/A/Gone.qlf", 1, ended, created);
    server.createDirectoryAtPath("/A/D", 1, ended, reply);
    server.moveItemAtPath("/Plan.qlf", "/B/Plan 2.qlf", 1, ended, reply);
    server.removeFileAtPath("/A/Gone.qlf", 1, std::nullopt, ended, reply);
    server.moveItemAtPath("/B", "/A/C", 1, ended, reply);
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(server.getContentsOfDirectoryAtPath("/", 1), (Calls { "A", "New.qlf" }));
    EXPECT_EQ(server.getContentsOfDirectoryAtPath("/A", 1), (Calls { "C", "x.qlf", "D" }));
    EXPECT_EQ(server.getContentsOfDirectoryAtPath("/A/C", 1), (Calls { "Plan 2.qlf" }));
}
