// The first road a user walks, through the whole application: a project tapped in the file manager
// opens in the editor, a line drawn, Done, and the project comes back into the catalogue.
#include "app/canvas/CanvasClaim.h"
#include "app/cloud/CloudTransfers.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Bytes.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

using test::EditorRoad;
using test::lineSegmentsIn;
using test::minute;
using test::pixelAt;
using Phase = kit::TouchPhase;

// Walks one project through open, draw, Done and reopen, and looks for the change in the catalogue
// in memory, in Files.xml, in the project file and among the thumbnails. The segment count and the
// first screenshot must come before the line is drawn, as later checks are differences against
// them.
TEST_F(EditorRoad, TappedProjectOpensTakesALineAndComesBackWithAFreshEntry)
{
    auto file = tile("Window-example");
    ASSERT_TRUE(file);
    const int key = static_cast<int>(file->xmlKey());
    auto& catalogue = screen().getXMLTree();
    // A project known to the cloud, in a folder with a composed picture.
    CatalogueFileFields hashed;
    // Title and path are repeated from the tile, so the hash is the one value meant to change.
    hashed.title = file->title();
    hashed.file = file->filePath();
    hashed.koofrHash = "0123abcd";
    ASSERT_TRUE(catalogue.updateFileWithKey(key, folderKey(), hashed));
    // The hash is set on the tile as well as in the catalogue, so that the two agree when the
    // project opens.
    file->setKoofrHash("0123abcd");
    const auto thumbnails = app.home() / "Library/Application Support/Thumbnails";
    // Both files have to exist now: the test ends by expecting them gone, which would pass without
    // proving anything if they had never been there.
    for (const char* name : { "Thumbnail_folder.png", "Thumbnail_folder_2x.png" })
        ASSERT_TRUE(test::writeFile(thumbnails / name, "png"));
    screen().folder()->setThumbnailPath("Thumbnail_folder.png");
    const std::string path = app.home() / "Library/Application Support/Documents/Local/Window-example.qlf";
    const std::size_t linesBefore = lineSegmentsIn(path);

    app.host().tap(*file);
    // Asked straight after the tap, before editorShown gets to wait: the indicator belongs to the
    // opening and must be gone once the editor is up.
    ASSERT_TRUE(screen().openFileActivityIndicator());
    EXPECT_TRUE(screen().openFileActivityIndicator()->isAnimating());
    EXPECT_TRUE(root().inEditMode());
    ASSERT_TRUE(editorShown());
    EXPECT_FALSE(screen().openFileActivityIndicator());
    const kit::Image opened = screenshot("editor-road-1-opened.png");

    canvas().setElementMode(1);
    // Both ends are kept because their middle is the point compared after the reopening.
    const kit::Point from { 90, 300 };
    const kit::Point to { 290, 330 };
    drawLine(from, to);
    screenshot("editor-road-2-line-drawn.png");

    // The save happens somewhere between these two readings of the clock, which is all the test
    // can know of its time.
    const kit::Date before = kit::Date::now();
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    const kit::Date after = kit::Date::now();
    screenshot("editor-road-3-back-in-file-manager.png");

    // The entry is built from the catalogue's own element, found by the keys used for the update
    // above, and not read off the tile.
    const auto entry = getFileFromXMLElement(*catalogue.getFileByKey(key, folderKey()));
    ASSERT_TRUE(entry);
    // Dates are compared by the minute, so a save across a boundary may carry either one: begun at
    // 10:07:59 and finished at 10:08:01, both 10:07 and 10:08 pass.
    EXPECT_TRUE(entry->modifiedDate == minute(before) || entry->modifiedDate == minute(after)) << entry->modifiedDate;
    EXPECT_EQ(entry->fileSize, std::filesystem::file_size(path));
    // Signed out, nothing is sent: the change waits marked unsent, the cloud version it was made
    // from kept beside it, so that the account's return sends it as that version's successor.
    EXPECT_EQ(entry->koofrHash, CloudTransfers::kUpdateRequired);
    // The next step swaps the last four characters, the extension, for the Retina ending: "a.png"
    // gives "a_2x.png". The path is relative to the Local folder under Thumbnails.
    EXPECT_FALSE(entry->thumbnailPath.empty());
    // Retina screens keep the "_2x" file.
    const std::string retinaName = entry->thumbnailPath.substr(0, entry->thumbnailPath.size() - 4) + "_2x.png";
    EXPECT_TRUE(std::filesystem::exists(thumbnails / "Local" / retinaName)) << retinaName;
    // Exactly one more, so a line that was lost and a line that was saved twice both fail.
    EXPECT_EQ(lineSegmentsIn(path), linesBefore + 1);
    // A changed project makes the folder's composed picture stale: both sizes are deleted, and the
    // folder's path is emptied so that it names no missing file.
    EXPECT_FALSE(std::filesystem::exists(thumbnails / "Thumbnail_folder.png"));
    EXPECT_FALSE(std::filesystem::exists(thumbnails / "Thumbnail_folder_2x.png"));
    EXPECT_EQ(screen().folder()->thumbnailPath(), "");
    EXPECT_FALSE(screen().openedItem());

    // The catalogue on disk says the same.
    std::ifstream stored(app.home() / "Library/Application Support/Files.xml");
    const std::string xml((std::istreambuf_iterator<char>(stored)), {});
    EXPECT_NE(xml.find(entry->modifiedDate), std::string::npos);
    // The old hash may not occur anywhere in the stored text, which is stricter than checking this
    // entry's hash field alone.
    EXPECT_EQ(xml.find("0123abcd"), std::string::npos);

    // A second later the tip on renaming the project points at it; a tap beside the bubble closes it.
    app.host().advance(1);
    ASSERT_TRUE(screen().renameHint());
    screenshot("editor-road-4-rename-tip.png");
    app.host().tap(kit::Point { 10, 700 });
    // The tip may take some beats to go, so its end is awaited; the next tap is meant for the tile
    // and not for the tip.
    ASSERT_TRUE(beatUntil([&] { return !screen().renameHint(); }));

    // Opened again, the line is there where it was drawn.
    app.host().tap(*tile("Window-example"));
    ASSERT_TRUE(editorShown());
    const kit::Image reopened = screenshot("editor-road-5-reopened.png");
    // This works out at (190, 315). The first picture was taken before the drawing, so another
    // colour at this point means the reopened project shows the line.
    const kit::Point middle { (from.x + to.x) / 2, (from.y + to.y) / 2 };
    const double width = app.host().window().bounds().width();
    EXPECT_NE(pixelAt(opened, middle, width), pixelAt(reopened, middle, width));
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
}

// Returns Files.xml as raw text. Comparing two calls shows a change in any entry, not just in the
// one a test works on; a rewrite with identical content goes unnoticed.
std::string storedCatalogue(const test::LaunchedApplication& app)
{
    return test::readFile(app.home() / "Library/Application Support/Files.xml");
}

// Each case takes the catalogue and the project file as text before opening and compares them
// after Done. Both cases run in one application on the same sample, so these baselines are read
// afresh in each pass.
TEST_F(EditorRoad, ClosingUnchangedOrReadOnlySendsNothingToTheCatalogue)
{
    struct Case {
        const char* name;
        bool readOnly;
        bool drawn;
    };
    for (const Case c : { Case { "unchanged", false, false }, Case { "read-only, a line drawn", true, true } }) {
        SCOPED_TRACE(c.name);
        const std::string catalogue = storedCatalogue(app);
        const std::string path = app.home() / "Library/Application Support/Documents/Local/Room-example.qlf";
        const std::string project = test::readFile(path);
        auto file = tile("Room-example");
        ASSERT_TRUE(file);
        if (c.readOnly) {
            // The screen's edit lock is the read-only flag's only source; the shell is asked directly.
            root().OpenFile(path, file->title(), "", true);
        } else {
            screen().openFile(file);
        }
        ASSERT_TRUE(editorShown());
        if (c.drawn) {
            canvas().setElementMode(1);
            // Two touches, ids 1 and 2, begin together at the ends of the first test's line and
            // end together without moving; the half second between is how long they are held.
            app.host().touch({ { 1, Phase::began, { 90, 300 } }, { 2, Phase::began, { 290, 330 } } });
            app.host().advance(0.5);
            app.host().touch({ { 1, Phase::ended, { 90, 300 } }, { 2, Phase::ended, { 290, 330 } } });
            app.host().advance(0.5);
        }
        // The date is read after the drawing, so it isolates a write made by Done. The text
        // comparison reaches further back, to before the project was opened.
        const auto date = std::filesystem::last_write_time(path);
        app.host().tap(*root().openEditorView()->doneButton());
        ASSERT_TRUE(editorGone());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole catalogues, as
        // EXPECT_EQ would.
        EXPECT_TRUE(storedCatalogue(app) == catalogue);
        // Neither writes its project file: not even its date changes.
        EXPECT_TRUE(test::readFile(path) == project);
        EXPECT_EQ(std::filesystem::last_write_time(path), date);
    }
}

// Tells which segments count as drawn objects. The damaged project test both picks its victim and
// works out the expected number of objects with it, so an object type missing here would make that
// number too low.
bool isObject(const RawDataSegment& segment)
{
    return segment.type() == 0 || segment.type() == 1 || segment.type() == 2 || segment.type() == 6;
}

// Damages the sample on disk before it is opened, then expects one alert, all the intact objects
// on the canvas, and a Done that writes nothing.
TEST_F(EditorRoad, ADamagedProjectIsToldOnceAndDoneLeavesItsBytesAsTheyWere)
{
    const std::string path = app.home() / "Library/Application Support/Documents/Local/Room-example.qlf";
    std::vector<RawDataSegment> segments;
    {
        // The inner block closes the stream before the same file is written again below.
        std::ifstream file(path, std::ios::binary);
        segments = ProjectFileReader::readSegments(file).segments;
    }
    // A copy of its first object, cut short, right behind it: the object's own fields run out, the
    // file's framing holds.
    const auto first = std::find_if(segments.begin(), segments.end(), isObject);
    ASSERT_NE(first, segments.end());
    // Four bytes are dropped from the end, so 40 bytes of data would become 36. The object must
    // hold at least four bytes for the range to be valid.
    const RawDataSegment cut(first->type(), std::vector<std::uint8_t>(first->data().begin(), first->data().end() - 4));
    // Counted before the insertion, so the cut copy is left out and the number is what the canvas
    // should hold.
    const auto objects = static_cast<std::size_t>(std::count_if(segments.begin(), segments.end(), isObject));
    // Placing the copy behind the first object, not at the end, means that reading has to go on
    // past the damage to reach any objects that follow. The insertion may move the vector's
    // storage, so the iterator is not used after this line.
    segments.insert(first + 1, cut);
    kit::ByteWriter bytes;
    for (const auto& segment : segments)
        segment.serializeToMemory(bytes);
    ASSERT_TRUE(
        test::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.bytes().data()), bytes.size())));
    // These baselines are taken after the damage: "unchanged" below means the damaged bytes, not
    // those of the sample.
    const std::string damaged = test::readFile(path);
    const std::string catalogue = storedCatalogue(app);
    const auto date = std::filesystem::last_write_time(path);

    app.host().tap(*tile("Room-example"));
    ASSERT_TRUE(editorShown());
    ASSERT_TRUE(beatUntil([&] { return !test::shownAlerts(app.host().window()).empty(); }));
    const auto alerts = test::shownAlerts(app.host().window());
    ASSERT_EQ(alerts.size(), 1u);
    // The expected text is looked up in the product's own table, so rewording the message does not
    // break the test.
    EXPECT_EQ(
        alerts.front()->message(), popup_resources::text("_DLG_PROJECT_DAMAGED_", popup_resources::kProductTable));
    // The cut copy is skipped and every intact object is kept.
    EXPECT_EQ(canvas().drawObjects().size(), objects);
    screenshot("editor-road-damaged-project-told.png");
    alerts.front()->dismissWithClickedButtonIndex(0, false);
    app.host().advance(1);
    // A second after the dismissal no other alert has followed, which is the "told once" part.
    EXPECT_TRUE(test::shownAlerts(app.host().window()).empty());

    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    EXPECT_TRUE(test::readFile(path) == damaged);
    EXPECT_EQ(std::filesystem::last_write_time(path), date);
    // No kept original beside the project either, in line with a Done that did not touch the file.
    EXPECT_FALSE(std::filesystem::exists(ProjectFile::keptOriginalPath(path)));
    EXPECT_TRUE(storedCatalogue(app) == catalogue);
}

// A canvas that exists outside the editor makes the open fail at once instead of waiting. The
// refusal must leave no indicator, edit mode or controller behind, or the later open would start
// from a half-open state.
TEST_F(EditorRoad, AnOpenWhileAHiddenCanvasLivesIsRefusedAndALaterTapOpens)
{
    test::LogCapture log;
    auto hidden = MainDrawCanvas::create(kit::Rect::make(0, 0, 100, 100));
    screen().openFile(tile("Box-example"));
    EXPECT_TRUE(log.contains("sleep"));
    EXPECT_FALSE(screen().openFileActivityIndicator());
    EXPECT_FALSE(root().inEditMode());
    EXPECT_FALSE(root().openEditorController());

    // Destroying the canvas is the only thing that changes between the two opens, so it alone
    // decides whether the second succeeds.
    hidden.reset();
    screen().openFile(tile("Box-example"));
    ASSERT_TRUE(editorShown());
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
}

// The counterpart of the refusal above: when the claim is held for a render, the open stays
// pending and goes on by itself once the claim is released.
TEST_F(EditorRoad, AnOpenWhileAHiddenRenderDrawsWaitsForItAndHoldsTheNextTilesBack)
{
    test::LogCapture log;
    // As a tile being drawn on the render queue holds it.
    auto render = CanvasClaim::takeAlone(CanvasClaim::Holder::render);
    ASSERT_TRUE(render);
    screen().openFile(tile("Box-example"));
    // Half a second passes with the claim still held, to show that the open neither gives up nor
    // enters edit mode early.
    app.host().advance(0.5);
    EXPECT_FALSE(log.contains("sleep"));
    EXPECT_TRUE(screen().openFileActivityIndicator());
    EXPECT_FALSE(root().inEditMode());
    // While the open waits no new thumbnail may start, as its render could take the claim ahead of
    // the editor.
    EXPECT_FALSE(root().canCreateThumbnail());

    // No second openFile follows: releasing the claim has to be enough to resume the one that
    // waits.
    render.reset();
    ASSERT_TRUE(editorShown());
    EXPECT_FALSE(log.contains("sleep"));
    // The path proves that the resumed open still knows which project was asked for.
    EXPECT_TRUE(canvas().currentOpenedProjectPath().ends_with("/Box-example.qlf"));
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    EXPECT_TRUE(root().canCreateThumbnail());
}

TEST_F(EditorRoad, AnEditorWithoutAGLContextGoesBackUnchangedAndTheFileOpensAgain)
{
    const std::string catalogue = storedCatalogue(app);
    screen().openFile(tile("Box-example"));
    // Only the view's existence is checked, without waiting for editorShown, because the failure
    // is to arrive while the editor is still opening.
    ASSERT_TRUE(root().openEditorView());
    // As the canvas reports a context it could not make.
    root().openEditorView()->glView()->contextFailed();
    ASSERT_TRUE(editorGone());
    EXPECT_FALSE(screen().openFileActivityIndicator());
    EXPECT_TRUE(storedCatalogue(app) == catalogue);

    // The same file again, so anything left over from the failed attempt would show here.
    screen().openFile(tile("Box-example"));
    ASSERT_TRUE(editorShown());
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
}

TEST_F(EditorRoad, TheEditorsNotesBecomeTheCatalogueNoteAtOnceUnlessReadOnly)
{
    // Read-only has to go first. Both passes use the same project and note, so after the editable
    // pass the note would already be stored and a wrong save in read-only mode would change
    // nothing to see.
    for (const bool readOnly : { true, false }) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        auto file = tile("Box-example");
        ASSERT_TRUE(file);
        const std::string path = app.home() / "Library/Application Support/Documents/Local/Box-example.qlf";
        if (readOnly)
            root().OpenFile(path, file->title(), "", true);
        else
            screen().openFile(file);
        ASSERT_TRUE(editorShown());
        const std::string catalogue = storedCatalogue(app);
        // The stored catalogue is read right after this call and before Done, which is what proves
        // that the note does not wait for the editor to close.
        root().forceNotesSave("Measured twice");
        const std::string stored = storedCatalogue(app);
        if (readOnly) {
            EXPECT_TRUE(stored == catalogue);
        } else {
            EXPECT_NE(stored.find("note=\"Measured twice\""), std::string::npos);
            EXPECT_EQ(root().getNotesFormFM(), "Measured twice");
        }
        app.host().tap(*root().openEditorView()->doneButton());
        ASSERT_TRUE(editorGone());
    }
}

TEST_F(EditorRoad, TheFullScreenIndicatorShadesTheWindowFromAnyThread)
{
    // The call returns on the other thread before the view need exist, so the test lets the main
    // thread run until it appears.
    onAnotherThread([&] { root().startActivityIndicator(); });
    ASSERT_TRUE(beatUntil([&] { return root().fullscreen() != nullptr; })) << "posted to the main thread";
    // Held past the stop, so that the view can still be asked for its superview once the root has
    // let go of it.
    const auto shade = root().fullscreen();
    ASSERT_TRUE(shade);
    EXPECT_EQ(shade->superview(), &app.host().window());
    // Last among the window's subviews and as large as its bounds, so it covers everything else.
    EXPECT_EQ(app.host().window().subviews().back(), shade);
    EXPECT_EQ(shade->frame(), app.host().window().bounds());
    ASSERT_EQ(shade->subviews().size(), 1u);
    const auto& spinner = shade->subviews().front();
    EXPECT_EQ(spinner->frame().size, (kit::Size { 100, 100 }));
    EXPECT_EQ(spinner->center(), (kit::Point { shade->bounds().width() / 2, shade->bounds().height() / 2 }));
    screenshot("editor-road-fullscreen-indicator.png");

    onAnotherThread([&] { root().stopActivityIndicator(); });
    EXPECT_TRUE(beatUntil([&] { return !root().fullscreen(); }));
    EXPECT_FALSE(shade->superview());
}

// The editor's screen stays upright whatever the device does: a turn (F5 in the window) leaves the
// window portrait and drawn, and the editor turns its canvas and controls to face the user.
TEST_F(EditorRoad, TurningTheDeviceInTheEditorTurnsItsControlsInTheUprightWindow)
{
    screen().openFile(tile("Room-example"));
    ASSERT_TRUE(editorShown());
    // Taken before the turn, as the window and the editor must both keep exactly this rectangle.
    const kit::Rect upright = app.host().window().bounds();
    const auto& editor = *root().openEditorView();

    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    ASSERT_TRUE(editorShown());
    const kit::Image turned = screenshot("editor-road-turned-landscape.png");
    EXPECT_EQ(app.host().window().bounds(), upright);
    EXPECT_EQ(editor.frame(), upright);
    EXPECT_EQ(StaticDataContainer::shared().curentInterfaceOrientation(), kit::kDeviceOrientationLandscapeLeft);
    for (const auto& bar : editor.mainGUIButtons()) {
        // The bar keeps its place and only the view inside its button turns, here by a quarter
        // turn. Both pointers are checked first because the next line goes through them.
        ASSERT_TRUE(bar->controllButton() && bar->controllButton()->addonView());
        EXPECT_EQ(
            bar->controllButton()->addonView()->transform(), kit::AffineTransform::makeRotation(std::numbers::pi / 2));
    }
    // The whole window is the editor's: neither a stale strip nor an undrawn white one.
    const double width = upright.width();
    const auto white = std::array<std::uint8_t, 4> { 255, 255, 255, 255 };
    // One point near each side, 20 in from the edge: in a window 375 wide, x is 20 and 355. A
    // strip left undrawn on either side would show up as white.
    for (const kit::Point point : { kit::Point { 20, 400 }, kit::Point { width - 20, 400 } })
        EXPECT_NE(pixelAt(turned, point, width), white);

    // The orientation is set through a static call and not on this application, so the test turns
    // it back before it ends.
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    app.host().advance(0.5);
    EXPECT_EQ(StaticDataContainer::shared().curentInterfaceOrientation(), kit::kDeviceOrientationPortrait);
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
}

// The same fixture launched as an iPad, for the way the editor is put on screen there.
class EditorRoadOnTablet : public EditorRoad {
protected:
    EditorRoadOnTablet()
        : EditorRoad("ipad")
    {
    }
};

// On the tablet the editor is presented by the file manager's screen and stays off the navigation
// stack. Both are checked, since an editor that was pushed would also count as shown.
TEST_F(EditorRoadOnTablet, TheEditorIsPresentedOverTheFileManagerAndDismissed)
{
    screen().openFile(tile("Room-example"));
    ASSERT_TRUE(editorShown());
    EXPECT_EQ(screen().presentedViewController(), root().openEditorController());
    EXPECT_NE(root().navigationController()->topViewController(), root().openEditorController());
    screenshot("editor-road-tablet-presented.png");
    canvas().setElementMode(1);
    drawLine({ 200, 400 }, { 560, 440 });
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    EXPECT_FALSE(screen().presentedViewController());
    // The hand-back must also have run: dismissing the controller alone would leave the opened
    // item set.
    EXPECT_FALSE(screen().openedItem());
}

} // namespace
