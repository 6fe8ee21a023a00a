/*
 * Keeps a loupe's off-screen picture and its glide across the screen. createBuffers comes first,
 * as the square-drawing calls return at once without a texture. The scene is rendered from outside
 * into the bound framebuffer, and appendMask adds the frame and leaves that framebuffer bound.
 * draw writes to whatever is bound, so its target must be bound again before it. The masks are one
 * static pair, made by a createBuffers that finds none.
 */
#include "app/drawing/LoupeDrawObject.h"

#include "app/drawing/GeometryMisc.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ShaderLinker.h"
#include "app/glview/TextureHelpers.h"
#include "app/glview/TextureObject.h"
#include "kit/foundation/Log.h"
#include "kit/gl/GLError.h"

#include <GLES2/gl2.h>
#include <algorithm>

namespace {

constexpr float kGlideStep = 0.25f;
constexpr int kSquareStride = 4 * sizeof(float);

// The masks every loupe shares (draw thread only).
struct Masks {
    std::unique_ptr<TextureObject> foreground;
    std::unique_ptr<TextureObject> alpha;
    bool made = false;
};

Masks& masks()
{
    static Masks shared;
    return shared;
}

// A mask whose picture does not load stays without texture and draws nothing.
std::unique_ptr<TextureObject> maskNamed(const char* name)
{
    const auto image = StaticDataContainer::shared().imageNamed(name);
    return image ? TextureObject::create(*image) : nullptr;
}

unsigned textureOf(const std::unique_ptr<TextureObject>& mask) { return mask ? mask->textureID() : 0; }

} // namespace

LoupeDrawObject::LoupeDrawObject()
    : LoupeDrawObject(resolutionForDevice())
{
}

LoupeDrawObject::LoupeDrawObject(std::int32_t resolution)
    : side(resolution)
{
}

LoupeDrawObject::~LoupeDrawObject()
{
    destroyBuffers();
}

std::int32_t LoupeDrawObject::resolutionForDevice()
{
    auto& device = StaticDataContainer::shared();
    const std::int32_t side = device.iPad() ? 512 : 256;
    return device.retinaDisplay() ? side * 2 : side;
}

bool LoupeDrawObject::masksLoaded() { return masks().made; }

void LoupeDrawObject::makeMasks()
{
    auto& shared = masks();
    shared.foreground = maskNamed("loupeForegroundMask.png");
    shared.alpha = maskNamed("loupeAlphaMask2.png");
    // Set even when a picture failed to load, so a missing mask is not looked up again until the
    // pair is released.
    shared.made = true;
    // shared_from_this needs a shared_ptr to own the loupe already, so one built on the stack
    // cannot make the masks.
    StaticDataContainer::addObjectToGLContextBindedObjectContainer(
        std::static_pointer_cast<LoupeDrawObject>(shared_from_this()));
}

void LoupeDrawObject::releaseStaticObjects()
{
    auto& shared = masks();
    shared.foreground.reset();
    shared.alpha.reset();
    shared.made = false;
}

bool LoupeDrawObject::createBuffers()
{
    if (!masks().made)
        makeMasks();

    // Asked for rather than assumed to be 0, so that a failure can put back whatever was bound.
    // After success the loupe's own framebuffer stays bound.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGenFramebuffers(1, &framebufferName);
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferName);

    createCountedTexture(textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL ES 2 without extensions repeats only textures with power-of-two sides; 256, 512 and 1024
    // qualify, and a side given to the constructor should too.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter reads mipmaps, and this texture has only level 0, so without
    // this line it would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureName, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    // A loupe drawing into an incomplete framebuffer would show garbage or nothing at all, so it
    // keeps nothing and is asked again at the next frame.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    kit::gl::checkGLError();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        kit::logWarning("loupe framebuffer of side " + std::to_string(side) + " is incomplete");
        destroyBuffers();
        // Comes after the deletion, because deleting the bound framebuffer makes GL fall back to
        // framebuffer 0.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
        return false;
    }
    created = true;
    return true;
}

// Tests the names rather than the created flag, since a failed createBuffers comes here before
// that flag is set.
void LoupeDrawObject::destroyBuffers()
{
    if (textureName != 0)
        deleteCountedTexture(textureName);
    if (framebufferName != 0) {
        glDeleteFramebuffers(1, &framebufferName);
        framebufferName = 0;
    }
    created = false;
}

void LoupeDrawObject::bind() { glBindFramebuffer(GL_FRAMEBUFFER, framebufferName); }

void LoupeDrawObject::setupViewport() { glViewport(0, 0, side, side); }

void LoupeDrawObject::clear()
{
    bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

void LoupeDrawObject::drawSquare(unsigned squareTexture)
{
    const auto canvas = drawLink();
    auto* program = canvas ? canvas->shaderLinkerTexture() : nullptr;
    if (textureName == 0 || !program)
        return;
    const float* square = GeometryMisc::squareTexturedBuffer();
    program->useProgram();
    program->pushPositionCoordinates(2, kSquareStride, square);
    program->pushTextureCoordinates(kSquareStride, square + 2);
    program->setTexture(squareTexture);
    // The square lands where the canvas's current matrix puts it; currentPosition is not applied
    // here.
    program->setSceneMatrix(canvas->currentProjectionModelMatrix().m.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void LoupeDrawObject::draw()
{
    if (textureName == 0)
        return;
    move();
    drawSquare(textureName);
}

void LoupeDrawObject::seperateAlphaMask() { drawSquare(textureOf(masks().alpha)); }

void LoupeDrawObject::appendMask()
{
    if (textureName == 0)
        return;
    bind();
    drawSquare(textureOf(masks().foreground));
}

void LoupeDrawObject::setCurrentPosition(Vector3f position, bool animated)
{
    if (!animated) {
        startPosition = position;
        currentPosition = position;
        return;
    }
    if (place == kNoPlace)
        return;
    // A redirected glide starts from where it stands: halfway from 0 to 8 it is at 4, and a new
    // end of 0 then gives 3, 2, 1, 0.
    startPosition = currentPosition;
    endPosition = position;
    factor = 0;
}

void LoupeDrawObject::move()
{
    if (factor >= 1)
        return;
    // The step is taken per call, not by time, and always from the fixed start, so the speed is
    // even: 0 to 8 passes 2, 4, 6, 8.
    factor = std::min(factor + kGlideStep, 1.0f);
    currentPosition = startPosition + (endPosition - startPosition) * factor;
}
