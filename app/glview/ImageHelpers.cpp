/*
 * Shrinks photos and applies their orientation to the stored pixels. A turn takes two steps: the
 * pixels are tagged with an orientation at scale 1, then `upright` applies that tag. One size rule
 * serves both the shrinking of a photo and the header check on encoded bytes, so the two agree on
 * which sides need no change.
 */
#include "app/glview/ImageHelpers.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/ImageCodec.h"

using kit::Image;
using kit::ImageOrientation;

namespace {

constexpr float kMaxProjectImageSide = 5000;

// The stored pixels turned as `turn` describes (an orientation's display turn), tagged up.
Image turned(const Image& image, ImageOrientation turn)
{
    return image.withScaleAndOrientation(1, turn).upright();
}

Image tagged(const Image& image, ImageOrientation orientation)
{
    return image.withScaleAndOrientation(1, orientation);
}

} // namespace

PixelSize normalizedProjectImageSize(int pixelWidth, int pixelHeight)
{
    double factor = 1;
    if (pixelWidth > kMaxProjectImageSide)
        factor = kMaxProjectImageSide / static_cast<float>(pixelWidth);
    // The height is tested after the width's factor: 6000 × 5500 is already 4999 × 4583 here and
    // takes no second factor, while 4000 × 10000 skips the first and becomes 2000 × 5000.
    if (pixelHeight * factor > kMaxProjectImageSide)
        factor *= kMaxProjectImageSide / static_cast<float>(pixelHeight);
    return { static_cast<int>(pixelWidth * factor), static_cast<int>(pixelHeight * factor) };
}

Image normalizeNewProjectImage(const Image& image)
{
    const auto size = normalizedProjectImageSize(image.pixelWidth(), image.pixelHeight());
    const bool fits = size.width == image.pixelWidth() && size.height == image.pixelHeight();
    if (fits && image.orientation() == ImageOrientation::up && image.scale() == 1)
        return image;
    return imageRedrawnUpright(fits ? image : image.scaled(size.width, size.height));
}

bool isNewProjectImageDataInNormalForm(std::span<const std::uint8_t> bytes)
{
    if (!kit::image_codec::isJpeg(bytes) || kit::image_codec::jpegExifOrientation(bytes) != ImageOrientation::up)
        return false;
    // The tag is known to be up by now, so the display sides are also the stored sides.
    const auto size = Image::headerDisplaySize(bytes);
    if (!size)
        return false;
    const PixelSize stored { static_cast<int>(size->width), static_cast<int>(size->height) };
    return normalizedProjectImageSize(stored.width, stored.height) == stored;
}

Image imageRedrawnUpright(const Image& image)
{
    return tagged(image, image.orientation()).upright();
}

Image imageTurnedToPortrait(const Image& image, bool halfTurn)
{
    if (image.pixelWidth() < image.pixelHeight())
        return image;
    // The source's own orientation is dropped here, so only the turns below shape the result.
    auto result = tagged(image, ImageOrientation::up);
    if (image.pixelWidth() > image.pixelHeight()) {
        kit::log(kit::LogLevel::debug, "image orientation left");
        result = turned(result, ImageOrientation::left);
    }
    if (halfTurn)
        result = turned(result, ImageOrientation::down);
    return result;
}

Image imageResizedKeepingOrientation(const Image& image, double width, double height)
{
    const bool storedTurned = static_cast<double>(image.pixelWidth()) / image.pixelHeight() > width / height;
    const int bitmapWidth = static_cast<int>(storedTurned ? height : width);
    const int bitmapHeight = static_cast<int>(storedTurned ? width : height);
    // The scaled pixels are tagged with the source's orientation again, not turned.
    return tagged(image.scaled(bitmapWidth, bitmapHeight), image.orientation());
}
