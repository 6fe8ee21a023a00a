#include "kit/graphics/PixbufCodec.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>
#include <string_view>

namespace kit::image_codec {

namespace {

    bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix)
    {
        return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
    }

    bool isIco(std::span<const std::uint8_t> bytes)
    {
        // Reserved 0, type 1 (icon, not cursor), at least one picture.
        return bytes.size() >= 6 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0
            && (bytes[4] != 0 || bytes[5] != 0);
    }

    std::string_view asText(std::span<const std::uint8_t> bytes)
    {
        return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
    }

    // The number of the first "#define <name>_<suffix> <number>" line; none when there is none.
    std::optional<std::int64_t> xbmDefine(std::string_view text, std::string_view suffix)
    {
        for (std::size_t at = text.find("#define"); at != std::string_view::npos; at = text.find("#define", at + 1)) {
            const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
            const std::string_view line = text.substr(at, lineEnd - at);
            const std::size_t name = line.find(suffix);
            if (name == std::string_view::npos)
                continue;
            std::size_t digits = line.find_first_of("0123456789", name + suffix.size());
            if (digits == std::string_view::npos)
                return std::nullopt;
            std::int64_t value = 0;
            const auto end = line.data() + line.size();
            if (std::from_chars(line.data() + digits, end, value).ec != std::errc())
                return std::nullopt;
            return value;
        }
        return std::nullopt;
    }

    // What the first directory of a TIFF says of the first page; the loader reads it through libtiff,
    // which refuses large pages with its own message and applies the flips of an orientation tag
    // itself, so both are read here.
    struct TiffFacts {
        std::int64_t width = 0;
        std::int64_t height = 0;
        int orientation = 1;
    };

    std::optional<TiffFacts> readTiffFacts(std::span<const std::uint8_t> bytes)
    {
        const bool little = bytes.size() >= 8 && bytes[0] == 'I';
        auto read = [&](std::size_t at, std::size_t size) -> std::optional<std::uint32_t> {
            if (at > bytes.size() || bytes.size() - at < size)
                return std::nullopt;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < size; ++i)
                value |= std::uint32_t(bytes[at + (little ? i : size - 1 - i)]) << (8 * i);
            return value;
        };
        const auto directory = read(4, 4);
        const auto count = directory ? read(*directory, 2) : std::nullopt;
        if (!count)
            return std::nullopt;
        TiffFacts facts;
        for (std::size_t i = 0; i < *count; ++i) {
            const std::size_t entry = std::size_t(*directory) + 2 + i * 12;
            const auto tag = read(entry, 2);
            const auto type = read(entry + 2, 2);
            if (!tag || !type)
                return std::nullopt;
            // Short (3) values sit in the first two bytes of the value field, long (4) ones fill it.
            const auto value = *type == 3 ? read(entry + 8, 2) : *type == 4 ? read(entry + 8, 4) : std::nullopt;
            if (!value)
                continue;
            if (*tag == 256)
                facts.width = *value;
            else if (*tag == 257)
                facts.height = *value;
            else if (*tag == 274)
                facts.orientation = int(*value);
        }
        return facts;
    }

    // libtiff hands the page over with the mirroring of its orientation tag already done (tags 5 to
    // 8 mirrored as 1 to 4, without their quarter turn); mirroring again gives the stored pixels.
    void undoTiffMirroring(DecodedPixels& decoded, int orientation)
    {
        const bool horizontal = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
        const bool vertical = orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
        const std::size_t stride = std::size_t(decoded.width) * 4;
        if (horizontal) {
            for (int y = 0; y < decoded.height; ++y) {
                std::uint8_t* row = decoded.pixels.data() + std::size_t(y) * stride;
                for (int x = 0; x < decoded.width / 2; ++x)
                    std::swap_ranges(row + x * 4, row + x * 4 + 4, row + (decoded.width - 1 - x) * 4);
            }
        }
        if (vertical) {
            for (int y = 0; y < decoded.height / 2; ++y)
                std::swap_ranges(decoded.pixels.begin() + std::ptrdiff_t(y * stride),
                    decoded.pixels.begin() + std::ptrdiff_t((y + 1) * stride),
                    decoded.pixels.begin() + std::ptrdiff_t((decoded.height - 1 - y) * stride));
        }
    }

    std::optional<std::uint32_t> little32(std::span<const std::uint8_t> bytes, std::size_t at)
    {
        if (at > bytes.size() || bytes.size() - at < 4)
            return std::nullopt;
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
            | std::uint32_t(bytes[at + 3]) << 24;
    }

    std::optional<std::uint16_t> little16(std::span<const std::uint8_t> bytes, std::size_t at)
    {
        if (at > bytes.size() || bytes.size() - at < 2)
            return std::nullopt;
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }

    // The BMP and ICO loaders size their header buffers from the file's own fields before they
    // report a size, so a hostile field could make them ask for gigabytes: every size and offset
    // they trust must lie within the bytes we have.
    // Whether the colour table a BMP's header declares (its count of colours, else one per value of a
    // pixel of 8 bits or fewer) lies within the file after the header of `headerSize` bytes.
    bool bmpColourTableInFile(std::span<const std::uint8_t> bytes, std::uint32_t headerSize)
    {
        const bool core = headerSize == 12; // 16-bit sizes, 3-byte colours
        const auto depth = little16(bytes, core ? 24 : 28);
        const auto declared = headerSize >= 40 ? little32(bytes, 46) : std::optional<std::uint32_t>(0);
        if (!depth || !declared)
            return false;
        const std::uint64_t colours = *declared != 0 ? *declared : *depth <= 8 ? 1u << *depth : 0;
        return colours * (core ? 3 : 4) <= bytes.size() - 14 - headerSize;
    }

    // The size of a BMP whose header and colour table lie within its file; none otherwise.
    std::optional<PixelSize> bmpPixelSize(std::span<const std::uint8_t> bytes)
    {
        static constexpr std::uint32_t kHeaderSizes[] = { 12, 16, 40, 52, 56, 64, 108, 124 };
        const auto pixelsAt = little32(bytes, 10);
        const auto headerSize = little32(bytes, 14);
        if (!pixelsAt || !headerSize || *pixelsAt > bytes.size()
            || std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), *headerSize) == std::end(kHeaderSizes)
            || 14 + std::size_t(*headerSize) > bytes.size() || !bmpColourTableInFile(bytes, *headerSize))
            return std::nullopt;
        if (*headerSize == 12)
            return PixelSize { *little16(bytes, 18), *little16(bytes, 20) };
        const auto width = static_cast<std::int32_t>(*little32(bytes, 18));
        const auto height = static_cast<std::int32_t>(*little32(bytes, 22)); // negative: rows top down
        return PixelSize { std::abs(std::int64_t(width)), std::abs(std::int64_t(height)) };
    }

    // The size of an icon's largest picture when every picture lies within the file; none
    // otherwise. A width or height byte of 0 means 256.
    std::optional<PixelSize> icoPixelSize(std::span<const std::uint8_t> bytes)
    {
        const auto count = little16(bytes, 4);
        if (!count)
            return std::nullopt;
        std::optional<PixelSize> largest;
        for (std::size_t i = 0; i < *count; ++i) {
            const std::size_t entry = 6 + i * 16;
            const auto size = little32(bytes, entry + 8);
            const auto offset = little32(bytes, entry + 12);
            if (!size || !offset || *offset > bytes.size() || *size > bytes.size() - *offset)
                return std::nullopt;
            const PixelSize picture { bytes[entry] ? bytes[entry] : 256, bytes[entry + 1] ? bytes[entry + 1] : 256 };
            if (!largest || picture.width * picture.height > largest->width * largest->height)
                largest = picture;
        }
        return largest;
    }

    // The BMP and ICO loaders size their header buffers from the file's own fields before they
    // report a size, so a hostile field could make them ask for gigabytes: every size and offset
    // they trust must lie within the bytes we have, and the size within the limits.
    std::optional<Error> headerRefusal(std::optional<PixelSize> size, const ImageDecodeLimits& limits)
    {
        if (!size)
            return failure(corrupt, "header out of its file").value();
        return sizeOverLimits(size->width, size->height, limits);
    }

    struct GObjectUnref {
        void operator()(void* object) const { g_object_unref(object); }
    };
    struct GErrorFree {
        void operator()(GError* error) const { g_error_free(error); }
    };

    const char* loaderName(PixbufFormat format)
    {
        switch (format) {
        case PixbufFormat::tiff:
            return "tiff";
        case PixbufFormat::gif:
            return "gif";
        case PixbufFormat::bmp:
            return "bmp";
        case PixbufFormat::ico:
            return "ico";
        case PixbufFormat::xbm:
            return "xbm";
        }
        return "";
    }

    struct SizeCheck {
        const ImageDecodeLimits* limits = nullptr;
        std::optional<Error> refusal;
    };

    // The loader reports the size before it takes pixel memory; a size of 0 x 0 tells it to stop
    // there (the library's own way of reading only a file's header).
    void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
    {
        auto* check = static_cast<SizeCheck*>(data);
        check->refusal = sizeOverLimits(width, height, *check->limits);
        if (check->refusal)
            gdk_pixbuf_loader_set_size(loader, 0, 0);
    }

    std::string messageOf(GError* error, const char* fallback)
    {
        return error && error->message ? error->message : fallback;
    }

    // Straight RGB(A) rows with padding to premultiplied ARGB32 rows without; opaque when every pixel is.
    DecodedPixels convert(GdkPixbuf* pixbuf)
    {
        DecodedPixels result;
        result.width = gdk_pixbuf_get_width(pixbuf);
        result.height = gdk_pixbuf_get_height(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
        result.opaque = true;
        result.pixels.resize(std::size_t(result.width) * std::size_t(result.height) * 4);
        std::uint8_t* target = result.pixels.data();
        for (int y = 0; y < result.height; ++y) {
            const guint8* row = source + std::size_t(y) * std::size_t(stride);
            for (int x = 0; x < result.width; ++x, target += 4) {
                const guint8* p = row + std::size_t(x) * std::size_t(channels);
                const unsigned a = alpha ? p[3] : 255;
                target[0] = static_cast<std::uint8_t>((p[2] * a + 127) / 255);
                target[1] = static_cast<std::uint8_t>((p[1] * a + 127) / 255);
                target[2] = static_cast<std::uint8_t>((p[0] * a + 127) / 255);
                target[3] = static_cast<std::uint8_t>(a);
                result.opaque = result.opaque && a == 255;
            }
        }
        return result;
    }

    // The XBM loader reads all the bits before it reports the size, so its header is checked here.
    std::optional<Error> xbmOverLimits(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits)
    {
        const std::string_view text = asText(bytes.first(std::min<std::size_t>(bytes.size(), 4096)));
        const auto width = xbmDefine(text, "_width");
        const auto height = xbmDefine(text, "_height");
        if (!width || !height)
            return failure(corrupt, "XBM: no size in the header").value();
        return sizeOverLimits(*width, *height, limits);
    }

} // namespace

ImageOrientation tiffOrientation(std::span<const std::uint8_t> bytes)
{
    const auto facts = readTiffFacts(bytes);
    return orientationFromExifCode(facts ? facts->orientation : 1);
}

std::optional<PixelSize> pixbufPixelSize(std::span<const std::uint8_t> bytes, PixbufFormat format)
{
    switch (format) {
    case PixbufFormat::tiff: {
        const auto facts = readTiffFacts(bytes);
        return facts ? std::optional(PixelSize { facts->width, facts->height }) : std::nullopt;
    }
    case PixbufFormat::xbm: {
        const std::string_view text = asText(bytes.first(std::min<std::size_t>(bytes.size(), 4096)));
        const auto width = xbmDefine(text, "_width");
        const auto height = xbmDefine(text, "_height");
        return width && height ? std::optional(PixelSize { *width, *height }) : std::nullopt;
    }
    case PixbufFormat::gif: {
        const auto width = little16(bytes, 6);
        const auto height = little16(bytes, 8);
        return width && height ? std::optional(PixelSize { *width, *height }) : std::nullopt;
    }
    case PixbufFormat::bmp:
        return bmpPixelSize(bytes);
    case PixbufFormat::ico:
        return icoPixelSize(bytes);
    }
    return std::nullopt;
}

std::optional<PixbufFormat> pixbufFormatOf(std::span<const std::uint8_t> bytes)
{
    if (startsWith(bytes, { "II*\0", 4 }) || startsWith(bytes, { "MM\0*", 4 }))
        return PixbufFormat::tiff;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return PixbufFormat::gif;
    if (startsWith(bytes, "BM"))
        return PixbufFormat::bmp;
    if (isIco(bytes))
        return PixbufFormat::ico;
    if (startsWith(bytes, "#define "))
        return PixbufFormat::xbm;
    return std::nullopt;
}

Expected<DecodedPixels> decodeWithPixbuf(
    std::span<const std::uint8_t> bytes, PixbufFormat format, const ImageDecodeLimits& limits)
{
    std::optional<TiffFacts> tiffFacts;
    if (format == PixbufFormat::tiff) {
        tiffFacts = readTiffFacts(bytes);
        if (!tiffFacts)
            return failure(corrupt, "TIFF: no readable first directory");
        if (auto refusal = sizeOverLimits(tiffFacts->width, tiffFacts->height, limits))
            return Unexpected(*refusal);
    }
    std::optional<Error> refusal;
    if (format == PixbufFormat::xbm)
        refusal = xbmOverLimits(bytes, limits);
    else if (format == PixbufFormat::bmp)
        refusal = headerRefusal(bmpPixelSize(bytes), limits);
    else if (format == PixbufFormat::ico)
        refusal = headerRefusal(icoPixelSize(bytes), limits);
    if (refusal)
        return Unexpected(*refusal);
    GError* rawError = nullptr;
    const std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(
        gdk_pixbuf_loader_new_with_type(loaderName(format), &rawError));
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (!loader)
        return failure(unknownFormat, messageOf(error.get(), "no loader for the format"));
    SizeCheck check { &limits, std::nullopt };
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &check);

    rawError = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &rawError);
    error.reset(rawError);
    rawError = nullptr;
    // Closing also finishes loaders that decode only once they have every byte (TIFF, XBM).
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &rawError : nullptr);
    if (!error)
        error.reset(rawError);
    else if (rawError)
        g_error_free(rawError);
    if (check.refusal)
        return Unexpected(*check.refusal);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf)
        return failure(corrupt, std::string(loaderName(format)) + ": " + messageOf(error.get(), "unreadable"));
    if (auto refusal = sizeOverLimits(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), limits))
        return Unexpected(*refusal);
    DecodedPixels decoded = convert(pixbuf);
    if (tiffFacts) {
        undoTiffMirroring(decoded, tiffFacts->orientation);
        decoded.orientation = orientationFromExifCode(tiffFacts->orientation);
    }
    return decoded;
}

} // namespace kit::image_codec
