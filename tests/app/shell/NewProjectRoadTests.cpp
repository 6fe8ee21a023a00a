// New projects from pictures, through the whole application: the add button, its menu, the photo
// library picker, the editor on the picked photo, and the catalogue afterwards.
#include "app/capture/PhotoLibSDCont.h"
#include "app/foundation/FMPopup.h"
#include "app/foundation/ZipProgressView.h"
#include "app/model/RawDataSystem.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/kit/devices/PhotoFolder.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr std::uint8_t kPhotoSegment = 7;

// The photo segment's picture of a project file; none when it has none.
std::optional<kit::Image> photoIn(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const auto read = ProjectFileReader::readSegments(file);
    for (const auto& segment : read.segments)
        if (segment.type() == kPhotoSegment)
            if (auto image = RawDataSystem::imageFromRawDataInMemory(segment.data()); image && *image)
                return **image;
    return std::nullopt;
}

// The application on a fresh home whose photo library holds pictures the test writes.
class NewProjectRoad : public test::EditorRoad {
protected:
    NewProjectRoad() { std::filesystem::create_directories(pictures / "cloud"); }

    void SetUp() override
    {
        kit::PhotoLibrary::shared().reset();
        EditorRoad::SetUp();
    }

    void TearDown() override { kit::PhotoLibrary::shared().reset(); }

    // A landscape JPEG of one warm colour, taken at `date`.
    void addLandscapePhoto(const std::string& name, const char* date, std::uint8_t shade = 200)
    {
        test::writePicture(pictures / name, test::solidPicture(640, 480, shade, 120, 60), date);
    }

    FMPopup* shownPopup()
    {
        for (const auto& view : screen().view()->subviews())
            if (auto* popup = dynamic_cast<FMPopup*>(view.get()))
                return popup;
        return nullptr;
    }

    // Add, then "Import from Library" from the add menu: the picker shows its grid.
    [[nodiscard]] bool openPicker()
    {
        app.host().tap(screen().toolbar().addButtonView());
        app.host().advance(0.5);
        auto* popup = shownPopup();
        if (!popup)
            return false;
        screenshot("new-project-road-2-add-menu.png");
        app.host().tap(*popup->tile("newDocumentButton"));
        if (!beatUntil([&] { return root().photoLibraryPicker() != nullptr; }))
            return false;
        const auto picker = root().photoLibraryPicker();
        return beatUntil([&] {
            if (picker->cells().empty())
                return false;
            for (const auto& cell : picker->cells())
                if (!cell->thumbnail())
                    return false;
            return true;
        });
    }

    void pick(std::initializer_list<std::size_t> cells)
    {
        const auto picker = root().photoLibraryPicker();
        ASSERT_TRUE(picker);
        for (const auto index : cells) {
            auto& cell = *picker->cells().at(index);
            picker->grid().scrollRectToVisible(cell.frame(), false);
            app.host().tap(cell);
        }
        app.host().tap(picker->doneButton());
    }

    std::shared_ptr<FMFileView> tileOfFile(const std::string& name)
    {
        for (const auto& item : screen().filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->filePath() == name)
                return file;
        return nullptr;
    }

    test::ScopedEnvironment authorized { "QUILLON_PHOTO_AUTHORIZATION", "3" };
    std::filesystem::path pictures = app.home() / "Pictures";
    test::ScopedEnvironment library { "QUILLON_PHOTO_LIBRARY", pictures.c_str() };
};

TEST_F(NewProjectRoad, APickedPhotoOpensInTheLineToolTakesALineAndComesBackFirst)
{
    addLandscapePhoto("IMG_0001.jpg", "2024:05:06 07:08:09");
    screenshot("new-project-road-1-file-manager.png");
    ASSERT_TRUE(openPicker());
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("plusButtonUsed"));
    screenshot("new-project-road-3-picker.png");

    pick({ 0 });
    ASSERT_TRUE(editorShown());
    ASSERT_TRUE(beatUntil([&] { return canvas().elementMode() == 1; }));
    const kit::Image opened = screenshot("new-project-road-4-editor-on-photo.png");

    // The first save entered the project at the head of the open folder.
    auto& catalogue = screen().getXMLTree();
    const auto* folder = catalogue.getFolderByKey(folderKey());
    ASSERT_TRUE(folder);
    ASSERT_GT(folder->childCount(), 0u);
    const auto entry = getFileFromXMLElement(folder->child(0));
    ASSERT_TRUE(entry);
    const std::string path = app.home() / "Library/Application Support/Documents/Local" / entry->filePath;
    EXPECT_EQ(entry->fileSize, std::filesystem::file_size(path));
    const auto photo = photoIn(path);
    ASSERT_TRUE(photo);
    EXPECT_GT(photo->pixelHeight(), photo->pixelWidth());

    const kit::Point from { 90, 300 };
    const kit::Point to { 290, 330 };
    drawLine(from, to);
    app.host().advance(0.5);
    screenshot("new-project-road-5-line-drawn.png");

    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    screenshot("new-project-road-6-back-with-new-tile.png");
    EXPECT_EQ(test::lineSegmentsIn(path), 1u);
    const auto tile = tileOfFile(entry->filePath);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->key(), 0);
    const auto closed = getFileFromXMLElement(*catalogue.getFileByKey(static_cast<int>(tile->xmlKey()), folderKey()));
    ASSERT_TRUE(closed);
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
    EXPECT_NE(test::pixelAt(opened, middle, width), test::pixelAt(reopened, middle, width));
    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    EXPECT_TRUE(test::readFile(app.home() / "Library/Application Support/Files.xml") == stored);
}

} // namespace
