#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/ImageCodec.h"

#include <cstdint>
#include <optional>
#include <span>

// The picture formats beyond JPEG and PNG that new projects accept, read through GdkPixbuf. The
// loader is chosen from our own signature check among these five only, so the library's other
// loaders (SVG, XPM, animated cursors and the rest) never see outside bytes. The decoding limits
// are checked against the size the header reports before the library takes pixel memory.
// Thread: any.
namespace kit::image_codec {

enum class PixbufFormat { tiff, gif, bmp, ico, xbm };

std::optional<PixbufFormat> pixbufFormatOf(std::span<const std::uint8_t> bytes);

// The stored size the header gives, without decoding pixels; none when unreadable.
std::optional<PixelSize> pixbufPixelSize(std::span<const std::uint8_t> bytes, PixbufFormat format);

// The orientation a TIFF's first directory asks for; up when none.
ImageOrientation tiffOrientation(std::span<const std::uint8_t> bytes);

// TIFF: the first page, its orientation tag as the orientation; GIF: the first frame; ICO: the
// largest picture.
[[nodiscard]] Expected<DecodedPixels> decodeWithPixbuf(
    std::span<const std::uint8_t> bytes, PixbufFormat format, const ImageDecodeLimits& limits);

} // namespace kit::image_codec
