/*
 * Runs the thumbnail worker on real files in a temporary home and checks both its answer and what
 * lies on the disk afterwards. The fixture writes one document, and snapshotOf describes a job for
 * it; worker.make draws the document through decodeAsDrawing, may curl the picture and may store
 * it. The tests change one condition at a time: a document that cannot be drawn, a write that
 * fails, a job with neither place nor curl. A picture in the answer and its being stored are
 * separate outcomes, so they are checked separately.
 */
#include "app/library/DocumentThumbnailWorker.h"

#include "app/library/DocumentFolders.h"
#include "app/library/FMFileManager.h"
#include "kit/foundation/FileContents.h"
#include "kit/graphics/BitmapContext.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The pixel checks rest on these numbers: a blue of 200 and a red of 30 are looked for again in
// the finished thumbnails.
const kit::Color kPhoto = kit::Color::rgb255(30, 90, 200);

kit::Image plainPicture(kit::Size size, kit::Color colour)
{
    kit::BitmapContext bitmap(size, true, 1);
    bitmap.context().setFillColor(colour);
    bitmap.context().fillRect({ {}, size });
    return bitmap.finishImage();
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    // An ofstream makes no folders, so without this the write would fail with no report.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Documents here are pictures, drawn by decoding them at the asked size: the worker's contract
// with its renderer is the same as with the editor's off-screen canvas.
std::optional<kit::Image> decodeAsDrawing(const std::string& path, kit::Size size, double, bool)
{
    auto picture = kit::Image::decodeFile(path);
    // An absent or undecodable file gives no picture, which is how the tests make the worker's
    // drawing step fail.
    if (!picture)
        return std::nullopt;
    return picture->scaled(static_cast<int>(size.width), static_cast<int>(size.height));
}

// A retina library in a temporary home: "Documents/Local" holds the documents, the stored
// thumbnails lie in "Thumbnails/Local".
class DocumentThumbnailWorkerTest : public testing::Test {
protected:
    void SetUp() override
    {
        folders.setRetinaDisplay(true);
        ASSERT_TRUE(folders.createLayout());
        fs::create_directories(root() / "Thumbnails/Local");
        // Twice the render size of 240 by 200, so the drawing is halved on both sides and keeps
        // its proportions.
        writeBytes(document("Kitchen.qlf"), *plainPicture({ 480, 400 }, kPhoto).pngData());
    }

    fs::path root() const { return home.path() / "data"; }
    fs::path document(const std::string& name) const { return root() / "Documents/Local" / name; }
    fs::path storedFile(const std::string& name) const { return root() / "Thumbnails/Local" / name; }

    DocumentThumbnailWorker::Snapshot snapshotOf(const std::string& name) const
    {
        DocumentThumbnailWorker::Snapshot snapshot;
        snapshot.fileKey = 7;
        snapshot.folderKey = 1;
        snapshot.documentPath = document(name).string();
        snapshot.renderSize = { 240, 200 };
        snapshot.curlAngle = 30;
        // 120 by 100 at a scale of 2 makes 240 by 200 pixels, the same as the render size above.
        snapshot.curl = DocumentThumbnailWorker::Curl { { 120, 100 }, 2, std::nullopt };
        snapshot.thumbnail = "Thumbnails/Local/Pic.png";
        snapshot.name = "Pic.png";
        snapshot.newName = true;
        return snapshot;
    }

    // The order matters: members are built from the top down, and each one below is built from the
    // one above it.
    test::TempHome home;
    DocumentFolders folders { root().string() };
    FMFileManager files { folders };
    DocumentThumbnailWorker worker { files, decodeAsDrawing };
};

TEST_F(DocumentThumbnailWorkerTest, ADrawnDocumentIsCurledStoredAndReported)
{
    // These bytes are no picture, so the decoding further down can succeed only if the file was
    // replaced.
    writeBytes(storedFile("Pic_2x.png"), { 'o', 'l', 'd' });
    const auto result = worker.make(snapshotOf("Kitchen.qlf"));

    EXPECT_EQ(result.fileKey, 7);
    EXPECT_EQ(result.folderKey, 1);
    EXPECT_EQ(result.name, "Pic.png");
    EXPECT_TRUE(result.newName);
    EXPECT_EQ(result.curlAngle, 30);
    ASSERT_TRUE(result.picture);
    EXPECT_TRUE(result.stored);
    // The curled page at the screen's two pixels a point, in place of the picture before.
    const auto stored = kit::Image::decodeFile(storedFile("Pic_2x.png").string());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pixelWidth(), 240);
    EXPECT_EQ(stored->pixelHeight(), 200);
    EXPECT_EQ(result.picture->pixelWidth(), 240);
    // The page shows the document's picture in its middle.
    const auto middle = test::pixelAt(*stored, 60, 120);
    // Loose bounds for the curled page: blue from 160 to 240 and red under 80. The uncurled
    // picture of the last test is held to within 4.
    EXPECT_NEAR(middle.blue, 200, 40);
    EXPECT_LT(middle.red, 80);
}

TEST_F(DocumentThumbnailWorkerTest, ADocumentThatCannotBeDrawnLeavesTheStoredPictureAsItWas)
{
    writeBytes(document("Damaged.qlf"), { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0 });
    writeBytes(storedFile("Pic_2x.png"), { 'o', 'l', 'd' });
    // Two ways to fail: the first file exists but breaks off after its opening bytes, the second
    // was never written.
    for (const char* name : { "Damaged.qlf", "Missing.qlf" }) {
        SCOPED_TRACE(name);
        const auto result = worker.make(snapshotOf(name));
        EXPECT_FALSE(result.picture);
        EXPECT_FALSE(result.stored);
        EXPECT_EQ(result.fileKey, 7);
        EXPECT_EQ(kit::readFileContents(storedFile("Pic_2x.png").string()), std::string("old"));
    }
}

TEST_F(DocumentThumbnailWorkerTest, APictureThatCannotBeStoredLeavesTheStoredOneWhereTheCatalogueNamesIt)
{
    writeBytes(storedFile("Pic_2x.png"), { 'o', 'l', 'd' });
    // Fails the step named "write" as a full disk would; the empty error code lets the other steps
    // go on.
    files.setFaultInjector([](std::string_view step) {
        return step == "write" ? std::make_error_code(std::errc::no_space_on_device) : std::error_code {};
    });
    auto snapshot = snapshotOf("Kitchen.qlf");
    snapshot.newName = false;
    const auto result = worker.make(snapshot);
    // The drawing succeeded before the write failed, so the caller still gets a picture to show.
    ASSERT_TRUE(result.picture);
    EXPECT_FALSE(result.stored);
    EXPECT_EQ(kit::readFileContents(storedFile("Pic_2x.png").string()), std::string("old"));
}

TEST_F(DocumentThumbnailWorkerTest, WithoutAPlaceOrACurlThePictureIsOnlyDrawn)
{
    auto snapshot = snapshotOf("Kitchen.qlf");
    snapshot.thumbnail.reset();
    snapshot.curl.reset();
    const auto result = worker.make(snapshot);
    ASSERT_TRUE(result.picture);
    EXPECT_FALSE(result.stored);
    // The rendered picture as it came, uncurled: its corner is the document's own colour.
    EXPECT_EQ(result.picture->pixelWidth(), 240);
    EXPECT_NEAR(test::pixelAt(*result.picture, 1, 1).blue, 200, 4);
    // Looks at the folder as a whole, so a file left under an unexpected name would be noticed
    // too.
    EXPECT_TRUE(fs::is_empty(root() / "Thumbnails/Local"));
}

} // namespace
