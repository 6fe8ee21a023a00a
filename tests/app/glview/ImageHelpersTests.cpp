/*
 * Checks how photos are shrunk, turned upright and recognised as ready to store unchanged. The
 * size rule is tested on plain numbers, while the picture tests start from a synthetic image with
 * a different colour in each quadrant, stored under a chosen orientation tag. A helper's result is
 * then judged by its size, its tag and its four corner pixels, whose order tells a quarter turn, a
 * half turn and a mirroring apart. The test for encoded bytes reuses the same image but asks just
 * for a yes or no.
 */
#include "app/glview/ImageHelpers.h"

#include "kit/graphics/ImageCodec.h"

#include <gtest/gtest.h>

namespace {

using kit::Image;
using kit::ImageOrientation;
using Pixel = std::array<std::uint8_t, 4>;

// Channels are in red, green, blue, alpha order. All four colours are opaque, so premultiplying
// leaves their values alone and exact comparison works.
constexpr Pixel kRed { 255, 0, 0, 255 };
constexpr Pixel kGreen { 0, 255, 0, 255 };
constexpr Pixel kBlue { 0, 0, 255, 255 };
constexpr Pixel kWhite { 255, 255, 255, 255 };

// An image whose four quadrants are red (top left), green (top right), blue (bottom left) and
// white (bottom right), so every turn shows where the corners went.
Image quadrants(int width, int height, ImageOrientation orientation)
{
    std::vector<std::uint8_t> argb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer halves decide the quadrant: at width 40, columns 0 to 19 are left and 20 to
            // 39 are right.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const Pixel p = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
            // The image takes its bytes as blue, green, red, alpha, so red and blue swap places
            // against Pixel.
            argb.insert(argb.end(), { p[2], p[1], p[0], p[3] });
        }
    return Image::fromPixels(width, height, std::move(argb), 1, orientation);
}

// Copies the whole image out as RGBA on each call and picks one pixel from it. The coordinates are
// not checked, so they must lie inside the image.
Pixel pixelAt(const Image& image, int x, int y)
{
    std::vector<std::uint8_t> rgba;
    image.copyPremultipliedRGBA(rgba);
    // Rows are read as tightly packed, four bytes a pixel: in a 40 x 20 image the pixel (39, 19)
    // starts at (19 * 40 + 39) * 4 = 3196. The cast comes first so that the product is not
    // computed in int.
    const auto offset = (static_cast<std::size_t>(y) * image.pixelWidth() + x) * 4;
    return { rgba[offset], rgba[offset + 1], rgba[offset + 2], rgba[offset + 3] };
}

// The colours of the four corners: top left, top right, bottom left, bottom right.
std::array<Pixel, 4> corners(const Image& image)
{
    const int w = image.pixelWidth() - 1, h = image.pixelHeight() - 1;
    return { pixelAt(image, 0, 0), pixelAt(image, w, 0), pixelAt(image, 0, h), pixelAt(image, w, h) };
}

TEST(ImageHelpers, NewProjectPhotoSidesShrinkToAtMost5000InSinglePrecision)
{
    struct Case {
        int width, height;
        PixelSize expected;
    };
    // The exact integers are pinned, so a change of rounding or precision shows up here: 6000 x
    // 4000 gives 4999 x 3333, not 5000 x 3333. A side of exactly 5000 is within the limit. With
    // both sides over it, 6000 x 8000 gives 3124 x 4166, smaller than fitting the longer side
    // alone would need.
    const Case cases[] = {
        { 8000, 6000, { 5000, 3750 } },
        { 6000, 4000, { 4999, 3333 } },
        { 4000, 3000, { 4000, 3000 } },
        { 6000, 8000, { 3124, 4166 } },
        { 5000, 7000, { 3571, 5000 } },
        { 5000, 5000, { 5000, 5000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(normalizedProjectImageSize(c.width, c.height), c.expected);
    }
}

// The photo's orientation is applied once, when the project is made: stored upright, it shows the
// same in the editor, which draws the stored pixels, as in exports and thumbnails.
TEST(ImageHelpers, NewProjectPhotoIsStoredUprightAsItWasShown)
{
    struct Case {
        const char* name;
        int width, height;
        ImageOrientation orientation;
        int resultWidth, resultHeight;
        std::array<Pixel, 4> resultCorners;
        // Whether the result must compare equal to the source; true just for rows that are already
        // upright and within the size limit.
        bool unchanged;
    };
    // Corners are listed as seen after the turn. For "landscape right" the stored picture turns
    // clockwise: blue moves from bottom left to top left, red to top right, white to bottom left
    // and green to bottom right, and 40 x 20 becomes 20 x 40.
    const Case cases[] = {
        { "landscape up", 40, 20, ImageOrientation::up, 40, 20, { kRed, kGreen, kBlue, kWhite }, true },
        { "landscape down", 40, 20, ImageOrientation::down, 40, 20, { kWhite, kBlue, kGreen, kRed }, false },
        { "landscape left", 40, 20, ImageOrientation::left, 20, 40, { kGreen, kWhite, kRed, kBlue }, false },
        { "landscape right", 40, 20, ImageOrientation::right, 20, 40, { kBlue, kRed, kWhite, kGreen }, false },
        { "landscape mirrored", 40, 20, ImageOrientation::upMirrored, 40, 20, { kGreen, kRed, kWhite, kBlue }, false },
        { "portrait up", 20, 40, ImageOrientation::up, 20, 40, { kRed, kGreen, kBlue, kWhite }, true },
        { "portrait down", 20, 40, ImageOrientation::down, 20, 40, { kWhite, kBlue, kGreen, kRed }, false },
        { "portrait right", 20, 40, ImageOrientation::right, 40, 20, { kBlue, kRed, kWhite, kGreen }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = quadrants(c.width, c.height, c.orientation);
        const auto result = normalizeNewProjectImage(source);
        EXPECT_EQ(result == source, c.unchanged);
        EXPECT_EQ(result.orientation(), ImageOrientation::up);
        EXPECT_EQ(std::pair(result.pixelWidth(), result.pixelHeight()), std::pair(c.resultWidth, c.resultHeight));
        EXPECT_EQ(corners(result), c.resultCorners);
    }
}

// Past 5000 pixels a side the photo shrinks, whatever its orientation.
TEST(ImageHelpers, NewProjectPhotoShrinksBeforeItIsTurnedUpright)
{
    // The stored 6000 x 40 pixels shrink to 4999 x 33 (40 * 5/6 is 33.3, cut to 33), and the
    // quarter turn then swaps the sides to 33 x 4999.
    const auto result = normalizeNewProjectImage(quadrants(6000, 40, ImageOrientation::right));
    EXPECT_EQ(result.orientation(), ImageOrientation::up);
    EXPECT_EQ(std::pair(result.pixelWidth(), result.pixelHeight()), std::pair(33, 4999));
    EXPECT_EQ(corners(result), (std::array<Pixel, 4> { kBlue, kRed, kWhite, kGreen }));
}

// Picked bytes that already are the normal form are stored as they are; any other picture is
// decoded and redrawn.
TEST(ImageHelpers, NewProjectPhotoBytesAreKeptAsTheyAreOnlyInTheNormalForm)
{
    // The pixels are encoded as they stand and the orientation goes in as a tag, so rows of equal
    // size differ just in that tag. ASSERT macros cannot be used in a lambda that returns a value,
    // so a failed encoding is reported and yields empty bytes.
    const auto jpeg = [](int width, int height, ImageOrientation orientation) {
        const auto source = quadrants(width, height, ImageOrientation::up);
        auto bytes = kit::image_codec::encodeJpeg(width, height, source.pixels(), 0.9, orientation);
        EXPECT_TRUE(bytes);
        return bytes ? *bytes : std::vector<std::uint8_t> {};
    };
    // Two bytes leave the JPEG start marker and nothing that gives a size or an orientation.
    auto cut = jpeg(40, 20, ImageOrientation::up);
    cut.resize(2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool kept;
    };
    // The limit is tried on both sides of the edge: 5000 wide is kept, 5001 high is not. The PNG
    // is upright and small, so its format alone rules it out.
    const Case cases[] = {
        { "upright JPEG", jpeg(40, 20, ImageOrientation::up), true },
        { "JPEG of 5000 a side", jpeg(5000, 8, ImageOrientation::up), true },
        { "JPEG past 5000 a side", jpeg(8, 5001, ImageOrientation::up), false },
        { "JPEG turned right", jpeg(40, 20, ImageOrientation::right), false },
        { "JPEG upside down", jpeg(40, 20, ImageOrientation::down), false },
        { "JPEG mirrored", jpeg(40, 20, ImageOrientation::upMirrored), false },
        { "JPEG cut before its frame header", cut, false },
        { "PNG", quadrants(40, 20, ImageOrientation::up).pngData().value_or(std::vector<std::uint8_t> {}), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this check, a failed encoding could pass the rows that expect false for the
        // wrong reason.
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_EQ(isNewProjectImageDataInNormalForm(c.bytes), c.kept);
    }
}

TEST(ImageHelpers, TurnsAndResizesAsDisplayed)
{
    const auto landscape = quadrants(40, 20, ImageOrientation::right);
    const auto upright = imageRedrawnUpright(landscape);
    EXPECT_EQ(upright.orientation(), ImageOrientation::up);
    EXPECT_EQ(upright.pixelWidth(), 20);
    EXPECT_EQ(corners(upright), (std::array<Pixel, 4> { kBlue, kRed, kWhite, kGreen }));

    // This helper works on the stored 40 x 20 pixels. Without the flag they turn counterclockwise,
    // bringing green to the top left; with it they turn clockwise, bringing blue there.
    const auto portrait = imageTurnedToPortrait(landscape, false);
    EXPECT_EQ(portrait.orientation(), ImageOrientation::up) << "the source's tag is ignored";
    EXPECT_EQ(corners(portrait), (std::array<Pixel, 4> { kGreen, kWhite, kRed, kBlue }));
    EXPECT_EQ(corners(imageTurnedToPortrait(landscape, true)), (std::array<Pixel, 4> { kBlue, kRed, kWhite, kGreen }));
    // A picture that is already taller than wide comes back equal even with the flag set.
    const auto tall = quadrants(20, 40, ImageOrientation::up);
    EXPECT_TRUE(imageTurnedToPortrait(tall, true) == tall);
    EXPECT_EQ(corners(imageTurnedToPortrait(quadrants(20, 20, ImageOrientation::up), true)),
        (std::array<Pixel, 4> { kWhite, kBlue, kGreen, kRed }))
        << "a square turns by the half turn only";

    // Shown as 20 × 40 (turned right), so the stored pixels shrink to 20 × 10.
    const auto resized = imageResizedKeepingOrientation(landscape, 10, 20);
    EXPECT_EQ(resized.pixelWidth(), 20);
    EXPECT_EQ(resized.pixelHeight(), 10);
    EXPECT_EQ(resized.orientation(), ImageOrientation::right);
    // With an upright tag the requested sides apply to the stored pixels directly, with no swap.
    const auto plain = imageResizedKeepingOrientation(quadrants(40, 20, ImageOrientation::up), 20, 10);
    EXPECT_EQ(plain.pixelWidth(), 20);
    EXPECT_EQ(plain.pixelHeight(), 10);
}

} // namespace
