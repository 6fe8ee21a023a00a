/*
 * Checks what the root controller answers about project files: the notes stored in them and the
 * pictures drawn from them. Notes and single pictures are asked of a controller made on the spot,
 * without launching the application. The folder test goes the whole way instead, from a catalogue
 * written by hand through the thumbnail worker to the picture files on disk. Samples come from the
 * bundled resources and are copied before anything changes them.
 */
#include "app/canvas/CanvasPresence.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/model/RawDataSegment.h"
#include "app/model/RawDataSystem.h"
#include "app/shell/MainViewController.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string sample(const char* name)
{
    return FMSDCont::shared().resourcePath(name);
}

// A copy of a sample project with a notes segment appended.
void writeProjectWithNotes(const fs::path& path, const std::string& notes)
{
    // The copy throws if the target exists, so the path must be new. Append mode then keeps the
    // copied project and puts the notes after its last byte. The stream closes when the function
    // returns, so the caller can read the file at once.
    fs::copy_file(sample("Window-example.qlf"), path);
    auto segment = RawDataSystem::createRawDataSegmentWithString(notes);
    segment.setType(segment_type::projectNotes);
    std::ofstream file(path, std::ios::binary | std::ios::app);
    ASSERT_TRUE(segment.writeToFile(file));
}

TEST(ThumbnailAnswers, NotesComeFromTheProjectFile)
{
    test::LaunchedApplication app;
    const auto withNotes = app.home() / "with-notes.qlf";
    writeProjectWithNotes(withNotes, "Measure twice");
    struct Case {
        const char* name;
        std::string path;
        // Empty means no notes at all, which is not the same as notes with an empty text. A
        // missing file gives the same answer as a project without notes.
        std::optional<std::string> notes;
    };
    const Case cases[] = {
        { "project with notes", withNotes.string(), "Measure twice" },
        { "project without notes", sample("Window-example.qlf"), std::nullopt },
        { "no file", (app.home() / "missing.qlf").string(), std::nullopt },
    };
    MainViewController root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(root.getNoteFromFile(c.path), c.notes);
    }
}

// "Local" holds copies of the samples and a damaged project, none with a thumbnail yet.
TEST(ThumbnailAnswers, AFolderOfProjectsShowsPlaceholdersThenCurledRenderings)
{
    test::LaunchedApplication app("iphone-x");
    // The files and the catalogue go in between this first start and the launch below, which then
    // finds three entries without a thumbnail.
    const auto support = app.emptyLocalLibraryAfterFirstStart();
    fs::copy_file(sample("Window-example.qlf"), support / "Documents/Local/Window.qlf");
    fs::copy_file(sample("Room-example.qlf"), support / "Documents/Local/Room.qlf");
    std::ofstream(support / "Documents/Local/Broken.qlf") << "not a project";
    std::ofstream(support / "Files.xml") << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                            R"(<File key="1" title="Window" file="Window.qlf"></File>)"
                                            R"(<File key="2" title="Room" file="Room.qlf"></File>)"
                                            R"(<File key="3" title="Broken" file="Broken.qlf"></File>)"
                                            R"(</Folder></XML>)";
    app.launch();
    app.host().advance(1);
    auto screen = app.fileManager();
    ASSERT_TRUE(screen);
    if (auto shot = app.host().screenshot())
        test::keepArtefact(*shot, "thumbnails-placeholders.png");

    // Waits for the worker, so that the catalogue and the picture files below are final.
    ASSERT_TRUE(app.finishThumbnails());
    app.host().advance(1);
    if (auto shot = app.host().screenshot())
        test::keepArtefact(*shot, "thumbnails-rendered.png");
    auto& catalogue = screen->getXMLTree();
    for (int key : { 1, 2, 3 }) {
        SCOPED_TRACE(key);
        const auto* file = catalogue.getFileByKey(key, 1);
        ASSERT_NE(file, nullptr);
        const auto name = file->attribute("thumbnail");
        // Holds for the damaged project too: it also gets a picture and a name in the catalogue.
        ASSERT_FALSE(name.empty());
        // The catalogue gives the plain name, while the file read here is the double-scale one.
        // Dropping the last four characters and adding the suffix turns "a.png" into "a_2x.png".
        const auto picture = kit::Image::decodeFile(
            (support / "Thumbnails/Local" / (name.substr(0, name.size() - 4) + "_2x.png")).string());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), 240);
    }
    // The damaged project keeps the error picture it was rendered with: loading again asks for
    // nothing.
    screen->loadFiles(1);
    EXPECT_TRUE(screen->thumbnailWorkerIdle());
}

TEST(ThumbnailAnswers, AProjectIsRenderedOffScreenOnTheCallingThreadUnlessACanvasLives)
{
    test::LaunchedApplication app;
    MainViewController root;
    struct Case {
        const char* name;
        bool editorCanvas;
        bool picture;
    };
    const Case cases[] = { { "an editor canvas lives", true, false }, { "no canvas", false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so it covers the whole rendering in the first case and
        // is gone before the second, which must then get its picture.
        std::optional<CanvasPresence> editor;
        if (c.editorCanvas)
            editor.emplace();
        std::optional<kit::Image> picture;
        kit::Completion done;
        // The job writes to this pass's locals through references. The picture is assigned before
        // the signal, so the main thread reads it only when it is complete.
        kit::globalQueue().dispatch([&] {
            picture = root.getThumbnailImageFromFile(sample("Room-example.qlf"), { 240, 200 }, 1, 1, false);
            done.signal();
        });
        // Turns the main run loop while waiting instead of blocking it, so work posted to the main
        // thread can still run; it gives up after 120 seconds.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done.isSignalled(); }, 120));
        ASSERT_EQ(picture.has_value(), c.picture);
        if (picture) {
            EXPECT_EQ(picture->pixelWidth(), 240);
        }
    }
}

} // namespace
