/*
 * Holds a photo either as stored encoded bytes, as a decoded picture for the texture, or as both.
 * `fromSegment` decodes no more detail than the texture can use but remembers the full pixel size,
 * and `image` decodes the bytes again when the whole picture is wanted. Copies share the stored
 * bytes, which are const.
 */
#include "app/canvas/CanvasPhoto.h"

#include "app/glview/TextureHelpers.h"
#include "app/model/RawDataSystem.h"

#include <cmath>

namespace {

// The largest decoder reduction whose picture gives the texture the sides the full-size photo
// would give it.
int textureReduction(kit::Size pixels, int sideLimit)
{
    // Both sides must pass. The reduced side is rounded up: 1001 pixels at reduction 8 count as
    // 126.
    const auto sameTexture = [&](int reduction) {
        const auto side = [&](double full) {
            return textureSideForPixelSide(static_cast<int>(std::ceil(full / reduction)), sideLimit)
                == textureSideForPixelSide(static_cast<int>(full), sideLimit);
        };
        return side(pixels.width) && side(pixels.height);
    };
    // Tried from the largest down, so the first match is the cheapest to decode; with none, the
    // photo is decoded in full.
    for (const int reduction : { 8, 4, 2 }) {
        if (sameTexture(reduction))
            return reduction;
    }
    return 1;
}

kit::Size pixelSizeOf(const kit::Image& image)
{
    return { double(image.pixelWidth()), double(image.pixelHeight()) };
}

} // namespace

kit::Expected<std::optional<CanvasPhoto>> CanvasPhoto::fromSegment(RawDataSegment segment, int textureSideLimit)
{
    const auto code = RawDataSystem::imageOrientationFromRawDataInMemory(segment.data());
    // The reduction is the same for a size and its turn, so the header's turned size serves.
    const auto shown = RawDataSystem::imageHeaderSizeFromRawDataInMemory(segment.data());
    if (!code || !shown)
        return tl::unexpected(!code ? code.error() : shown.error());
    // Without a size in the header there is nothing to compare, so the full picture is decoded.
    const int reduction = *shown ? textureReduction(**shown, textureSideLimit) : 1;
    const auto picture = RawDataSystem::imageFromRawDataInMemory(segment.data(), reduction);
    if (!picture)
        return tl::unexpected(picture.error());
    // Decoding without an error but also without a picture gives an empty result, not a failure.
    if (!*picture)
        return std::nullopt;
    const kit::Image& decoded = **picture;
    // The decoder tags the picture with its own orientation, by which the header's size was turned.
    const bool turned = decoded.size().width != decoded.pixelWidth();
    // The size kept is that of the full photo before any turn, not of the reduced picture. A
    // header size of 3000 by 4000 for a turned photo is swapped back to 4000 by 3000.
    const kit::Size pixels = !*shown ? pixelSizeOf(decoded)
        : turned                     ? kit::Size { (*shown)->height, (*shown)->width }
                                     : **shown;
    const auto tag = kit::imageOrientationFromCode(*code);
    // The segment is moved only here, after the last read of its data.
    return CanvasPhoto(std::make_shared<const RawDataSegment>(std::move(segment)),
        decoded.withScaleAndOrientation(1, tag), pixels, tag);
}

CanvasPhoto::CanvasPhoto(kit::Image picture)
    : texture(picture)
    , pixels(pixelSizeOf(picture))
    , tag(picture.orientation())
{
}

CanvasPhoto::CanvasPhoto(std::shared_ptr<const RawDataSegment> stored, std::optional<kit::Image> texture,
    kit::Size pixels, kit::ImageOrientation tag)
    : stored(std::move(stored))
    , texture(std::move(texture))
    , pixels(pixels)
    , tag(tag)
{
}

std::optional<kit::Image> CanvasPhoto::image() const
{
    // Without stored bytes the texture picture is the photo itself.
    if (!stored)
        return texture;
    const auto picture = RawDataSystem::imageFromRawDataInMemory(stored->data());
    if (!picture || !*picture)
        return std::nullopt;
    return (*picture)->withScaleAndOrientation(1, tag);
}

RawDataSegment CanvasPhoto::segment() const
{
    return stored ? *stored : RawDataSystem::createRawDataSegmentWithImage(texture);
}

CanvasPhoto CanvasPhoto::storedAs(RawDataSegment segment) const
{
    // Drops the decoded picture, so `image` then decodes the new bytes; size and orientation carry
    // over unchanged.
    return CanvasPhoto(std::make_shared<const RawDataSegment>(std::move(segment)), std::nullopt, pixels, tag);
}

CanvasPhoto CanvasPhoto::withoutTexturePicture() const
{
    // A photo without stored bytes keeps its picture, as nothing else could restore it.
    return stored ? CanvasPhoto(stored, std::nullopt, pixels, tag) : *this;
}
