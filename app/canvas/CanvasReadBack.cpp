/*
 * Turns drawn canvas frames into finished pictures. A request sets a flag or a step count, `mode`
 * picks the one that applies to a frame, and `readBack` hands the frame to its reader. Tiles
 * gather in `screenshotContext` across frames, while a thumbnail or a view-sized picture comes
 * from a single one. The three readers end in `finished`, which can cut, turn and scale. The
 * pixels passed in must be those `framePart` names for the mode, since the view-sized reader does
 * no cutting of its own.
 */
#include "app/canvas/CanvasReadBack.h"

#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ImageHelpers.h"
#include "kit/foundation/Log.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

// The whole pixels of a picture `width` × `height` that the fitted photo covers, without the bands
// beside it; the whole picture when that leaves nothing.
kit::Rect photoRect(int width, int height, kit::Size photoShare)
{
    const kit::Rect whole = kit::Rect::make(0, 0, width, height);
    const double fx = (1 - photoShare.width) / 2;
    // A height share of 0.75 leaves bands of 0.125 above and below: in a 400 × 800 frame the photo
    // then starts at y 100 and is 600 high.
    const double fy = (1 - photoShare.height) / 2;
    const kit::Rect photo
        = kit::Rect::make(width * fx, height * fy, width - 2 * width * fx, height - 2 * height * fy).integral();
    // A share above 1 gives negative bands and a rectangle larger than the picture, hence the
    // clipping.
    const kit::Rect area = photo.intersection(whole);
    return area.isEmpty() || area.hasNaN() ? whole : area;
}

kit::Image croppedToPhoto(const kit::Image& image, kit::Size photoShare)
{
    const auto cropped = image.cropped(photoRect(image.pixelWidth(), image.pixelHeight(), photoShare));
    return cropped ? *cropped : image;
}

// The frame's photo as a picture, copied out of the frame once: a whole-frame picture cut to the
// photo afterwards would take a second, fresh buffer of nearly the frame's size.
kit::Image photoOfFrame(const kit::gl::FrameImage& frame, kit::Size photoShare)
{
    return kit::gl::imageFromFrame(frame, 1, photoRect(frame.width, frame.height, photoShare));
}

} // namespace

Vector3f CanvasReadBack::tileCameraOffset(std::int64_t step, int power, const kit::Rect& desktopOrthoRect)
{
    Vector3f offset;
    // Bits alternate between the axes, even ones for y and odd ones for x, and each pair halves
    // the shift. With power 4 and origin -1, step 16 has its low four bits clear and gives (0.75,
    // 0.75), while step 15 has them set and gives (-0.75, -0.75).
    for (int i = 0; i < power; ++i) {
        const bool set = (step >> i) & 1;
        const auto d = static_cast<float>(1 << (i / 2 + 1));
        if (i % 2 == 1)
            offset.x += static_cast<float>(set ? desktopOrthoRect.origin.x / d : -desktopOrthoRect.origin.x / d);
        else
            offset.y += static_cast<float>(set ? desktopOrthoRect.origin.y / d : -desktopOrthoRect.origin.y / d);
    }
    return offset;
}

int CanvasReadBack::tilesPerSide(int power)
{
    return 1 << (power / 2);
}

CanvasReadBack::Mode CanvasReadBack::mode() const
{
    // A tile render comes first, so a thumbnail or view-sized request made meanwhile waits until
    // the step is back at 0.
    if (step.load() != 0)
        return Mode::tile;
    if (thumbRequested.load())
        return Mode::thumbnail;
    if (viewSizedRequested.load())
        return Mode::viewSized;
    return Mode::none;
}

kit::Rect CanvasReadBack::framePart(Mode mode, int width, int height, kit::Size photoShare)
{
    return mode == Mode::viewSized ? photoRect(width, height, photoShare) : kit::Rect::make(0, 0, width, height);
}

void CanvasReadBack::startThumbnailCreation()
{
    skipCount = 2;
    thumbnailInProgress.store(true);
    thumbRequested.store(true);
}

void CanvasReadBack::readBack(const kit::gl::FrameImage& frame, kit::Size photoShare)
{
    switch (mode()) {
    case Mode::tile:
        readTile(frame, photoShare);
        break;
    case Mode::thumbnail:
        readThumbnail(frame, photoShare);
        break;
    case Mode::viewSized:
        readViewSized(frame);
        break;
    case Mode::none:
        break;
    }
}

std::unique_ptr<kit::BitmapContext> CanvasReadBack::createScreenshotContext(int frameWidth, int frameHeight) const
{
    const int tiles = tilesPerSide(StaticDataContainer::shared().highResolutionImagePower());
    return std::make_unique<kit::BitmapContext>(
        kit::Size { double(tiles * frameWidth), double(tiles * frameHeight) }, false, 1);
}

kit::Image CanvasReadBack::createImageRefFromData(const kit::gl::FrameImage& frame)
{
    return kit::gl::imageFromFrame(frame, 1);
}

void CanvasReadBack::readTile(const kit::gl::FrameImage& frame, kit::Size photoShare)
{
    const int power = StaticDataContainer::shared().highResolutionImagePower();
    // The first tile's frame fixes the bitmap's size, so the frame size and the power must stay
    // the same until the last tile.
    if (!screenshotContext) {
        screenshotContext = createScreenshotContext(frame.width, frame.height);
        kit::logDebug("start");
    }
    // The tile's place in the grid follows from its camera offset in a view of half-extents 1.
    const std::int64_t current = step.load();
    const Vector3f offset = tileCameraOffset(current, power, kit::Rect::make(-1, -1, 2, 2));
    const int tiles = tilesPerSide(power);
    // Each offset points at the middle of a cell, away from rounding trouble at its edges: with 4
    // tiles a side, x 0.75 gives 3.5 and so column 3, and y 0.75 gives 0.5 and so row 0 at the
    // top.
    const auto column = static_cast<int>(std::floor((offset.x + 1) / 2 * tiles));
    const auto row = static_cast<int>(std::floor((1 - offset.y) / 2 * tiles));
    screenshotContext->context().drawImage(createImageRefFromData(frame),
        kit::Rect::make(column * frame.width, row * frame.height, frame.width, frame.height));
    step.store(current - 1);
    if (current - 1 != 0)
        return;

    kit::logDebug("stop");
    const kit::Image whole = screenshotContext->finishImage();
    screenshotContext.reset();
    kit::logDebug(
        "image res: " + std::to_string(whole.pixelWidth()) + ", " + std::to_string(whole.pixelHeight()) + ",");
    lastImage = finished(whole, useZoom.load() ? std::nullopt : std::optional(photoShare), true);
    // Without a receiver the picture stays in `callbackImage` only: never in Documents, which the
    // file servers and the cloud share.
    if (auto callback = std::exchange(imageGeneratorCallback, nullptr))
        callback(*lastImage);
    kit::logDebug("end");
}

void CanvasReadBack::readThumbnail(const kit::gl::FrameImage& frame, kit::Size photoShare)
{
    // The counter goes 2, 1, 0: the first two frames only lower it, and the third is read.
    const std::int64_t skipped = skipCount--;
    if (skipped > 0)
        return;
    const kit::Image thumbnail = finished(photoOfFrame(frame, photoShare), std::nullopt, true);
    // The callback is taken out before the call, so it fires once.
    if (auto callback = std::exchange(thumbNailCallbackBlock, nullptr))
        callback(thumbnail);
    thumbRequested.store(false);
    thumbnailInProgress.store(false);
}

void CanvasReadBack::readViewSized(const kit::gl::FrameImage& frame)
{
    lastImage = finished(kit::gl::imageFromFrame(frame, 1, std::exchange(spareBuffer, {})), std::nullopt, false);
    viewSizedRequested.store(false);
}

kit::Image CanvasReadBack::finished(kit::Image image, std::optional<kit::Size> photoShare, bool exportScaled) const
{
    // The cut comes before the turn because the share is measured along the frame's own sides,
    // which a quarter turn would swap.
    if (photoShare)
        image = croppedToPhoto(image, *photoShare);
    image = imageRedrawnUpright(
        image.withScaleAndOrientation(1, kit::imageOrientationFromCode(static_cast<int>(orientationTag.load()))));
    const double factor = StaticDataContainer::shared().imageExportFactor();
    if (exportScaled && factor != 1)
        image = imageResizedKeepingOrientation(image, image.pixelWidth() * factor, image.pixelHeight() * factor);
    return image;
}
