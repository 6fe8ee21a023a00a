/*
 * Owns a framebuffer with one colour render buffer and copies its pixels into a FrameImage.
 * create() leaves both objects bound and records the storage size that GL reports, which
 * readPixels() later uses to turn top-down rectangles into GL's bottom-up rows.
 */
#include "kit/gl/RenderTarget.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace kit::gl {

std::unique_ptr<RenderTarget> RenderTarget::create(int width, int height)
{
    std::unique_ptr<RenderTarget> target(new RenderTarget());
    glGenFramebuffers(1, &target->frameBufferName);
    glGenRenderbuffers(1, &target->renderBufferName);
    glBindFramebuffer(GL_FRAMEBUFFER, target->frameBufferName);
    glBindRenderbuffer(GL_RENDERBUFFER, target->renderBufferName);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->renderBufferName);
    // The query answers for the render buffer bound now, so it must come before another one is
    // bound.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &target->storageWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &target->storageHeight);
    return target;
}

RenderTarget::~RenderTarget()
{
    glDeleteFramebuffers(1, &frameBufferName);
    glDeleteRenderbuffers(1, &renderBufferName);
}

unsigned RenderTarget::status() const
{
    // The check looks at the bound framebuffer, so this one is bound first and stays bound
    // afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, frameBufferName);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void RenderTarget::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, frameBufferName);
    glBindRenderbuffer(GL_RENDERBUFFER, renderBufferName);
}

void RenderTarget::readPixels(FrameImage& frame) const
{
    readPixels(frame, Rect::make(0, 0, storageWidth, storageHeight));
}

void RenderTarget::readPixels(FrameImage& frame, const Rect& pixelRect) const
{
    frame.width = static_cast<int>(pixelRect.width());
    frame.height = static_cast<int>(pixelRect.height());
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBufferName);
    // Rows must be packed: an alignment of 8 set elsewhere would pad rows of odd width and overrun
    // the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom.
    const auto left = static_cast<int>(pixelRect.minX());
    // In a buffer 100 rows high, a part at y 10 with height 20 starts at GL row 70.
    const auto bottom = storageHeight - static_cast<int>(pixelRect.minY()) - frame.height;
    glReadPixels(left, bottom, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
}

} // namespace kit::gl
