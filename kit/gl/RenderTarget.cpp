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
    frame.width = storageWidth;
    frame.height = storageHeight;
    frame.pixels.resize(static_cast<std::size_t>(storageWidth) * storageHeight * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBufferName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, storageWidth, storageHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
}

} // namespace kit::gl
