#pragma once

#include "kit/graphics/Image.h"
#include "tests/support/Files.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

// Pictures for a photo-library folder, written at test time: solid or split colours, with an EXIF
// date or a chosen modification time.
namespace test {

inline kit::Image solidPicture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = b;
        pixels[i + 1] = g;
        pixels[i + 2] = r;
        pixels[i + 3] = 255;
    }
    return kit::Image::fromPixels(width, height, std::move(pixels), 1, kit::ImageOrientation::up, true);
}

// The JPEG with an EXIF block whose date is `date` ("2020:01:02 03:04:05") put after its start marker.
inline std::vector<std::uint8_t> withExifDate(const std::vector<std::uint8_t>& jpeg, std::string_view date)
{
    std::vector<std::uint8_t> exif = { 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', '*', 0, 8, 0, 0, 0, 1, 0, 0x32, 0x01, 2, 0,
        20, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0 };
    exif.insert(exif.end(), date.begin(), date.end());
    exif.resize(exif.size() + 20 - date.size(), 0);
    const std::size_t length = exif.size() + 2;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), { 0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length) });
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    ASSERT_TRUE(test::writeFile(path, { reinterpret_cast<const char*>(bytes.data()), bytes.size() })) << path;
}

inline void setModificationTime(const std::filesystem::path& path, std::time_t seconds)
{
    const utimbuf times { seconds, seconds };
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// A JPEG of the picture with the EXIF date, or a PNG dated by its modification time when `date` is
// empty.
inline void writePicture(const std::filesystem::path& path, const kit::Image& picture, std::string_view date,
    std::time_t modified = 1'500'000'000)
{
    if (date.empty()) {
        auto png = picture.pngData();
        ASSERT_TRUE(png);
        writeBytes(path, *png);
    } else {
        auto jpeg = picture.jpegData(0.9);
        ASSERT_TRUE(jpeg);
        writeBytes(path, withExifDate(*jpeg, date));
    }
    setModificationTime(path, modified);
}

} // namespace test
