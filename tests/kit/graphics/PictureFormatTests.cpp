// TIFF, GIF, BMP, ICO and XBM, each built byte by byte here so the expected pixels are known.
#include "kit/graphics/Image.h"
#include "tests/kit/graphics/ImageTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kit::Image;
using kit::ImageOrientation;
using test::Argb;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kTooLarge = 3;
constexpr int kUnknownFormat = 2;

void put16(Bytes& out, unsigned value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void append(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The four pixels every fixture shows, row by row: red, green / blue, white.
const Argb kRed { 255, 255, 0, 0 };
const Argb kGreen { 255, 0, 255, 0 };
const Argb kBlue { 255, 0, 0, 255 };
const Argb kWhite { 255, 255, 255, 255 };
const Argb kBlack { 255, 0, 0, 0 };
const Argb kQuad[4] = { kRed, kGreen, kBlue, kWhite };

Bytes bmp(std::uint32_t width, std::int32_t height)
{
    // 24-bit rows, bottom row first, each padded to 4 bytes.
    Bytes pixels;
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 2; ++x) {
            const Argb& p = kQuad[y * 2 + x];
            pixels.insert(pixels.end(), { p.b, p.g, p.r });
        }
        pixels.insert(pixels.end(), { 0, 0 });
    }
    Bytes out;
    append(out, "BM");
    put32(out, std::uint32_t(14 + 40 + pixels.size()));
    put32(out, 0);
    put32(out, 14 + 40);
    put32(out, 40);
    put32(out, width);
    put32(out, std::uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // no compression
    put32(out, std::uint32_t(pixels.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Little-endian RGB, one strip, with an orientation tag.
Bytes tiff(std::uint32_t width, std::uint32_t height, unsigned orientation)
{
    struct Entry {
        unsigned tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint32_t kIfd = 8;
    constexpr unsigned kEntries = 11;
    constexpr std::uint32_t kBitsAt = kIfd + 2 + kEntries * 12 + 4;
    constexpr std::uint32_t kPixelsAt = kBitsAt + 6;
    const Entry entries[kEntries] = {
        { 256, 4, 1, width },
        { 257, 4, 1, height },
        { 258, 3, 3, kBitsAt },
        { 259, 3, 1, 1 },
        { 262, 3, 1, 2 },
        { 273, 4, 1, kPixelsAt },
        { 274, 3, 1, orientation },
        { 277, 3, 1, 3 },
        { 278, 4, 1, 2 },
        { 279, 4, 1, 12 },
        { 284, 3, 1, 1 },
    };
    Bytes out;
    append(out, { "II*\0", 4 });
    put32(out, kIfd);
    put16(out, kEntries);
    for (const auto& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.type == 3 && e.count == 1) {
            put16(out, e.value);
            put16(out, 0);
        } else {
            put32(out, e.value);
        }
    }
    put32(out, 0);
    for (int i = 0; i < 3; ++i)
        put16(out, 8);
    for (const Argb& p : kQuad)
        out.insert(out.end(), { p.r, p.g, p.b });
    return out;
}

Bytes gif(unsigned width, unsigned height)
{
    Bytes out;
    append(out, "GIF89a");
    put16(out, width);
    put16(out, height);
    out.insert(out.end(), { 0x81, 0, 0 }); // global palette of 4 colours
    for (const Argb& p : kQuad)
        out.insert(out.end(), { p.r, p.g, p.b });
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);
    put16(out, 2);
    out.push_back(0);
    // LZW, minimum code size 2: clear, 0, 1, 2, 3 (the code grows to 4 bits), end.
    out.insert(out.end(), { 2, 3, 0x44, 0x34, 0x05, 0, 0x3B });
    return out;
}

// An icon holding a black 1 x 1 picture and the 2 x 2 picture with its white pixel transparent.
Bytes ico()
{
    auto dib = [](int side, const std::vector<Argb>& rows) {
        Bytes out;
        put32(out, 40);
        put32(out, std::uint32_t(side));
        put32(out, std::uint32_t(side * 2)); // colour and mask halves
        put16(out, 1);
        put16(out, 32);
        put32(out, 0);
        put32(out, 0);
        for (int i = 0; i < 4; ++i)
            put32(out, 0);
        for (int y = side - 1; y >= 0; --y)
            for (int x = 0; x < side; ++x) {
                const Argb& p = rows[std::size_t(y * side + x)];
                out.insert(out.end(), { p.b, p.g, p.r, p.a });
            }
        for (int y = 0; y < side; ++y)
            put32(out, 0); // mask rows, 4 bytes each
        return out;
    };
    const Bytes small = dib(1, { kBlack });
    const Bytes large = dib(2, { kRed, kGreen, kBlue, Argb { 0, 0, 0, 0 } });
    Bytes out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 2);
    std::uint32_t offset = 6 + 2 * 16;
    for (const auto* picture : { &small, &large }) {
        const std::uint8_t side = picture == &small ? 1 : 2;
        out.insert(out.end(), { side, side, 0, 0 });
        put16(out, 1);
        put16(out, 32);
        put32(out, std::uint32_t(picture->size()));
        put32(out, offset);
        offset += std::uint32_t(picture->size());
    }
    out.insert(out.end(), small.begin(), small.end());
    out.insert(out.end(), large.begin(), large.end());
    return out;
}

Bytes xbm(const std::string& width, const std::string& height)
{
    Bytes out;
    append(out,
        "#define tick_width " + width + "\n#define tick_height " + height
            + "\nstatic unsigned char tick_bits[] = {\n   0x01, 0x02 };\n");
    return out;
}

} // namespace

TEST(PictureFormats, DecodeToTheirPixels)
{
    struct Case {
        const char* name;
        Bytes bytes;
        Argb expected[4];
        ImageOrientation orientation;
        bool opaque;
    };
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

TEST(PictureFormats, RefuseHeadersOverTheLimitsAtOnce)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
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
        EXPECT_EQ(image.error().code, kTooLarge) << image.error().message;
    }
}

TEST(PictureFormats, RefuseFieldsReachingPastTheFile)
{
    Bytes icoOutOfFile = ico();
    icoOutOfFile[6 + 16 + 12] = 0xF0; // the larger picture's offset, far past the end
    Bytes bmpHeaderTooLong = bmp(2, 2);
    bmpHeaderTooLong[14] = 0x91; // a header size no BMP has
    bmpHeaderTooLong[17] = 0x91;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        { "ico picture past the end", icoOutOfFile },
        { "bmp header of gigabytes", bmpHeaderTooLong },
        { "bmp cut inside its header", Bytes(bmpHeaderTooLong.begin(), bmpHeaderTooLong.begin() + 30) },
    };
    const char* source = std::getenv("QUILLON_SOURCE_DIR");
    ASSERT_TRUE(source);
    const std::string found
        = test::readFile(std::string(source) + "/tests/fixtures/graphics/bmp-header-size-of-gigabytes.bmp");
    ASSERT_FALSE(found.empty());
    cases.push_back({ "bmp the fuzzer found", Bytes(found.begin(), found.end()) });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = Image::decode(c.bytes);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().code, 4) << image.error().message;
        EXPECT_FALSE(Image::headerDisplaySize(c.bytes));
    }
}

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
    const Refused refused[] = {
        { "svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)" },
        { "svg behind an xml declaration", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>" },
        { "xpm", "/* XPM */\nstatic char *x[] = { \"1 1 1 1\", \". c #000000\", \".\" };\n" },
        { "windows cursor", std::string("\0\0\2\0\1\0", 6) },
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const Bytes input(r.text.begin(), r.text.end());
        EXPECT_FALSE(Image::isDecodable(input));
        const auto decoded = Image::decode(input);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code, kUnknownFormat);
    }
}
