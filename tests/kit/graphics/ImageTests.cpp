/*
 * Exercises decoding, encoding and the pixel operations of images, mostly on small synthetic
 * pictures whose colours follow from their coordinates. Helpers patch valid encoded bytes by hand,
 * so a test can claim a huge size or an orientation without a stored sample file. Each test
 * asserts that a result exists before reading through it, because a missing image has no pixels to
 * look at. Orientation and scale are treated as labels beside the stored pixels, and only
 * upright() is expected to move pixels to match them.
 */
#include "kit/graphics/Image.h"
#include "tests/kit/graphics/ImageTestSupport.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <zlib.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

using kit::Image;
using kit::ImageOrientation;
using test::Argb;

namespace {

// Expected when the format was recognised from its first bytes but the rest is unusable.
constexpr int kCorrupt = 4;
using test::kTooLarge;
using test::kUnknownFormat;

// A smooth gradient: little loss at a good quality, visible loss at a poor one.
Image photoLike(int width = 96, int height = 64)
{
    // The channels stay smooth only while they fit a byte: up to 128 pixels wide and 86 high.
    // Beyond that x * 2 or y * 3 wraps to 0 and puts a hard edge in the gradient.
    return test::makeImage(width, height, [](int x, int y) {
        return Argb { 255, std::uint8_t(x * 2), std::uint8_t(y * 3), std::uint8_t(x + y) };
    });
}

// Averages over every byte, alpha included, so for two opaque images a quarter of the terms are
// zero. The loop runs over the first image's size, so the second must be at least as large, and an
// empty first image gives NaN.
double meanAbsoluteError(const Image& a, const Image& b)
{
    double total = 0;
    for (std::size_t i = 0; i < a.pixels().size(); ++i)
        total += std::abs(int(a.pixels()[i]) - int(b.pixels()[i]));
    return total / double(a.pixels().size());
}

// Overwrites bytes that must already exist; it never grows the vector. The most significant byte
// goes first: 40000 with a count of 2 becomes 0x9C, 0x40.
void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * (count - 1 - i)));
}

// Appends length, type, data and checksum in one resize. A header chunk with 13 data bytes grows
// the file by 4 + 17 + 4 = 25 bytes.
void appendPngChunk(std::vector<std::uint8_t>& png, const char* type, std::vector<std::uint8_t> data)
{
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    const std::size_t at = png.size();
    png.resize(at + 4 + body.size() + 4);
    // The length counts the data alone, while the checksum below covers type and data together,
    // which is why the two are joined in body first.
    putBigEndian(png, at, std::uint32_t(data.size()), 4);
    std::copy(body.begin(), body.end(), png.begin() + std::ptrdiff_t(at + 4));
    putBigEndian(png, at + 4 + body.size(), std::uint32_t(crc32(0, body.data(), uInt(body.size()))), 4);
}

// A PNG whose valid header announces the given size, with no image data behind it.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // The first eight bytes are places for width and height, filled in below; 8 and 6 are the bit
    // depth and the RGBA colour type.
    std::vector<std::uint8_t> ihdr = { 0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0 };
    putBigEndian(ihdr, 0, width, 4);
    putBigEndian(ihdr, 4, height, 4);
    appendPngChunk(png, "IHDR", ihdr);
    // The checksums are right and the data is empty, so a refusal for size has to come from the
    // header alone.
    appendPngChunk(png, "IDAT", {});
    appendPngChunk(png, "IEND", {});
    return png;
}

// The JPEG with its frame header claiming another size.
std::vector<std::uint8_t> withJpegFrameSize(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height)
{
    // Starts after the two-byte start marker. Behind the frame marker come a two-byte length and
    // one byte of precision, which puts the height at i + 5 and the width at i + 7; the loop bound
    // keeps both fields inside the vector.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            putBigEndian(jpeg, i + 5, height, 2);
            putBigEndian(jpeg, i + 7, width, 2);
            return jpeg;
        }
    }
    // The ASSERT macros need a function returning void, so this records the failure and hands the
    // bytes back unchanged.
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

// The JPEG with an EXIF block (little-endian TIFF) holding only an orientation entry.
std::vector<std::uint8_t> withExifOrientation(std::vector<std::uint8_t> jpeg, std::uint8_t code)
{
    const std::vector<std::uint8_t> app1 = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, // marker, length 34, identifier
        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, // TIFF header, first IFD at 8
        0x01, 0x00, // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, code, 0x00, 0x00, 0x00, // orientation, SHORT
        0x00, 0x00, 0x00, 0x00, // no next IFD
    };
    // Goes straight after the two-byte start marker, ahead of the segments the encoder wrote.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

} // namespace

TEST(Image, JpegRoundTripKeepsSizeAndHonoursQuality)
{
    const Image source = photoLike();
    const auto good = source.jpegData(0.8);
    const auto poor = source.jpegData(0.1);
    ASSERT_TRUE(good && poor);
    EXPECT_GT(good->size(), poor->size());

    const auto goodBack = Image::decode(*good);
    const auto poorBack = Image::decode(*poor);
    ASSERT_TRUE(goodBack && poorBack);
    EXPECT_EQ(goodBack->pixelWidth(), 96);
    EXPECT_EQ(goodBack->pixelHeight(), 64);
    EXPECT_TRUE(goodBack->isOpaque());
    EXPECT_LT(meanAbsoluteError(source, *goodBack), 4);
    // Compared with the good copy and not with a fixed number, so the check does not hang on the
    // encoder's exact loss.
    EXPECT_GT(meanAbsoluteError(source, *poorBack), meanAbsoluteError(source, *goodBack));
}

TEST(Image, EncodingKeepsOrientationApartFromPixels)
{
    // A portrait photo stored sideways: encoding writes the stored pixels unturned, and the
    // orientation travels separately.
    const Image stored = photoLike(6, 4).withScaleAndOrientation(2, ImageOrientation::right);
    // Stored as 6 x 4 pixels; the quarter turn swaps the sides to 4 x 6, and two pixels a point
    // make that 2 x 3 points.
    EXPECT_EQ(stored.size(), (kit::Size { 2, 3 }));
    for (const auto& encoded : { stored.pngData(), stored.jpegData(0.8) }) {
        ASSERT_TRUE(encoded);
        const auto back = Image::decode(*encoded);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixelWidth(), 6);
        EXPECT_EQ(back->pixelHeight(), 4);
        EXPECT_EQ(back->orientation(), ImageOrientation::up);
        EXPECT_EQ(back->scale(), 1);
    }
}

TEST(Image, PngRoundTripIsExactWithAlpha)
{
    const Image source = test::makeImage(
        5, 3,
        [](int x, int y) {
            // The largest value is 4 * 60 + 2 * 5 = 250, so alpha never wraps. The colours below
            // never exceed it, as premultiplied pixels require.
            const std::uint8_t alpha = std::uint8_t(x * 60 + y * 5);
            return Argb { alpha, std::uint8_t(alpha / 2), std::uint8_t(alpha / 3), alpha };
        },
        false);
    const auto png = source.pngData();
    ASSERT_TRUE(png);
    const auto back = Image::decode(*png);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isOpaque());
    // PNG stores colours without alpha multiplied in, so each pixel is converted both ways: alpha
    // 60 with red 30 is written as about 128 and must return as exactly 30.
    EXPECT_TRUE(std::ranges::equal(back->pixels(), source.pixels()));
}

TEST(Image, RefusesBrokenAndOversizedInputCleanly)
{
    const auto jpeg = photoLike().jpegData(0.8);
    const auto png = photoLike().pngData();
    ASSERT_TRUE(jpeg && png);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int code;
    };
    // Cut files keep their signature, so they count as corrupt and not as unknown. The size cases
    // differ in what they trip: 16000 x 16000 has 256 million pixels, and 40000 still fits the
    // 16-bit size fields of a JPEG, where 100000 would not.
    const Case cases[] = {
        { "empty", {}, kUnknownFormat },
        { "text", { 'h', 'e', 'l', 'l', 'o' }, kUnknownFormat },
        { "jpeg cut in half", std::vector<std::uint8_t>(jpeg->begin(), jpeg->begin() + jpeg->size() / 2), kCorrupt },
        { "jpeg signature only", { 0xFF, 0xD8, 0xFF }, kCorrupt },
        { "png cut in half", std::vector<std::uint8_t>(png->begin(), png->begin() + png->size() / 2), kCorrupt },
        { "png header of 100000 x 100000", pngHeaderOnly(100000, 100000), kTooLarge },
        { "png header of 16000 x 16000 (over the pixel cap)", pngHeaderOnly(16000, 16000), kTooLarge },
        { "jpeg header of 40000 x 40000", withJpegFrameSize(*jpeg, 40000, 40000), kTooLarge },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = Image::decode(c.bytes);
        // Stops the test here if an image did come back, since the lines below read the error.
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().domain, "kit.image");
        EXPECT_EQ(image.error().code, c.code) << image.error().message;
    }

    // The 96 x 64 picture breaks both the side limit and the pixel limit, with 6144 pixels against
    // 1000. Even its raw pixels, 24576 bytes, are below the file limit, so that one is not the
    // cause.
    const kit::ImageDecodeLimits tight { .maxSide = 64, .maxPixels = 1000, .maxFileBytes = 1 << 20 };
    EXPECT_EQ(Image::decode(*png, tight).error().code, kTooLarge);
}

TEST(Image, ReadsExifOrientationOfCameraFiles)
{
    const auto jpeg = photoLike(6, 4).jpegData(0.8);
    ASSERT_TRUE(jpeg);
    struct Case {
        std::uint8_t exif;
        ImageOrientation orientation;
    };
    // EXIF codes run from 1 to 8; 9 stands for a damaged entry, which reads as up and does not
    // fail the decode.
    const Case cases[] = {
        { 1, ImageOrientation::up },
        { 3, ImageOrientation::down },
        { 6, ImageOrientation::right },
        { 8, ImageOrientation::left },
        { 5, ImageOrientation::leftMirrored },
        { 9, ImageOrientation::up },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.exif));
        const auto image = Image::decode(withExifOrientation(*jpeg, c.exif));
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->orientation(), c.orientation);
        // The width stays 6 even for the quarter turns: decoding reports the orientation and
        // leaves the pixels as stored.
        EXPECT_EQ(image->pixelWidth(), 6);
    }
}

TEST(Image, UprightTurnsEachOrientationByItsCorners)
{
    // 2 x 3 with four distinct corners: A top left, B top right, C bottom left, D bottom right.
    const Argb A { 255, 255, 0, 0 }, B { 255, 0, 255, 0 }, C { 255, 0, 0, 255 }, D { 255, 255, 255, 0 };
    const Argb middle { 255, 9, 9, 9 };
    const Image fixture = test::makeImage(2, 3, [&](int x, int y) {
        if (y == 1)
            return middle;
        return y == 0 ? (x == 0 ? A : B) : (x == 0 ? C : D);
    });
    struct Case {
        ImageOrientation orientation;
        int width, height;
        Argb topLeft, topRight, bottomLeft, bottomRight;
    };
    // Each of the eight orientations puts the corners in a different arrangement, so mixing up any
    // two shows. For right, a clockwise turn brings C from the bottom left to the top left and A
    // to the top right; leftMirrored keeps A and D in place and swaps B with C.
    const Case cases[] = {
        { ImageOrientation::up, 2, 3, A, B, C, D },
        { ImageOrientation::down, 2, 3, D, C, B, A },
        { ImageOrientation::upMirrored, 2, 3, B, A, D, C },
        { ImageOrientation::downMirrored, 2, 3, C, D, A, B },
        { ImageOrientation::right, 3, 2, C, A, D, B },
        { ImageOrientation::left, 3, 2, B, D, A, C },
        { ImageOrientation::leftMirrored, 3, 2, A, C, B, D },
        { ImageOrientation::rightMirrored, 3, 2, D, B, C, A },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        const Image turned = fixture.withScaleAndOrientation(1, c.orientation).upright();
        // The size is asserted first because pixelAt does not check its coordinates.
        ASSERT_EQ(turned.pixelWidth(), c.width);
        ASSERT_EQ(turned.pixelHeight(), c.height);
        EXPECT_EQ(turned.orientation(), ImageOrientation::up);
        EXPECT_EQ(test::pixelAt(turned, 0, 0), c.topLeft);
        EXPECT_EQ(test::pixelAt(turned, c.width - 1, 0), c.topRight);
        EXPECT_EQ(test::pixelAt(turned, 0, c.height - 1), c.bottomLeft);
        EXPECT_EQ(test::pixelAt(turned, c.width - 1, c.height - 1), c.bottomRight);
    }
}

TEST(Image, CropsScalesAndHandsOutRgba)
{
    const Image source = test::makeImage(4, 4, [](int x, int y) {
        return Argb { 255, std::uint8_t(x * 10), std::uint8_t(y * 10), 7 };
    });
    // The rectangle counts stored pixels, whatever the scale and orientation say. Its left edge
    // 2.5 rounds down to 2 and its right edge is cut at the image's 4, leaving columns 2 and 3 of
    // rows 1 and 2; the first pixel is therefore (2, 1), with red 20 and green 10.
    const auto crop = source.withScaleAndOrientation(2, ImageOrientation::left).cropped(kit::Rect::make(2.5, 1, 9, 2));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 2);
    EXPECT_EQ(crop->pixelHeight(), 2);
    EXPECT_EQ(crop->scale(), 1);
    EXPECT_EQ(crop->orientation(), ImageOrientation::up);
    EXPECT_EQ(test::pixelAt(*crop, 0, 0), (Argb { 255, 20, 10, 7 }));
    // A rectangle wholly outside the image gives no image, not an empty one.
    EXPECT_FALSE(source.cropped(kit::Rect::make(10, 10, 2, 2)));

    // A flat colour stays flat to the edges when scaled up or down.
    const Image flat = test::makeImage(3, 3, [](int, int) { return Argb { 255, 200, 100, 50 }; });
    for (const auto& [w, h] : { std::pair { 7, 5 }, std::pair { 1, 2 } }) {
        const Image resized = flat.scaled(w, h);
        ASSERT_EQ(resized.pixelWidth(), w);
        ASSERT_EQ(resized.pixelHeight(), h);
        // A filter that mixed in transparent pixels from beyond the border would darken the
        // corners first.
        EXPECT_EQ(test::pixelAt(resized, 0, 0), (Argb { 255, 200, 100, 50 }));
        EXPECT_EQ(test::pixelAt(resized, w - 1, h - 1), (Argb { 255, 200, 100, 50 }));
    }

    std::vector<std::uint8_t> rgba(3, 0xEE); // reused and resized
    source.copyPremultipliedRGBA(rgba);
    ASSERT_EQ(rgba.size(), 64u);
    // Pixel 6 of rows four wide is (2, 1). The bytes come out red first, unlike the blue-first
    // order that pixels() holds.
    EXPECT_EQ((std::vector<std::uint8_t>(rgba.begin() + 4 * 6, rgba.begin() + 4 * 7)),
        (std::vector<std::uint8_t> { 20, 10, 7, 255 }));
}

TEST(Image, HandsBackPixelsOnlyWhenNoCopySharesThem)
{
    const auto make = [] {
        return test::makeImage(2, 2, [](int x, int y) { return Argb { 255, 9, std::uint8_t(x), std::uint8_t(y) }; });
    };
    const Image alone = make();
    const auto bytes = std::vector<std::uint8_t>(alone.pixels().begin(), alone.pixels().end());
    const auto* buffer = alone.pixels().data();
    // The argument is a temporary copy, so two images hold the buffer and taking it away would
    // pull the pixels from under the first.
    const auto taken = Image::takePixels(Image(alone));
    EXPECT_FALSE(taken) << "the first image still shares the pixels";

    Image only = make();
    // Noted before the move, since the moved-from image can no longer be asked for it.
    const auto* onlyBuffer = only.pixels().data();
    const auto back = Image::takePixels(std::move(only));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data(), onlyBuffer) << "the buffer itself comes back, not a copy";
    // Both images come from the same function, so the bytes saved from the first serve as the
    // expected ones here.
    EXPECT_EQ(*back, bytes);
    // The refused attempt left the first image with its own buffer.
    EXPECT_EQ(alone.pixels().data(), buffer);
}

TEST(Image, FileNamesForDenseScreensGiveScale)
{
    test::TempHome home;
    const auto png = photoLike(8, 6).pngData();
    ASSERT_TRUE(png);
    struct Case {
        const char* name;
        double scale;
    };
    // The scale mark may be followed by a device suffix, as in @3x~ipad, while an @ that is just
    // part of the name counts for nothing.
    const Case cases[] = { { "icon.png", 1 }, { "icon@2x.png", 2 }, { "icon_3@3x~ipad.png", 3 }, { "me@home.png", 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = home.path() / c.name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is decoded.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        const auto image = Image::decodeFile(path.string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->size().width, 8 / c.scale);
    }
    EXPECT_EQ(Image::decodeFile((home.path() / "missing.png").string()).error().code, 1);
}

TEST(Image, StretchableCapsLeaveOnePointToStretch)
{
    const Image image = photoLike(30, 20).withScaleAndOrientation(2, ImageOrientation::up); // 15 x 10 points
    // The far caps are what remains after the near cap and one point: 15 - 8 - 1 = 6 on the right
    // and 10 - 4 - 1 = 5 at the bottom. A left cap of 0 is a case apart: the right cap is then 0
    // too, not 14, and the whole width stretches.
    EXPECT_EQ(image.stretchable(8, 4).capInsets(), (kit::EdgeInsets { 4, 8, 5, 6 }));
    EXPECT_EQ(image.stretchable(0, 4).capInsets(), (kit::EdgeInsets { 4, 0, 5, 0 }));
    // stretchable returns a new image and leaves this one without caps.
    EXPECT_FALSE(image.isResizable());
}

TEST(Image, DecodesAdobeCmykJpegToRgb)
{
    // Print workflows write CMYK JPEGs with inverted ink values under an Adobe marker.
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null and 0 has the library allocate the buffer itself, and it then belongs to
    // the caller, who frees it below.
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    jpeg_mem_dest(&info, &output, &outputSize);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Reads in_color_space, so that must be set before; for CMYK input this call also turns on the
    // Adobe marker.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row of 8 x 4 bytes serves for all eight lines. The values are inverted, so 255 means no
    // ink.
    std::vector<std::uint8_t> row;
    for (int x = 0; x < 8; ++x)
        row.insert(row.end(), { 255, 0, 0, 255 }); // no cyan, full magenta and yellow, no black: red
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied out before the library's buffer is freed.
    const std::vector<std::uint8_t> bytes(output, output + outputSize);
    std::free(output);

    const auto image = Image::decode(bytes);
    ASSERT_TRUE(image) << image.error().message;
    const Argb p = test::pixelAt(*image, 4, 4);
    EXPECT_EQ(p.a, 255);
    EXPECT_GT(p.r, 245);
    EXPECT_LT(p.g, 10);
    EXPECT_LT(p.b, 10);
}

TEST(Image, JpegDecodesReducedForThumbnails)
{
    const auto jpeg = photoLike(96, 64).jpegData(0.9);
    const auto png = photoLike(96, 64).pngData();
    ASSERT_TRUE(jpeg && png);
    struct Case {
        int reduction;
        int width, height;
    };
    // The reduction goes down to the nearest of 1, 2, 4 and 8: 3 acts as 2 and 16 as 8, so a
    // caller may get a larger image than asked for and has to scale the rest itself.
    const Case cases[] = { { 1, 96, 64 }, { 2, 48, 32 }, { 3, 48, 32 }, { 4, 24, 16 }, { 8, 12, 8 }, { 16, 12, 8 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reduction);
        const auto image = Image::decode(*jpeg, {}, c.reduction);
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        // The colours survive the reduction: the top left stays dark, the bottom right bright.
        EXPECT_LT(test::pixelAt(*image, 0, 0).r, 40);
        // Red at the right edge is 95 * 2 = 190; averaged over the last eight columns it is still
        // about 183, well above the bound.
        EXPECT_GT(test::pixelAt(*image, c.width - 1, c.height - 1).r, 150);
    }
    // A PNG ignores the reduction and comes back at full size.
    EXPECT_EQ(Image::decode(*png, {}, 4)->pixelWidth(), 96);
}
