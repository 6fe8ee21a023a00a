/*
 * Checks that a library saved by an older version reaches the current folder layout without losing
 * projects, whether the upgrade runs undisturbed, fails midway or meets files it cannot move. The
 * fixture tests write an old catalogue and project files into a temporary home, run one
 * VersionMigration step or the whole chain, and compare the version stamp, Files.xml and the bytes
 * on disk with what is expected. A second migration object over the same home plays the next
 * start. The MigrationAtStart tests go through the application's window instead and read its
 * alerts. In both kinds the home must be filled before the migration runs.
 */
#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/library/StoreNames.h"
#include "app/shell/MainViewController.h"
#include "app/shell/VersionMigration.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "tests/app/library/StoreTestSupport.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/app/shell/OldLayoutHome.h"
#include "tests/support/Artefacts.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/LockedDirectory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;

namespace {

using kit::Value;

// Thumbnail names are made from a date and a drawn number, so pinning the date lets a test compute
// the names it expects to find in the catalogue and on disk.
const kit::Date kFixedDate { 1'300'000'000 };

// A home of its own with the defaults an older version left, and the migration over it with a
// fixed clock and random sequence for thumbnail names (each migration starts the sequence anew,
// as each start of the application would draw the same numbers).
class Migration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kit::createHomeFolders());
        defaults()->setBool("defaultSettingsSet", true);
    }
    // The selected device outlives a test. Without this, a case that chose "iphone-4s" could leave
    // it selected for whichever test runs next.
    void TearDown() override { static_cast<void>(kit::Device::select(kit::Device::kDefaultProfile)); }

    // Asked for anew at each use, as userData() is: several tests open a further TempHome inside a
    // loop, and a pointer or path kept from before could belong to the earlier home.
    static std::shared_ptr<kit::UserDefaults> defaults() { return kit::UserDefaults::standard(); }
    fs::path userData() const { return kit::applicationSupportFolder(); }

    // Gives a new migration over the present home, with nothing carried over in memory from an
    // earlier one. A second call in a test therefore acts as the next start of the application,
    // which knows only what the disk and the defaults hold.
    std::unique_ptr<VersionMigration> migration(bool retina = true) const
    {
        auto folders = DocumentFolders::inHome();
        folders.setRetinaDisplay(retina);
        auto made = std::make_unique<VersionMigration>(std::move(folders));
        // The counter lives in the lambda and is raised before it is returned, so the first draw
        // gives 1 and the second 2. These are the numbers that thumbnail(1) and thumbnail(2) stand
        // for.
        made->setRandomSource([number = 0u]() mutable { return ++number; });
        made->setDateSource([] { return kFixedDate; });
        return made;
    }

    // Builds the name with the application's own function, so the tests do not repeat its format.
    // The argument is the position of the draw within one migration, counted from 1.
    static std::string thumbnail(std::uint32_t number) { return thumbnailFileName(kFixedDate, number); }

    // What an undisturbed migration of the old layout leaves: the catalogue, the projects and
    // thumbnails where it says, the unknown text file kept, the project outside left alone.
    void expectMigratedOldLayout(const test::OldLayoutHome& old) const
    {
        const auto catalogue = test::readFile(userData() / "Files.xml");
        EXPECT_EQ(catalogue, old.expectedCatalogue(thumbnail(1), thumbnail(2)));
        EXPECT_TRUE(test::xmllintAccepts(userData() / "Files.xml"));
        auto expected = old.expectedFiles();
        expected["Files.xml"] = catalogue;
        // migration() assumes a retina display unless told otherwise, and then the picture on disk
        // has "_2x" before its extension while the catalogue names it without: "a.png" in
        // Files.xml is "a_2x.png" in the folder.
        expected["Thumbnails/Local/Walls/" + kit::deletingPathExtension(thumbnail(1)) + "_2x.png"] = "kitchen picture";
        expected["Thumbnails/Local/Walls 2/" + kit::deletingPathExtension(thumbnail(2)) + "_2x.png"] = "hall picture";
        // Comparing the whole map also catches files too many, such as a copy left at the old
        // place. Files.xml went into the map as it was read, because its text has already been
        // checked above.
        EXPECT_EQ(old.filesOnDisk(), expected);
        EXPECT_EQ(test::readFile(old.outside()), "outside project");
    }

    // As a member it exists before SetUp runs and goes only after TearDown, so the folders and
    // defaults made there belong to this home.
    test::TempHome home;
};

// The stored answers of a user who signed up with an older version: no setup assistant at start.
bool knownUserOfAnOlderVersion()
{
    // Must run after LaunchedApplication is constructed and before launch(), since the answers
    // have to be stored by the time the application starts. The result is false when the defaults
    // could not be written.
    auto defaults = kit::UserDefaults::standard();
    defaults->setBool("defaultSettingsSet", true);
    defaults->setString("userEmail", "ana@example.com");
    return defaults->synchronize().has_value();
}

// The folder keys 1 and 7 leave a gap, so a test can tell "one above the highest key" (8) from
// "one above the number of folders" (3). Doors has no files and shows that empty folders are
// carried along too.
const char* const k500Catalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<XML version="2.00"><Folder key="1" title="Walls" color="0" thumbnail="" iCloud="NO" password="" passwordType="0"><File key="1" title="Plan" color="0" file="Plan.qlf" modified="2015-01-02 03:04" fileSize="4" thumbnail="t.png" note="" curlAngle="0" customData=""></File></Folder><Folder key="7" title="Doors" color="1" thumbnail="" iCloud="NO" password="" passwordType="0"></Folder></XML>)";

} // namespace

TEST_F(Migration, DriverRunsTheStepsFromTheStoredVersion)
{
    struct Case {
        const char* name;
        const char* device;
        // Empty means that no stamp is written at all, which the migration must tell apart from a
        // stored version.
        std::optional<std::string> stored;
        std::string installed;
        // The value upgradeToNewVersion() is expected to return: whether the local structure is to
        // be rebuilt afterwards.
        bool rebuild;
        bool templateReset;
        bool badgeCleared;
        bool emailSignatureSet;
        std::string planAt; // where the project "Plan" is afterwards, under "Documents"
    };
    // The first two rows differ only in the device, and with it the system version, which alone
    // decides the rebuild. Only a start below 6.00 moves the project under "Local": 5.10 does,
    // while 6.05 and 6.10 leave it in "Walls". With no stamp the chain starts before the step that
    // reads this catalogue format's layout, and the project comes out as "Folder/File.qlf".
    const Case cases[] = {
        { "6.05 to 6.08 on system 12", "iphone-8", "6.05", "6.08", true, true, false, false, "Walls/Plan.qlf" },
        { "6.05 to 6.08 on system 9", "iphone-4s", "6.05", "6.08", false, true, false, false, "Walls/Plan.qlf" },
        { "5.10: step 6.00 and what follows", "iphone-8", "5.10", "6.08", true, true, true, false,
            "Local/Walls/Plan.qlf" },
        { "6.10 to 6.12: only the stamp", "iphone-8", "6.10", "6.12", false, false, false, false, "Walls/Plan.qlf" },
        { "no stamp but a catalogue: the whole chain from 4.10", "iphone-8", std::nullopt, "6.08", true, true, true,
            true, "Local/Folder/File.qlf" },
        { "fresh install: nothing", "iphone-8", "6.08", "6.08", false, false, false, false, "Walls/Plan.qlf" },
        { "a later version under an earlier one: the stamp only", "iphone-8", "6.10", "6.08", false, false, false,
            false, "Walls/Plan.qlf" },
    };
    // Differs from what a reset writes, so comparing with it afterwards shows whether the template
    // was replaced.
    const Value otherTemplate(Value::Array { "Room", 41, "" });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an empty home, which hides the fixture's until the end of the round. The
        // folders have to be created again because SetUp made them only in the outer one.
        test::TempHome caseHome;
        ASSERT_TRUE(kit::createHomeFolders());
        ASSERT_TRUE(kit::Device::select(c.device));
        test::writeFile(userData() / "Files.xml", k500Catalogue);
        test::writeFile(userData() / "Documents/Walls/Plan.qlf", "plan");
        if (c.stored)
            defaults()->setString("currentVersion", *c.stored);
        defaults()->setObject("fileNameTemplate", otherTemplate);
        // Starts as false so that a true afterwards can only come from the migration. The badge
        // count of 5 below serves the same end: 0 means cleared, 5 means untouched.
        defaults()->setBool("emailSignature", false);
        ASSERT_TRUE(defaults()->synchronize());
        kit::Application::shared().setApplicationIconBadgeNumber(5);

        auto run = migration();
        // Sets the version the chain ends at. Tests that leave this call out end at 6.08.
        run->setInstalledVersion(c.installed);
        EXPECT_EQ(run->upgradeToNewVersion(), c.rebuild);

        // Both branches come to the installed version, whether the stamp was already right or had
        // to be replaced. Stored 6.10 under installed 6.08 ends as 6.08, so the stamp can also go
        // down.
        EXPECT_EQ(defaults()->stringForKey("currentVersion"), c.stored == c.installed ? c.stored : c.installed);
        EXPECT_EQ(*defaults()->objectForKey("fileNameTemplate") == otherTemplate, !c.templateReset);
        EXPECT_EQ(kit::Application::shared().applicationIconBadgeNumber(), c.badgeCleared ? 0 : 5);
        EXPECT_EQ(defaults()->boolForKey("emailSignature"), c.emailSignatureSet);
        EXPECT_EQ(test::readFile(userData() / "Documents" / c.planAt), "plan");
        // The stamp is on disk, so the next start does not run the steps again.
        EXPECT_EQ(kit::UserDefaults(defaults()->path()).stringForKey("currentVersion"),
            defaults()->stringForKey("currentVersion"));
    }
}

TEST_F(Migration, OldestLayoutEndsInTheCurrentOne)
{
    // Writes the old files into the home, so it has to come before the migration. No
    // "currentVersion" is stored, which makes the chain start at its oldest step.
    test::OldLayoutHome old(userData());
    EXPECT_TRUE(migration()->upgradeToNewVersion());

    expectMigratedOldLayout(old);
    EXPECT_EQ(defaults()->stringForKey("currentVersion"), "6.08");
    EXPECT_TRUE(defaults()->boolForKey("preloadedFilesCopied"));
    // No "userEmail" was stored here, so the assistant is due. The next test stores one and
    // expects the opposite.
    EXPECT_TRUE(defaults()->boolForKey("showSetupAsistant"));
}

TEST_F(Migration, SetupAssistantIsNotShownAgainToAKnownUser)
{
    defaults()->setString("userEmail", "ana@example.com");
    defaults()->setBool("showSetupAsistant", false);
    // Runs a single step with no old catalogue or projects in the home; having nothing to move
    // must still count as success.
    ASSERT_TRUE(migration()->upgradeTo500());
    EXPECT_TRUE(defaults()->boolForKey("preloadedFilesCopied"));
    EXPECT_FALSE(defaults()->boolForKey("showSetupAsistant"));
}

TEST_F(Migration, PdfProjectsBecomeQlfUnderAFreeName)
{
    // Each entry is a case of its own: Plan meets a taken name, Side has an upper-case extension
    // and no title, Gone has no file on disk, and Twin repeats the key of Plan.
    test::writeFile(userData() / "Files.xml",
        R"(<XML version="2.00"><Folder key="1" title="Walls" color="0" thumbnail="" iCloud="NO" password="" passwordType="0"><File key="1" title="Plan" color="2" file="Plan.pdf" modified="m" fileSize="3" thumbnail="" note="n" curlAngle="0"></File><File key="2" file="Side.PDF"></File><File key="3" title="Gone" file="Gone.pdf"></File><File key="1" title="Twin" file="Twin.pdf"></File></Folder></XML>)");
    test::writeFile(userData() / "Documents/Walls/Twin.pdf", "twin");
    test::writeFile(userData() / "Documents/Walls/Plan.pdf", "pdf");
    // Not listed in the catalogue, but it occupies the name Plan.pdf would get. The project must
    // therefore become "Plan 2.qlf" and may not overwrite these bytes.
    test::writeFile(userData() / "Documents/Walls/Plan.qlf", "taken");
    test::writeFile(userData() / "Documents/Walls/Side.PDF", "side");

    ASSERT_TRUE(migration()->upgradeTo505());

    const auto catalogue = test::catalogueFrom(test::readFile(userData() / "Files.xml"), DocumentFolders::inHome());
    // The first argument is the file's key, the second its folder's. Plan and Twin both have key 1
    // in folder 1, and the lookup gives the first of them.
    const auto* plan = catalogue->getFileByKey(1, 1);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->attribute("file"), "Plan 2.qlf");
    EXPECT_EQ(plan->attribute("title"), "Plan 2");
    EXPECT_EQ(plan->attribute("note"), "n");
    EXPECT_EQ(plan->attribute("color"), "2");
    EXPECT_EQ(plan->attribute("fileSize"), "3");
    // Only the disk name and the title change: an entry without a size or colour stays without.
    const auto* side = catalogue->getFileByKey(2, 1);
    ASSERT_TRUE(side);
    // The comparison covers the order as well: the title, which the entry did not have, is added
    // at the end and taken from the file name.
    EXPECT_EQ(side->attributes(),
        (std::vector<CatalogueElement::Attribute> { { "key", "2" }, { "file", "Side.qlf" }, { "title", "Side" } }));
    // With no file to rename, the entry keeps its old name, and the step still succeeds.
    EXPECT_EQ(catalogue->getFileByKey(3, 1)->attribute("file"), "Gone.pdf");
    EXPECT_EQ(test::readFile(userData() / "Documents/Walls/Plan 2.qlf"), "pdf");
    EXPECT_EQ(test::readFile(userData() / "Documents/Walls/Plan.qlf"), "taken");
    EXPECT_EQ(test::readFile(userData() / "Documents/Walls/Side.qlf"), "side");
    // An entry whose key another holds is left as it is, on disk and in the catalogue.
    EXPECT_EQ(catalogue->xmlDocument().child(0).child(3).attribute("file"), "Twin.pdf");
    // Twin is reached by its position above, as the fourth child of the folder, because a lookup
    // by key would return Plan.
    EXPECT_EQ(test::readFile(userData() / "Documents/Walls/Twin.pdf"), "twin");
}

TEST_F(Migration, Layout600PutsEverythingUnderLocal)
{
    test::writeFile(userData() / "Files.xml", k500Catalogue);
    test::writeFile(userData() / "Documents/Walls/Plan.qlf", "plan");
    test::writeFile(userData() / "Thumbnails/Walls/t.png", "picture");

    // Without a retina display the thumbnail has no "_2x" in its name, so plain "t.png" is the
    // file that has to move.
    ASSERT_TRUE(migration(false)->upgradeTo600());

    EXPECT_EQ(test::readFile(userData() / "Documents/Local/Walls/Plan.qlf"), "plan");
    EXPECT_EQ(test::readFile(userData() / "Thumbnails/Local/Walls/t.png"), "picture");
    // A directory cannot be renamed into its own subdirectory, so putting Documents under
    // Documents/Local takes a name in between. That name may not remain afterwards.
    EXPECT_FALSE(fs::exists(userData() / "DocumentsTmp"));
    const auto catalogue = test::catalogueFrom(test::readFile(userData() / "Files.xml"), DocumentFolders::inHome());
    const auto roots = catalogue->getRootNodes();
    ASSERT_EQ(roots.size(), 2u);
    // The roots take the keys after the folders' own.
    EXPECT_EQ(roots[0]->attribute("title"), "Local");
    // The highest folder key in the catalogue is 7, so Local gets 7 + 1 = 8 and Shared gets 9.
    EXPECT_EQ(roots[0]->attribute("key"), "8");
    EXPECT_EQ(roots[1]->attribute("title"), "Shared");
    EXPECT_EQ(roots[1]->attribute("key"), "9");
    // The folders keep their keys 7 and 1 and gain only a parent, so what refers to a folder by
    // key still finds it, now with "Local/" in front of its path.
    EXPECT_EQ(catalogue->getFolderPath(7), "Local/Doors");
    EXPECT_EQ(catalogue->getFullPath(1, "Plan.qlf"), "Local/Walls/Plan.qlf");
}

TEST_F(Migration, UnreadableCatalogueIsKeptAsideAndTold)
{
    test::writeFile(userData() / "Files.xml", "<XML><Folder");
    // No catalogue names this directory or file, so it loses both names on the way:
    // "Loose/Found.qlf" comes out as "Folder/File.qlf" with its bytes unchanged.
    test::writeFile(userData() / "Documents/Loose/Found.qlf", "found");
    auto run = migration();
    run->upgradeToNewVersion();

    ASSERT_TRUE(run->damagedCatalogue());
    // The damaged text is kept byte for byte under another name, so that the new Files.xml does
    // not cost the user what was in it.
    EXPECT_EQ(test::readFile(*run->damagedCatalogue()), "<XML><Folder");
    // Its unlisted directories are still adopted.
    EXPECT_EQ(test::readFile(userData() / "Documents/Local/Folder/File.qlf"), "found");
    EXPECT_EQ(defaults()->stringForKey("currentVersion"), "6.08");
}

TEST_F(Migration, AFailedDiskStepLeavesOneProjectBehindOrUndoesItsStep)
{
    // Lets the first disk step fail, then in a new home the second, and so on. The loop has no
    // bound of its own: with N steps in an undisturbed run, round N + 1 reaches no failure and
    // breaks out.
    for (int failing = 1;; ++failing) {
        SCOPED_TRACE("disk step " + std::to_string(failing));
        test::TempHome caseHome;
        ASSERT_TRUE(kit::createHomeFolders());
        test::OldLayoutHome old(userData());

        auto run = migration();
        int steps = 0;
        std::optional<std::string> stampWhenFailed;
        // Called for each disk step with its description, which is ignored here. An empty error
        // code lets the step go ahead. Only the step whose number equals failing gets an error,
        // and the steps after it work again, as after a passing disk fault.
        run->fileManager().setFaultInjector([&](std::string_view) {
            if (++steps != failing)
                return std::error_code();
            // Noted at the moment of failure, because steps before it may already have moved the
            // stamp on. It stays empty if none had been written by then.
            stampWhenFailed = defaults()->stringForKey("currentVersion");
            return std::make_error_code(std::errc::io_error);
        });
        run->upgradeToNewVersion();
        if (steps < failing) {
            expectMigratedOldLayout(old); // every disk step was tried; none failed
            break;
        }
        // No project lost: each one's bytes are still on disk.
        const auto onDisk = old.filesOnDisk();
        // Looks for the contents and not the paths, since a file may rightly be at its old place
        // or its new one, depending on where the failure struck.
        for (const auto& [path, bytes] : old.expectedFiles()) {
            const bool kept = std::any_of(
                onDisk.begin(), onDisk.end(), [&, &bytes = bytes](const auto& file) { return file.second == bytes; });
            EXPECT_TRUE(kept) << path;
        }
        const auto left = run->projectsLeftBehind();
        if (left.empty()) {
            // A layout step failed: it was undone, and the next start resumes there.
            EXPECT_EQ(defaults()->stringForKey("currentVersion"), stampWhenFailed);
            // The new migration has no fault injector and draws its numbers from 1 again, so the
            // resumed chain has to give the very result of an undisturbed one, thumbnail names
            // included.
            migration()->upgradeToNewVersion();
            expectMigratedOldLayout(old);
            continue;
        }
        // One project (or its thumbnail) did not move: it stays, every other one moved and is
        // listed, and the chain went on to its end.
        EXPECT_EQ(left.size(), 1u);
        EXPECT_EQ(defaults()->stringForKey("currentVersion"), "6.08");
        // Counts the expected projects that have the right bytes at the right path and are also
        // listed in the catalogue. The catalogue is read from the disk at the time of the call, so
        // the files passed in must be a listing of the same moment.
        const auto projectsInPlace = [&](const std::map<std::string, std::string>& files) {
            const auto catalogue
                = test::catalogueFrom(test::readFile(userData() / "Files.xml"), DocumentFolders::inHome());
            int count = 0;
            // Catalogue paths start below "Documents/", so that prefix is cut off:
            // "Documents/Local/Walls/Kitchen.qlf" is looked up as "Local/Walls/Kitchen.qlf". Each
            // project that passes every test adds 1.
            for (const auto& [path, bytes] : old.expectedFiles())
                count += path.ends_with(".qlf") && files.contains(path) && files.at(path) == bytes
                    && catalogue->getItemAtPath(path.substr(std::string("Documents/").size()));
            return count;
        };
        // Four projects are expected in place in the end, and one of them was left behind, which
        // makes three here and four after the next start.
        EXPECT_EQ(projectsInPlace(onDisk), 3);

        auto next = migration();
        next->upgradeToNewVersion();
        EXPECT_TRUE(next->projectsLeftBehind().empty());
        EXPECT_EQ(projectsInPlace(old.filesOnDisk()), 4);
        EXPECT_FALSE(defaults()->objectForKey(VersionMigration::kLeftBehindKey));
    }
}

TEST_F(Migration, AProjectThatCannotMoveStaysWhereItWasAndOnlyItIsTriedAgain)
{
    test::OldLayoutHome old(userData());
    // Locked only after the old layout has been written, since Hall.qlf has to be in the directory
    // first. A real refusal by the file system is tested here, in place of an injected error.
    test::LockedDirectory lock(userData() / "old"); // Hall.qlf cannot leave it
    if (!lock.locked())
        GTEST_SKIP() << "this file system cannot lock a directory";
    // Counts the log lines that contain a name, to show that one failed move is reported once and
    // not again by each later step.
    const auto linesNaming = [](const test::LogCapture& log, const std::string& name) {
        const auto lines = log.lines();
        return std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(name) != std::string::npos; });
    };
    {
        test::LogCapture log;
        auto run = migration();
        run->upgradeToNewVersion();
        EXPECT_EQ(run->projectsLeftBehind(), std::vector<std::string> { "Hall.qlf" });
        EXPECT_EQ(linesNaming(log, "Hall.qlf"), 1);
    }
    EXPECT_EQ(defaults()->stringForKey("currentVersion"), "6.08");
    EXPECT_EQ(test::readFile(userData() / "old/Hall.qlf"), "hall project");
    {
        const auto catalogue = test::catalogueFrom(test::readFile(userData() / "Files.xml"), DocumentFolders::inHome());
        for (const char* path : { "Local/Walls/Kitchen.qlf", "Local/Walls/Walls.qlf", "Local/Folder/File.qlf" }) {
            SCOPED_TRACE(path);
            EXPECT_TRUE(catalogue->getItemAtPath(path));
            EXPECT_TRUE(fs::exists(userData() / "Documents" / path));
        }
        EXPECT_TRUE(catalogue->getItemAtPath("Local/Walls 2"));
        // The folder was made although its only project stayed behind. The catalogue may not list
        // the project before its file is there.
        EXPECT_FALSE(catalogue->getItemAtPath("Local/Walls 2/Hall.qlf"));
    }

    // A later start while it still cannot move tries it alone, and changes nothing else.
    const auto before = old.filesOnDisk();
    {
        test::LogCapture log;
        auto again = migration();
        // The stamp already reads 6.08, so the chain has no step left to run. The project is tried
        // again because it was recorded under kLeftBehindKey.
        again->upgradeToNewVersion();
        EXPECT_EQ(again->projectsLeftBehind(), std::vector<std::string> { "Hall.qlf" });
        EXPECT_EQ(linesNaming(log, "Hall.qlf"), 1);
    }
    // Files.xml is among the files compared, so a fruitless attempt may not rewrite the catalogue
    // either.
    EXPECT_EQ(old.filesOnDisk(), before);

    // Once it can move, the next start brings it in as the old catalogue listed it.
    lock.unlock();
    auto last = migration();
    last->upgradeToNewVersion();
    EXPECT_TRUE(last->projectsLeftBehind().empty());
    EXPECT_FALSE(defaults()->objectForKey(VersionMigration::kLeftBehindKey));
    EXPECT_FALSE(fs::exists(userData() / "old/Hall.qlf"));
    EXPECT_EQ(test::readFile(userData() / "Documents/Local/Walls 2/Hall.qlf"), "hall project");
    const auto catalogue = test::catalogueFrom(test::readFile(userData() / "Files.xml"), DocumentFolders::inHome());
    const auto* hall = catalogue->getItemAtPath("Local/Walls 2/Hall.qlf");
    ASSERT_TRUE(hall);
    // The title, colour and date come from the old catalogue's entry. They show that the entry was
    // kept for the later attempt and not made afresh from the file.
    EXPECT_EQ(hall->attribute("title"), "Hall");
    EXPECT_EQ(hall->attribute("color"), "3");
    EXPECT_EQ(hall->attribute("modified"), "2010-02-03 04:05");
    // Read from the catalogue, not computed, so the test does not depend on which number a later
    // start draws. Inside this test the name hides the fixture's thumbnail() function.
    const std::string thumbnail = hall->attribute("thumbnail");
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_EQ(
        test::readFile(userData() / "Thumbnails/Local/Walls 2" / (kit::deletingPathExtension(thumbnail) + "_2x.png")),
        "hall picture");
}

TEST_F(Migration, CatalogueThatCannotBeWrittenStopsTheChainAtItsStep)
{
    struct Case {
        const char* name;
        // Also chooses the layout: empty gives the oldest one, a version gives the catalogue of
        // 5.00 with a single project.
        std::optional<std::string> stored;
    };
    for (const Case& c : { Case { "step 5.00", std::nullopt }, Case { "step 6.00", "5.10" } }) {
        SCOPED_TRACE(c.name);
        test::TempHome caseHome;
        ASSERT_TRUE(kit::createHomeFolders());
        if (c.stored) {
            test::writeFile(userData() / "Files.xml", k500Catalogue);
            test::writeFile(userData() / "Documents/Walls/Plan.qlf", "plan");
            defaults()->setString("currentVersion", *c.stored);
        }
        // Optional because constructing it writes the oldest layout into the home, which the case
        // with a stored version must not have.
        std::optional<test::OldLayoutHome> old;
        if (!c.stored)
            old.emplace(userData());
        const auto before = test::readFile(userData() / "Files.xml");
        {
            // The limit ends with the block, so the reads and the second migration below work
            // normally again.
            test::FileSizeLimit full(64);
            migration()->upgradeToNewVersion();
        }
        // The failed write may not leave a shortened or empty catalogue behind. The stamp and the
        // projects must be as before too, or the next start would resume at the wrong step.
        EXPECT_EQ(test::readFile(userData() / "Files.xml"), before);
        EXPECT_EQ(defaults()->stringForKey("currentVersion"), c.stored);
        if (c.stored)
            EXPECT_EQ(test::readFile(userData() / "Documents/Walls/Plan.qlf"), "plan");
        else
            EXPECT_EQ(test::readFile(userData() / "Documents/Folder0003/Unlisted.qlf"), "unlisted project");

        migration()->upgradeToNewVersion();
        if (old)
            expectMigratedOldLayout(*old);
        else
            EXPECT_EQ(test::readFile(userData() / "Documents/Local/Walls/Plan.qlf"), "plan");
        EXPECT_EQ(defaults()->stringForKey("currentVersion"), "6.08");
    }
}

TEST(MigrationAtStart, ApplicationOpensAnOldLibraryInTheCurrentLayout)
{
    test::LaunchedApplication app("iphone-8");
    ASSERT_TRUE(knownUserOfAnOlderVersion());
    // Fills the home that the application object has set up, so it comes after that object and
    // before launch().
    test::OldLayoutHome old(kit::applicationSupportFolder());

    app.launch();
    app.host().advance(1.1);

    auto screen = app.fileManager();
    ASSERT_TRUE(screen);
    std::vector<std::string> titles;
    for (const auto& item : screen->filesView().items())
        titles.push_back(item->title());
    // The list shows the folders inside Local, without the root itself. The path checked next
    // proves that they do lie under it.
    EXPECT_EQ(titles, (std::vector<std::string> { "Walls", "Walls 2", "Folder" }));
    EXPECT_EQ(screen->getXMLTree().getFolderPath(2), "Local/Walls 2");
    // The rebuild the migration asks for is the application's own action: it runs without a
    // question, its survey in the background.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Simulated time alone is not enough, as the survey runs in the background and takes real
    // time. The clock limit turns a rebuild that never ends into a failed test, not one that
    // hangs.
    while (test::shownAlerts(app.host().window()).empty() && std::chrono::steady_clock::now() < deadline)
        app.host().advance(0.1);
    const auto alerts = test::shownAlerts(app.host().window());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->message(), "File index rebuilt");
    EXPECT_EQ(kit::UserDefaults::standard()->stringForKey("currentVersion"), "6.08");
    auto shot = app.host().screenshot();
    ASSERT_TRUE(shot);
    test::keepArtefact(*shot, "migration-old-library-under-local.png");
}

TEST(MigrationAtStart, ActionFromOutsideIsNotTakenForTheMigrations)
{
    test::LaunchedApplication app("iphone-8");
    auto root = std::make_shared<MainViewController>();
    // The same action the migration uses, but handed in the way a URL from outside would be. No
    // migration runs in this test, so the screen has to ask before it rebuilds.
    root->performUrlSchemeAction(VersionMigration::kRebuildLocalStructureAction);
    app.host().show(std::make_shared<kit::View>());
    kit::ViewController::setRootViewController(app.host().window(), std::make_shared<kit::NavigationController>(root));
    app.host().advance(1.1);
    ASSERT_TRUE(root->fileManagerController());
    const auto alerts = test::shownAlerts(app.host().window());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->tag(), FileManagerEntries::kRebuildAlertTag) << "an outside rebuild is asked about";
}

TEST(MigrationAtStart, CatalogueTheMigrationCannotReadIsToldByTheScreen)
{
    test::LaunchedApplication app("iphone-8");
    ASSERT_TRUE(knownUserOfAnOlderVersion());
    test::writeFile(fs::path(kit::applicationSupportFolder()) / "Files.xml", "<XML><Folder");

    app.launch();
    app.host().advance(1.1);

    const auto kept = app.rootController().catalogueKeptAsideBeforeStart();
    ASSERT_TRUE(kept);
    EXPECT_EQ(test::readFile(*kept), "<XML><Folder");
    bool told = false;
    // Alerts sit two levels below the window, each inside a shade view. The cast gives null for
    // other views, which are passed over, and one message containing the kept file's name is
    // enough.
    for (const auto& shade : app.host().window().subviews())
        for (const auto& view : shade->subviews())
            if (auto* alert = dynamic_cast<kit::AlertView*>(view.get()))
                told = told || alert->message().find(fs::path(*kept).filename().string()) != std::string::npos;
    EXPECT_TRUE(told);
}

TEST(MigrationAtStart, AProjectLeftBehindIsNamedByTheScreen)
{
    test::LaunchedApplication app("iphone-8");
    ASSERT_TRUE(knownUserOfAnOlderVersion());
    test::OldLayoutHome old(kit::applicationSupportFolder());
    // Stays locked until the test ends, so the project cannot move at any moment while the
    // application runs.
    test::LockedDirectory lock(fs::path(kit::applicationSupportFolder()) / "old");
    if (!lock.locked())
        GTEST_SKIP() << "this file system cannot lock a directory";

    app.launch();
    app.host().advance(1.1);

    const auto named = [&] {
        for (const auto& alert : test::shownAlerts(app.host().window()))
            if (alert->message().find("Hall.qlf") != std::string::npos)
                return alert;
        // A bare nullptr would not compile here: both returns of the lambda have to deduce the
        // same type.
        return std::shared_ptr<kit::AlertView>();
    };
    ASSERT_TRUE(named());
    auto shot = app.host().screenshot();
    ASSERT_TRUE(shot);
    test::keepArtefact(*shot, "migration-project-left-behind.png");
    // The rebuild the migration asked for still runs to its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Searches all alerts for the message. Waiting for the first alert, as the test of the old
    // library does, would end at once here, because the one naming Hall.qlf is already up.
    const auto rebuilt = [&] {
        const auto alerts = test::shownAlerts(app.host().window());
        return std::any_of(
            alerts.begin(), alerts.end(), [](const auto& alert) { return alert->message() == "File index rebuilt"; });
    };
    while (!rebuilt() && std::chrono::steady_clock::now() < deadline)
        app.host().advance(0.1);
    EXPECT_TRUE(rebuilt());
}

TEST_F(Migration, OldEntriesLeavingTheUserDataFolderOrRefusedStayWhereTheyAre)
{
    const fs::path elsewhere = home.path() / "elsewhere";
    test::writeFile(elsewhere / "Linked.qlf", "linked");
    // The path "linked/Linked.qlf" looks as if it were inside the user data folder but leads out
    // of it through this link, so checking the text of the path alone would not notice.
    fs::create_directory_symlink(elsewhere, userData() / "linked");
    test::writeFile(home.path() / "Library/outside.qlf", "outside");
    test::writeFile(userData() / "stored/Slash.qlf", "slash");
    test::writeFile(userData() / "stored/Fine.qlf", "fine");
    // Outside climbs out by "..", Linked leaves through the link, and the title "a/b" cannot be a
    // file name because of its slash. Fine must work: its leading slash is read as starting at the
    // user data folder, although joining with std::filesystem would take it for an absolute path.
    test::writeFile(userData() / "Files.xml", R"(<XML><Folder title="Walls" key="1">
<File title="Outside" file="../outside.qlf"/>
<File title="Linked" file="linked/Linked.qlf"/>
<File title="a/b" file="stored/Slash.qlf"/>
<File title="Fine" file="/stored/Fine.qlf"/>
</Folder></XML>)");

    // Refused entries do not make the step fail. Only this step runs, so Fine ends in
    // "Documents/Walls" with no "Local" above it.
    ASSERT_TRUE(migration()->upgradeTo500());

    EXPECT_EQ(test::readFile(home.path() / "Library/outside.qlf"), "outside");
    EXPECT_EQ(test::readFile(elsewhere / "Linked.qlf"), "linked");
    EXPECT_EQ(test::readFile(userData() / "stored/Slash.qlf"), "slash");
    EXPECT_EQ(test::readFile(userData() / "Documents/Walls/Fine.qlf"), "fine");
    const auto stored = test::readFile(userData() / "Files.xml");
    const auto tree = test::catalogueFrom(stored, DocumentFolders::inHome());
    ASSERT_TRUE(tree->getFolderByKey(1));
    // Only Fine is listed. The refused entries leave the catalogue, while their files stay
    // untouched where they were.
    ASSERT_EQ(tree->getFolderByKey(1)->childCount(), 1u);
    EXPECT_EQ(tree->getFolderByKey(1)->child(0).attribute("file"), "Fine.qlf");
}
