#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <vector>

// The JPEG and PNG codecs behind kit::Image (PixbufCodec.h reads the other formats), over libjpeg-turbo, libpng and libexif. Pixels in and
// out are Image's premultiplied ARGB32 rows. Every failure, including a header over the limits,
// comes back as an Error before any pixel memory is taken; nothing here aborts on bad input.
// Thread: any.
namespace kit::image_codec {

inline constexpr const char* kErrorDomain = "kit.image";
enum ErrorCode : int {
    unreadableFile = 1,
    unknownFormat = 2,
    tooLarge = 3,
    corrupt = 4,
    encodingFailed = 5,
};

struct DecodedPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool opaque = false;
    ImageOrientation orientation = ImageOrientation::up; // as the file asks
};

// A picture's stored size as its header tells it.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

bool isJpeg(std::span<const std::uint8_t> bytes);
bool isPng(std::span<const std::uint8_t> bytes);

// `reduction` 1, 2, 4 or 8: the picture comes at that fraction of its size, scaled while decoding.
[[nodiscard]] Expected<DecodedPixels> decodeJpeg(
    std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits, int reduction = 1);
[[nodiscard]] Expected<DecodedPixels> decodePng(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits);
// The orientation an EXIF block in a JPEG asks for; up when there is none or it is unreadable.
ImageOrientation jpegExifOrientation(std::span<const std::uint8_t> bytes);
// The sizes in the headers; none when the header is unreadable.
std::optional<PixelSize> jpegPixelSize(std::span<const std::uint8_t> bytes);
std::optional<PixelSize> pngPixelSize(std::span<const std::uint8_t> bytes);
// The moment an EXIF block in a JPEG says the picture was taken (the original date, else the
// file's date), read as UTC seconds since 1970; none without one.
std::optional<double> jpegExifDate(std::span<const std::uint8_t> bytes);
// EXIF orientation codes 1 to 8 (as TIFF stores them too); up for any other code.
ImageOrientation orientationFromExifCode(int code);
// Checks the decoded size against the limits: the tooLarge error when over, else nothing.
std::optional<Error> sizeOverLimits(std::int64_t width, std::int64_t height, const ImageDecodeLimits& limits);
Unexpected failure(ErrorCode code, std::string message);

// `quality` 0 to 1.
[[nodiscard]] Expected<std::vector<std::uint8_t>> encodeJpeg(
    int width, int height, std::span<const std::uint8_t> pixels, double quality);
// The same with an EXIF block whose orientation tag is `orientation`.
[[nodiscard]] Expected<std::vector<std::uint8_t>> encodeJpeg(
    int width, int height, std::span<const std::uint8_t> pixels, double quality, ImageOrientation orientation);
// Opaque images are written without an alpha channel.
[[nodiscard]] Expected<std::vector<std::uint8_t>> encodePng(
    int width, int height, std::span<const std::uint8_t> pixels, bool opaque);

} // namespace kit::image_codec
