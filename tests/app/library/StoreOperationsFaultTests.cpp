/*
 * Runs the store's operations while disk steps fail, and checks that catalogue, files and reported
 * failures still agree afterwards. A scenario first runs without faults to count its steps, then
 * once for each step in a new world where that step alone fails. Both runs build the same layout,
 * so a step number found by counting points at the same step later. The other test stops writes by
 * size, with a file size limit in place of the injector.
 */
#include "tests/app/library/StoreWorld.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"

#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Keys {
    int kitchen = 0;
    int walls = 0;
    int plan = 0;
};

// Local/Plan, Local/Kitchen/Plan, Local/Walls/A, B and Inner/C.
Keys populate(test::StoreWorld& world)
{
    Keys keys;
    keys.kitchen = world.addFolder(world.local, "Kitchen");
    keys.walls = world.addFolder(world.local, "Walls");
    const int inner = world.addFolder(keys.walls, "Inner");
    keys.plan = world.addDocument(world.local, "Plan");
    // Same title as Local/Plan but other bytes: a move or copy into Kitchen meets a taken name,
    // and overwriting either document shows up when the bytes are compared.
    world.addDocument(keys.kitchen, "Plan", "kitchen plan");
    world.addDocument(keys.walls, "A");
    world.addDocument(keys.walls, "B");
    world.addDocument(inner, "C");
    return keys;
}

void fillClipboard(test::StoreWorld& world, const Keys& keys, int state)
{
    world.operations->clipboard() = { StoreOperations::fileRecord(keys.plan, world.local),
        StoreOperations::folderRecord(keys.walls, world.local) };
    world.operations->setClipboardState(state);
}

// The run function returns whether the operation succeeded. A paste handles two clipboard records,
// so one may go through while the other fails; isPaste therefore turns off the check that a
// failure leaves the tree as it was.
struct Scenario {
    const char* name;
    bool isPaste;
    std::function<bool(test::StoreWorld&, const Keys&)> run;
};

const Scenario kScenarios[] = {
    { "document delete", false,
        [](auto& world, const Keys& keys) { return world.operations->deleteFileWithKey(keys.plan, world.local); } },
    { "folder delete", false,
        [](auto& world, const Keys& keys) { return world.operations->deleteFolderWithKey(keys.walls); } },
    { "document move", false,
        [](auto& world, const Keys& keys) {
            auto item = world.file(keys.plan, world.local);
            return world.operations->moveFile(item, world.folder(world.local), world.folder(keys.kitchen));
        } },
    { "document copy", false,
        [](auto& world, const Keys& keys) {
            // The copy functions return the key of what they made, and 0 on failure.
            return world.operations->copyFile(keys.plan, world.local, keys.kitchen, false) != 0;
        } },
    { "document duplicate", false,
        [](auto& world, const Keys& keys) {
            return world.operations->copyFile(keys.plan, world.local, world.local, false) != 0;
        } },
    { "folder copy", false,
        [](auto& world, const Keys& keys) {
            return world.operations->copyFolder(keys.walls, keys.kitchen, false) != 0;
        } },
    { "folder duplicate", false,
        [](auto& world, const Keys& keys) {
            return world.operations->duplicateSubFolder(world.folder(keys.walls)) != 0;
        } },
    { "folder move", false,
        [](auto& world, const Keys& keys) {
            return world.operations->moveSubFolder(world.folder(keys.walls), world.folder(keys.kitchen)).has_value();
        } },
    { "paste of a cut", true,
        [](auto& world, const Keys& keys) {
            fillClipboard(world, keys, kClipboardCut);
            world.operations->pasteFromClipboardToFolder(keys.kitchen);
            // Success is read from the failures told so far, which works only because each run has
            // a new world.
            return world.told->failures.empty();
        } },
    { "paste of a copy", true,
        [](auto& world, const Keys& keys) {
            fillClipboard(world, keys, kClipboardCopy);
            world.operations->pasteFromClipboardToFolder(keys.kitchen);
            return world.told->failures.empty();
        } },
};

// Copying adds bytes that are already there, so repeats are dropped before comparing: {x, x, y}
// and {x, y} count as equal.
std::set<std::string> distinct(const std::multiset<std::string>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// The disk steps an operation takes when nothing fails.
int countSteps(const Scenario& scenario)
{
    test::StoreWorld world;
    const auto keys = populate(world);
    int steps = 0;
    // Set after populate, so the steps of the setup are not counted. An empty error code lets the
    // step go ahead.
    world.store->fileManager().setFaultInjector([&](std::string_view) {
        ++steps;
        return std::error_code();
    });
    scenario.run(world, keys);
    return steps;
}

} // namespace

// Every disk step of every operation fails in turn, with the error a refusing disk gives.
TEST(StoreOperationsFaults, AFailedDiskStepLosesNothingAndLeavesNothingStray)
{
    for (const auto& scenario : kScenarios) {
        const int steps = countSteps(scenario);
        // Without a step the loop below would run no checks and the test would pass for nothing.
        ASSERT_GT(steps, 0) << scenario.name;
        for (int failing = 1; failing <= steps; ++failing) {
            SCOPED_TRACE(testing::Message() << scenario.name << ", step " << failing << " of " << steps << " fails");
            test::StoreWorld world;
            const auto keys = populate(world);
            const auto originals = world.cataloguedBytes();
            const auto before = world.tree().xmlData();
            int step = 0;
            world.store->fileManager().setFaultInjector([&](std::string_view) {
                // With failing at 3, steps 1 and 2 pass, the third gets the error and step 4
                // onwards pass again, so the operation can still clean up after the failure.
                return ++step == failing ? std::make_error_code(std::errc::io_error) : std::error_code();
            });

            const bool succeeded = scenario.run(world, keys);

            // The injector comes off first, so the checks below run without injected errors.
            world.store->fileManager().setFaultInjector({});
            EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
            const auto now = distinct(world.cataloguedBytes());
            EXPECT_FALSE(now.contains("<missing>"));
            // A half-written or truncated copy would show here as bytes that no document had
            // before.
            for (const auto& bytes : now)
                EXPECT_TRUE(originals.contains(bytes)) << bytes;
            EXPECT_LE(world.told->failures.size(), 1u);
            if (!succeeded) {
                EXPECT_EQ(now, distinct(originals)); // nothing lost
            }
            if (!scenario.isPaste) {
                // An operation may succeed although one of its steps failed; then it must tell no
                // failure. If it does not succeed, it tells exactly one and the tree is back to
                // what it was.
                EXPECT_EQ(world.told->failures.size(), succeeded ? 0u : 1u);
                if (!succeeded) {
                    EXPECT_EQ(world.tree().xmlData(), before);
                }
            }
        }
    }
}

TEST(StoreOperationsFaults, AFullDiskStopsALargeCopyAndTheCatalogueWrite)
{
    test::StoreWorld world;
    const int big = world.addDocument(world.local, "Big", std::string(256 * 1024, 'b'));
    // The 16 KiB go into the fourth argument and not into the document's bytes, so they weigh on
    // the catalogue and not on the copied file.
    const int small = world.addDocument(world.local, "Small", {}, std::string(16 * 1024, 'n'));
    ASSERT_TRUE(world.store->writeXmlFile());
    const auto catalogueFile = fs::path(world.store->folders().userDataFolder()) / "Files.xml";
    const auto written = test::readFile(catalogueFile);
    const auto before = world.tree().xmlData();
    int copy = 0;
    {
        // The limit lasts as long as this object, hence the block: the write at the end of the
        // test needs it gone.
        test::FileSizeLimit limit(8 * 1024);
        copy = world.operations->copyFile(big, world.local, world.local, false);
        // Compared here because the paste that follows changes the tree.
        EXPECT_EQ(world.tree().xmlData(), before);
        world.operations->clipboard() = { StoreOperations::fileRecord(small, world.local) };
        world.operations->pasteFromClipboardToFolder(world.local);
    }

    EXPECT_EQ(copy, 0);
    EXPECT_EQ(world.told->failures, std::vector<std::string> { "Big" });
    EXPECT_EQ(world.cataloguedPaths(), world.pathsOnDisk());
    // The pasted copy fits; the catalogue does not: the live one keeps it, the file is the last good one.
    EXPECT_EQ(world.titlesIn(world.local), (std::vector<std::string> { "Big", "Small", "Small copy" }));
    EXPECT_EQ(world.told->catalogueWritesFailed, 1);
    EXPECT_EQ(test::readFile(catalogueFile), written);
    // The same tree now writes in full, which shows that the failed write lost nothing in memory.
    ASSERT_TRUE(world.store->writeXmlFile());
    EXPECT_EQ(test::readFile(catalogueFile), world.tree().xmlData());
}
