#pragma once

#include "kit/gl/FrameImage.h"

#include <memory>

namespace kit::gl {

// A framebuffer object with one RGBA8 colour render buffer and no depth or stencil: what a canvas
// draws into instead of a window surface. Creation always leaves both names allocated, also when
// the driver refuses the storage; `status()` tells whether the framebuffer can be drawn into.
// Thread: the thread where the context that made it is current; destroy it there too.
class RenderTarget final {
public:
    static std::unique_ptr<RenderTarget> create(int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // The framebuffer status (GL_FRAMEBUFFER_COMPLETE when usable).
    unsigned status() const;
    void bind() const;
    unsigned frameBuffer() const { return frameBufferName; }
    unsigned renderBuffer() const { return renderBufferName; }
    // The storage size as GL reports it, 0 when the storage was refused.
    int width() const { return storageWidth; }
    int height() const { return storageHeight; }

    // Reads the whole colour buffer into `frame`, reusing its pixel buffer.
    void readPixels(FrameImage& frame) const;
    // Reads only the part `pixelRect` (whole pixels from the top-left corner, inside the buffer) into
    // `frame`, which then is that part alone: a reader that keeps part of a large frame neither waits
    // for nor copies the rest.
    void readPixels(FrameImage& frame, const Rect& pixelRect) const;

private:
    RenderTarget() = default;

    unsigned frameBufferName = 0;
    unsigned renderBufferName = 0;
    int storageWidth = 0;
    int storageHeight = 0;
};

} // namespace kit::gl
