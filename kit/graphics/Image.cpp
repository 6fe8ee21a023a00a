/*
 * Builds bitmaps from pixels or encoded bytes and derives other bitmaps from them, with the pixel
 * buffer shared between copies. Encoded bytes are matched by signature to a codec, and the decoded
 * buffer enters through `fromPixels`, as does the buffer of each operation that makes an image
 * with new pixels. Operations that change only scale, orientation or caps copy the object and keep
 * its buffer. Decoding leaves the pixels as stored and carries the orientation beside them: `size`
 * swaps the sides for it and `upright` applies it to the pixels, while `cropped` and `scaled` work
 * on the stored bitmap.
 */
#include "kit/graphics/Image.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/ImageCodec.h"
#include "kit/graphics/PixbufCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace kit {

namespace {

    // The four orientations with a quarter turn in them, for which the displayed width is the
    // stored height. The half turn and the two plain mirrors keep the sides as they are.
    bool turnsSideways(ImageOrientation orientation)
    {
        return orientation == ImageOrientation::left || orientation == ImageOrientation::right
            || orientation == ImageOrientation::leftMirrored || orientation == ImageOrientation::rightMirrored;
    }

    // "name@2x.png", "name@3x~ipad.png": the scale the platform gives files named for dense screens.
    double scaleFromFileName(const std::string& path)
    {
        const std::string stem = deletingPathExtension(lastPathComponent(path));
        // Exactly one digit must stand between the last '@' and an 'x'; what follows the 'x' is
        // not looked at. In "name@2x~ipad" the '@' is at 4, stem[5] is '2' and stem[6] is 'x',
        // which gives 2. "name@10x" has '0' where the 'x' should be and gives 1.
        const auto at = stem.rfind('@');
        if (at == std::string::npos || at + 2 >= stem.size() || stem[at + 2] != 'x')
            return 1;
        const char digit = stem[at + 1];
        // A digit 0 falls back to 1, because `size` divides by the scale.
        return digit >= '1' && digit <= '9' ? digit - '0' : 1;
    }

    Expected<std::vector<std::uint8_t>> readFile(const std::string& path, std::int64_t maxBytes)
    {
        // Opened at its end so that tellg gives the length, which is held against `maxBytes`
        // before a buffer of that size is allocated.
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        if (!file)
            return fail(image_codec::kErrorDomain, image_codec::unreadableFile, "cannot open " + path);
        const std::streamoff size = file.tellg();
        // A failed tellg gives -1, which must not reach the cast to size_t below, where it would
        // become a huge length.
        if (size < 0 || size > maxBytes)
            return fail(image_codec::kErrorDomain, image_codec::tooLarge, "file too large: " + path);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        file.seekg(0);
        // A short read puts the stream in a failed state, so a file that shrank after its length
        // was taken is an error and not a buffer with zeros at its end.
        if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
            return fail(image_codec::kErrorDomain, image_codec::unreadableFile, "cannot read " + path);
        return bytes;
    }

} // namespace

ImageOrientation imageOrientationFromCode(int code)
{
    return code >= 0 && code <= 7 ? static_cast<ImageOrientation>(code) : ImageOrientation::up;
}

Image::Image(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> pixels, bool opaque)
    : width(width)
    , height(height)
    , pixelData(std::move(pixels))
    , opaque(opaque)
{
    // Four bytes a pixel and no row padding: a 3 x 2 image needs exactly 24 bytes. The loops here
    // index the buffer on the strength of this. The check reads `pixelData` because the parameter
    // has already been moved from.
    KIT_ASSERT(width >= 0 && height >= 0 && pixelData->size() == std::size_t(width) * std::size_t(height) * 4);
}

Image Image::fromPixels(
    int width, int height, std::vector<std::uint8_t> pixels, double scale, ImageOrientation orientation, bool opaque)
{
    // Made writable and shared as const, so that `takePixels` may hand the buffer back.
    Image image(width, height, std::make_shared<std::vector<std::uint8_t>>(std::move(pixels)), opaque);
    image.imageScale = scale;
    image.imageOrientation = orientation;
    return image;
}

bool Image::isDecodable(std::span<const std::uint8_t> header)
{
    // The same tests that `decode` and `headerDisplaySize` branch on; a format added to one
    // belongs in all three.
    return image_codec::isJpeg(header) || image_codec::isPng(header) || image_codec::pixbufFormatOf(header);
}

std::optional<Size> Image::headerDisplaySize(std::span<const std::uint8_t> header)
{
    std::optional<image_codec::PixelSize> stored;
    ImageOrientation orientation = ImageOrientation::up;
    if (image_codec::isJpeg(header)) {
        stored = image_codec::jpegPixelSize(header);
        orientation = image_codec::jpegExifOrientation(header);
    } else if (image_codec::isPng(header)) {
        stored = image_codec::pngPixelSize(header);
    } else if (const auto format = image_codec::pixbufFormatOf(header)) {
        stored = image_codec::pixbufPixelSize(header, *format);
        if (*format == image_codec::PixbufFormat::tiff)
            orientation = image_codec::tiffOrientation(header);
    }
    if (!stored)
        return std::nullopt;
    const Size size { double(stored->width), double(stored->height) };
    // A JPEG stored as 4000 x 3000 with EXIF code 6 (right) gives 3000 x 4000.
    return turnsSideways(orientation) ? Size { size.height, size.width } : size;
}

std::optional<double> Image::exifCreationTime(std::span<const std::uint8_t> header)
{
    return image_codec::isJpeg(header) ? image_codec::jpegExifDate(header) : std::nullopt;
}

Expected<Image> Image::decode(std::span<const std::uint8_t> bytes, const ImageDecodeLimits& limits, int reduction)
{
    // An Expected holds either a value or an error, so it starts with a placeholder error, which
    // each format's branch replaces.
    Expected<image_codec::DecodedPixels> decoded = Unexpected(Error {});
    if (image_codec::isJpeg(bytes)) {
        decoded = image_codec::decodeJpeg(bytes, limits, reduction);
        if (decoded)
            decoded->orientation = image_codec::jpegExifOrientation(bytes);
    } else if (image_codec::isPng(bytes)) {
        decoded = image_codec::decodePng(bytes, limits);
    } else if (const auto format = image_codec::pixbufFormatOf(bytes)) {
        decoded = image_codec::decodeWithPixbuf(bytes, *format, limits);
    } else {
        return fail(image_codec::kErrorDomain, image_codec::unknownFormat, "not a picture format we read");
    }
    if (!decoded)
        return Unexpected(decoded.error());
    return fromPixels(
        decoded->width, decoded->height, std::move(decoded->pixels), 1, decoded->orientation, decoded->opaque);
}

Expected<Image> Image::decodeFile(const std::string& path, const ImageDecodeLimits& limits, int reduction)
{
    auto bytes = readFile(path, limits.maxFileBytes);
    if (!bytes)
        return Unexpected(bytes.error());
    auto image = decode(*bytes, limits, reduction);
    if (image)
        image->imageScale = scaleFromFileName(path);
    return image;
}

Size Image::size() const
{
    const Size pixelsInPoints { width / imageScale, height / imageScale };
    return turnsSideways(imageOrientation) ? Size { pixelsInPoints.height, pixelsInPoints.width } : pixelsInPoints;
}

std::optional<std::vector<std::uint8_t>> Image::takePixels(Image&& image)
{
    // Moved out before the test, so the image gives up its buffer on both paths and the count
    // below is 1 when nothing else holds it. The image has no pixels afterwards and may only be
    // assigned to or destroyed.
    const auto pixels = std::move(image.pixelData);
    if (!pixels || pixels.use_count() != 1)
        return std::nullopt;
    // The one holder, of a buffer `fromPixels` made writable: nothing can read it any more.
    return std::move(const_cast<std::vector<std::uint8_t>&>(*pixels));
}

void Image::copyPremultipliedRGBA(std::vector<std::uint8_t>& rgba) const
{
    const std::vector<std::uint8_t>& source = *pixelData;
    rgba.resize(source.size());
    // Swaps the first and third byte of each pixel and leaves green and alpha in place: opaque
    // red, stored as 0, 0, 255, 255, comes out as 255, 0, 0, 255.
    for (std::size_t i = 0; i < source.size(); i += 4) {
        rgba[i] = source[i + 2];
        rgba[i + 1] = source[i + 1];
        rgba[i + 2] = source[i];
        rgba[i + 3] = source[i + 3];
    }
}

AffineTransform Image::orientationTransform() const
{
    // The stored sides. Each matrix turns or mirrors about the origin, and its offsets move the
    // result back to start at (0, 0). For a 4 x 2 bitmap shown `right`, (0, 0) goes to (2, 0) and
    // (4, 2) to (0, 4), so the result fills 2 x 4.
    const double w = width, h = height;
    switch (imageOrientation) {
    case ImageOrientation::up:
        return {};
    case ImageOrientation::down:
        return { -1, 0, 0, -1, w, h };
    case ImageOrientation::upMirrored:
        return { -1, 0, 0, 1, w, 0 };
    case ImageOrientation::downMirrored:
        return { 1, 0, 0, -1, 0, h };
    case ImageOrientation::right:
        return { 0, 1, -1, 0, h, 0 };
    case ImageOrientation::left:
        return { 0, -1, 1, 0, 0, w };
    case ImageOrientation::leftMirrored:
        return { 0, 1, 1, 0, 0, 0 };
    case ImageOrientation::rightMirrored:
        return { 0, -1, -1, 0, h, w };
    }
    return {};
}

Image Image::withScaleAndOrientation(double scale, ImageOrientation orientation) const
{
    Image image = *this;
    image.imageScale = scale;
    image.imageOrientation = orientation;
    return image;
}

Image Image::upright() const
{
    if (imageOrientation == ImageOrientation::up)
        return *this;
    const bool sideways = turnsSideways(imageOrientation);
    const int outWidth = sideways ? height : width;
    const int outHeight = sideways ? width : height;
    // Where each shown pixel is stored: the inverse turn maps pixel centres onto pixel centres, so
    // with whole-pixel coordinates every coefficient and offset is a whole number.
    const AffineTransform toStored = orientationTransform().inverted();
    // Rounds, because a plain cast would cut an inverse that comes out as 2.9999999 to 2.
    const auto whole = [](double value) { return static_cast<int>(std::lround(value)); };
    const int xFromX = whole(toStored.a), xFromY = whole(toStored.c);
    const int yFromX = whole(toStored.b), yFromY = whole(toStored.d);
    // The centre of output pixel x is x + 0.5, so half of each coefficient joins the offset and
    // the stored centre's own 0.5 is taken off. For `down` at width 4 this is -0.5 + 4 - 0.5 = 3:
    // output column 0 reads stored column 3.
    const int xOffset = whole((toStored.a + toStored.c) / 2 + toStored.tx - 0.5);
    const int yOffset = whole((toStored.b + toStored.d) / 2 + toStored.ty - 0.5);
    const auto* source = reinterpret_cast<const std::uint32_t*>(pixelData->data());
    std::vector<std::uint8_t> turned(pixelData->size());
    auto* target = reinterpret_cast<std::uint32_t*>(turned.data());
    // In tiles: a quarter turn reads the source down its columns, and a tile's source rows stay in
    // the cache while it is read, where whole rows of a 12-megapixel photo would not.
    constexpr int kTile = 64;
    for (int tileY = 0; tileY < outHeight; tileY += kTile) {
        for (int tileX = 0; tileX < outWidth; tileX += kTile) {
            const int endY = std::min(tileY + kTile, outHeight);
            const int endX = std::min(tileX + kTile, outWidth);
            for (int y = tileY; y < endY; ++y) {
                for (int x = tileX; x < endX; ++x) {
                    // For `right` this comes to sx = y and sy = height - 1 - x, so the top-left
                    // output pixel is the bottom-left stored one.
                    const int sx = xFromX * x + xFromY * y + xOffset;
                    const int sy = yFromX * x + yFromY * y + yOffset;
                    target[std::size_t(y) * outWidth + x] = source[std::size_t(sy) * width + sx];
                }
            }
        }
    }
    Image image = fromPixels(outWidth, outHeight, std::move(turned), imageScale, ImageOrientation::up, opaque);
    // `fromPixels` starts without caps. `stretchable` measures them on the displayed picture,
    // which the turn leaves the same, so they carry over unchanged.
    image.insets = insets;
    return image;
}

std::optional<Image> Image::cropped(const Rect& pixelRect) const
{
    const Rect area = pixelRect.integral().intersection(Rect::make(0, 0, width, height));
    // The NaN test is separate because NaN fails every comparison, and converting it to an integer
    // below would be undefined.
    if (area.isEmpty() || area.hasNaN())
        return std::nullopt;
    const auto x = static_cast<std::size_t>(area.minX());
    const auto y = static_cast<std::size_t>(area.minY());
    const auto w = static_cast<std::size_t>(area.width());
    const auto h = static_cast<std::size_t>(area.height());
    std::vector<std::uint8_t> part(w * h * 4);
    // Row by row, since the rows lie `width` pixels apart in the source but `w` apart in the part.
    // A crop at (2, 1) of a 10-wide bitmap starts at byte (1 * 10 + 2) * 4 = 48.
    for (std::size_t row = 0; row < h; ++row)
        std::memcpy(part.data() + row * w * 4, pixelData->data() + ((y + row) * std::size_t(width) + x) * 4, w * 4);
    return fromPixels(static_cast<int>(w), static_cast<int>(h), std::move(part), 1, ImageOrientation::up, opaque);
}

Image Image::scaled(int newWidth, int newHeight) const
{
    newWidth = std::max(1, newWidth);
    newHeight = std::max(1, newHeight);
    if (newWidth == width && newHeight == height) {
        // The pixels are immutable: the same size shares them. A resampled image has no caps.
        Image same = *this;
        same.insets = {};
        return same;
    }
    std::vector<std::uint8_t> out(std::size_t(newWidth) * std::size_t(newHeight) * 4);
    if (width == 0 || height == 0) // nothing to stretch: transparent pixels of the size asked
        return fromPixels(newWidth, newHeight, std::move(out), imageScale, imageOrientation, false);
    {
        // The surface draws into the memory of `out`, so the inner block ends it before `out` is
        // moved away.
        const CairoSurface target = cairoSurfaceForPixels(out.data(), newWidth, newHeight);
        const Cairo cairo(cairo_create(target.get()));
        // Scaled before the source is set, because Cairo ties a source pattern to the coordinates
        // in force at that moment.
        cairo_scale(cairo.get(), double(newWidth) / width, double(newHeight) / height);
        setImageSource(cairo.get(), *this);
        cairo_set_operator(cairo.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cairo.get());
        cairo_surface_flush(target.get());
    }
    return fromPixels(newWidth, newHeight, std::move(out), imageScale, imageOrientation, opaque);
}

Expected<std::vector<std::uint8_t>> Image::jpegData(double quality) const
{
    return image_codec::encodeJpeg(width, height, *pixelData, quality);
}

Expected<std::vector<std::uint8_t>> Image::pngData() const
{
    return image_codec::encodePng(width, height, *pixelData, opaque);
}

Image Image::resizable(const EdgeInsets& capInsets) const
{
    Image image = *this;
    image.insets = capInsets;
    return image;
}

Image Image::stretchable(double leftCapWidth, double topCapHeight) const
{
    const Size points = size();
    EdgeInsets caps;
    if (leftCapWidth > 0) {
        caps.left = leftCapWidth;
        // Leaves one point between the caps: 30 points wide with a left cap of 14 gives a right
        // cap of 15. A left cap as wide as the picture would give -1, which becomes 0.
        caps.right = std::max(0.0, points.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        caps.top = topCapHeight;
        caps.bottom = std::max(0.0, points.height - topCapHeight - 1);
    }
    return resizable(caps);
}

bool Image::operator==(const Image& other) const
{
    // Compares the buffers' addresses and not their bytes, so two decodes of one file are unequal.
    // The opaque flag needs no test: images that share a buffer are copies and carry the same
    // flag.
    return pixelData == other.pixelData && width == other.width && height == other.height
        && imageScale == other.imageScale && imageOrientation == other.imageOrientation && insets == other.insets;
}

} // namespace kit
