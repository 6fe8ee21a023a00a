// JPEG encoding that keeps an image's orientation in its EXIF block.
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(JpegOrientation, EveryOrientationSurvivesEncodingAndDecoding)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 8 * 6; ++i)
        pixels.insert(pixels.end(), { 30, 60, 200, 255 });
    const auto stored = kit::Image::fromPixels(8, 6, pixels, 1, kit::ImageOrientation::up, true);
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        const auto orientation = kit::imageOrientationFromCode(code);
        const auto jpeg = kit::image_codec::encodeJpeg(8, 6, stored.pixels(), 0.9, orientation);
        ASSERT_TRUE(jpeg);
        const auto decoded = kit::Image::decode(*jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->orientation(), orientation);
        EXPECT_EQ(decoded->pixelWidth(), 8); // the stored pixels, not turned
        EXPECT_EQ(decoded->pixelHeight(), 6);
    }
    // The plain encoder writes no orientation.
    const auto plain = stored.withScaleAndOrientation(1, kit::ImageOrientation::right).jpegData(0.9);
    ASSERT_TRUE(plain);
    EXPECT_EQ(kit::Image::decode(*plain)->orientation(), kit::ImageOrientation::up);
}

} // namespace
