/*
 * Checks how a photo kept as a raw data segment is read, decoded for a texture and written back.
 * The first tests build segments from generated pictures and compare the sizes, orientation and
 * bytes that come out, including segments with no picture or with damaged bytes. The fixture then
 * puts a canvas on a project file in a temporary home and saves through it, so that the bytes in
 * the file can be compared with the segment the canvas holds.
 */
#include "app/canvas/CanvasPhoto.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/PhotoDecode.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/Completion.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/app/canvas/ProjectFileBytes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using test::Bytes;

kit::Size sizeOf(const kit::Image& image)
{
    return { double(image.pixelWidth()), double(image.pixelHeight()) };
}

// Equal means the same type and the same payload, in length and in bytes, so a picture encoded
// anew does not pass just because it looks alike.
bool sameBytes(const RawDataSegment& a, const RawDataSegment& b)
{
    return a.type() == b.type() && std::ranges::equal(a.data(), b.data());
}

TEST(CanvasPhoto, DecodesOnlyThePictureItsTextureNeedsAndKeepsTheStoredSegment)
{
    // Both sides count: 2400 x 2100 halves to 1200 x 1050, both at least 1025, while 2400 x 1800
    // would halve to 1200 x 900, and 900 would fall to a smaller texture side. With the 512 limit,
    // an eighth of 2400 x 1800 is 300 x 225, and 225 is below 257, so a quarter is expected.
    struct Case {
        const char* name;
        kit::Size stored;
        kit::Size texturePicture;
        int textureSideLimit = kMaxTextureSide;
    };
    // A 2048-pixel texture side serves every photo side from 1025 pixels on; a thumbnail's canvas
    // caps its texture at 512, served from 257 pixels on.
    const Case cases[] = {
        { "small photo at full size", { 60, 40 }, { 60, 40 } },
        { "halved where both texture sides stay 2048", { 2400, 2100 }, { 1200, 1050 } },
        { "full size where a half side would shrink its texture", { 2400, 1800 }, { 2400, 1800 } },
        { "an eighth for a 512-pixel texture", { 4000, 3000 }, { 500, 375 }, 512 },
        { "a quarter where an eighth would shrink the 512-pixel texture", { 2400, 1800 }, { 600, 450 }, 512 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segment = RawDataSystem::createRawDataSegmentWithImage(
            test::quadrantPhoto(int(c.stored.width), int(c.stored.height), kit::ImageOrientation::right));
        const auto photo = CanvasPhoto::fromSegment(segment, c.textureSideLimit);
        // Two layers are checked before the double dereference: the outer one is false on an
        // error, the inner one when the segment holds no picture.
        ASSERT_TRUE(photo && *photo);
        const CanvasPhoto& read = **photo;
        EXPECT_EQ(read.pixelSize(), c.stored);
        EXPECT_EQ(read.orientation(), kit::ImageOrientation::right);
        ASSERT_TRUE(read.texturePicture());
        EXPECT_EQ(sizeOf(*read.texturePicture()), c.texturePicture);
        EXPECT_EQ(read.texturePicture()->orientation(), kit::ImageOrientation::right);
        const auto full = read.image();
        ASSERT_TRUE(full);
        EXPECT_EQ(sizeOf(*full), c.stored);
        EXPECT_EQ(full->orientation(), kit::ImageOrientation::right);
        EXPECT_TRUE(sameBytes(read.segment(), segment));
        EXPECT_FALSE(read.withoutTexturePicture().texturePicture());
    }
}

TEST(CanvasPhoto, SegmentWithoutAPictureGivesNoPhotoAndADamagedOneAnError)
{
    const auto empty = CanvasPhoto::fromSegment(RawDataSystem::createRawDataSegmentWithImage(std::nullopt));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);
    // A count of 9 over a payload of 4 bytes after it.
    EXPECT_FALSE(CanvasPhoto::fromSegment(RawDataSegment(segment_type::image, { 9, 0, 0, 0, 1, 0xff, 0xd8, 0xff })));
}

TEST(PhotoDecode, HandsItsTakerTheTexturePictureOrNone)
{
    struct Case {
        const char* name;
        RawDataSegment segment;
        std::optional<kit::Size> texturePicture;
    };
    const Case cases[] = {
        { "halved for a 2048-pixel texture",
            RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(2400, 2100)), kit::Size { 1200, 1050 } },
        { "no picture", RawDataSystem::createRawDataSegmentWithImage(std::nullopt), std::nullopt },
        { "damaged", RawDataSegment(segment_type::image, { 9, 0, 0, 0, 1, 0xff, 0xd8, 0xff }), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decode = PhotoDecode::start(c.segment, kMaxTextureSide);
        kit::Completion taken;
        std::optional<kit::Size> picture;
        decode->whenDecoded([&](std::optional<CanvasPhoto> photo) {
            if (photo && photo->texturePicture())
                picture = sizeOf(*photo->texturePicture());
            taken.signal();
        });
        // The taker writes picture before it signals, so picture is read below only once the wait
        // has succeeded.
        ASSERT_TRUE(taken.waitFor(10));
        EXPECT_EQ(picture, c.texturePicture);
    }
}

// A canvas on a project file in a temporary home, with the recording editor.
class CanvasPhotoSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.path() / "Documents");
        rig = std::make_unique<test::CanvasRig>();
        ASSERT_TRUE(rig->run([&] { canvas().setCurrentOpenedProjectPath(path.string()); }));
    }

    MainDrawCanvas& canvas() { return rig->canvas(); }

    // Runs the work on the canvas's thread and then four cycles, so that what it queued gets its
    // turn before the test looks. A failed assertion here returns from act alone; the test goes
    // on.
    void act(const std::function<void()>& work)
    {
        ASSERT_TRUE(rig->run(work));
        ASSERT_TRUE(rig->cycles(4));
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A file without
    // segments gives a default segment, so front is not called on an empty list.
    RawDataSegment savedPhotoSegment()
    {
        bool saved = false;
        EXPECT_TRUE(rig->run([&] { saved = canvas().saveFile().has_value(); }));
        EXPECT_TRUE(saved);
        const auto read = test::segmentsIn(path);
        return read.segments.empty() ? RawDataSegment() : read.segments.front();
    }

    // Members are destroyed in reverse order: the rig tears its canvas down while the editor is
    // still registered and the home still exists. path is built from home, so home has to stay
    // above it.
    test::TempHome home;
    test::RegisteredEditor editor;
    std::unique_ptr<test::CanvasRig> rig;
    const fs::path path = home.path() / "Documents" / "project.qlf";
};

TEST_F(CanvasPhotoSaveTest, SavingAnOpenedProjectWritesItsPhotoAsStored)
{
    const auto stored = RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(60, 40));
    test::writeBytes(path, test::fileOf({ stored }));
    act([&] { static_cast<void>(canvas().loadFile()); });
    const auto kept = canvas().currentDocumentPhoto();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isStored());
    EXPECT_TRUE(sameBytes(savedPhotoSegment(), stored));
}

TEST_F(CanvasPhotoSaveTest, FirstSaveOfAPictureStoresItAndLetsTheFullPictureGo)
{
    act([&] { canvas().setDesktopImage(test::quadrantPhoto(60, 40, kit::ImageOrientation::left)); });
    ASSERT_FALSE(canvas().currentDocumentPhoto()->isStored());
    const auto written = savedPhotoSegment();
    const auto kept = canvas().currentDocumentPhoto();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isStored());
    EXPECT_FALSE(kept->texturePicture());
    EXPECT_TRUE(sameBytes(kept->segment(), written));
    // With the texture picture gone, the picture is still to be had at full size and with its
    // orientation.
    const auto shown = canvas().currentDocumentImage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(sizeOf(*shown), (kit::Size { 60, 40 }));
    EXPECT_EQ(shown->orientation(), kit::ImageOrientation::left);
}

} // namespace
