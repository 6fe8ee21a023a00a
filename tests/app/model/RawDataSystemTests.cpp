/*
 * Checks how texts and images become segment payloads and come back. Both kinds begin with a
 * four-byte little-endian count of the bytes behind it; a text follows as UTF-32 with a mark, an
 * image as one orientation byte and the encoded file. The readers return two layers: an error when
 * the count does not fit the payload, and an empty optional when the payload is sound but holds no
 * usable text or image.
 */
#include "app/model/RawDataSystem.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <gtest/gtest.h>

namespace {

using test::serialized;

} // namespace

TEST(RawDataSystem, WritesTextAsMarkedUtf32)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint8_t> serialized;
    };
    // For "abc" the count is 16, a mark of 4 bytes plus three units of 4, and the payload length
    // is 20 because it includes the count itself. The empty text gets no mark, only a count of 0.
    const Case cases[] = {
        { "abc", "abc",
            test::bytes(
                { 4, 20, 0, 0, 0, 16, 0, 0, 0, 0xff, 0xfe, 0, 0, 0x61, 0, 0, 0, 0x62, 0, 0, 0, 0x63, 0, 0, 0 }) },
        { "empty text", "", test::bytes({ 4, 4, 0, 0, 0, 0, 0, 0, 0 }) },
        { "outside the Basic Multilingual Plane", "\xF0\x9F\x93\x90", // U+1F4D0, one unit
            test::bytes({ 4, 12, 0, 0, 0, 8, 0, 0, 0, 0xff, 0xfe, 0, 0, 0xd0, 0xf4, 0x01, 0 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segment = RawDataSystem::createRawDataSegmentWithString(c.text);
        EXPECT_EQ(serialized(segment), c.serialized);
        const auto text = RawDataSystem::stringFromRawDataInMemory(segment.data());
        ASSERT_TRUE(text);
        if (c.text.empty())
            EXPECT_EQ(*text, std::nullopt) << "the empty text reads back as no text";
        else
            EXPECT_EQ(*text, c.text);
    }
}

TEST(RawDataSystem, ReadsTextPayloadsOnlyInsideThemselves)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool damaged;
        std::optional<std::string> text;
    };
    // A count that is cut off or points past the payload is damage. Bytes that are all there but
    // form no valid text, such as 5 bytes or the lone surrogate 0xd800, give no text and no error.
    // A mark alone is a text of length zero, which differs from no text.
    const Case cases[] = {
        { "no payload", {}, false, std::nullopt },
        { "count cut short", test::bytes({ 4, 0 }), true, std::nullopt },
        { "count past the end", test::bytes({ 8, 0, 0, 0, 0xff, 0xfe, 0, 0 }), true, std::nullopt },
        { "count near 2^32", test::bytes({ 0xff, 0xff, 0xff, 0xff, 0 }), true, std::nullopt },
        { "no multiple of four", test::bytes({ 5, 0, 0, 0, 0xff, 0xfe, 0, 0, 0x61 }), false, std::nullopt },
        { "surrogate", test::bytes({ 4, 0, 0, 0, 0x00, 0xd8, 0, 0 }), false, std::nullopt },
        { "big-endian mark", test::bytes({ 8, 0, 0, 0, 0, 0, 0xfe, 0xff, 0, 0, 0, 0x61 }), false, "a" },
        { "unmarked reads little-endian", test::bytes({ 4, 0, 0, 0, 0x61, 0, 0, 0 }), false, "a" },
        { "mark alone", test::bytes({ 4, 0, 0, 0, 0xff, 0xfe, 0, 0 }), false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = RawDataSystem::stringFromRawDataInMemory(c.payload);
        // A read succeeds exactly when the case is not damaged, so the branches below can rely on
        // it.
        ASSERT_EQ(!text, c.damaged);
        if (text)
            EXPECT_EQ(*text, c.text);
        else
            EXPECT_EQ(text.error().code, segmentDamaged);
    }
}

namespace {

// Red on the left half, blue on the right: turning the pixels would move the colours.
kit::Image halvesImage(int width, int height, kit::ImageOrientation orientation)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            // The bytes go in as B, G, R, A: 0, 0, 255, 255 is opaque red and 255, 0, 0, 255
            // opaque blue.
            pixels.insert(pixels.end(), { std::uint8_t(left ? 0 : 255), 0, std::uint8_t(left ? 255 : 0), 255 });
        }
    }
    return kit::Image::fromPixels(width, height, std::move(pixels), 2, orientation, true);
}

// B, G, R, A of the stored pixel.
std::vector<int> pixelAt(const kit::Image& image, int x, int y)
{
    // Counts on rows without padding. In an image 16 pixels wide, pixel (14, 4) begins at byte (4
    // * 16 + 14) * 4 = 312. The caller must keep x and y inside the image.
    const auto at = image.pixels().subspan(static_cast<std::size_t>((y * image.pixelWidth() + x) * 4), 4);
    return { at[0], at[1], at[2], at[3] };
}

} // namespace

TEST(RawDataSystem, StoresImagesUnturnedWithTheirOrientationByte)
{
    // Twice as wide as high, so a quarter turn would also swap the sizes checked below.
    const auto photo = halvesImage(16, 8, kit::ImageOrientation::right);
    for (const bool png : { false, true }) {
        SCOPED_TRACE(png ? "PNG" : "JPEG");
        const auto segment = png ? RawDataSystem::createRawDataSegmentWithPNGImage(photo)
                                 : RawDataSystem::createRawDataSegmentWithImage(photo);
        const auto payload = segment.data();
        ASSERT_GT(payload.size(), 5u);
        EXPECT_EQ(segment.type(), segment_type::image);
        // Five bytes come before the encoded file: the count and the orientation.
        const std::size_t encodedSize = payload.size() - 5;
        kit::ByteReader reader(payload);
        // The count covers the orientation byte too, hence one more than the encoded size.
        EXPECT_EQ(reader.readLittle<std::uint32_t>(), encodedSize + 1);
        // 3 is the stored number for the orientation right.
        EXPECT_EQ(reader.readLittle<std::uint8_t>(), 3);
        // The first two bytes tell the formats apart, which proves that each function used its own
        // encoder.
        const auto signature = reader.rest().subspan(0, 2);
        EXPECT_EQ(std::vector<std::uint8_t>(signature.begin(), signature.end()),
            png ? test::bytes({ 0x89, 'P' }) : test::bytes({ 0xff, 0xd8 }));

        EXPECT_EQ(RawDataSystem::imageOrientationFromRawDataInMemory(payload), 3);
        const auto image = RawDataSystem::imageFromRawDataInMemory(payload);
        ASSERT_TRUE(image && *image);
        EXPECT_EQ((*image)->pixelWidth(), 16);
        EXPECT_EQ((*image)->pixelHeight(), 8);
        // The turn is not applied to the image that comes back: it reports up, and a caller who
        // needs the orientation must ask for the byte separately.
        EXPECT_EQ((*image)->orientation(), kit::ImageOrientation::up);
        EXPECT_EQ((*image)->scale(), 1);
        // Both samples lie far from the colour border at x = 8, where JPEG may mix the halves. Its
        // losses are also why the checks use a threshold, while the lossless PNG must match
        // exactly.
        const auto left = pixelAt(**image, 1, 4);
        const auto right = pixelAt(**image, 14, 4);
        EXPECT_GT(left[2], 200) << "red stays on the left";
        EXPECT_GT(right[0], 200) << "blue stays on the right";
        if (png) {
            EXPECT_EQ(left, (std::vector<int> { 0, 0, 255, 255 }));
        }
    }
}

TEST(RawDataSystem, StoresAnEncodedImageByteForByteUpright)
{
    const auto jpeg = halvesImage(16, 8, kit::ImageOrientation::up).jpegData(0.9);
    ASSERT_TRUE(jpeg);
    const auto segment = RawDataSystem::createRawDataSegmentWithEncodedImage(*jpeg);
    EXPECT_EQ(segment.type(), segment_type::image);
    // The first four zeros are overwritten with the count, low byte first. The fifth stays 0, the
    // orientation up.
    std::vector<std::uint8_t> expected = test::bytes({ 0, 0, 0, 0, 0 });
    const auto count = static_cast<std::uint32_t>(jpeg->size() + 1);
    for (int byte = 0; byte < 4; ++byte)
        expected[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(count >> (8 * byte));
    expected.insert(expected.end(), jpeg->begin(), jpeg->end());
    EXPECT_TRUE(std::vector<std::uint8_t>(segment.data().begin(), segment.data().end()) == expected);
    const auto image = RawDataSystem::imageFromRawDataInMemory(segment.data());
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->pixelWidth(), 16);
}

TEST(RawDataSystem, MissingOrUnreadableImageReadsAsNone)
{
    // Without an image the payload still has a count of 1 and an orientation of 0, so it reads as
    // sound but empty.
    const auto missing = RawDataSystem::createRawDataSegmentWithImage(std::nullopt);
    EXPECT_EQ(missing.data().size(), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(missing.data().begin(), missing.data().end()), test::bytes({ 1, 0, 0, 0, 0 }));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool damaged;
        int orientation;
    };
    // The orientation does not depend on a readable image: "not an image" still gives 2. With no
    // payload or a count of 0 it falls back to 0.
    const Case cases[] = {
        { "no payload", {}, false, 0 },
        { "count 0", test::bytes({ 0, 0, 0, 0 }), false, 0 },
        { "orientation only", test::bytes({ 1, 0, 0, 0, 6 }), false, 6 },
        { "not an image", test::bytes({ 4, 0, 0, 0, 2, 'a', 'b', 'c' }), false, 2 },
        { "count past the end", test::bytes({ 9, 0, 0, 0, 2, 0xff, 0xd8 }), true, 0 },
        { "count cut short", test::bytes({ 9, 0 }), true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = RawDataSystem::imageFromRawDataInMemory(c.payload);
        const auto orientation = RawDataSystem::imageOrientationFromRawDataInMemory(c.payload);
        // Both readers must agree on damage, because they check the same count.
        ASSERT_EQ(!image, c.damaged);
        ASSERT_EQ(!orientation, c.damaged);
        if (!c.damaged) {
            EXPECT_EQ(*image, std::nullopt);
            EXPECT_EQ(*orientation, c.orientation);
        }
    }
}
