// The register of writers answers "may this file be replaced now" by the file itself: a writer
// holds the file whatever its name becomes, and a file that took its path since is another file.
#include "app/library/DocumentWriters.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Whether the settings as a process reading their file anew would find them note a write not handed back.
bool writeNotedOnDisk()
{
    return kit::UserDefaults(kit::UserDefaults::standard()->path()).hasKey(DocumentWriters::kWritesInPlaceKey);
}

TEST(DocumentWriters, AWriterHoldsItsFileWhateverItsNameNotThePathItLeft)
{
    test::TempHome home;
    const std::string plan = (home.path() / "Plan.qlf").string();
    const std::string moved = (home.path() / "Moved.qlf").string();
    struct Case {
        const char* name;
        bool open; // the writer has the file open: nobody else removes it
        // Takes the writer on the file at `plan`; the answer lets it go.
        std::function<std::function<void()>(DocumentWriters&)> begin;
    };
    const Case cases[] = {
        { "a write in place", true,
            [&](DocumentWriters& writers) {
                const auto file = writers.startsWriting(*DocumentWriters::FileIdentity::of(plan));
                EXPECT_TRUE(file);
                return [&writers, file] { EXPECT_FALSE(writers.stopsWriting(*file, false)); };
            } },
        { "a computer's copy arriving", false,
            [&](DocumentWriters& writers) {
                writers.copyArriving(plan);
                return [&writers, moved] { EXPECT_TRUE(writers.finish(moved)); };
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentWriters writers;
        ASSERT_TRUE(test::writeFile(plan, "old"));
        EXPECT_TRUE(writers.mayReplace(plan));
        const auto end = c.begin(writers);
        EXPECT_FALSE(writers.mayReplace(plan));
        std::filesystem::rename(plan, moved);
        EXPECT_FALSE(writers.mayReplace(moved));
        EXPECT_EQ(writers.isOpen(moved), c.open);
        EXPECT_FALSE(writers.hold(moved));
        // Another file at the old path is nobody's.
        ASSERT_TRUE(kit::writeFileAtomically(plan, "new"));
        EXPECT_TRUE(writers.mayReplace(plan));
        EXPECT_FALSE(writers.isOpen(plan));
        end();
        EXPECT_TRUE(writers.mayReplace(moved));
        EXPECT_FALSE(writers.isOpen(moved));
        std::filesystem::remove(moved);
    }
}

TEST(DocumentWriters, TheEditorsProjectIsReplacedByNobodyAndWrittenByNoComputer)
{
    test::TempHome home;
    const std::string plan = (home.path() / "Plan.qlf").string();
    ASSERT_TRUE(test::writeFile(plan, "p"));
    DocumentWriters writers;
    ASSERT_TRUE(writers.hold(plan));
    EXPECT_FALSE(writers.mayReplace(plan));
    EXPECT_TRUE(writers.isOpen(plan));
    EXPECT_FALSE(writers.startsWriting(*DocumentWriters::FileIdentity::of(plan)));
    writers.release();
    EXPECT_TRUE(writers.mayReplace(plan));
    EXPECT_FALSE(writers.isOpen(plan));
}

TEST(DocumentWriters, ARecordOfCopiesLeftArrivingNamesOnlyTheVeryFilesRecorded)
{
    test::TempHome home;
    const std::string kept = (home.path() / "Kept.qlf").string();
    const std::string edited = (home.path() / "Edited.qlf").string();
    ASSERT_TRUE(test::writeFile(kept, ""));
    ASSERT_TRUE(test::writeFile(edited, ""));
    DocumentWriters writers;
    writers.copyArriving(kept);
    writers.copyArriving(edited);
    ASSERT_TRUE(test::writeFile(kept, "written on by the copy"));
    const auto record = writers.arrivalsRecord();
    ASSERT_TRUE(kit::writeFileAtomically(edited, "saved by the editor"));
    EXPECT_EQ(DocumentWriters::stillArriving(record), std::vector<std::string> { kept });
}

// A computer's write in place is noted on the disk before its start answers, once, and the note
// outlives the process until the change was handed back with no computer writing the file any more.
// A copy still arriving is no document, and no write in place.
TEST(DocumentWriters, AWriteInPlaceOutlivesTheProcessUntilItsHandBack)
{
    test::TempHome home;
    const std::string plan = (home.path() / "Plan.qlf").string();
    const std::string copy = (home.path() / "Copy.qlf").string();
    ASSERT_TRUE(test::writeFile(plan, "plan"));
    ASSERT_TRUE(test::writeFile(copy, ""));
    std::optional<DocumentWriters::FileIdentity> file;
    {
        DocumentWriters writers;
        writers.copyArriving(copy);
        ASSERT_TRUE(writers.startsWriting(*DocumentWriters::FileIdentity::of(copy)));
        EXPECT_FALSE(writeNotedOnDisk());
        file = writers.startsWriting(*DocumentWriters::FileIdentity::of(plan));
        ASSERT_TRUE(file);
        EXPECT_TRUE(writeNotedOnDisk());
        ASSERT_TRUE(test::writeFile(plan, "plan written in place"));
    } // the process ends: the write is neither let go nor handed back

    DocumentWriters next;
    EXPECT_EQ(next.writesLeftInPlace(), std::vector { *file });
    // A computer writing the file again has it until its own close hands it back.
    const auto again = next.startsWriting(*DocumentWriters::FileIdentity::of(plan));
    ASSERT_TRUE(again);
    EXPECT_TRUE(next.writesLeftInPlace().empty());
    next.handedBack(plan);
    EXPECT_TRUE(writeNotedOnDisk()) << "handed back while a computer still writes it";
    EXPECT_FALSE(next.stopsWriting(*again, true));
    next.handedBack(plan);
    EXPECT_FALSE(writeNotedOnDisk());
    EXPECT_TRUE(DocumentWriters().writesLeftInPlace().empty());
}

// The editor's saves replace its project's file whole, each a new file at the project's path: the
// project is noted on the disk as the editor takes it, and a process ended before the hand-back
// leaves the file its last save made to the next start. A new project, which has no file yet, is
// noted by its path until its hand-back too.
TEST(DocumentWriters, TheEditorsSavesOutliveTheProcessUntilItsHandBack)
{
    test::TempHome home;
    const std::string plan = (home.path() / "Plan.qlf").string();
    const std::string fresh = (home.path() / "Fresh.qlf").string();
    ASSERT_TRUE(test::writeFile(plan, "plan"));
    {
        DocumentWriters writers;
        ASSERT_TRUE(writers.hold(fresh));
        EXPECT_TRUE(writeNotedOnDisk()) << "a new project not noted";
        writers.handedBack(fresh);
        writers.release();
        EXPECT_FALSE(writeNotedOnDisk());
        ASSERT_TRUE(writers.hold(plan));
        EXPECT_TRUE(writeNotedOnDisk());
        ASSERT_TRUE(kit::writeFileAtomically(plan, "plan saved by the editor"));
    } // the process ends before the hand-back

    DocumentWriters next;
    EXPECT_EQ(next.writesLeftInPlace(), std::vector { *DocumentWriters::FileIdentity::of(plan) });
    next.forgetWritesLeftInPlace();
    EXPECT_FALSE(writeNotedOnDisk());
    ASSERT_TRUE(next.hold(plan));
    ASSERT_TRUE(kit::writeFileAtomically(plan, "plan saved again"));
    next.handedBack(plan);
    next.release();
    EXPECT_FALSE(writeNotedOnDisk());
    EXPECT_TRUE(DocumentWriters().writesLeftInPlace().empty());
}

} // namespace
