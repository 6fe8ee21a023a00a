/*
 * Reads and writes JPEG through libjpeg and PNG through libpng's simplified interface, and takes
 * EXIF fields through libexif, all on buffers in memory. The decoders hold the header's size
 * against the limits before taking pixel memory, then fill packed B, G, R, A rows with
 * premultiplied colour; the encoders start from that same layout. Each JPEG function makes a job
 * object, sets its jump point and only then calls a `runJpeg` function, because a libjpeg error
 * comes back by longjmp with its message in the job. Keep that order, and keep locals with
 * destructors out of the `runJpeg` functions.
 */
#include "kit/graphics/ImageCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <libexif/exif-data.h>
#include <memory>
#include <png.h>
#include <sys/mman.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

static_assert(std::endian::native == std::endian::little, "pixel layout assumes B, G, R, A bytes in memory");

namespace kit::image_codec {

namespace {

    bool exceedsLimits(std::int64_t width, std::int64_t height, const ImageDecodeLimits& limits)
    {
        // The sides are tested first, so the product is only formed from sides within `maxSide`
        // and cannot overflow 64 bits. A size exactly on a limit passes. With the defaults 16384 x
        // 3000 (49,152,000 pixels) is accepted and 10000 x 6000 is not, though both its sides are.
        return width > limits.maxSide || height > limits.maxSide || width * height > limits.maxPixels;
    }

    Unexpected tooLargeFailure(std::int64_t width, std::int64_t height)
    {
        return failure(tooLarge, "image of " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels is over the decoding limit");
    }

    // libjpeg reports fatal errors through a callback that must not return; we leave through
    // longjmp back to the decode or encode call. Everything the jump skips lives in the
    // caller-owned job object, so no destructor is bypassed.
    struct JpegErrorManager {
        // Must stay the first member: libjpeg keeps a pointer to this part alone, and
        // `jpegErrorExit` casts it back to the whole struct.
        jpeg_error_mgr manager {};
        std::jmp_buf jump {};
        char message[JMSG_LENGTH_MAX] {};
    };

    [[noreturn]] void jpegErrorExit(j_common_ptr info)
    {
        auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
        // The text is formatted before the jump, into the job's own buffer, where the caller reads
        // it after setjmp returns 1.
        errors->manager.format_message(info, errors->message);
        std::longjmp(errors->jump, 1);
    }

    // A cut-off file is only a warning to libjpeg, which pads the picture with grey; we refuse it.
    void jpegEmitMessage(j_common_ptr info, int level)
    {
        // Warnings have level -1 and trace messages 0 or more. Other warnings are dropped without
        // being printed or counted, since this handler replaces the standard one.
        if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
            jpegErrorExit(info);
    }

    void installJpegErrors(JpegErrorManager& errors)
    {
        // Fills in every callback with libjpeg's defaults, so our two must be set after it. The
        // default error_exit would end the process.
        jpeg_std_error(&errors.manager);
        errors.manager.error_exit = jpegErrorExit;
        errors.manager.emit_message = jpegEmitMessage;
    }

    struct JpegDecodeJob {
        // The error manager is in place before jpeg_create_decompress runs, because that call can
        // already report an error.
        JpegDecodeJob() { installJpegErrors(errors); info.err = &errors.manager; }
        // `info` starts zeroed, so this does nothing when the decompressor was never created.
        ~JpegDecodeJob() { jpeg_destroy_decompress(&info); }
        // `info.err` points into this very object and the destructor frees what `info` owns, so a
        // copy would report errors to the wrong job and free twice.
        JpegDecodeJob(const JpegDecodeJob&) = delete;
        JpegDecodeJob& operator=(const JpegDecodeJob&) = delete;

        JpegErrorManager errors;
        jpeg_decompress_struct info {};
        DecodedPixels result;
    };

    // Converts in place, four bytes to four. With 255 meaning no ink, each colour is its ink value
    // times black over 255; Adobe files already store it that way, others are flipped first. An
    // Adobe pixel of 255, 128, 0, 255 becomes B 0, G 128, R 255.
    void cmykRowToArgb(std::uint8_t* row, JDIMENSION width, bool adobeInverted)
    {
        for (JDIMENSION x = 0; x < width; ++x) {
            std::uint8_t* p = row + x * 4;
            // All four are read before any is written, as the result goes over the same bytes.
            int c = p[0], m = p[1], y = p[2], k = p[3];
            if (!adobeInverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            p[0] = static_cast<std::uint8_t>(y * k / 255);
            p[1] = static_cast<std::uint8_t>(m * k / 255);
            p[2] = static_cast<std::uint8_t>(c * k / 255);
            p[3] = 255;
        }
    }

    // Sizes a buffer for a whole decoded picture. A photo's buffer is tens of megabytes, fresh from
    // the kernel: asking for huge pages before the first touch turns thousands of page faults
    // into a few dozen, which otherwise cost as much as the decoding itself.
    void allocatePixels(std::vector<std::uint8_t>& pixels, std::size_t bytes)
    {
        constexpr std::uintptr_t kHugePage = 2u << 20;
        // Reserving gives the address without writing to the memory, which leaves room for the
        // advice before resize touches the pages.
        pixels.reserve(bytes);
        // Start is rounded up and end down to 2 MiB, so only whole huge pages inside the buffer
        // are named and no neighbouring memory. A buffer of 8 MiB at address 3 MiB gives 4 to 10
        // MiB, three pages. A small buffer may hold none, and then end is not above start.
        const auto start = (reinterpret_cast<std::uintptr_t>(pixels.data()) + kHugePage - 1) & ~(kHugePage - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(pixels.data()) + bytes) & ~(kHugePage - 1);
        if (end > start)
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE); // a hint: failure is harmless
        // Stays within the reserved capacity, so the buffer does not move away from the advised
        // range. The zeros it writes are the first touch.
        pixels.resize(bytes);
    }

    // May leave through longjmp; keeps no state of its own. False when the header is over the limits.
    bool runJpegDecode(
        JpegDecodeJob& job, std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits, int reduction)
    {
        jpeg_create_decompress(&job.info);
        // A budget for libjpeg's own working memory, such as the coefficients it keeps for a
        // progressive file: 8 bytes a pixel, 400,000,000 with the default limit. It can only be
        // set once jpeg_create_decompress has made `mem`.
        job.info.mem->max_memory_to_use = static_cast<long>(limits.maxPixels) * 8;
        jpeg_mem_src(&job.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&job.info, TRUE);
        // Tests the full stored size even when a reduction would bring the output under the limit.
        // The caller takes the size for its message from `job.info`.
        if (exceedsLimits(job.info.image_width, job.info.image_height, limits))
            return false;
        // libjpeg turns YCCK into CMYK but neither into RGB, so these files are read as CMYK and
        // converted row by row below. Both output formats take four bytes a pixel, so one stride
        // serves both.
        const bool cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
        job.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
        // The scale belongs between jpeg_read_header, which resets it, and jpeg_start_decompress,
        // which fixes the output size from it.
        job.info.scale_num = 1;
        job.info.scale_denom = static_cast<unsigned int>(reduction);
        jpeg_start_decompress(&job.info);
        // The output size is rounded up: 1001 pixels at 1/8 give 126. That is why it is read back
        // and not worked out here.
        job.result.width = static_cast<int>(job.info.output_width);
        job.result.height = static_cast<int>(job.info.output_height);
        job.result.opaque = true;
        const std::size_t stride = std::size_t(job.info.output_width) * 4;
        allocatePixels(job.result.pixels, stride * job.info.output_height);
        // jpeg_read_scanlines moves output_scanline on, so the row's address is taken before the
        // call and still names the row just read when the CMYK step follows.
        while (job.info.output_scanline < job.info.output_height) {
            JSAMPROW row = job.result.pixels.data() + stride * job.info.output_scanline;
            jpeg_read_scanlines(&job.info, &row, 1);
            if (cmyk)
                cmykRowToArgb(row, job.info.output_width, job.info.saw_Adobe_marker);
        }
        // Reads on to the end marker, so a file cut off after its last row can still fail here.
        jpeg_finish_decompress(&job.info);
        return true;
    }

    // May leave through longjmp, like runJpegDecode.
    void runJpegHeader(JpegDecodeJob& job, std::span<const std::uint8_t> bytes)
    {
        jpeg_create_decompress(&job.info);
        jpeg_mem_src(&job.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        // Reads up to the first scan. Bytes that end before it raise the end-of-data warning,
        // which jumps out, and `jpegPixelSize` then gives none.
        jpeg_read_header(&job.info, TRUE);
        job.result.width = static_cast<int>(job.info.image_width);
        job.result.height = static_cast<int>(job.info.image_height);
    }

    struct JpegEncodeJob {
        JpegEncodeJob() { installJpegErrors(errors); info.err = &errors.manager; }
        ~JpegEncodeJob()
        {
            jpeg_destroy_compress(&info);
            std::free(output); // allocated by libjpeg's memory destination
        }
        JpegEncodeJob(const JpegEncodeJob&) = delete;
        JpegEncodeJob& operator=(const JpegEncodeJob&) = delete;

        JpegErrorManager errors;
        jpeg_compress_struct info {};
        // Null and 0 make libjpeg allocate the buffer itself. Both hold the finished file only
        // after jpeg_finish_compress.
        unsigned char* output = nullptr;
        unsigned long outputSize = 0;
    };

    // `exif`, when not empty, is written as the APP1 block right after the start of the file.
    void runJpegEncode(JpegEncodeJob& job, int width, int height, std::span<const std::uint8_t> pixels, int quality,
        std::span<const std::uint8_t> exif = {})
    {
        jpeg_create_compress(&job.info);
        jpeg_mem_dest(&job.info, &job.output, &job.outputSize);
        job.info.image_width = static_cast<JDIMENSION>(width);
        job.info.image_height = static_cast<JDIMENSION>(height);
        job.info.input_components = 4;
        // Premultiplied colour with the alpha byte skipped is the picture laid over black.
        job.info.in_color_space = JCS_EXT_BGRX;
        // Needs in_color_space already set, as it picks the file's colour space from it, and must
        // come before the quality, which it resets.
        jpeg_set_defaults(&job.info);
        jpeg_set_quality(&job.info, quality, TRUE);
        jpeg_start_compress(&job.info, TRUE);
        // A marker can only be written after the start and before the first row.
        if (!exif.empty())
            jpeg_write_marker(&job.info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
        const std::size_t stride = std::size_t(width) * 4;
        while (job.info.next_scanline < job.info.image_height) {
            // libjpeg takes non-const rows but only reads them.
            auto* row = const_cast<JSAMPROW>(pixels.data() + stride * job.info.next_scanline);
            jpeg_write_scanlines(&job.info, &row, 1);
        }
        jpeg_finish_compress(&job.info);
    }

    void premultiply(std::vector<std::uint8_t>& pixels)
    {
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            const unsigned alpha = pixels[i + 3];
            if (alpha == 255)
                continue;
            // Adding 127 rounds to the nearest value: 100 at alpha 130 gives 13127 / 255 = 51,
            // where plain division would give 50. Alpha 0 clears the colour.
            for (std::size_t c = 0; c < 3; ++c)
                pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * alpha + 127) / 255);
        }
    }

    // To straight B, G, R(, A) bytes, as PNG stores colour.
    std::vector<std::uint8_t> unpremultiplied(std::span<const std::uint8_t> pixels, bool keepAlpha)
    {
        const std::size_t channels = keepAlpha ? 4 : 3;
        std::vector<std::uint8_t> out(pixels.size() / 4 * channels);
        std::uint8_t* target = out.data();
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4, target += channels) {
            const unsigned alpha = pixels[i + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                const unsigned value = pixels[i + c];
                // Alpha 255 has nothing to undo and alpha 0 would divide by zero, so both keep the
                // value. Otherwise the division rounds: 51 at alpha 130 gives 13070 / 130 = 100. A
                // colour above its alpha, such as 200 at 100, would reach 510 and is held at 255.
                target[c] = alpha == 255 || alpha == 0
                    ? static_cast<std::uint8_t>(value)
                    : static_cast<std::uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
            }
            if (keepAlpha)
                target[3] = static_cast<std::uint8_t>(alpha);
        }
        return out;
    }

    struct PngImage {
        // libpng refuses a png_image whose version is not set, so this comes before any call.
        PngImage() { image.version = PNG_IMAGE_VERSION; }
        // Needed on success too: after reading only the header, as `pngPixelSize` does, libpng
        // still holds its read state.
        ~PngImage() { png_image_free(&image); }
        PngImage(const PngImage&) = delete;
        PngImage& operator=(const PngImage&) = delete;
        png_image image {};
    };

    struct ExifDataUnref {
        void operator()(ExifData* data) const { exif_data_unref(data); }
    };

    std::unique_ptr<ExifData, ExifDataUnref> exifOf(std::span<const std::uint8_t> bytes)
    {
        // libexif takes a 32-bit length, so longer input is cut at UINT32_MAX and does not wrap
        // round to a small number.
        return std::unique_ptr<ExifData, ExifDataUnref>(exif_data_new_from_data(
            bytes.data(), static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), UINT32_MAX))));
    }

    // The EXIF code (1 to 8) of an orientation: the inverse of orientationFromExifCode.
    int exifCodeOf(ImageOrientation orientation)
    {
        switch (orientation) {
        case ImageOrientation::up: return 1;
        case ImageOrientation::upMirrored: return 2;
        case ImageOrientation::down: return 3;
        case ImageOrientation::downMirrored: return 4;
        case ImageOrientation::leftMirrored: return 5;
        case ImageOrientation::right: return 6;
        case ImageOrientation::rightMirrored: return 7;
        case ImageOrientation::left: return 8;
        }
        return 1;
    }

    // An APP1 payload ("Exif" header and TIFF data) holding only the orientation tag.
    std::optional<std::vector<std::uint8_t>> exifOrientationBlock(ImageOrientation orientation)
    {
        std::unique_ptr<ExifData, ExifDataUnref> exif(exif_data_new());
        if (!exif)
            return std::nullopt;
        exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_INTEL);
        ExifEntry* entry = exif_entry_new();
        if (!entry)
            return std::nullopt;
        // Added before it is initialised: exif_entry_initialize finds the byte order through the
        // entry's parent and does nothing without one.
        exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
        // The entry has no data if its allocation failed, so that is checked before two bytes are
        // written. The byte order matches the one set on the whole block.
        if (entry->data && entry->size >= 2)
            exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(exifCodeOf(orientation)));
        // The directory took its own reference when the entry was added; this drops ours.
        exif_entry_unref(entry);
        unsigned char* saved = nullptr;
        unsigned int size = 0;
        exif_data_save_data(exif.get(), &saved, &size);
        if (!saved)
            return std::nullopt;
        std::vector<std::uint8_t> block(saved, saved + size);
        std::free(saved); // allocated by libexif's default allocator
        return block;
    }

} // namespace

bool isJpeg(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool isPng(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t kSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // The length is tested first, so that std::equal does not read past a shorter input.
    return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

Expected<DecodedPixels> decodeJpeg(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits, int reduction)
{
    // Goes down to the nearest supported step: 3 becomes 2, 7 becomes 4, 100 becomes 8, and 0 or a
    // negative number becomes 1.
    const int denominator = reduction >= 8 ? 8 : reduction >= 4 ? 4 : reduction >= 2 ? 2 : 1;
    // Made before setjmp, so after a jump it is still alive and its destructor frees libjpeg's
    // memory on return.
    JpegDecodeJob job;
    if (setjmp(job.errors.jump))
        return failure(corrupt, std::string("JPEG: ") + job.errors.message);
    if (!runJpegDecode(job, bytes, limits, denominator))
        return tooLargeFailure(job.info.image_width, job.info.image_height);
    // A member of a local is not moved by itself on return; without std::move the whole pixel
    // buffer would be copied.
    return std::move(job.result);
}

Expected<DecodedPixels> decodePng(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits)
{
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return failure(corrupt, std::string("PNG: ") + png.image.message);
    if (exceedsLimits(png.image.width, png.image.height, limits))
        return tooLargeFailure(png.image.width, png.image.height);
    DecodedPixels result;
    result.width = static_cast<int>(png.image.width);
    result.height = static_cast<int>(png.image.height);
    // Read before the next line overwrites the file's own format with the one wanted from libpng.
    result.opaque = (png.image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    png.image.format = PNG_FORMAT_BGRA;
    // PNG_IMAGE_SIZE depends on the format just set, four bytes a pixel here. The stride of 0
    // passed below means packed rows.
    allocatePixels(result.pixels, PNG_IMAGE_SIZE(png.image));
    if (!png_image_finish_read(&png.image, nullptr, result.pixels.data(), 0, nullptr))
        return failure(corrupt, std::string("PNG: ") + png.image.message);
    // PNG stores straight colour, while an Image holds it premultiplied.
    if (!result.opaque)
        premultiply(result.pixels);
    return result;
}

Unexpected failure(ErrorCode code, std::string message) { return fail(kErrorDomain, code, std::move(message)); }

std::optional<Error> sizeOverLimits(std::int64_t width, std::int64_t height, const ImageDecodeLimits& limits)
{
    if (!exceedsLimits(width, height, limits))
        return std::nullopt;
    return tooLargeFailure(width, height).value();
}

ImageOrientation orientationFromExifCode(int code)
{
    // EXIF codes 1-8 in the order of the platform's orientations they mean.
    static constexpr ImageOrientation kFromExif[] = {
        ImageOrientation::up,
        ImageOrientation::upMirrored,
        ImageOrientation::down,
        ImageOrientation::downMirrored,
        ImageOrientation::leftMirrored,
        ImageOrientation::right,
        ImageOrientation::rightMirrored,
        ImageOrientation::left,
    };
    // Code 6 reads entry 5, `right`; 0, 9 and other codes outside the table give up.
    return code >= 1 && code <= 8 ? kFromExif[code - 1] : ImageOrientation::up;
}

std::optional<PixelSize> jpegPixelSize(std::span<const std::uint8_t> bytes)
{
    JpegDecodeJob job;
    if (setjmp(job.errors.jump))
        return std::nullopt;
    runJpegHeader(job, bytes);
    return PixelSize { job.result.width, job.result.height };
}

std::optional<PixelSize> pngPixelSize(std::span<const std::uint8_t> bytes)
{
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return std::nullopt;
    return PixelSize { png.image.width, png.image.height };
}

std::optional<double> jpegExifDate(std::span<const std::uint8_t> bytes)
{
    const auto exif = exifOf(bytes);
    if (!exif)
        return std::nullopt;
    // The time the picture was taken comes first; the general date of the main directory stands in
    // only when that is absent.
    const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!entry)
        entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_DATE_TIME);
    // "2024:03:05 14:30:00" is 19 characters. EXIF data need not end in a zero byte, so exactly
    // that many are copied into a string before sscanf reads them.
    if (!entry || entry->format != EXIF_FORMAT_ASCII || entry->size < 19)
        return std::nullopt;
    const std::string text(reinterpret_cast<const char*>(entry->data), 19);
    std::tm moment {};
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &moment.tm_year, &moment.tm_mon, &moment.tm_mday,
            &moment.tm_hour, &moment.tm_min, &moment.tm_sec)
        != 6)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024 and 3 become 124 and 2.
    moment.tm_year -= 1900;
    moment.tm_mon -= 1;
    // timegm takes the fields as UTC, so the result does not depend on the machine's time zone.
    return static_cast<double>(timegm(&moment));
}

ImageOrientation jpegExifOrientation(std::span<const std::uint8_t> bytes)
{
    const auto exif = exifOf(bytes);
    if (!exif)
        return ImageOrientation::up;
    const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->size < 2)
        return ImageOrientation::up;
    // The value is two bytes in the order the file declares, which may be either, so the order is
    // read from the data.
    return orientationFromExifCode(exif_get_short(entry->data, exif_data_get_byte_order(exif.get())));
}

Expected<std::vector<std::uint8_t>> encodeJpeg(int width, int height, std::span<const std::uint8_t> pixels, double quality)
{
    // Out-of-range quality is clamped: 0.85 gives 85 and 1.5 gives 100. A result of 0 is raised to
    // 1 at the call.
    const int libjpegQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    JpegEncodeJob job;
    if (setjmp(job.errors.jump))
        return failure(encodingFailed, std::string("JPEG: ") + job.errors.message);
    runJpegEncode(job, width, height, pixels, std::max(1, libjpegQuality));
    // Copied out, because the job's destructor frees `output`.
    return std::vector<std::uint8_t>(job.output, job.output + job.outputSize);
}

Expected<std::vector<std::uint8_t>> encodeJpeg(
    int width, int height, std::span<const std::uint8_t> pixels, double quality, ImageOrientation orientation)
{
    // Made before setjmp, so a jump skips no destructor of it and it outlives the encoding that
    // reads it. The pixels stay unturned; the tag tells the reader how to show them.
    const auto exif = exifOrientationBlock(orientation);
    if (!exif)
        return failure(encodingFailed, "JPEG: the EXIF block could not be made");
    const int libjpegQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    JpegEncodeJob job;
    if (setjmp(job.errors.jump))
        return failure(encodingFailed, std::string("JPEG: ") + job.errors.message);
    runJpegEncode(job, width, height, pixels, std::max(1, libjpegQuality), *exif);
    return std::vector<std::uint8_t>(job.output, job.output + job.outputSize);
}

Expected<std::vector<std::uint8_t>> encodePng(int width, int height, std::span<const std::uint8_t> pixels, bool opaque)
{
    // An opaque image loses its alpha byte here, so the format set below must make the same
    // choice: three bytes a pixel for BGR, four for BGRA.
    const std::vector<std::uint8_t> straight = unpremultiplied(pixels, !opaque);
    PngImage png;
    png.image.width = static_cast<png_uint_32>(width);
    png.image.height = static_cast<png_uint_32>(height);
    png.image.format = opaque ? PNG_FORMAT_BGR : PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing and gives the size needed; the second call writes
    // the file.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, straight.data(), 0, nullptr))
        return failure(encodingFailed, std::string("PNG: ") + png.image.message);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, straight.data(), 0, nullptr))
        return failure(encodingFailed, std::string("PNG: ") + png.image.message);
    // The second call puts the bytes it really wrote in `size`, so the buffer is cut to that.
    out.resize(size);
    return out;
}

} // namespace kit::image_codec
