// New projects from pictures, through the whole application: the add button, its menu, the photo
// library picker, the editor on the picked photo, and the catalogue afterwards.
#include "app/foundation/NewAlertView.h"
#include "app/foundation/ZipProgressView.h"
#include "app/model/RawDataSystem.h"
#include "app/sharing/ServerCatalogue.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageCodec.h"
#include "tests/app/shell/LibraryPictureRoad.h"
#include "tests/kit/graphics/PictureFormatFiles.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Segment type that both readers below look for; segments of other types are passed over.
constexpr std::uint8_t kPhotoSegment = 7;

// The photo segment's picture of a project file, with its stored orientation; none when it has none.
std::optional<kit::Image> photoIn(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const auto read = ProjectFileReader::readSegments(file);
    for (const auto& segment : read.segments) {
        // The first photo segment that yields both a picture and an orientation code is the
        // answer. One that lacks either is passed over and the search goes on, so no value can
        // mean a missing segment or an unreadable one.
        if (segment.type() != kPhotoSegment)
            continue;
        const auto image = RawDataSystem::imageFromRawDataInMemory(segment.data());
        const auto code = RawDataSystem::imageOrientationFromRawDataInMemory(segment.data());
        if (image && *image && code)
            return (*image)->withScaleAndOrientation(1, kit::imageOrientationFromCode(*code));
    }
    return std::nullopt;
}

// The encoded picture of a project file's photo segment, byte for byte; none when it has none.
std::optional<std::vector<std::uint8_t>> photoBytesIn(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const auto read = ProjectFileReader::readSegments(file);
    // Four bytes of count and one of orientation make the five that are dropped: a segment of 105
    // bytes gives the last 100. One of five bytes or fewer holds no picture and is passed over.
    // Nothing is decoded, so the result can be compared with the picked file itself.
    for (const auto& segment : read.segments) {
        // A count and the orientation byte come before the picture.
        if (segment.type() == kPhotoSegment && segment.data().size() > 5)
            return std::vector<std::uint8_t>(segment.data().begin() + 5, segment.data().end());
    }
    return std::nullopt;
}

// A picture red on its left half and blue on its right, so that a turn shows.
kit::Image redLeftBlueRight(int width, int height)
{
    // Filled row by row from the top, four bytes to a pixel in the order blue, green, red, alpha.
    // At a width of 64, columns 0 to 31 are red and 32 to 63 blue; an odd width gives the extra
    // column to blue.
    std::vector<std::uint8_t> bgra;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bgra.insert(bgra.end(),
                x < width / 2 ? std::initializer_list<std::uint8_t> { 30, 30, 220, 255 }
                              : std::initializer_list<std::uint8_t> { 220, 30, 30, 255 });
    return kit::Image::fromPixels(width, height, std::move(bgra));
}

// The application on a fresh home whose photo library holds pictures the test writes.
class NewProjectRoad : public test::LibraryPictureRoad {
protected:
    std::shared_ptr<FMFileView> tileOfFile(const std::string& name)
    {
        // Matched by the name on disk, not by the title shown. Items that are not files fail the
        // cast and are skipped.
        for (const auto& item : screen().filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->filePath() == name)
                return file;
        return nullptr;
    }

    std::size_t entriesInFolder()
    {
        // A folder the catalogue does not know counts as empty.
        const auto* folder = screen().getXMLTree().getFolderByKey(folderKey());
        return folder ? folder->childCount() : 0;
    }

    // The editor shows a new project's photo before its first save lands; the save enters the project
    // in the open folder, which held `entriesBefore` entries.
    [[nodiscard]] bool newProjectEntered(std::size_t entriesBefore)
    {
        // The count must be taken before the pick. Taken later it might already include the new
        // entry, and the wait would then run out.
        return beatUntil([&] { return entriesInFolder() > entriesBefore; });
    }

    // Whether a computer may take the open folder's `name` now: create it when no document has it,
    // else delete the one that does. Refused while the editor holds the name.
    [[nodiscard]] bool computerMayTake(const std::string& name)
    {
        // Asking has effects. With a tile of that name the document is really removed when the
        // answer is yes; without one, a file is started on the computer's side and given up again.
        auto computers = ServerCatalogue::create(screen().documentLibrary());
        if (const auto file = tileOfFile(name))
            return computers->fileServerRemoveFile(static_cast<int>(file->xmlKey()), folderKey()) == 0;
        std::string diskName;
        // A key above zero means the name was granted. The started file is then abandoned, so the
        // question itself does not leave the name held.
        const int key = computers->fileServerCreateFileStart(name, folderKey(), diskName);
        if (key > 0)
            computers->fileServerAbandonFile(key, folderKey());
        return key > 0;
    }

    // The catalogue as raw text: comparing two readings shows any change at all, be it a new
    // entry, a date or a size.
    std::string catalogueOnDisk() { return test::readFile(app.home() / "Library/Application Support/Files.xml"); }

    std::size_t projectsOnDisk()
    {
        // Adds one for an entry ending in ".qlf" and nothing for the rest, so thumbnails or other
        // files in the folder do not disturb the count. The folder must exist, since no error code
        // is taken here.
        std::size_t count = 0;
        for (const auto& entry :
            std::filesystem::directory_iterator(app.home() / "Library/Application Support/Documents/Local"))
            count += entry.path().extension() == ".qlf";
        return count;
    }

    std::size_t temporaryProjects()
    {
        std::size_t count = 0;
        // The temporary folder may be missing; the error is then dropped and the count is zero.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(app.home() / "tmp", ignored))
            count += entry.path().filename().string().starts_with("tempFile");
        return count;
    }
};

TEST_F(NewProjectRoad, APickedPhotoOpensInTheLineToolTakesALineAndComesBackFirst)
{
    addLandscapePhoto("IMG_0001.jpg", "2024:05:06 07:08:09");
    screenshot("new-project-road-1-file-manager.png");
    ASSERT_TRUE(openPicker());
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("plusButtonUsed"));
    screenshot("new-project-road-3-picker.png");

    // Counted before the pick, as `newProjectEntered` needs it.
    const std::size_t entries = entriesInFolder();
    pick({ 0 });
    ASSERT_TRUE(editorShown());
    // The editor can be up before its tool is set, so the mode is waited for rather than read
    // once.
    ASSERT_TRUE(beatUntil([&] { return canvas().elementMode() == 1; }));
    // Kept for the end of the test, where it stands for the photo without a line.
    const kit::Image opened = screenshot("new-project-road-4-editor-on-photo.png");
    ASSERT_TRUE(newProjectEntered(entries));

    // The first save entered the project at the head of the open folder.
    auto& catalogue = screen().getXMLTree();
    const auto* folder = catalogue.getFolderByKey(folderKey());
    ASSERT_TRUE(folder);
    ASSERT_GT(folder->childCount(), 0u);
    const auto entry = getFileFromXMLElement(folder->child(0));
    ASSERT_TRUE(entry);
    const std::string path = app.home() / "Library/Application Support/Documents/Local" / entry->filePath;
    // The catalogue records the size of the file, so the entry has to agree with the disk as soon
    // as the first save is in.
    EXPECT_EQ(entry->fileSize, std::filesystem::file_size(path));
    const auto photo = photoIn(path);
    ASSERT_TRUE(photo);
    // Stored as it was taken: landscape pixels, upright.
    EXPECT_GT(photo->pixelWidth(), photo->pixelHeight());
    EXPECT_EQ(photo->orientation(), kit::ImageOrientation::up);

    // The line runs from (90, 300) to (290, 330), so its middle, looked at after reopening, is
    // (190, 315).
    const kit::Point from { 90, 300 };
    const kit::Point to { 290, 330 };
    drawLine(from, to);
    app.host().advance(0.5);
    screenshot("new-project-road-5-line-drawn.png");

    // Read before Done because closing stamps the project with the current minute. If the clock
    // passes from 10:59 to 11:00 during the close, either minute is right, and the check below
    // accepts both.
    const kit::Date before = kit::Date::now();
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    screenshot("new-project-road-6-back-with-new-tile.png");
    // The line reached the file itself, not just the canvas.
    EXPECT_EQ(test::lineSegmentsIn(path), 1u);
    const auto tile = tileOfFile(entry->filePath);
    ASSERT_TRUE(tile);
    // `key()` is the tile's place in the grid, zero being the first; `xmlKey()` is what finds the
    // same project in the catalogue.
    EXPECT_EQ(tile->key(), 0);
    // The entry is read again, because closing with a change brings a new date, a thumbnail and a
    // new file size.
    const auto closed = getFileFromXMLElement(*catalogue.getFileByKey(static_cast<int>(tile->xmlKey()), folderKey()));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->modifiedDate == test::minute(before) || closed->modifiedDate == test::minute(kit::Date::now()))
        << closed->modifiedDate;
    EXPECT_FALSE(closed->thumbnailPath.empty());
    EXPECT_EQ(closed->fileSize, std::filesystem::file_size(path));

    // Reopened, the line is where it was drawn; closed unchanged, the catalogue stays as it was.
    const std::string stored = test::readFile(app.home() / "Library/Application Support/Files.xml");
    app.host().advance(1);
    screen().openFile(tile);
    ASSERT_TRUE(editorShown());
    const kit::Image reopened = screenshot("new-project-road-7-reopened.png");
    const kit::Point middle { (from.x + to.x) / 2, (from.y + to.y) / 2 };
    const double width = app.host().window().bounds().width();
    // The same point in both pictures: bare photo in the first, the drawn line in the second.
    // Equal colours would mean the line was lost or came back elsewhere.
    EXPECT_NE(test::pixelAt(opened, middle, width), test::pixelAt(reopened, middle, width));
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    // Compared as a plain condition, so a failure does not print both catalogues in full.
    EXPECT_TRUE(test::readFile(app.home() / "Library/Application Support/Files.xml") == stored);
}

// A photo taken in landscape (red on the left, blue on the right) opens upright in the editor, as its
// thumbnail shows it afterwards: the picture's orientation was applied once, when the project was made.
TEST_F(NewProjectRoad, ALandscapePhotoOpensUprightInTheEditorAsInItsThumbnail)
{
    test::writePicture(pictures / "IMG_0002.jpg", redLeftBlueRight(640, 480), "2024:05:06 07:08:09");
    ASSERT_TRUE(openPicker());
    pick({ 0 });
    ASSERT_TRUE(editorShown());
    const double width = app.host().window().bounds().width();
    const double height = app.host().window().bounds().height();
    // A quarter and three quarters across the window, well to either side of the border between
    // red and blue.
    const kit::Point left { width * 0.25, height * 0.45 };
    const kit::Point right { width * 0.75, height * 0.45 };
    kit::Image shown = screenshot("new-project-road-landscape-photo-upright.png");
    // The photo may come onto the canvas some beats after the editor opens, so a new screenshot is
    // taken at each try. The halves were written with 220 and 30; limits of 180 and 90 leave room
    // for what JPEG coding and scaling change. A picture turned sideways or mirrored would not
    // meet all four conditions.
    ASSERT_TRUE(beatUntil([&] {
        shown = screenshot("new-project-road-landscape-photo-upright.png");
        const auto l = test::pixelAt(shown, left, width);
        const auto r = test::pixelAt(shown, right, width);
        // Screenshot bytes are blue, green, red, alpha.
        return l[2] > 180 && l[0] < 90 && r[0] > 180 && r[2] < 90;
    })) << "red left, blue right";

    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    screenshot("new-project-road-landscape-photo-tile.png");
    const auto* folder = screen().getXMLTree().getFolderByKey(folderKey());
    ASSERT_TRUE(folder && folder->childCount() > 0);
    const auto entry = getFileFromXMLElement(folder->child(0));
    ASSERT_TRUE(entry);
    const auto tile = tileOfFile(entry->filePath);
    ASSERT_TRUE(tile && tile->image());
    // Any turn still noted on the thumbnail is applied first, so the pixels read below lie as a
    // viewer sees them.
    const kit::Image thumbnail = tile->image()->upright();
    EXPECT_GT(thumbnail.pixelWidth(), thumbnail.pixelHeight());
    const int y = thumbnail.pixelHeight() / 2;
    const auto pixel = [&](int x) {
        // Four bytes to a pixel, rows one after another. In a thumbnail 100 wide and 75 high, y is
        // 37 and column 12 starts at (37 * 100 + 12) * 4 = 14848, with red two bytes further on.
        // The answer is red first, then blue.
        const auto bytes = thumbnail.pixels();
        const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(thumbnail.pixelWidth())
                            + static_cast<std::size_t>(x))
            * 4;
        return std::array<int, 2> { bytes[at + 2], bytes[at] };
    };
    // One eighth and seven eighths across stay clear of the blended columns in the middle.
    EXPECT_GT(pixel(thumbnail.pixelWidth() / 8)[0], 180) << "red on the left";
    EXPECT_GT(pixel(thumbnail.pixelWidth() * 7 / 8)[1], 180) << "blue on the right";
}

// A turn of the phone (F5 in the window) leaves the file manager's window upright; the picker opened
// after it lays its grid out for that window, and a swipe brings every photo into reach.
TEST_F(NewProjectRoad, ThePickerOpenedAfterATurnFitsTheUprightWindowAndReachesEveryPhoto)
{
    // The photos are a minute apart, from 07:00 to 07:39, so their order by date has no ties. The
    // shade runs from 60 to 216 and so fits its byte without wrapping.
    for (int n = 0; n < 40; ++n)
        addLandscapePhoto(kit::format("IMG_%04d.jpg", std::int64_t { n }),
            kit::format("2024:05:06 07:%02d:00", std::int64_t { n }).c_str(), static_cast<std::uint8_t>(60 + n * 4));
    const kit::Rect window = app.host().window().bounds();
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    app.host().advance(0.5);
    // A precondition for the rest: the turn must leave the window's bounds alone, since the cells
    // are measured against the width taken before it.
    ASSERT_EQ(app.host().window().bounds(), window);

    ASSERT_TRUE(openPicker());
    const auto picker = root().photoLibraryPicker();
    app.host().advance(0.5);
    screenshot("new-project-road-picker-after-a-turn.png");
    auto& grid = picker->grid();
    // Grid and cells are both converted with a null view, which puts them in one coordinate system
    // where they can be compared, wherever the grid has scrolled to.
    const kit::Rect gridOnScreen = grid.convertRectToView(grid.bounds(), nullptr);
    auto inView = [&](const PhotoLibAsset& cell) {
        return gridOnScreen.contains(cell.convertRectToView(cell.bounds(), nullptr));
    };
    // Just the horizontal extent is checked for all the cells; above and below, they may lie
    // outside the window until the grid scrolls.
    for (const auto& cell : picker->cells()) {
        const kit::Rect onScreen = cell->convertRectToView(cell->bounds(), nullptr);
        EXPECT_GE(onScreen.minX(), 0);
        EXPECT_LE(onScreen.maxX(), window.width());
    }
    // It opens on the newest photos; swipes down reach the oldest.
    EXPECT_TRUE(inView(*picker->cells().back()));
    // The oldest photo must start out of view, or the swipes below would prove nothing.
    EXPECT_FALSE(inView(*picker->cells().front()));
    const double middle = gridOnScreen.midX();
    // At most ten swipes, ending as soon as the oldest photo is in view. A grid that does not
    // scroll leaves the loop after the tenth and fails the check that follows.
    for (int swipe = 0; swipe < 10 && !inView(*picker->cells().front()); ++swipe) {
        // The finger starts 20 below the grid's top edge and lifts 20 above its bottom edge, so
        // the stroke stays within the grid.
        app.host().swipe({ middle, gridOnScreen.minY() + 20 }, { middle, gridOnScreen.maxY() - 20 });
        // Lets the scrolling come to rest, so that the next look at the cells does not catch them
        // moving.
        app.host().advance(2);
    }
    EXPECT_TRUE(inView(*picker->cells().front()));
    screenshot("new-project-road-picker-after-a-turn-oldest.png");
    // Done with nothing picked closes the picker.
    app.host().tap(picker->doneButton());
    EXPECT_TRUE(beatUntil([&] { return !picker->superview(); }));
}

// A picked JPEG that is already upright is stored byte for byte, neither decoded in full nor encoded
// again; one whose EXIF block turns it is stored upright, turned once as the project is made. Either
// opens upright.
TEST_F(NewProjectRoad, APickedJpegIsStoredAsPickedWhenUprightAndTurnedOnceOtherwise)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    const auto halves = redLeftBlueRight(kWidth, kHeight);
    struct Case {
        const char* name;
        kit::ImageOrientation exif;
        bool asPicked;
        // Where the stored picture's red half lies: on the left, or (turned right) on top.
        bool redOnTop;
    };
    // Both cases encode the same pixels and differ in the EXIF orientation alone, so a difference
    // in what is stored comes from that.
    const Case cases[] = {
        { "upright", kit::ImageOrientation::up, true, false },
        { "turned right", kit::ImageOrientation::right, false, true },
    };
    // Raised by one second for each case, so the second picture is newer than the first and the
    // last cell is the one just written.
    std::time_t taken = 1'600'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jpeg = kit::image_codec::encodeJpeg(kWidth, kHeight, halves.pixels(), 0.9, c.exif);
        ASSERT_TRUE(jpeg);
        const auto picked = pictures / (std::string(c.name) + ".jpg");
        test::writeBytes(picked, *jpeg);
        test::setModificationTime(picked, ++taken); // the newest, last in the grid
        ASSERT_TRUE(openPicker());
        const std::size_t entries = entriesInFolder();
        pick({ root().photoLibraryPicker()->cells().size() - 1 });
        ASSERT_TRUE(editorShown());
        // The editor is asked for its photo before the save is waited for: in both cases it must
        // already be upright.
        const auto shown = canvas().currentDocumentPhoto();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->orientation(), kit::ImageOrientation::up);
        ASSERT_TRUE(newProjectEntered(entries));

        const auto* folder = screen().getXMLTree().getFolderByKey(folderKey());
        ASSERT_TRUE(folder && folder->childCount() > 0);
        const auto entry = getFileFromXMLElement(folder->child(0));
        ASSERT_TRUE(entry);
        const std::string path = app.home() / "Library/Application Support/Documents/Local" / entry->filePath;
        const auto stored = photoBytesIn(path);
        ASSERT_TRUE(stored);
        // Checked both ways: the upright picture must match the picked file exactly, and the
        // turned one must differ from it.
        EXPECT_EQ(*stored == *jpeg, c.asPicked);
        const auto photo = photoIn(path);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->orientation(), kit::ImageOrientation::up);
        // The turn swaps the sides: 64 by 48 becomes 48 by 64. An orientation merely noted and not
        // applied to the pixels would leave the width at 64.
        EXPECT_EQ(photo->pixelWidth(), c.redOnTop ? kHeight : kWidth);
        const auto isRed = [&](int x, int y) {
            const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(photo->pixelWidth())
                                + static_cast<std::size_t>(x))
                * 4;
            return photo->pixels()[at + 2] > 180 && photo->pixels()[at] < 90;
        };
        const int w = photo->pixelWidth();
        const int h = photo->pixelHeight();
        // For the upright picture the points are (8, 24) for red and (56, 24) for not red. For the
        // turned one, 48 by 64, they are (24, 8) near the top and (24, 56) near the bottom.
        EXPECT_TRUE(c.redOnTop ? isRed(w / 2, h / 8) : isRed(w / 8, h / 2));
        EXPECT_FALSE(c.redOnTop ? isRed(w / 2, h * 7 / 8) : isRed(w * 7 / 8, h / 2));

        // The editor has to be gone before the next case opens the picker again.
        app.host().tap(*root().openEditorView()->doneButton());
        ASSERT_TRUE(editorGone());
    }
}

// A picked JPEG whose header reads but whose data is cut short makes no project: the editor opened
// for it while it decodes closes unsaved, and the prepared item is closed as a cancel closes it.
TEST_F(NewProjectRoad, APickedJpegThatDoesNotDecodeMakesNoProject)
{
    addLandscapePhoto("IMG_0005.jpg", "2024:05:06 07:08:09");
    // Taken before the picker opens, so whatever the failed pick might write would show as a
    // difference.
    const std::string catalogue = catalogueOnDisk();
    const std::size_t before = projectsOnDisk();
    ASSERT_TRUE(openPicker());
    const auto picked = pictures / "IMG_0005.jpg";
    std::string bytes = test::readFile(picked);
    // The file is cut after the picker has opened on the whole one. The first three fifths stay,
    // 600 bytes of 1000, which keeps the header at the front and loses the end of the picture
    // data.
    bytes.resize(bytes.size() * 3 / 5);
    ASSERT_TRUE(test::writeFile(picked, bytes));
    pick({ 0 });
    // The editor may come and go by itself here, so its end is what is waited for: no opened item
    // and no edit mode. Nothing is tapped to close it.
    ASSERT_TRUE(beatUntil([&] { return !screen().openedItem() && !root().inEditMode(); }));
    ASSERT_TRUE(editorGone());
    EXPECT_EQ(projectsOnDisk(), before);
    EXPECT_TRUE(catalogueOnDisk() == catalogue);
}

TEST_F(NewProjectRoad, SeveralPicksBecomeProjectsWithoutTheEditorAndTheOverlayAlwaysGoes)
{
    struct Case {
        const char* name;
        int pictures;
        bool gone; // the pictures vanish between the pick and the fetch
        // The texts the overlay may show, in order. The percent is a whole number rounded down:
        // one of three gives 33, two of three 66. A picture that could not be fetched still counts
        // as a step, so two missing ones go through 50 to 100.
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        { "three pictures", 3, false,
            { "Importing photos 0%", "Importing photos 33%", "Importing photos 66%", "Importing photos 100%" } },
        { "two, both gone", 2, true, { "Importing photos 0%", "Importing photos 50%", "Importing photos 100%" } },
    };
    // Runs on through the cases, so the second one adds IMG_4 and IMG_5 and does not write over
    // the first one's pictures.
    int added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::filesystem::path> files;
        for (int n = 0; n < c.pictures; ++n) {
            const std::string name = "IMG_" + std::to_string(++added) + ".jpg";
            addLandscapePhoto(name, "2024:05:06 07:08:09", static_cast<std::uint8_t>(60 + 40 * n));
            files.push_back(pictures / name);
        }
        const std::size_t before = projectsOnDisk();
        const std::size_t entriesBefore = screen().getXMLTree().getFolderByKey(folderKey())->childCount();
        ASSERT_TRUE(openPicker());
        const auto picker = root().photoLibraryPicker();
        std::vector<std::size_t> cells;
        // The newest pictures are at the end of the grid. With five cells and two pictures to
        // pick, the indexes are 3 and 4.
        for (std::size_t n = picker->cells().size() - static_cast<std::size_t>(c.pictures); n < picker->cells().size();
             ++n)
            cells.push_back(n);
        for (const auto index : cells) {
            auto& cell = *picker->cells().at(index);
            // A tap lands where the cell lies on the screen, so the cell is scrolled into view
            // first, without animation.
            picker->grid().scrollRectToVisible(cell.frame(), false);
            app.host().tap(cell);
        }
        // The pictures are removed after they are picked and before Done, so the picker still
        // offers them while the import finds nothing.
        if (c.gone)
            for (const auto& file : files)
                std::filesystem::remove(file);
        app.host().tap(picker->doneButton());
        // Taken straight after the tap, before the clock moves. The pointer keeps the overlay
        // alive, so its text and its superview can be read to the end.
        const auto overlay = root().progressView();
        ASSERT_TRUE(overlay);
        std::vector<std::string> texts { overlay->textLabel().text() };
        // A text is noted when it differs from the last one, so a step that lasts many beats
        // appears once.
        ASSERT_TRUE(beatUntil([&] {
            if (texts.back() != overlay->textLabel().text())
                texts.push_back(overlay->textLabel().text());
            return overlay->superview() == nullptr;
        }));
        // Sampled a beat at a time: a step may pass between two samples, never come out of order.
        auto next = c.texts.begin();
        for (const auto& text : texts) {
            // The search goes on from the last match: 0, 66, 100 passes with 33 unseen, while 66
            // followed by 33 finds nothing and fails.
            next = std::find(next, c.texts.end(), text);
            ASSERT_NE(next, c.texts.end()) << text << " in " << testing::PrintToString(texts);
        }
        EXPECT_EQ(texts.back(), c.texts.back());
        EXPECT_FALSE(root().inEditMode());
        EXPECT_FALSE(screen().openedItem());
        // The import must leave none of its temporary project files behind, whether or not the
        // pictures could be read.
        EXPECT_EQ(temporaryProjects(), 0u);
        const int made = c.gone ? 0 : c.pictures;
        EXPECT_EQ(projectsOnDisk(), before + static_cast<std::size_t>(made));
        const auto* folder = screen().getXMLTree().getFolderByKey(folderKey());
        // The catalogue and the folder on disk are checked apart, since a project could reach one
        // without the other.
        ASSERT_EQ(folder->childCount(), entriesBefore + static_cast<std::size_t>(made));
        // New projects enter at the head of the folder, so the ones just made are children 0 to
        // `made - 1`. When none was made the loop does not run.
        for (int n = 0; n < made; ++n) {
            const auto entry = getFileFromXMLElement(folder->child(static_cast<std::size_t>(n)));
            ASSERT_TRUE(entry);
            EXPECT_TRUE(entry->title.starts_with("Project")) << entry->title;
            ASSERT_TRUE(photoIn(app.home() / "Library/Application Support/Documents/Local" / entry->filePath));
        }
        // Pictures that have vanished are passed over without an alert.
        EXPECT_FALSE(test::shownAlert());
    }
    screenshot("new-project-road-several-picks.png");
}

TEST_F(NewProjectRoad, ACloudPictureShowsItsDownloadAndWithoutNetworkOrOnCancelNothingIsMade)
{
    addLandscapePhoto("cloud/IMG_0002.jpg", "2024:05:06 07:08:09");
    // Slow enough for the download to last several beats, so that a percent above zero can be
    // seen.
    kit::PhotoLibrary::shared().setDownloadRate(20'000);

    // Downloaded: the percent shows on the overlay, which fades 0.2 s after 0.55 s once the editor opens.
    ASSERT_TRUE(openPicker());
    pick({ 0 });
    ASSERT_TRUE(beatUntil([&] { return root().progressView() != nullptr; }));
    const auto overlay = root().progressView();
    // Waits for the text to move on from zero, which shows that the download's progress reaches
    // the overlay and not just its first text.
    ASSERT_TRUE(beatUntil([&] { return overlay->textLabel().text() != "Downloading photo from iCloud... 0%"; }));
    EXPECT_TRUE(overlay->textLabel().text().starts_with("Downloading photo from iCloud... "))
        << overlay->textLabel().text();
    EXPECT_TRUE(overlay->textLabel().text().ends_with("%"));
    screenshot("new-project-road-cloud-download.png");
    // The root lets go of the overlay before the overlay leaves the screen, which is why the test
    // holds it by its own pointer.
    ASSERT_TRUE(beatUntil([&] { return root().progressView() == nullptr; }));
    // Half a second is still short of the 0.55 s delay, so the overlay is there. With 0.3 s more
    // the total is 0.8 s, past the 0.75 s at which the fade ends.
    app.host().advance(0.5);
    EXPECT_TRUE(overlay->superview());
    app.host().advance(0.3);
    EXPECT_FALSE(overlay->superview());
    ASSERT_TRUE(editorShown());
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());

    struct Case {
        const char* name;
        bool networkOff;
    };
    for (const Case c : { Case { "network off", true }, Case { "picker cancelled", false } }) {
        SCOPED_TRACE(c.name);
        // Dated a day after the first photo, so the new one lies last in the grid, where the pick
        // below takes it.
        addLandscapePhoto(std::string("cloud/IMG_") + (c.networkOff ? "0003" : "0004") + ".jpg", "2024:05:07 07:08:09");
        // The second case turns the network on again, so its empty result comes from the cancel
        // and not from the first case's setting.
        kit::PhotoLibrary::shared().setNetworkAvailable(!c.networkOff);
        const std::string catalogue = catalogueOnDisk();
        const std::size_t before = projectsOnDisk();
        ASSERT_TRUE(openPicker());
        if (c.networkOff) {
            pick({ root().photoLibraryPicker()->cells().size() - 1 });
        } else {
            // The cancel is handed to the root directly, with the open picker as its argument, in
            // place of a tap.
            root().photoLibraryPickerDidCancel(*root().photoLibraryPicker());
        }
        // With no opened item left, the prepared project has been given up; the second that
        // follows gives a late save time to show itself in the counts.
        ASSERT_TRUE(beatUntil([&] { return !screen().openedItem(); }));
        app.host().advance(1);
        EXPECT_FALSE(root().inEditMode());
        EXPECT_FALSE(root().progressView());
        EXPECT_FALSE(root().photoLibraryPicker());
        EXPECT_EQ(projectsOnDisk(), before);
        EXPECT_TRUE(catalogueOnDisk() == catalogue);
        // An alert may or may not have come. One that has is dismissed, so that it does not lie
        // over the next case.
        if (auto alert = test::shownAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        app.host().advance(0.5);
    }
}

TEST_F(NewProjectRoad, ImportedPicturesOpenTheEditorWhenTheirExtensionAndDataAreAPicture)
{
    struct Case {
        const char* name;
        test::pictures::Bytes bytes;
        bool accepted;
    };
    const auto png = test::solidPicture(64, 48, 30, 160, 90).pngData();
    ASSERT_TRUE(png);
    using namespace test::pictures;
    // The last two rows fail for opposite reasons: real PNG data under an extension that is not
    // taken, and an accepted extension over data that is no picture. The first row shows that
    // capitals in the extension do not matter.
    const Case cases[] = {
        { "scan.PNG", *png, true },
        { "scan.tif", tiff(2, 2, 1), true },
        { "scan.gif", gif(2, 2), true },
        { "scan.bmp", bmp(2, 2), true },
        { "scan.ico", ico(), true },
        { "scan.xbm", xbm("2", "2"), true },
        { "scan.heic", *png, false },
        { "scan.jpg", Bytes { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c' }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = app.home() / "Inbox" / c.name;
        test::writeBytes(source, c.bytes);
        const std::string catalogue = catalogueOnDisk();
        const std::size_t before = projectsOnDisk();
        const auto file = screen().createNewFileWithTitle(std::nullopt, "qlf");
        // The source is given as a file URL here; the tests further down hand over a bare path.
        screen().openFileCreateFromImportedFile(file, "file://" + source.string());
        // A refusal is checked straight after the call, with no beat in between: the prepared item
        // must already be let go by then.
        if (!c.accepted) {
            EXPECT_FALSE(root().inEditMode());
            EXPECT_FALSE(screen().openedItem());
            EXPECT_EQ(projectsOnDisk(), before);
            continue;
        }
        ASSERT_TRUE(editorShown());
        // The editor works on the very item prepared above, not on another made for it.
        EXPECT_EQ(screen().openedItem(), file);
        // Entered only when the editor closes changed.
        EXPECT_TRUE(catalogueOnDisk() == catalogue);
        app.host().tap(*root().openEditorView()->doneButton());
        ASSERT_TRUE(editorGone());
    }
}

TEST_F(NewProjectRoad, APhotoForAnEditorThatCannotOpenIsToldAndLeavesNoOpenItem)
{
    const auto source = app.home() / "Inbox/scan.png";
    const auto png = test::solidPicture(64, 48, 30, 160, 90).pngData();
    ASSERT_TRUE(png);
    test::writeBytes(source, *png);
    const std::size_t before = projectsOnDisk();
    // A canvas that is alive keeps the editor from opening, so this one is held until the alert
    // has been seen.
    auto hidden = MainDrawCanvas::create(kit::Rect::make(0, 0, 100, 100));
    screen().openFileCreateFromImportedFile(screen().createNewFileWithTitle(std::nullopt, "qlf"), source.string());
    EXPECT_FALSE(root().inEditMode());
    EXPECT_FALSE(screen().openedItem());
    app.host().advance(0.5);
    // The alert is looked for after half a second, while the edit mode and the opened item were
    // checked at once: the item is let go without waiting for an answer.
    auto alert = test::shownAlert();
    ASSERT_TRUE(std::dynamic_pointer_cast<NewAlertView>(alert));
    screenshot("new-project-road-editor-busy.png");
    alert->dismissWithClickedButtonIndex(0, false);
    hidden.reset();
    app.host().advance(0.5);
    // Counted after the canvas is gone and the clock has moved, so a project saved late would show
    // as well.
    EXPECT_EQ(projectsOnDisk(), before);
}

// The name chosen for a new project is held against computers until the editor takes it: a road
// that ends without the editor must let it go.
TEST_F(NewProjectRoad, EveryRoadThatEndsWithoutTheEditorLetsTheNewProjectsNameGo)
{
    addLandscapePhoto("IMG_0001.jpg", "2024:05:06 07:08:09", 80);
    addLandscapePhoto("IMG_0002.jpg", "2024:05:06 07:08:09", 160);
    const auto source = app.home() / "Inbox/scan.png";
    const auto png = test::solidPicture(64, 48, 30, 160, 90).pngData();
    ASSERT_TRUE(png);
    // Each road answers the disk name its new item held.
    struct Case {
        const char* name;
        // Returns the disk name rather than the tile, because the question to the computers is
        // asked by name once the road is over.
        std::function<std::string()> road;
    };
    const Case cases[] = {
        { "the editor cannot open: a canvas lives",
            [&] {
                test::writeBytes(source, *png);
                // Ends with the road, so the canvas is gone before the name is asked for.
                auto hidden = MainDrawCanvas::create(kit::Rect::make(0, 0, 100, 100));
                const auto file = screen().createNewFileWithTitle(std::nullopt, "qlf");
                screen().openFileCreateFromImportedFile(file, source.string());
                app.host().advance(0.5);
                if (const auto alert = test::shownAlert())
                    alert->dismissWithClickedButtonIndex(0, false);
                return file->filePath();
            } },
        { "several picks adopted without the editor",
            [&] {
                // EXPECT and not ASSERT: a fatal assertion returns without a value, which a
                // function answering a string cannot do.
                EXPECT_TRUE(openPicker());
                // Read while the picker is open; once the picks are adopted, the screen has no
                // opened item to ask.
                const auto file = std::dynamic_pointer_cast<FMFileView>(screen().openedItem());
                // Two cells, since a single pick would open the editor and so take another road.
                pick({ 0, 1 });
                EXPECT_TRUE(beatUntil([&] { return !root().progressView(); }));
                return file ? file->filePath() : std::string();
            } },
        { "the camera closed",
            [&] {
                screen().setActionState(4);
                // The choice is made on the screen directly, without opening the menu, and brings
                // up the camera.
                screen().addMenuChoice(9);
                app.host().advance(0.5);
                // Read before the camera closes, for closing it lets the item go.
                const auto file = std::dynamic_pointer_cast<FMFileView>(screen().openedItem());
                if (root().cameraView())
                    root().cameraView()->closeButtonAction();
                app.host().advance(0.5);
                return file ? file->filePath() : std::string();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.road();
        // An empty name would mean that the road prepared no item, and the question below would
        // then prove nothing.
        ASSERT_FALSE(name.empty());
        EXPECT_FALSE(root().inEditMode());
        // Whether or not a document of that name exists, the answer must be yes. A name still held
        // would be refused.
        EXPECT_TRUE(computerMayTake(name));
    }
}

TEST_F(NewProjectRoad, TheAddButtonOnlyClosesAnOpenSheetAndAClosedCameraMakesNothing)
{
    // The sheet has no delegate, so closing it sets off nothing else and the effect of the add
    // button stands alone.
    auto sheet = std::make_shared<kit::ActionSheet>(
        "", std::weak_ptr<kit::ActionSheetDelegate>(), "Cancel", "Delete", std::vector<std::string> {});
    sheet->showInView(*screen().view());
    // The accessor gives a reference, so the test's sheet takes the place of the screen's own
    // confirmation sheet and the add button finds it there.
    screen().confirmationSheet() = sheet;
    app.host().advance(0.5);
    ASSERT_TRUE(sheet->isVisible());
    // One tap does one thing: the sheet closes and the add menu stays shut.
    app.host().tap(screen().toolbar().addButtonView());
    app.host().advance(0.5);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(shownPopup());
    // Emptied so that the camera part starts with no sheet for the screen to deal with.
    screen().confirmationSheet().reset();

    const std::string catalogue = catalogueOnDisk();
    const std::size_t before = projectsOnDisk();
    screen().setActionState(4);
    screen().addMenuChoice(9);
    // The choice uses up the action state at once, before the clock moves.
    EXPECT_EQ(screen().actionState(), 0);
    app.host().advance(0.5);
    ASSERT_TRUE(root().cameraView());
    root().cameraView()->closeButtonAction();
    app.host().advance(0.5);
    // After closing, the camera view, the opened item and the edit mode must all be gone, with
    // disk and catalogue as they were before the choice.
    EXPECT_FALSE(root().cameraView());
    EXPECT_FALSE(screen().openedItem());
    EXPECT_FALSE(root().inEditMode());
    EXPECT_EQ(projectsOnDisk(), before);
    EXPECT_TRUE(catalogueOnDisk() == catalogue);
}

} // namespace
