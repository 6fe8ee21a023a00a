#pragma once

#include "app/model/RawDataSegment.h"

#include "kit/foundation/Error.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Builds and reads the two payloads shared by many segments.
//
// Text (types 4 and 8): a little-endian 32-bit count C, then C bytes of UTF-32LE starting with the
// byte-order mark FF FE 00 00; C is 0 when there is no text. The empty text is stored as no text.
//
// Image (type 7): a count C = 1 + N, the orientation code as one byte (0 up ... 7 right mirrored),
// then N bytes of JPEG or PNG holding the pixels as stored, not turned by the orientation; C is 0
// when there is no image. An image that is missing or does not encode is written with N = 0.
//
// Readers take a payload (a segment's `data`, or the rest of an enclosing payload) and read only
// inside it. No payload at all, or a count of 0, reads as nothing; a count reaching past the
// payload, or a payload too short for its count, is a damaged segment. Bytes that do not decode
// read as nothing. Thread: any.
class RawDataSystem final {
public:
    RawDataSystem() = delete;

    // A new type-4 segment; a notes writer sets the type to 8 afterwards.
    static RawDataSegment createRawDataSegmentWithString(std::string_view text);
    [[nodiscard]] static kit::Expected<std::optional<std::string>> stringFromRawDataInMemory(
        std::span<const std::uint8_t> payload);

    // New type-7 segments: the photo as JPEG at quality 0.8, a picture object's image as PNG.
    static RawDataSegment createRawDataSegmentWithImage(const std::optional<kit::Image>& image);
    static RawDataSegment createRawDataSegmentWithPNGImage(const std::optional<kit::Image>& image);
    // A new type-7 segment holding a picture already encoded (JPEG or PNG) byte for byte, shown
    // upright: nothing is decoded, so the caller vouches for the bytes.
    static RawDataSegment createRawDataSegmentWithEncodedImage(std::span<const std::uint8_t> encoded);
    // The image as the decoder gives it: the stored orientation is read separately. A JPEG may be
    // decoded at 1/`reduction` of its size (2, 4 or 8); other formats come at their full size.
    [[nodiscard]] static kit::Expected<std::optional<kit::Image>> imageFromRawDataInMemory(
        std::span<const std::uint8_t> payload, int reduction = 1);
    // The image's size in pixels as its header gives it, turned by the picture's own orientation
    // (a JPEG's EXIF block), without decoding it; none when there is no image or the header is
    // unreadable.
    [[nodiscard]] static kit::Expected<std::optional<kit::Size>> imageHeaderSizeFromRawDataInMemory(
        std::span<const std::uint8_t> payload);
    // 0 when there is no image.
    [[nodiscard]] static kit::Expected<int> imageOrientationFromRawDataInMemory(std::span<const std::uint8_t> payload);
};
