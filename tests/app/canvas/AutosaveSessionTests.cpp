/*
 * Exercises the canvas's autosave session against real project files: starting it, background and
 * inline requests, the closing save, first saves of new projects, and saves that fail or find
 * nothing changed. Work is handed to the canvas through the rig, whose cycles let saves run, while
 * the recording editor counts what the shell is told and supplies the notes. Tests then read the
 * project file back and compare its segments, bytes or date. A session has to be started before a
 * background request saves, and background results have to be waited for, as they arrive after the
 * request returns.
 */
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/app/canvas/ProjectFileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::fileOf;
using test::Types;

// A canvas with a photo and a project file holding it, the recording editor and shell.
class AutosaveTest : public testing::Test {
protected:
    // The segment is made from the same picture the canvas shows, so its serialized size can serve
    // as the expected header length, and the file can be compared byte for byte.
    void SetUp() override
    {
        fs::create_directories(path.parent_path());
        act([&] {
            canvas().setDesktopImage(test::quadrantPhoto(60, 40));
            canvas().setCurrentOpenedProjectPath(path.string());
        });
        photo = RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(60, 40));
        test::writeBytes(path, fileOf({ photo }));
    }

    MainDrawCanvas& canvas() { return rig.canvas(); }
    AutosaveSession& session() { return canvas().autosaveSession(); }

    // The cycles after the work let the canvas take in what was changed before the test goes on.
    // Tests that must look at the state right after a call use `rig.run` directly.
    void act(const std::function<void()>& work)
    {
        ASSERT_TRUE(rig.run(work));
        ASSERT_TRUE(rig.cycles(4));
    }

    // The line runs from x -0.5 to 0.5 and rises by 0.1; different `y` values give lines that
    // differ in their bytes.
    std::shared_ptr<LineDrawObject> addLine(float y)
    {
        auto line = LineDrawObject::makeWithSourcePoint({ -0.5f, y, 0 }, { 0.5f, y + 0.1f, 0 });
        canvas().addDrawObject(line);
        return line;
    }

    // Counts from the start of the test, not from the last step, so expected numbers add up over
    // several saves.
    long shellCalls() const { return std::ranges::count(editor.editor->calls(), "autosaveToFileManager"); }

    // Cycles the canvas and serves the main thread until `done`, for 10 s at most.
    bool until(const std::function<bool()>& done)
    {
        // 200 rounds of at most 0.05 s in the run loop make up the 10 s. `done` is also given to
        // the run loop, so a round ends as soon as it holds.
        for (int round = 0; round < 200 && !done(); ++round) {
            if (!rig.cycles(2))
                return false;
            kit::RunLoop::main().runUntil(done, 0.05);
        }
        // Asked once more because the loop also ends when its rounds are used up.
        return done();
    }

    // Waits for the count and the status together: the count alone could be reached with a save
    // still running, the status alone before the first save began. The count is a lower bound, so
    // a test that cares about surplus saves compares it exactly afterwards.
    bool backgroundSaveDone(long calls)
    {
        return until([&] { return shellCalls() >= calls && session().autosaveStatus() == AutosaveSession::kReady; });
    }

    // Members are built in this order and destroyed in reverse: `path` is derived from `home`, and
    // the rig with its canvas goes before the editor and the home folder.
    test::TempHome home;
    test::RegisteredEditor editor;
    test::CanvasRig rig;
    const fs::path path = home.path() / "Documents" / "project.qlf";
    RawDataSegment photo;
};

// Walks one session through its states. The status is 0 before a successful start and after the
// end, and 1 while a session is open with no save running.
TEST_F(AutosaveTest, StatusFollowsStartsRequestsAndEnd)
{
    test::LogCapture log;
    struct Step {
        const char* name;
        std::function<void()> act;
        std::int32_t status;
        long shellCalls;
        const char* logged;
    };
    // The steps build on each other and cannot be reordered: "second start" needs the session
    // "start" opened, and the idle requests need "end" before them. `shellCalls` is the running
    // total, so it stays at 2 once the two real saves are done.
    const Step steps[] = {
        { "start without a path",
            [&] {
                canvas().setCurrentOpenedProjectPath("");
                canvas().startAutosaveSession();
            },
            0, 0, "autosave source file missing!" },
        { "start on a missing file",
            [&] {
                canvas().setCurrentOpenedProjectPath((home.path() / "none.qlf").string());
                canvas().startAutosaveSession();
            },
            0, 0, "Raw file pointer NULL!!!" },
        { "start",
            [&] {
                canvas().setCurrentOpenedProjectPath(path.string());
                canvas().startAutosaveSession();
            },
            1, 0, nullptr },
        { "second start", [&] { canvas().startAutosaveSession(); }, 1, 0, "autosave already in progress!" },
        { "background request", [&] { canvas().performAutosaveShouldBeInBackground(true); }, 1, 1, "autosaved!!!" },
        { "inline request", [&] { canvas().performAutosaveShouldBeInBackground(false); }, 1, 2, "autosaved!!!" },
        { "end", [&] { canvas().endAutosave(); }, 0, 2, nullptr },
        { "background request while idle", [&] { canvas().performAutosaveShouldBeInBackground(true); }, 0, 2,
            "autosave not ready to perform. Status: 0" },
        { "inline request while idle starts a session", [&] { canvas().performAutosaveShouldBeInBackground(false); }, 1,
            2, "autosave not ready to perform. Status: 1" },
    };
    // The last step shows how the two requests differ while idle: the background one is refused
    // and leaves the status at 0, the inline one opens a session but does not save, so the total
    // remains 2.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(rig.run(step.act));
        ASSERT_TRUE(
            until([&] { return shellCalls() >= step.shellCalls && session().autosaveStatus() == step.status; }));
        // The wait above accepts a larger count; this comparison does not.
        EXPECT_EQ(shellCalls(), step.shellCalls);
        if (step.logged) {
            EXPECT_TRUE(log.contains(step.logged));
        }
    }
    // The file starts with one photo, so the header is exactly that segment's size.
    EXPECT_EQ(session().autosaveFileHeaderLenght(), photo.serializedSize());
    EXPECT_TRUE(canvas().fileUpdated());
}

// The line is added first so that there is a change to save; a file that still holds just the
// photo then shows that the requests wrote nothing.
TEST_F(AutosaveTest, ReadOnlyEditorSavesNothing)
{
    editor.editor->readOnly = true;
    ASSERT_TRUE(rig.run([&] {
        addLine(0);
        canvas().startAutosaveSession();
        canvas().performAutosaveShouldBeInBackground(true);
    }));
    ASSERT_TRUE(rig.cycles(4));
    ASSERT_TRUE(rig.run([&] { canvas().performAutosaveShouldBeInBackground(false); }));
    // The session is open and has taken the request, so the status is neither idle nor ready,
    // although nothing reached the file.
    EXPECT_EQ(session().autosaveStatus(), AutosaveSession::kSaving);
    EXPECT_EQ(test::readBytes(path), fileOf({ photo }));
    EXPECT_EQ(shellCalls(), 0);
    EXPECT_FALSE(canvas().fileUpdated());
}

// The header is the length of the unbroken run of photo segments at the front of the file. A save
// keeps those bytes and replaces what follows with the canvas's present objects and notes.
TEST_F(AutosaveTest, SavesRewriteEverythingBehindTheLeadingPhotos)
{
    // Stands for an object in the file that the canvas does not hold, so a save has to drop it.
    const RawDataSegment oldObject(segment_type::dimensionLine, { 1, 2, 3 });
    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t header;
        Types types;
    };
    // In the expected types 7 is a photo and 1 a dimension line. A photo behind notes does not
    // count as leading: in the first case the header is 0 and the photo goes with the rest,
    // leaving the line alone.
    const Case cases[] = {
        { "no photo first", fileOf({ test::notesSegment("old"), photo }), 0, { 1 } },
        { "two photos", fileOf({ photo, photo, test::notesSegment("old") }), 2 * photo.serializedSize(), { 7, 7, 1 } },
        { "notes dropped", fileOf({ photo, test::notesSegment("old"), oldObject, oldObject }), photo.serializedSize(),
            { 7, 1 } },
    };
    // Added once, before the loop: each case saves the same single line over a different file.
    act([&] { addLine(0); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(path, c.file);
        ASSERT_TRUE(rig.run([&] {
            canvas().startAutosaveSession();
            canvas().performAutosaveShouldBeInBackground(false);
        }));
        EXPECT_EQ(session().autosaveFileHeaderLenght(), c.header);
        const auto read = test::segmentsIn(path);
        EXPECT_TRUE(read.whole);
        EXPECT_EQ(test::typesOf(read.segments), c.types);
        EXPECT_TRUE(
            std::equal(c.file.begin(), c.file.begin() + std::ptrdiff_t(c.header), test::readBytes(path).begin()));
        // Ending the session makes the next case's start measure the header of the newly written
        // file.
        ASSERT_TRUE(rig.run([&] { canvas().endAutosave(); }));
    }
}

// Three requests are made but two saves are expected: those arriving during the first save are
// merged into one, which takes the notes as they are when it runs.
TEST_F(AutosaveTest, RequestsDuringARunningSaveGiveExactlyOneMoreSaveOfTheLastChange)
{
    ASSERT_TRUE(rig.run([&] { canvas().startAutosaveSession(); }));
    editor.editor->setNotes("first");
    // The first save is running while it reads the notes: two more edits and requests come then.
    editor.editor->whileNotesAreRead = [&] {
        for (const char* notes : { "second", "third" }) {
            editor.editor->setNotes(notes);
            canvas().performAutosaveShouldBeInBackground(true);
        }
    };
    canvas().performAutosaveShouldBeInBackground(true);
    ASSERT_TRUE(backgroundSaveDone(2));
    // Gives a surplus third save the time to show up before the exact count is checked.
    ASSERT_TRUE(rig.cycles(4));
    EXPECT_EQ(shellCalls(), 2);
    EXPECT_EQ(MainDrawCanvas::extractNotesFromFile(path.string()), "third");
}

// With no file on disk there is no header to keep, so the first save has to write the photo too.
// The request made meanwhile waits for it and then rewrites what lies behind the photo.
TEST_F(AutosaveTest, NewProjectsFirstSaveWritesTheWholeProjectBeforeRequestsMadeMeanwhile)
{
    fs::remove(path);
    editor.editor->setNotes("first");
    act([&] { addLine(0); });
    ASSERT_TRUE(rig.run([&] {
        session().startWithFirstSave(canvas().projectFile().takeSave());
        // Asked for while the first save is still on its way to the disk.
        editor.editor->setNotes("second");
        canvas().performAutosaveShouldBeInBackground(true);
    }));
    ASSERT_TRUE(backgroundSaveDone(2));
    EXPECT_EQ(shellCalls(), 2);
    EXPECT_EQ(session().autosaveFileHeaderLenght(), photo.serializedSize());
    // Photo, notes and line.
    EXPECT_EQ(test::segmentsIn(path).segments.size(), 3u);
    EXPECT_EQ(MainDrawCanvas::extractNotesFromFile(path.string()), "second");
    EXPECT_TRUE(canvas().fileUpdated());
}

// The new project's save is put off until its photo has been shown, and the closing save comes in
// the same piece of work, before a frame can be drawn. It must write the project itself instead of
// relying on the postponed save.
TEST_F(AutosaveTest, ClosingSaveBeforeTheNewPhotosFrameStillWritesTheNewProject)
{
    fs::remove(path);
    std::atomic<int> called = 0;
    std::atomic<bool> writtenBeforeHandBack = false;
    ASSERT_TRUE(rig.run([&] {
        canvas().setDesktopImage(test::quadrantPhoto(60, 40));
        canvas().saveNewProjectOncePhotoShown();
        canvas().saveFileWithCallback([&] {
            // Looked up inside the callback, since a check after the wait could not tell whether
            // the file was there before the hand-over.
            writtenBeforeHandBack = fs::exists(path);
            ++called;
        });
    }));
    // Each test of the condition also draws a frame, which the hand-over needs.
    ASSERT_TRUE(until([&] { return rig.frame() && called.load() == 1; }));
    EXPECT_TRUE(writtenBeforeHandBack);
    EXPECT_EQ(test::segmentsIn(path).segments.size(), 1u);
    EXPECT_EQ(shellCalls(), 1);
    EXPECT_TRUE(canvas().fileUpdated());
}

// A limit of 64 bytes is too small for the photo, so the first save fails. No partial file may
// remain, and the session goes back to idle, as there is no project file it could go on saving to.
TEST_F(AutosaveTest, NewProjectsFailedFirstSaveIsLoggedAndLeavesTheSessionIdle)
{
    test::LogCapture log;
    fs::remove(path);
    {
        // The limit has to last until the failure is logged, because the write happens after the
        // call has returned.
        const test::FileSizeLimit full(64);
        ASSERT_TRUE(rig.run([&] { session().startWithFirstSave(canvas().projectFile().takeSave()); }));
        ASSERT_TRUE(until([&] { return log.contains("new project not saved"); }));
    }
    ASSERT_TRUE(until([&] { return session().autosaveStatus() == AutosaveSession::kIdle; }));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(shellCalls(), 0);
    EXPECT_FALSE(canvas().fileUpdated());
}

// The closing save writes and ends the session before the call returns, but the callback normally
// waits for a thumbnail drawn in a later frame. With a thumbnail already in progress it is called
// at once and the held picture stays.
TEST_F(AutosaveTest, ClosingSaveSavesEndsAndHandsOverTheThumbnail)
{
    // A marker picture: once the holder no longer equals it, a new thumbnail has been handed over.
    const kit::Image earlier = test::quadrantPhoto(4, 4);
    struct Case {
        const char* name;
        bool withCallback;
        bool thumbnailInProgress;
    };
    const Case cases[] = {
        { "with a callback", true, false },
        { "without a callback", false, false },
        { "thumbnail already in progress", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> called = 0;
        act([&] {
            canvas().setThumbCallbackImageHolder(earlier);
            addLine(0.2f);
            canvas().startAutosaveSession();
        });
        ASSERT_TRUE(rig.run([&] {
            if (c.thumbnailInProgress)
                canvas().startThumbnailCreation();
            canvas().saveFileWithCallback(c.withCallback ? std::function<void()>([&] { ++called; }) : nullptr);
        }));
        EXPECT_EQ(session().autosaveStatus(), AutosaveSession::kIdle);
        // Lines pile up over the cases, one more each time, so the expected count is taken from
        // the canvas: 2, 3, then 4 segments with the photo.
        EXPECT_EQ(test::typesOf(test::segmentsIn(path).segments).size(), 1 + canvas().drawObjects().size());
        if (c.thumbnailInProgress) {
            EXPECT_EQ(called, 1);
            EXPECT_TRUE(canvas().thumbCallbackImageHolder() == earlier);
            ASSERT_TRUE(until([&] { return rig.frame() && !canvas().thumbnailCreationInProgress(); }));
            continue;
        }
        // Still 0 here, as no frame has been drawn since the save.
        EXPECT_EQ(called, 0);
        ASSERT_TRUE(until([&] { return rig.frame() && !(canvas().thumbCallbackImageHolder() == earlier); }));
        EXPECT_EQ(called, c.withCallback ? 1 : 0);
    }
}

// The background request and the closing save come in one piece of work, so the request is still
// waiting when the closing save runs. One save is to serve both and include the notes set in
// between.
TEST_F(AutosaveTest, ClosingSaveTakesOverAWaitingBackgroundSave)
{
    act([&] {
        canvas().startAutosaveSession();
        addLine(0);
    });
    ASSERT_TRUE(rig.run([&] {
        canvas().performAutosaveShouldBeInBackground(true);
        editor.editor->setNotes("late");
        canvas().saveFileWithCallback(nullptr);
    }));
    ASSERT_TRUE(rig.cycles(4));
    EXPECT_EQ(shellCalls(), 1);
    // Photo, notes, line: 8 is the notes segment, which lies between the photos and the objects.
    EXPECT_EQ(test::typesOf(test::segmentsIn(path).segments), (Types { 7, 8, 1 }));
    EXPECT_EQ(MainDrawCanvas::extractNotesFromFile(path.string()), "late");
}

// A failed save must leave the old bytes whole, and the session ready so that the user can try
// again. The closing save also tells the editor and keeps back its callback.
TEST_F(AutosaveTest, FailedSavesKeepTheOldFileAndTheSessionReady)
{
    const Bytes old = fileOf({ photo });
    act([&] {
        for (int i = 0; i < 20; ++i)
            addLine(-0.5f + 0.05f * float(i));
        canvas().startAutosaveSession();
    });
    struct Case {
        const char* name;
        std::function<void()> save;
    };
    const Case cases[] = {
        { "background",
            [&] {
                canvas().performAutosaveShouldBeInBackground(true);
                ASSERT_TRUE(until([&] { return session().autosaveStatus() == AutosaveSession::kReady; }));
            } },
        { "closing",
            [&] {
                std::atomic<int> called = 0;
                ASSERT_TRUE(rig.run([&] { canvas().saveFileWithCallback([&] { ++called; }); }));
                EXPECT_EQ(called, 0);
                // The count covers the background case run before this one too, so 1 also shows
                // that a background failure is not reported to the editor this way.
                EXPECT_EQ(std::ranges::count(editor.editor->calls(), "projectSaveFailed"), 1);
                EXPECT_EQ(session().autosaveStatus(), AutosaveSession::kReady);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Room for the old file and 64 bytes more: the photo would fit, the twenty lines
            // behind it do not. The limit ends with the block, before the file is checked.
            const test::FileSizeLimit full(old.size() + 64);
            c.save();
        }
        EXPECT_EQ(test::readBytes(path), old);
        EXPECT_EQ(shellCalls(), 0);
        EXPECT_FALSE(canvas().fileUpdated());
    }
    // Puts a folder with something in it where the project file belongs, so the save cannot
    // replace it even with enough space.
    fs::remove(path);
    fs::create_directories(path / "inside");
    cases[0].save();
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    fs::remove_all(path);

    // Space freed: Done again saves and hands over.
    std::atomic<int> called = 0;
    ASSERT_TRUE(rig.run([&] { canvas().saveFileWithCallback([&] { ++called; }); }));
    ASSERT_TRUE(until([&] { return rig.frame() && called == 1; }));
    // The photo and twenty lines. The old file has been removed by now, so the photo was written
    // anew and not kept from it.
    EXPECT_EQ(test::segmentsIn(path).segments.size(), 21u);
    EXPECT_EQ(shellCalls(), 1);
}

// Objects go on moving while background saves run. Each file has to be complete at the moment the
// shell is told of it, with the photo and fifty lines making 51 segments.
TEST_F(AutosaveTest, EveryFileWrittenWhileObjectsMoveLoadsWhole)
{
    std::vector<std::shared_ptr<LineDrawObject>> lines;
    act([&] {
        for (int i = 0; i < 50; ++i)
            lines.push_back(addLine(-0.8f + 0.03f * float(i)));
        canvas().startAutosaveSession();
    });
    int checked = 0;
    editor.editor->whileShellIsTold = [&] {
        const auto read = test::segmentsIn(path);
        EXPECT_TRUE(read.whole);
        EXPECT_EQ(read.segments.size(), 51u);
        ++checked;
    };
    for (int round = 0; round < 20; ++round) {
        // A request may meet a running save and be merged with others, so twenty rounds need not
        // give twenty saves; the test asks for at least one checked file.
        ASSERT_TRUE(rig.run([&] {
            for (const auto& line : lines)
                line->setEndPoint(line->endPoint() + Vector3f { 0.001f, 0, 0 });
            canvas().performAutosaveShouldBeInBackground(true);
        }));
        ASSERT_TRUE(rig.cycles(2));
    }
    ASSERT_TRUE(backgroundSaveDone(1));
    // The hook refers to the local `checked`, so it is taken away before that goes out of scope.
    editor.editor->whileShellIsTold = nullptr;
    EXPECT_GT(checked, 0);
}

// No save is requested here: comparing the object with its state on the undo stack finds the
// change and leads to the background save.
TEST_F(AutosaveTest, MovedLineReachesTheFileAfterItsTouchEnds)
{
    std::shared_ptr<LineDrawObject> line;
    act([&] {
        line = addLine(0);
        canvas().startAutosaveSession();
    });
    ASSERT_TRUE(rig.run([&] {
        canvas().pushObjectToUndoStack(line);
        line->setStartPoint({ -0.7f, 0.4f, 0 });
        canvas().checkUndoStackForDiscartsForObject(line);
    }));
    ASSERT_TRUE(backgroundSaveDone(1));
    const auto read = test::segmentsIn(path);
    ASSERT_EQ(read.segments.size(), 2u);
    EXPECT_EQ(read.segments[1], line->createRawDataSegment().value());
}

// Saves, loads and saves again: what was read must serialize to the same bytes, or the session
// would take the project for changed.
TEST_F(AutosaveTest, SavesOfAnUnchangedProjectLeaveTheFileAndItsDateAlone)
{
    editor.editor->setNotes("kept");
    editor.editor->setFileManagerNote("kept");
    std::shared_ptr<DrawObject> line;
    act([&] {
        const auto back = ImageDrawObject::create({ -0.8f, 0.6f, 0 }, { -0.4f, 0.3f, 0 });
        back->insertImage(test::quadrantPhoto(8, 8));
        const auto front = ImageDrawObject::create({ 0.4f, -0.3f, 0 }, { 0.8f, -0.6f, 0 });
        front->insertImage(test::quadrantPhoto(8, 8));
        front->setCanBeInFront(true);
        // Added in an order that differs from the stored one, so the test also covers the
        // reordering of pictures on saving.
        canvas().addDrawObject(front);
        line = addLine(0);
        canvas().addDrawObject(back);
        canvas().addDrawObject(
            ArcDrawObject::makeWithOrigin({ 0.2f, -0.1f, 0 }, { 0.5f, -0.3f, 0 }, { 0.2f, -0.3f, 0 }));
        canvas().addDrawObject(LabelWithFrameDrawObject::create({ -0.1f, 0.5f, 0 }, { 0.3f, 0.3f, 0 }));
    });
    ASSERT_TRUE(rig.run([&] { ASSERT_TRUE(canvas().saveFile()); }));
    act([&] {
        ASSERT_EQ(canvas().loadFile(), (ProjectFile::LoadResult { true, true, true }));
        canvas().startAutosaveSession();
    });
    // The plain picture comes first, then line, arc and framed label, and the picture allowed in
    // front comes last.
    ASSERT_EQ(test::typesOf(canvas().drawObjects()), (Types { 0, 1, 2, 6, 0 }));
    // Loading made new objects, so the pointer from before no longer belongs to the canvas; the
    // line is now at index 1.
    line = std::dynamic_pointer_cast<LineDrawObject>(canvas().drawObjects().at(1));
    ASSERT_TRUE(line);
    const Bytes stored = test::readBytes(path);
    const auto date = fs::last_write_time(path);
    // The save above may have been counted already, so later checks compare with this number and
    // not with zero.
    const long told = shellCalls();

    struct Step {
        const char* name;
        std::function<void()> save;
    };
    const Step steps[] = {
        { "an inline save",
            [&] { ASSERT_TRUE(rig.run([&] { canvas().performAutosaveShouldBeInBackground(false); })); } },
        { "the closing save",
            [&] {
                std::atomic<int> called = 0;
                ASSERT_TRUE(rig.run([&] { canvas().saveFileWithCallback([&] { ++called; }); }));
                ASSERT_TRUE(until([&] { return rig.frame() && called == 1; }));
            } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A new capture for each step, so the message of the first cannot satisfy the second.
        test::LogCapture log;
        step.save();
        ASSERT_TRUE(until([&] { return log.contains("autosave: nothing changed"); }));
        EXPECT_TRUE(test::readBytes(path) == stored);
        // Equal bytes alone would not show a rewrite with the same content; the date does.
        EXPECT_EQ(fs::last_write_time(path), date);
        EXPECT_EQ(shellCalls(), told);
    }

    // A change is written.
    ASSERT_TRUE(rig.run([&] {
        // The closing save ended the session, and a background request is refused without one.
        canvas().startAutosaveSession();
        std::static_pointer_cast<LineDrawObject>(line)->setStartPoint({ -0.7f, 0.4f, 0 });
        canvas().performAutosaveShouldBeInBackground(true);
    }));
    ASSERT_TRUE(backgroundSaveDone(told + 1));
    EXPECT_FALSE(test::readBytes(path) == stored);
}

// Loading drops an object it cannot read, so the next real save would lose its bytes for good. The
// original is therefore copied beside the project before the first changed save.
TEST_F(AutosaveTest, FirstSaveOverAPartlyReadFileKeepsItsOriginalBeside)
{
    RawDataSegment good;
    ASSERT_TRUE(rig.run([&] {
        good = LineDrawObject::makeWithSourcePoint({ -0.5f, 0, 0 }, { 0.5f, 0.1f, 0 })->createRawDataSegment().value();
    }));
    // The stated length 4 short of the payload: the line's own fields run out, the file's framing holds.
    const RawDataSegment damaged(good.type(), Bytes(good.data().begin(), good.data().end() - 4));
    const Bytes original = fileOf({ photo, good, damaged, good });
    test::writeBytes(path, original);
    const fs::path kept = ProjectFile::keptOriginalPath(path.string());
    EXPECT_EQ(kept, path.parent_path() / ".project.qlf.original");
    act([&] {
        EXPECT_EQ(canvas().loadFile(), (ProjectFile::LoadResult { true, false, true }));
        canvas().startAutosaveSession();
    });
    // Two of the three lines were readable; the damaged one in the middle did not stop the one
    // behind it.
    ASSERT_EQ(canvas().drawObjects().size(), 2u);

    const auto save = [&] { ASSERT_TRUE(rig.run([&] { canvas().performAutosaveShouldBeInBackground(false); })); };
    // An open session and a partly read file are no change in themselves, so neither the project
    // nor a copy is written.
    save();
    EXPECT_TRUE(test::readBytes(path) == original) << "nothing changed";
    EXPECT_FALSE(fs::exists(kept));

    act([&] { addLine(0.3f); });
    // A folder that is not empty at the copy's path makes keeping the original fail. The save must
    // then give up before it touches the project.
    fs::create_directories(kept / "inside");
    save();
    EXPECT_TRUE(test::readBytes(path) == original) << "the original could not be kept, so nothing is written";
    EXPECT_EQ(shellCalls(), 0);
    fs::remove_all(kept);

    // The change is still pending after the failed attempt, so the same request now goes through.
    save();
    EXPECT_TRUE(test::readBytes(kept) == original);
    // The photo, the two lines that could be read and the added one; the damaged line now exists
    // in the kept copy alone.
    EXPECT_EQ(test::typesOf(test::segmentsIn(path).segments), (Types { 7, 1, 1, 1 }));
    EXPECT_EQ(shellCalls(), 1);

    // Later saves replace the project alone.
    const auto keptDate = fs::last_write_time(kept);
    act([&] { addLine(-0.3f); });
    save();
    EXPECT_EQ(test::typesOf(test::segmentsIn(path).segments), (Types { 7, 1, 1, 1, 1 }));
    EXPECT_TRUE(test::readBytes(kept) == original);
    // The date shows that the copy was not made again; a second one would have replaced the
    // original with the already reduced project.
    EXPECT_EQ(fs::last_write_time(kept), keptDate);
}

} // namespace
