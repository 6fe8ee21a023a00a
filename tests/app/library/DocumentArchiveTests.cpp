/*
 * Checks that a library can be written to a zip archive and read back. An export is planned from
 * the tree and the folders and then written, with the catalogue first and the documents after it.
 * An import first extracts to a temporary folder and then adds the documents below the local root
 * of the live tree. The system's zip tools serve as an independent judge of the format, and
 * crafted archives show what is skipped and what is refused. After an import, whatever the
 * catalogue names must exist on disk.
 */
#include "app/library/DocumentArchive.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/app/library/StoreWorld.h"
#include "tests/app/library/ZipTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Local and Shared take the keys 1 and 2, so folders passed in start at 3. The children are
// inserted as they are and must already be valid XML, unless a test wants them broken.
std::string catalogueWith(const std::string& localChildren)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML version=\"2.00\"><Folder key=\"1\" title=\"Local\" "
           "isRoot=\"YES\">"
        + localChildren + "</Folder><Folder key=\"2\" title=\"Shared\" isRoot=\"YES\"></Folder></XML>";
}

// Single quotes keep spaces and special characters from the shell. A path that itself contains a
// single quote would end the quoting early.
std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// A final line break adds no empty last line, and empty text gives no lines. A failed command that
// was replaced by "" therefore cannot equal an expected listing.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// Takes local time. std::tm counts years from 1900 and months from 0, so March 2021 becomes 121
// and 2; an isdst of -1 lets mktime work out whether summer time applies. The result is converted
// to the file clock, whose epoch may differ from that of the system clock.
void setModified(const fs::path& path, int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&parts));
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(moment));
}

// A library in a fresh home, exported and imported through the temporary folder.
class DocumentArchiveTest : public testing::Test {
protected:
    fs::path archive() const { return world.home.path() / "tmp" / DocumentArchive::kArchiveFileName; }
    fs::path extraction() const { return world.home.path() / "tmp" / DocumentArchive::kExtractionFolderName; }

    // Plans and writes in two steps, as the application code offers them. Without a progress list
    // the callback does nothing. A failure is recorded with its message, and an empty result is
    // returned so that the calling test can go on.
    DocumentArchive::ExportResult exportLibrary(std::vector<std::string>* progress = nullptr)
    {
        const auto plan = DocumentArchive::planExport(world.tree(), world.store->folders());
        auto written = DocumentArchive::writeArchive(plan, archive().string(), [&](int done, int count) {
            if (progress)
                progress->push_back(std::to_string(done) + "/" + std::to_string(count));
        });
        EXPECT_TRUE(written) << (written ? "" : written.error().message);
        return written.value_or(DocumentArchive::ExportResult {});
    }

    // Extracts and imports the archive at `path`; the number imported, or -1 when refused.
    int importArchive(const fs::path& path)
    {
        if (!DocumentArchive::extract(path.string(), extraction().string(), nullptr))
            return -1;
        const auto imported
            = DocumentArchive::importExtracted(extraction().string(), world.tree(), world.store->fileManager());
        return imported ? *imported : -1;
    }

    // The title may also be a document's disk name, such as "Plan.qlf". Zero means not found.
    // Calls can be nested: a failed inner call passes on 0, whose path is empty, so the outer
    // lookup starts at the catalogue root and normally finds nothing either. The folder key must
    // exist, because its path is used without a check.
    int child(int folderKey, const std::string& title) const
    {
        const auto path = *world.store->getXMLTree().getFolderPath(folderKey) + "/" + title;
        const auto* element = world.store->getXMLTree().getItemAtPath(path);
        return element ? element->intAttribute("key") : 0;
    }

    // Every document the catalogue names is on disk.
    void expectNothingMissingCatalogued() const
    {
        const auto onDisk = world.pathsOnDisk();
        for (const auto& path : world.cataloguedPaths())
            EXPECT_TRUE(onDisk.contains(path)) << path;
    }

    test::StoreWorld world;
};

// The expected order is that of the tree, depth first: Kitchen holds Wände before Küche, so Nord
// is written ahead of Küche, and Zimmer comes last because it was added last.
TEST_F(DocumentArchiveTest, ExportHoldsTheCatalogueWithoutSecretsThenTheDocumentsInCatalogueOrder)
{
    const int plan = world.addDocument(world.local, "Plan", {}, "<b>wall & \"door\"</b>");
    const int kitchen = world.addFolder(world.local, "Kitchen", "secret-digest");
    const int walls = world.addFolder(kitchen, "Wände");
    world.addDocument(walls, "Nord");
    // The explicit length of 10 keeps the leading zero byte, which would otherwise end the text.
    // It shows that contents are copied as bytes.
    world.addDocument(kitchen, "Küche", std::string("\0\1\2 binary", 10));
    world.addDocument(world.local, "Zimmer");
    // A fixed time on every document lets the listing be compared with a constant. Zip stores
    // seconds in steps of two, so an even number such as 8 survives unchanged.
    for (const auto& entry : fs::recursive_directory_iterator(world.documentsFolder()))
        if (entry.is_regular_file())
            setModified(entry.path(), 2021, 3, 4, 5, 6, 8);
    const auto before = world.tree().xmlData();

    std::vector<std::string> progress;
    EXPECT_EQ(exportLibrary(&progress).missing, 0);

    EXPECT_EQ(world.tree().xmlData(), before); // the live catalogue keeps its secrets
    // unzip -t reads each entry and verifies its checksum, so the archive is judged by a program
    // other than the one that wrote it.
    EXPECT_TRUE(test::commandOutput("unzip -tq " + quoted(archive())));
    const std::vector<std::string> expected = { "Files.xml", "Local/Plan.qlf", "Local/Kitchen/Wände/Nord.qlf",
        "Local/Kitchen/Küche.qlf", "Local/Zimmer.qlf" };
    EXPECT_EQ(lines(test::commandOutput("zipinfo -1 " + quoted(archive())).value_or("")), expected);
    const auto listing = lines(test::commandOutput("zipinfo -T " + quoted(archive())).value_or(""));
    for (const auto& line : listing)
        if (line.find(".qlf") != std::string::npos) {
            EXPECT_NE(line.find("20210304.050608"), std::string::npos) << line;
        }
    // Progress counts documents only. The archive has five entries, but the catalogue is not
    // counted, so the total is 4.
    EXPECT_EQ(progress, (std::vector<std::string> { "1/4", "2/4", "3/4", "4/4" }));

    const auto unpacked = world.home.path() / "unpacked";
    ASSERT_TRUE(test::commandOutput("unzip -q " + quoted(archive()) + " -d " + quoted(unpacked)));
    EXPECT_TRUE(test::xmllintAccepts(unpacked / "Files.xml"));
    const auto archived = test::readFile(unpacked / "Files.xml");
    // Neither the folder's password digest nor the cloud hashes may leave the device. Without its
    // password the folder must also be marked with type 0, or it would appear locked with nothing
    // to open it.
    EXPECT_EQ(archived.find("secret-digest"), std::string::npos);
    EXPECT_EQ(archived.find("koofrHash"), std::string::npos);
    EXPECT_NE(archived.find("passwordType=\"0\""), std::string::npos);
    for (const auto& name : expected)
        if (name != "Files.xml") {
            EXPECT_EQ(test::readFile(unpacked / name), test::readFile(world.documentsFolder() / name)) << name;
        }
    EXPECT_EQ(world.file(plan, world.local).note, "<b>wall & \"door\"</b>");
}

TEST_F(DocumentArchiveTest, EmptyLibraryGivesAnArchiveOfTheCatalogueAlone)
{
    std::vector<std::string> progress;
    EXPECT_EQ(exportLibrary(&progress).missing, 0);
    EXPECT_EQ(lines(test::commandOutput("zipinfo -1 " + quoted(archive())).value_or("")),
        std::vector<std::string> { "Files.xml" });
    // With no documents there is no step to report, so the callback is not called at all.
    EXPECT_TRUE(progress.empty());
}

// A missing file and a link both count as missing and are left out, and neither makes the export
// fail. Following the link would have put a file from outside the library into the archive.
TEST_F(DocumentArchiveTest, ExportCountsTheDocumentsItCannotRead)
{
    world.addDocument(world.local, "Kept");
    world.addDocument(world.local, "Gone");
    world.addDocument(world.local, "Linked");
    fs::remove(world.documentsFolder() / "Local/Gone.qlf");
    ASSERT_TRUE(test::writeFile(world.home.path() / "outside.txt", "not the library's"));
    fs::remove(world.documentsFolder() / "Local/Linked.qlf");
    fs::create_symlink(world.home.path() / "outside.txt", world.documentsFolder() / "Local/Linked.qlf");

    EXPECT_EQ(exportLibrary().missing, 2);
    EXPECT_EQ(lines(test::commandOutput("zipinfo -1 " + quoted(archive())).value_or("")),
        (std::vector<std::string> { "Files.xml", "Local/Kept.qlf" }));
}

TEST_F(DocumentArchiveTest, ImportOnTheSameDeviceAddsEverythingBelowANewLocalFolderInOrder)
{
    const int kitchen = world.addFolder(world.local, "Kitchen");
    const int plan = world.addDocument(kitchen, "Plan", {}, "a note");
    world.addDocument(kitchen, "Wall");
    // Sets values that differ from the defaults, so that the import can be seen to carry them
    // over. The note is not named here and survives, because an update leaves unnamed fields
    // alone.
    world.tree().updateFileWithKey(plan, kitchen,
        { .title = "Plan", .color = 3, .modifiedDate = "2020-01-02 03:04", .fileSize = 12, .curlAngle = 20 });
    exportLibrary();
    const auto archiveCopy = world.home.path() / "second.pelloraArchive";
    // Importing deletes the received file, so a copy is needed for the second round.
    fs::copy_file(archive(), archiveCopy);

    EXPECT_EQ(importArchive(archive()), 2);
    EXPECT_FALSE(fs::exists(archive())); // the received file goes
    EXPECT_FALSE(fs::exists(extraction()));
    // The archive's Local becomes a folder inside the existing Local, hence the doubled step.
    // Nothing is merged into the folder of the same name at the top, and the original Kitchen
    // stays as it was.
    const int inner = child(child(world.local, "Local"), "Kitchen");
    ASSERT_NE(inner, 0);
    EXPECT_EQ(world.titlesIn(inner), (std::vector<std::string> { "Plan", "Wall" }));
    const int importedKey = child(inner, "Plan.qlf");
    const auto imported = world.file(importedKey, inner);
    EXPECT_EQ(imported.filePath, "Plan.qlf");
    EXPECT_EQ(imported.note, "a note");
    EXPECT_EQ(imported.titleBGColor, 3);
    EXPECT_EQ(imported.modifiedDate, "2020-01-02 03:04");
    EXPECT_EQ(imported.fileSize, 12u);
    EXPECT_EQ(imported.curlAngle, 20);
    // The thumbnail and the cloud hash belong to the original document and are not carried over,
    // while title colour, date, size and curl angle are.
    EXPECT_EQ(imported.thumbnailPath, "");
    EXPECT_EQ(imported.koofrHash, "");
    EXPECT_EQ(world.bytesOf(importedKey, inner), world.bytesOf(plan, kitchen));

    // The same archive again: the existing folder receives the documents in front, under free names.
    EXPECT_EQ(importArchive(archiveCopy), 2);
    // The names are taken, so the newcomers get the number 2 in both title and disk name. They go
    // in front as a group and keep their own order.
    EXPECT_EQ(world.titlesIn(inner), (std::vector<std::string> { "Plan 2", "Wall 2", "Plan", "Wall" }));
    EXPECT_TRUE(fs::is_regular_file(world.documentsFolder() / "Local/Local/Kitchen/Plan 2.qlf"));
    expectNothingMissingCatalogued();
}

// The zip tool also writes entries for directories, which the library's own export does not, so
// the import has to cope with them. The document arrives with its custom data but without the hash
// and the thumbnail given in the XML.
TEST_F(DocumentArchiveTest, ImportsAnArchiveTheZipToolMadeOfAHandBuiltLibrary)
{
    const auto library = world.home.path() / "library";
    ASSERT_TRUE(test::writeFile(library / "Files.xml",
        catalogueWith(
            "<Folder key=\"3\" title=\"Bad\" color=\"2\" thumbnail=\"\" iCloud=\"NO\" password=\"\" "
            "passwordType=\"0\" permissions=\"0\"><File key=\"1\" title=\"Room\" color=\"1\" file=\"Room.qlf\" "
            "modified=\"2019-05-06 07:08\" fileSize=\"5\" thumbnail=\"x.png\" note=\"\" curlAngle=\"17\" "
            "koofrHash=\"h\" customData=\"c\"></File></Folder>")));
    ASSERT_TRUE(test::writeFile(library / "Local/Bad/Room.qlf", "room!"));
    const auto zipped = world.home.path() / "hand.pelloraArchive";
    ASSERT_TRUE(test::commandOutput("cd " + quoted(library) + " && zip -qr " + quoted(zipped) + " ."));

    EXPECT_EQ(importArchive(zipped), 1);
    const int bad = child(child(world.local, "Local"), "Bad");
    ASSERT_NE(bad, 0);
    const auto room = world.file(child(bad, "Room.qlf"), bad);
    EXPECT_EQ(room.title, "Room");
    EXPECT_EQ(room.customData, "c");
    EXPECT_EQ(room.koofrHash, "");
    EXPECT_EQ(room.thumbnailPath, "");
    EXPECT_EQ(world.bytesOf(child(bad, "Room.qlf"), bad), "room!");
}

TEST_F(DocumentArchiveTest, HostileArchivesImportNothingTheyShouldNot)
{
    const auto document
        = [](const std::string& name) { return "<File key=\"1\" title=\"t\" file=\"" + name + "\"></File>"; };
    // Two outcomes are kept apart. A refused archive gives an error and must not touch the tree;
    // an accepted one may still import 0 documents, because unsuitable entries are skipped one by
    // one.
    struct Case {
        const char* name;
        std::string archive; // bytes; empty: no file at all
        bool refused;
        int imported;
    };
    // Builds the bytes of a zip with compressed entries in the given order, and takes names such
    // as "../evil" as they are.
    const auto zipOf = [](const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<test::CraftedEntry> entries;
        for (const auto& [name, data] : files)
            entries.push_back({ .name = name, .data = data, .deflate = true });
        return test::craftZip(entries);
    };
    // In the first two cases the document really is in the archive: Local/../x.qlf leads to x.qlf
    // at the top. Importing 0 therefore shows that the path was rejected, not that the file was
    // missing. With Gone.qlf the file is absent, and its neighbour Here.qlf must still be
    // imported, which gives 1.
    const Case cases[] = {
        { "folder title leaving the archive",
            zipOf({ { "Files.xml", catalogueWith("<Folder key=\"3\" title=\"..\">" + document("x.qlf") + "</Folder>") },
                { "x.qlf", "x" } }),
            false, 0 },
        { "disk name leaving the archive",
            zipOf({ { "Files.xml", catalogueWith(document("../x.qlf")) }, { "x.qlf", "x" } }), false, 0 },
        { "document missing",
            zipOf({ { "Files.xml", catalogueWith(document("Gone.qlf") + document("Here.qlf")) },
                { "Local/Here.qlf", "here" } }),
            false, 1 },
        { "document without a disk name",
            zipOf({ { "Files.xml", catalogueWith("<File key=\"1\" title=\"t\"></File>") }, { "Local/t", "t" } }), false,
            0 },
        { "garbage catalogue", zipOf({ { "Files.xml", "<XML><Folder" }, { "Local/x.qlf", "x" } }), true, 0 },
        { "refused entry", zipOf({ { "Files.xml", catalogueWith(document("x.qlf")) }, { "../evil", "evil" } }), true,
            0 },
        { "not a zip", "just some text that is no archive", true, 0 },
        { "no file", "", true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a library of its own, so documents or folders left by one cannot hide or
        // cause a failure in the next.
        test::StoreWorld fresh;
        const auto received = fresh.home.path() / "received.pelloraArchive";
        if (!c.archive.empty()) {
            ASSERT_TRUE(test::writeFile(received, c.archive));
        }
        const auto before = fresh.tree().xmlData();
        const auto extraction = fresh.home.path() / "tmp" / "Archive";

        auto extracted = DocumentArchive::extract(received.string(), extraction.string(), nullptr);
        // The import runs only after a successful extraction. Otherwise the extraction's error is
        // carried into the same type, so one check covers a refusal at either stage.
        auto imported = extracted
            ? DocumentArchive::importExtracted(extraction.string(), fresh.tree(), fresh.store->fileManager())
            : kit::Expected<int>(tl::unexpected(extracted.error()));
        EXPECT_EQ(!imported, c.refused);
        EXPECT_EQ(imported.value_or(0), c.imported);
        // Only a refusal promises an unchanged tree; an accepted archive may add to it.
        if (c.refused) {
            EXPECT_EQ(fresh.tree().xmlData(), before);
        }
        // The extraction folder must be gone after success and after failure alike. The next
        // checks look one and more levels above it, where an entry or name with ".." would have
        // landed.
        EXPECT_FALSE(fs::exists(extraction));
        EXPECT_FALSE(fs::exists(fresh.home.path() / "tmp" / "evil"));
        EXPECT_FALSE(fs::exists(fresh.home.path() / "tmp" / "x.qlf"));
        EXPECT_FALSE(fs::exists(fresh.home.path().parent_path() / "evil"));
        const auto onDisk = fresh.pathsOnDisk();
        for (const auto& path : fresh.cataloguedPaths())
            EXPECT_TRUE(onDisk.contains(path)) << path;
    }
}

} // namespace
