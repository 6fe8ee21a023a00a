/*
 * Checks the zip packager in both directions, against archives it wrote itself, archives put
 * together by the test support and one made by the zip command. Extraction goes through the
 * fixture's extract, which opens, unpacks and closes with a recording delegate; the tests then
 * compare the recorded calls, in order, with the files on the disk. Writing runs from
 * createZipFile2 through addFileToZip to closeZipFile2, and the archive is read by others only
 * after that close.
 */
#include "app/library/Packager.h"
#include "tests/app/library/ZipTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

namespace {

// A temporary folder with an archive path, an extraction target and the wrapper's recorded reports.
class PackagerTest : public testing::Test {
protected:
    fs::path archive() const { return home.path() / "archive.zip"; }
    fs::path target() const { return home.path() / "target"; }

    void writeArchive(const std::string& bytes) { ASSERT_TRUE(test::writeFile(archive(), bytes)); }

    // Opens the archive and extracts it into the target with `delegate` listening.
    bool extract(std::shared_ptr<test::RecordingPackagerDelegate> listener, bool overWrite = false)
    {
        // The answer to opening is dropped below, so an archive that fails to open still reaches
        // the extraction, whose result is what the caller gets. Closing must answer yes even after
        // a failed extraction.
        Packager packager;
        packager.setDelegate(listener);
        (void)packager.unzipOpenFile(archive().string());
        const bool result = packager.unzipFileTo(target().string(), overWrite);
        EXPECT_TRUE(packager.unzipCloseFile());
        return result;
    }

    test::TempHome home;
    std::shared_ptr<test::RecordingPackagerDelegate> delegate = std::make_shared<test::RecordingPackagerDelegate>();
};

class OutOfSpace final : public test::RecordingPackagerDelegate {
public:
    // Says no from the first question on, so extraction stops before anything is written.
    bool hasAvailableSpace() override { return false; }
};

class KeepsFiles final : public test::RecordingPackagerDelegate {
public:
    bool overWriteOperation(const std::string& path) override
    {
        // Noted before refusing, so a test can tell a file that was asked about from one that was
        // not.
        calls.push_back("overwrite? " + path);
        return false;
    }
};

// Zip entries carry a local date without a zone, so the expected moments are built in local time
// as well.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts {};
    // The C calendar counts years from 1900 and months from zero: March 2019 is stored as 119 and
    // 2.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets mktime find out whether daylight saving time applied on that day.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

void setModified(const fs::path& path, std::time_t moment)
{
    // The first entry is the access time, the second the modification time; both get the same
    // moment.
    const timespec times[2] = { { moment, 0 }, { moment, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::time_t modified(const fs::path& path)
{
    struct stat status { };
    ::stat(path.c_str(), &status);
    return status.st_mtime;
}

} // namespace

TEST_F(PackagerTest, ExtractsSeparatorsFoldersAndReportsEachEntryThenTheEnd)
{
    // The backslashes of the first name are taken as separators, so it is reported and written as
    // "dir/sub/a.txt". The name ending in a slash makes a folder.
    writeArchive(test::craftZip({
        { .name = "dir\\sub\\a.txt", .data = "alpha", .deflate = true },
        { .name = "empty/", .data = "" },
        { .name = "b.txt", .data = "beta" },
    }));
    EXPECT_TRUE(extract(delegate));
    EXPECT_EQ(delegate->calls, (Calls { "count 3", "file dir/sub/a.txt", "file empty/", "file b.txt", "complete" }));
    EXPECT_EQ(test::filesBeneath(target()),
        (std::vector<std::pair<std::string, std::string>> { { "b.txt", "beta" }, { "dir/sub/a.txt", "alpha" } }));
    // Checked apart because the list above names files and would not show an empty folder.
    EXPECT_TRUE(fs::is_directory(target() / "empty"));
    EXPECT_TRUE(fs::is_empty(target() / "empty"));
}

TEST_F(PackagerTest, OverwriteAsksOnlyWhenNotToldAndKeepsTheFileOnRefusal)
{
    struct Case {
        const char* name;
        // A listener for each case, since the recorded calls pile up and would run into the next
        // comparison.
        std::shared_ptr<test::RecordingPackagerDelegate> listener;
        bool overWrite;
        std::string expected;
        Calls calls;
    };
    // The delegate is asked with the full path of the target, not the entry's name, so the
    // expected question is built from it.
    const auto existing = (target() / "a.txt").string();
    const Case cases[] = {
        { "no answer: replaced", std::make_shared<test::RecordingPackagerDelegate>(), false, "new",
            { "count 1", "file a.txt", "complete" } },
        { "refused: kept and not reported", std::make_shared<KeepsFiles>(), false, "old",
            { "count 1", "overwrite? " + existing, "complete" } },
        { "told to overwrite: not asked", std::make_shared<KeepsFiles>(), true, "new",
            { "count 1", "file a.txt", "complete" } },
    };
    writeArchive(test::craftZip({ { .name = "a.txt", .data = "new" } }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back each round, because a case that overwrites leaves "new" behind.
        ASSERT_TRUE(test::writeFile(existing, "old"));
        // A refusal is no failure: the extraction still answers yes, and the kept file is missing
        // from the reports.
        EXPECT_TRUE(extract(c.listener, c.overWrite));
        EXPECT_EQ(test::readFile(existing), c.expected);
        EXPECT_EQ(c.listener->calls, c.calls);
    }
}

TEST_F(PackagerTest, NoSpaceBeforeTheFirstEntryExtractsNothingAndSucceeds)
{
    writeArchive(test::craftZip({ { .name = "a.txt", .data = "alpha" } }));
    auto listener = std::make_shared<OutOfSpace>();
    EXPECT_TRUE(extract(listener));
    EXPECT_EQ(listener->calls, (Calls { "count 1", "complete" }));
    // Not even the target folder is made when there is no room at the start.
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(PackagerTest, EmptyArchiveFailsAtItsFirstEntry)
{
    // Closing straight after creating gives an archive that opens but has no entries, hence the
    // "count 0" before the errors.
    Packager writer;
    ASSERT_TRUE(writer.createZipFile2(archive().string()));
    ASSERT_TRUE(writer.closeZipFile2());
    EXPECT_FALSE(extract(delegate));
    EXPECT_EQ(delegate->calls, (Calls { "count 0", "error Failed", "error Error occurs", "complete" }));
}

TEST_F(PackagerTest, NothingOpenMakesEveryLaterCallAnswerNo)
{
    Packager packager;
    packager.setDelegate(delegate);
    EXPECT_FALSE(packager.addFileToZip(archive().string(), "a"));
    EXPECT_FALSE(packager.closeZipFile2());
    // The parent folder is missing, and creating an archive does not make it.
    EXPECT_FALSE(packager.createZipFile2((home.path() / "missing" / "a.zip").string()));
    EXPECT_FALSE(packager.unzipOpenFile((home.path() / "missing.zip").string()));
    EXPECT_FALSE(packager.unzipFileTo(target().string(), true));
    EXPECT_TRUE(packager.unzipCloseFile());
    // All of these come from the extraction. The refused calls before it report nothing, and there
    // is no count because no archive was open.
    EXPECT_EQ(delegate->calls, (Calls { "error Failed", "error Error occurs", "complete" }));
}

TEST_F(PackagerTest, WrittenArchivePassesOtherToolsWithNamesSizesAndDates)
{
    // The name on the disk and the name in the archive are given separately, so an entry can have
    // folders or an umlaut that its source lacks.
    struct Source {
        const char* file;
        const char* entry;
        std::string bytes;
    };
    const Source sources[] = {
        // Past several deflate blocks, mixing data that compresses and data that does not.
        { "Plan.qlf", "Local/Site/Plan.qlf", test::noise(300'000, 1) + std::string(400'000, 'x') + test::noise(5, 2) },
        { "Kueche.qlf", "Local/Küche.qlf", "a small project" },
        { "Files.xml", "Files.xml", "<?xml version=\"1.0\"?><XML version=\"2.00\"/>" },
        { "Empty.qlf", "Local/Empty.qlf", "" },
    };
    const std::time_t dated = localTime(2019, 3, 7, 14, 5, 9);
    Packager packager;
    ASSERT_TRUE(packager.createZipFile2(archive().string()));
    for (const auto& source : sources) {
        const auto path = home.path() / "source" / source.file;
        ASSERT_TRUE(test::writeFile(path, source.bytes));
        // Set after the bytes are written, since writing would move the date to now.
        setModified(path, dated);
        EXPECT_TRUE(packager.addFileToZip(path.string(), source.entry)) << source.entry;
    }
    ASSERT_TRUE(packager.closeZipFile2());

    const auto quoted = "'" + archive().string() + "'";
    EXPECT_TRUE(test::commandOutput("unzip -tq " + quoted));
    // The UTF-8 locale is there for the umlaut in one entry's name; -T prints the date as digits
    // in the form searched for below.
    const auto listing = test::commandOutput("LC_ALL=C.UTF-8 zipinfo -T " + quoted);
    ASSERT_TRUE(listing);
    for (const auto& source : sources) {
        SCOPED_TRACE(source.entry);
        // "<mode> <version> <system> <size> <type> <method> <yyyymmdd.hhmmss> <name>": the zip's
        // two-second resolution shows 14:05:09 as 14:05:08.
        const auto expected = std::to_string(source.bytes.size()) + " ";
        // Date, name and line end are searched together, so a longer name that merely begins the
        // same cannot match.
        const auto line = listing->find(std::string(" 20190307.140508 ") + source.entry + "\n");
        ASSERT_NE(line, std::string::npos) << *listing;
        // For a match on the first line rfind finds nothing and gives npos; adding one wraps round
        // to 0, the start of the text.
        const auto lineStart = listing->rfind('\n', line) + 1;
        EXPECT_NE(listing->substr(lineStart, line - lineStart).find(" " + expected), std::string::npos);
    }

    EXPECT_TRUE(extract(delegate, true));
    for (const auto& source : sources) {
        SCOPED_TRACE(source.entry);
        EXPECT_EQ(test::readFile(target() / source.entry), source.bytes);
        EXPECT_EQ(modified(target() / source.entry), localTime(2019, 3, 7, 14, 5, 8));
    }
}

TEST_F(PackagerTest, UnreadableSourceAnswersNoAndLeavesNoEntry)
{
    const auto good = home.path() / "good.qlf";
    ASSERT_TRUE(test::writeFile(good, "kept"));
    Packager packager;
    ASSERT_TRUE(packager.createZipFile2(archive().string()));
    // Neither a missing file nor a folder can be a source. The good file is added after both, to
    // show that the archive stays usable.
    EXPECT_FALSE(packager.addFileToZip((home.path() / "missing.qlf").string(), "missing.qlf"));
    EXPECT_FALSE(packager.addFileToZip(home.path().string(), "folder.qlf"));
    EXPECT_TRUE(packager.addFileToZip(good.string(), "good.qlf"));
    EXPECT_TRUE(packager.closeZipFile2());
    const auto names = test::commandOutput("zipinfo -1 '" + archive().string() + "'");
    ASSERT_TRUE(names);
    // The whole list is compared, so a name left behind by a refused source would show up here.
    EXPECT_EQ(*names, "good.qlf\n");
}

TEST_F(PackagerTest, ArchiveMadeByZipExtractsByteForByte)
{
    // Written in path order, because the list is compared as a whole with what is found beneath
    // the target.
    const std::vector<std::pair<std::string, std::string>> files = {
        { "Files.xml", "<XML version=\"2.00\"/>" },
        { "Local/Empty.qlf", "" },
        { "Local/Site/Deep/Text.qlf", std::string(200'000, 'q') + "end" },
        { "Local/Site/Photo.qlf", test::noise(300'000, 7) },
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(test::writeFile(home.path() / "source" / name, bytes));
    // The folder is changed first so that the entries get names relative to the source, without
    // the temporary path.
    ASSERT_TRUE(test::commandOutput(
        "cd '" + (home.path() / "source").string() + "' && zip -q -r '" + archive().string() + "' ."));
    EXPECT_TRUE(extract(delegate));
    EXPECT_EQ(test::filesBeneath(target()), files);
    // Just the last report is compared, as the order of the entries before it is up to the zip
    // command.
    EXPECT_EQ(delegate->calls.back(), "complete");
}
