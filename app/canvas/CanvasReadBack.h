#pragma once

#include "app/model/Vector3f.h"
#include "kit/gl/FrameImage.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The canvas's frame read-backs: what the off-screen renders, the share menu and the closing save
// take from drawn frames. One mode applies per frame, in this order:
// - tile mode (`highResolutionImageStep` s ≠ 0): the frame is one tile of a grid of 2^(power/2)
//   tiles a side of the view, drawn with the camera offset `tileCameraOffset`; the tiles are put
//   together in one bitmap and, once s reaches 0, the whole picture is cut to the photo (unless the
//   render keeps the zoomed view), turned upright by the photo's orientation tag, scaled by the
//   export factor, kept as `callbackImage` and handed to the image callback when one is set;
// - thumbnail mode: after `thumbSkippCount` skipped frames the frame at the home camera is cut to
//   the photo, turned upright, scaled by the export factor and handed to the thumbnail callback;
// - view-sized mode: the frame cut to the photo and turned upright becomes `callbackImage`.
// Read-backs never show loupes: the canvas reads before it draws them.
//
// Thread: the canvas's draw thread; the requests arrive there as queued items, except that
// `setHighResolutionImageStep` and the view-sized request may come from an off-screen render's thread,
// which also runs the frames. The flags are atomic.
class CanvasReadBack final {
public:
    using ImageCallback = std::function<void(const kit::Image&)>;
    enum class Mode { none, tile, thumbnail, viewSized };

    // The camera's eye offset for tile `step` of a grid of 2^(power/2) tiles a side, in the view GL
    // units of `desktopOrthoRect`: tile 2^power is the top right one.
    static Vector3f tileCameraOffset(std::int64_t step, int power, const kit::Rect& desktopOrthoRect);
    // The tiles a side, 2^(power/2).
    static int tilesPerSide(int power);

    Mode mode() const;
    bool pending() const { return mode() != Mode::none; }

    std::int64_t highResolutionImageStep() const { return step.load(); }
    void setHighResolutionImageStep(std::int64_t value) { step.store(value); }
    bool highResolutionImageUseZoom() const { return useZoom.load(); }
    void setHighResolutionImageUseZoom(bool value) { useZoom.store(value); }
    void setImageGeneratorCallback(ImageCallback callback) { imageGeneratorCallback = std::move(callback); }

    // Sets both thumbnail flags; the read-back follows after two skipped frames.
    void startThumbnailCreation();
    bool thumbnailCreationInProgress() const { return thumbnailInProgress.load(); }
    bool generatiThumb() const { return thumbRequested.load(); }
    std::int64_t thumbSkippCount() const { return skipCount; }
    void setThumbNailCallbackBlock(ImageCallback callback) { thumbNailCallbackBlock = std::move(callback); }

    bool lowResolutionImage() const { return viewSizedRequested.load(); }
    void setLowResolutionImage(bool value) { viewSizedRequested.store(value); }

    const std::optional<kit::Image>& callbackImage() const { return lastImage; }
    void setCallbackImage(std::optional<kit::Image> image) { lastImage = std::move(image); }
    // A buffer the next view-sized picture is written into instead of a new one (the render's thread).
    void setSpareBuffer(std::vector<std::uint8_t> buffer) { spareBuffer = std::move(buffer); }

    // Where an off-screen render writes the picture of its file, and its mark for a plain
    // view-sized render instead of a high-resolution one (the render's thread only).
    const std::string& highResImageExportPath() const { return exportPath; }
    void setHighResImageExportPath(std::string path) { exportPath = std::move(path); }
    bool printDocument() const { return plainRender; }
    void setPrintDocument(bool value) { plainRender = value; }

    // The photo's orientation tag, given to every read-back picture.
    void setExportImageOrientation(std::int64_t tag) { orientationTag.store(tag); }
    std::int64_t exportImageOrientation() const { return orientationTag.load(); }

    // The whole pixels of a `width` × `height` frame that the read-back in `mode` takes: for a
    // view-sized picture the fitted photo alone, as nothing beside it is kept; else the whole frame.
    // `photoShare` is the part of the view's width and height the fitted photo covers (1 where it
    // touches the view's sides).
    static kit::Rect framePart(Mode mode, int width, int height, kit::Size photoShare);
    // The read-back of one drawn frame for the current mode: `frame` holds the pixels `framePart` names.
    void readBack(const kit::gl::FrameImage& frame, kit::Size photoShare);

    // The tile bitmap of a high-resolution picture: `tilesPerSide` times the frame a side.
    std::unique_ptr<kit::BitmapContext> createScreenshotContext(int frameWidth, int frameHeight) const;
    // The frame's pixels as an image, top row first.
    static kit::Image createImageRefFromData(const kit::gl::FrameImage& frame);

private:
    void readTile(const kit::gl::FrameImage& frame, kit::Size photoShare);
    void readThumbnail(const kit::gl::FrameImage& frame, kit::Size photoShare);
    void readViewSized(const kit::gl::FrameImage& frame);
    // Cut to the photo (optional), tagged, upright and scaled by the export factor (optional).
    kit::Image finished(kit::Image image, std::optional<kit::Size> photoShare, bool exportScaled) const;

    std::atomic<std::int64_t> step { 0 };
    std::atomic<bool> useZoom { false };
    std::atomic<bool> thumbRequested { false };
    std::atomic<bool> thumbnailInProgress { false };
    std::atomic<bool> viewSizedRequested { false };
    std::atomic<std::int64_t> orientationTag { 0 };
    std::int64_t skipCount = 0;
    ImageCallback imageGeneratorCallback;
    ImageCallback thumbNailCallbackBlock;
    std::optional<kit::Image> lastImage;
    std::unique_ptr<kit::BitmapContext> screenshotContext;
    std::vector<std::uint8_t> spareBuffer;
    std::string exportPath;
    bool plainRender = false;
};
