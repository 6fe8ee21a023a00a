// TIFF, GIF, BMP, ICO and XBM, each built byte by byte here so the expected pixels are known.
#include "kit/graphics/Image.h"
#include "tests/kit/graphics/ImageTestSupport.h"
#include "tests/kit/graphics/PictureFormatFiles.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kit::Image;
using kit::ImageOrientation;
using test::Argb;

using namespace test::pictures;

namespace {

using test::kTooLarge;
using test::kUnknownFormat;

} // namespace

// Takes each format through the whole route: recognised, decoded, sized from its header and
// compared pixel by pixel.
TEST(PictureFormats, DecodeToTheirPixels)
{
    struct Case {
        const char* name;
        Bytes bytes;
        Argb expected[4];
        ImageOrientation orientation;
        // False only skips the check; it does not demand that the image report itself as not
        // opaque.
        bool opaque;
    };
    // The three TIFFs expect the same pixels in the same places despite their different tags,
    // because decoding reports the orientation and leaves the stored pixels unturned.
    const Case cases[] = {
        { "bmp", bmp(2, 2), { kRed, kGreen, kBlue, kWhite }, ImageOrientation::up, true },
        { "tiff with orientation 6", tiff(2, 2, 6), { kRed, kGreen, kBlue, kWhite }, ImageOrientation::right, true },
        { "tiff with orientation 3", tiff(2, 2, 3), { kRed, kGreen, kBlue, kWhite }, ImageOrientation::down, true },
        { "tiff with orientation 7", tiff(2, 2, 7), { kRed, kGreen, kBlue, kWhite }, ImageOrientation::rightMirrored,
            true },
        { "gif", gif(2, 2), { kRed, kGreen, kBlue, kWhite }, ImageOrientation::up, false },
        { "ico, the larger picture", ico(), { kRed, kGreen, kBlue, Argb { 0, 0, 0, 0 } }, ImageOrientation::up, false },
        { "xbm", xbm("2", "2"), { kBlack, kWhite, kWhite, kBlack }, ImageOrientation::up, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Image::isDecodable(c.bytes));
        const auto image = Image::decode(c.bytes);
        ASSERT_TRUE(image) << image.error().message;
        // The size is asserted first because the loop below reads fixed positions: i = 2 is column
        // 0, row 1, the blue pixel.
        ASSERT_EQ(image->pixelWidth(), 2);
        ASSERT_EQ(image->pixelHeight(), 2);
        EXPECT_EQ(image->orientation(), c.orientation);
        EXPECT_EQ(Image::headerDisplaySize(c.bytes), image->size());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(test::pixelAt(*image, i % 2, i / 2), c.expected[i]) << "pixel " << i;
        if (c.opaque) {
            EXPECT_TRUE(image->isOpaque());
        }
    }
}

// These files hold pixel data for 2 x 2 only, so the refusal has to rest on the size in the
// header. At 100000 x 100000 a picture would have ten billion pixels, or 40 GB at 4 bytes each.
TEST(PictureFormats, RefuseHeadersOverTheLimitsAtOnce)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The negative height checks that the limit looks at the magnitude and not the sign. GIF has
    // 16-bit sizes, so its case stops at 65535.
    const Case cases[] = {
        { "tiff of 100000 x 100000", tiff(100000, 100000, 1) },
        { "bmp of 100000 x 100000", bmp(100000, 100000) },
        { "bmp of 100000 x -100000 (top-down)", bmp(100000, -100000) },
        { "gif of 65535 x 65535, its largest", gif(65535, 65535) },
        { "xbm of 100000 x 100000", xbm("100000", "100000") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = Image::decode(c.bytes);
        ASSERT_FALSE(image);
        // The exact code matters: a failure for missing pixel data would also refuse the file, but
        // for another reason.
        EXPECT_EQ(image.error().code, kTooLarge) << image.error().message;
    }
}

TEST(PictureFormats, RefuseFieldsReachingPastTheFile)
{
    Bytes icoOutOfFile = ico();
    // Byte 34 is the low byte of the second entry's offset. It turns 86 into 240, while the file
    // has 150 bytes.
    icoOutOfFile[6 + 16 + 12] = 0xF0; // the larger picture's offset, far past the end
    Bytes bmpHeaderTooLong = bmp(2, 2);
    // The header size is the little-endian number in bytes 14 to 17. Setting the first and last
    // makes 40 into 0x91000091, about 2.4 billion, which is negative if read as a signed 32-bit
    // number.
    bmpHeaderTooLong[14] = 0x91; // a header size no BMP has
    bmpHeaderTooLong[17] = 0x91;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Not const, since the fixture files are added below. The cut file keeps the 14-byte file
    // header and 16 bytes of the info header.
    std::vector<Case> cases = {
        { "ico picture past the end", icoOutOfFile },
        { "bmp header of gigabytes", bmpHeaderTooLong },
        { "bmp cut inside its header", Bytes(bmpHeaderTooLong.begin(), bmpHeaderTooLong.begin() + 30) },
    };
    const char* source = std::getenv("QUILLON_SOURCE_DIR");
    // Without the variable the test fails here, before a null pointer could be made into a string.
    ASSERT_TRUE(source);
    // The fuzzer's finds: a header size of gigabytes, and a colour count of a billion in a file of 251
    // bytes, from which the loader sized its palette buffer (4 GB).
    for (const char* name : { "bmp-header-size-of-gigabytes.bmp", "bmp-palette-of-gigabytes.bmp" }) {
        const std::string found = test::readFile(std::string(source) + "/tests/fixtures/graphics/" + name);
        // A missing or empty fixture has to fail under its own name, not pass as just another
        // refused file.
        ASSERT_FALSE(found.empty()) << name;
        cases.push_back({ name, Bytes(found.begin(), found.end()) });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = Image::decode(c.bytes);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().code, 4) << image.error().message;
        // Reading only the size must refuse the same files as a full decode.
        EXPECT_FALSE(Image::headerDisplaySize(c.bytes));
    }
}

// A TIFF named as a PNG must still decode, and text or headers of other formats must be turned
// down as unknown.
TEST(PictureFormats, ChoseByContentNeverByNameAndOnlyAmongOurs)
{
    test::TempHome home;
    const auto tiffAsPng = home.path() / "scan.png";
    const Bytes bytes = tiff(2, 2, 1);
    ASSERT_TRUE(test::writeFile(tiffAsPng, { reinterpret_cast<const char*>(bytes.data()), bytes.size() }));
    const auto image = Image::decodeFile(tiffAsPng.string());
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(test::pixelAt(*image, 1, 0), kGreen);

    struct Refused {
        const char* name;
        std::string text;
    };
    // The cursor's header differs from the icon's in its type, 2 where ico() writes 1. Its length
    // is given because the text begins with a zero byte and would otherwise be empty.
    const Refused refused[] = {
        { "svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)" },
        { "svg behind an xml declaration", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>" },
        { "xpm", "/* XPM */\nstatic char *x[] = { \"1 1 1 1\", \". c #000000\", \".\" };\n" },
        { "windows cursor", std::string("\0\0\2\0\1\0", 6) },
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const Bytes input(r.text.begin(), r.text.end());
        // The quick check and the decoder have to agree on what is refused.
        EXPECT_FALSE(Image::isDecodable(input));
        const auto decoded = Image::decode(input);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code, kUnknownFormat);
    }
}
