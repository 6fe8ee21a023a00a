/*
 * Checks which edits of the library's catalogue leave a record in the cloud queue and which reach
 * the device's search index. A table of nine edits is run in sequence on a small prepared library;
 * the queue and the screen's call list are emptied before each edit, so a check sees only what
 * that edit caused. Rows build on earlier rows, so their order must be kept. The same table is run
 * under different change origins and on an old device, with the expectation narrowed to suit. One
 * further test lets the queue run and looks at what arrives in the cloud.
 */
#include "tests/app/cloud/sync/CloudSyncTest.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"

namespace {

using ::cloud::integerField;
using ::cloud::textField;
using test::cloud::CloudSyncTest;

class CloudChangeCaptureTest : public CloudSyncTest {
protected:
    void SetUp() override
    {
        CloudSyncTest::SetUp();
        sync->internetReachable = false; // records stay queued to be read
        asCloudChange([&] {
            plan = addDocument("Plan.qlf", "p");
            door = addDocument("Door.qlf", "d");
            CatalogueFileFields hashed;
            hashed.title = "Door";
            hashed.koofrHash = "h1";
            // Door gets a stored hash and Plan stays without one, so that of the two removals in
            // the table only Door's is expected to queue a record.
            xml().updateFileWithKey(door, local, hashed);
            walls = xml().insertFolderToFolder(local, { .title = "Walls" }, 0);
            attic = xml().insertFolderToFolder(local, { .title = "Attic" }, 0);
        });
        screen->calls.clear();
    }
    // The selected device is shared by the whole process, so the profile chosen by the old-system
    // test must not reach the tests after it.
    void TearDown() override { ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile)); }

    // The queued records, a line each: code and the fields that name what changes.
    std::vector<std::string> queued() const
    {
        std::vector<std::string> lines;
        for (const auto& value : sync->queue.koofrQueue.value_or(kit::Value::Array {})) {
            const auto& record = *value.dictionary();
            std::string line = std::to_string(integerField(record, "action"));
            // The fields are tried in this fixed order and absent ones are skipped, so a rename
            // reads "3 Local/Plan.qlf Local/Kitchen.qlf", the old path before the new.
            for (const char* key : { "filePath", "koofrHash", "oldFilePath", "newFilePath", "folderPath",
                     "oldFolderPath", "newFolderPath", "folderName" })
                if (record.contains(key))
                    line += " " + textField(record, key);
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> indexCalls() const
    {
        std::vector<std::string> found;
        for (const auto& call : screen->calls)
            if (call.find("Spotlight") != std::string::npos)
                found.push_back(call);
        return found;
    }

    // records is written in the form of queued() and index in that of indexCalls(), so both can be
    // compared directly.
    struct Edit {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> records;
        std::vector<std::string> index;
    };
    // The nine reports in an order in which each edit finds what it changes.
    std::vector<Edit> edits()
    {
        const std::string l = std::to_string(local);
        const std::string w = std::to_string(walls);
        const std::string a = std::to_string(attic);
        const std::string p = std::to_string(plan);
        // Walls becomes Barn before Attic moves into it, so the move names Local/Barn/Attic. The
        // last row removes Barn with Attic inside, for which one record and one index call are
        // expected.
        return {
            { "document added",
                [&] {
                    writeDocument("Roof.qlf", "roof");
                    CatalogueFileFields fields;
                    fields.title = "Roof";
                    fields.file = "Roof.qlf";
                    fields.fileSize = 4;
                    // The new document is expected to take key door + 1, although two folders were
                    // made after Door. fileSize 4 is the length of "roof" and ends the index call.
                    xml().addFileToFolder(local, fields);
                },
                { "0 Local/Roof.qlf" },
                { "addToSpotlight Roof Local/Roof.qlf " + std::to_string(door + 1) + " " + l + " 4" } },
            { "document updated",
                [&] {
                    // With no file name given the entry keeps Plan.qlf, so this edit queues
                    // nothing and only refreshes the index.
                    CatalogueFileFields fields;
                    fields.title = "Plan";
                    fields.fileSize = 1;
                    fields.note = "measured";
                    xml().updateFileWithKey(plan, local, fields);
                },
                {}, { "addToSpotlight Plan Local/Plan.qlf " + p + " " + l + " 1" } },
            { "document renamed",
                [&] {
                    CatalogueFileFields fields;
                    fields.title = "Kitchen";
                    fields.file = "Kitchen.qlf";
                    fields.fileSize = 1;
                    xml().updateFileWithKey(plan, local, fields);
                },
                { "3 Local/Plan.qlf Local/Kitchen.qlf" },
                { "addToSpotlight Kitchen Local/Kitchen.qlf " + p + " " + l + " 1" } },
            // Whatever the cloud holds under its name is another device's.
            { "document the cloud never had from here removed", [&] { xml().removeFileWithKey(plan, local); }, {},
                { "removeFileFromSpotlight " + p + " " + l } },
            { "document with a hash removed", [&] { xml().removeFileWithKey(door, local); }, { "2 Local/Door.qlf h1" },
                { "removeFileFromSpotlight " + std::to_string(door) + " " + l } },
            { "folder added", [&] { xml().insertFolderToFolder(local, { .title = "Shed" }, 0); }, { "4 Local/Shed" },
                {} },
            { "folder renamed", [&] { xml().updateFolderWithKey(walls, { .title = "Barn" }); },
                { "5 Local/Walls Local/Barn" }, { "indexFilesToSpotlight " + w } },
            { "folder moved", [&] { xml().moveFolder(attic, walls, 0, "Attic"); }, { "7 Local/Attic Local/Barn/Attic" },
                { "removeFolderFromSpotlight " + a, "indexFilesToSpotlight " + a } },
            { "folder removed", [&] { xml().removeFolderWithKey(walls); }, { "6 Barn" },
                { "removeFolderFromSpotlight " + w } },
        };
    }
    // Runs every edit; `expect` checks what one edit queued and indexed.
    void runEdits(const std::function<void(const Edit&)>& expect)
    {
        for (const auto& edit : edits()) {
            SCOPED_TRACE(edit.name);
            sync->queue.koofrQueue = kit::Value::Array {};
            screen->calls.clear();
            edit.act();
            expect(edit);
        }
    }

    // Catalogue keys given in SetUp; they stay valid through the renames and the move, which is
    // why one key serves several rows.
    int plan = 0;
    int door = 0;
    int walls = 0;
    int attic = 0;
};

} // namespace

TEST_F(CloudChangeCaptureTest, EachReportQueuesItsRecordAndKeepsTheSearchIndex)
{
    runEdits([&](const Edit& edit) {
        EXPECT_EQ(queued(), edit.records);
        EXPECT_EQ(indexCalls(), edit.index);
    });
}

TEST_F(CloudChangeCaptureTest, TheSynchronisersOwnEditsQueueNothingAndOnlyUpdatesReindex)
{
    asCloudChange([&] {
        runEdits([&](const Edit& edit) {
            EXPECT_EQ(queued(), std::vector<std::string> {});
            // name is a C string, so one side is made a std::string; two plain pointers would be
            // compared by address.
            const bool updates
                = edit.name == std::string("document updated") || edit.name == std::string("document renamed");
            EXPECT_EQ(indexCalls(), updates ? edit.index : std::vector<std::string> {});
        });
    });
}

namespace {

struct OriginCase {
    const char* name;
    ChangeOrigin origin;
    bool sent;
};

class CloudChangeCaptureOrigins : public CloudChangeCaptureTest, public testing::WithParamInterface<OriginCase> { };

} // namespace

TEST_P(CloudChangeCaptureOrigins, OnlyChangesMadeOnThisSideOfTheCloudAreQueued)
{
    const auto& c = GetParam();
    library->feed().changeAs(c.origin, [&] {
        runEdits([&](const Edit& edit) {
            EXPECT_EQ(queued(), c.sent ? edit.records : std::vector<std::string> {});
            const bool updates
                = edit.name == std::string("document updated") || edit.name == std::string("document renamed");
            // The condition reads as (c.sent || updates): an origin that is not sent still
            // refreshes the index for the update and the rename, and for no other edit.
            EXPECT_EQ(indexCalls(), c.sent || updates ? edit.index : std::vector<std::string> {});
        });
    });
}

TEST_P(CloudChangeCaptureOrigins, TheCloudReceivesADocumentOnlyWhenItWasAddedOnThisSide)
{
    const auto& c = GetParam();
    // SetUp left the network away; here the queue has to run, so that the result can be read from
    // the cloud itself.
    sync->internetReachable = true;
    library->feed().changeAs(c.origin, [&] { addDocument("Roof.qlf", "roof"); });
    waitIdle();
    EXPECT_EQ(cloudBytes("Roof.qlf"), c.sent ? std::optional<std::string>("roof") : std::nullopt);
    // The list of names also catches a copy stored under another name.
    EXPECT_EQ(cloudNames(), c.sent ? std::vector<std::string> { "Roof.qlf" } : std::vector<std::string> {});
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EachOrigin, CloudChangeCaptureOrigins,
    testing::Values(OriginCase { "user", ChangeOrigin::user, true },
        OriginCase { "network", ChangeOrigin::network, true },
        OriginCase { "networkArriving", ChangeOrigin::networkArriving, false },
        OriginCase { "cloud", ChangeOrigin::cloud, false },
        OriginCase { "maintenance", ChangeOrigin::maintenance, false }),
    [](const testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

TEST_F(CloudChangeCaptureTest, OnAnOldSystemDocumentsStayOutOfTheSearchIndex)
{
    ASSERT_TRUE(kit::Device::select("iphone-3gs"));
    ASSERT_LT(FMSDCont::shared().mainIOSVersion(), 9);
    runEdits([&](const Edit& edit) {
        EXPECT_EQ(queued(), edit.records);
        std::vector<std::string> folders;
        // Keeps removeFolderFromSpotlight and indexFilesToSpotlight and drops addToSpotlight and
        // removeFileFromSpotlight; the queued records are expected unchanged.
        for (const auto& call : edit.index)
            if (call.find("Folder") != std::string::npos || call.starts_with("indexFiles"))
                folders.push_back(call);
        EXPECT_EQ(indexCalls(), folders);
    });
}
