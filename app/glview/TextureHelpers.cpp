#include "app/glview/TextureHelpers.h"

#include "app/glview/GLView.h"
#include "kit/foundation/Log.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/GLError.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Textures live in one canvas's context at a time, but a foreign-thread release may count down
// while the draw thread counts up.
std::atomic<int> liveTextures { 0 };

bool inMainGLContext()
{
    const auto* current = kit::gl::GLContext::current();
    return current && current == GLView::mainGLContext();
}

void countAndLog(int change)
{
    kit::logDebug("texture count: " + std::to_string(liveTextures += change));
}

void logUnreadableFile(const std::string& path)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const auto size = file ? static_cast<long long>(file.tellg()) : 0LL;
    kit::logDebug("error reading texture image! Image details:");
    kit::logDebug("\t-full path: " + path);
    kit::logDebug(std::string("\t-image filepath exists: ") + (exists ? "Yes" : "No"));
    kit::logDebug(
        std::string("\t-Data can be read: ") + (file ? "YES" : "NO") + " and are of size " + std::to_string(size));
}

// Whether the current context takes pixels in B, G, R, A byte order, the image's own: then a
// picture goes up as it is, and no reordered copy of it (16 MB for a full-size photo texture) is
// made on the way. The texture holds the same colours either way.
bool takesImageByteOrder()
{
    auto* context = kit::gl::GLContext::current();
    return context && context->hasExtension("GL_EXT_texture_format_BGRA8888");
}

// Puts the image's pixels into the bound texture: into new storage of the image's sides, or, with
// `intoStorage`, into the storage the texture has, which has those sides.
void putPixels(const kit::Image& image, bool intoStorage)
{
    GLenum format = GL_BGRA_EXT;
    const void* bytes = image.pixels().data();
    std::vector<std::uint8_t> rgba;
    if (!takesImageByteOrder()) {
        format = GL_RGBA;
        image.copyPremultipliedRGBA(rgba);
        bytes = rgba.data();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (intoStorage)
        glTexSubImage2D(
            GL_TEXTURE_2D, 0, 0, 0, image.pixelWidth(), image.pixelHeight(), format, GL_UNSIGNED_BYTE, bytes);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.pixelWidth(), image.pixelHeight(), 0, format,
            GL_UNSIGNED_BYTE, bytes);
    kit::gl::checkGLError();
}

// Makes `texture` anew with the image's pixels at the image's own sides, filtered linearly.
void makeTexture(unsigned& texture, const kit::Image& image, GLint wrap)
{
    createCountedTexture(texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    putPixels(image, false);
}

bool upload(unsigned& texture, const kit::Image& image, GLint wrap, kit::Size* textureSize, int sideLimit)
{
    const kit::Image stretched = imageStretchedForTexture(image, sideLimit);
    if (textureSize)
        *textureSize = { double(stretched.pixelWidth()), double(stretched.pixelHeight()) };
    makeTexture(texture, stretched, wrap);
    return true;
}

// The image itself when both sides are within `sideLimit`, else shrunk to fit inside it.
kit::Image fittedInside(const kit::Image& image, int sideLimit)
{
    const double limit = std::min(sideLimit, kMaxTextureSide);
    const double shrink = std::min({ 1.0, limit / image.pixelWidth(), limit / image.pixelHeight() });
    if (shrink >= 1)
        return image;
    return image.scaled(static_cast<int>(std::lround(image.pixelWidth() * shrink)),
        static_cast<int>(std::lround(image.pixelHeight() * shrink)));
}

} // namespace

int textureSideForPixelSide(int pixelSide, int limit)
{
    limit = std::min(limit, kMaxTextureSide);
    int side = 1;
    while (side < pixelSide && side < limit)
        side *= 2;
    return side;
}

kit::Image imageStretchedForTexture(const kit::Image& image, int sideLimit)
{
    // The same size shares the pixels, so a picture that fits its texture is not copied.
    return image.scaled(textureSideForPixelSide(image.pixelWidth(), sideLimit),
        textureSideForPixelSide(image.pixelHeight(), sideLimit));
}

void createCountedTexture(unsigned& texture)
{
    if (!inMainGLContext())
        kit::logDebug("!!!!!!!!!!!!!!!!!!!!!created on wrong context!!!!!!!!!!!!!!!!!!!!!!");
    glGenTextures(1, &texture);
    if (texture != 0)
        countAndLog(+1);
}

void deleteCountedTexture(unsigned& texture)
{
    if (texture != 0)
        countAndLog(-1);
    if (!inMainGLContext())
        kit::logWarning("!!!!!!!!!!!!!!!!!!!!!released on wrong context!!!!!!!!!!!!!!!!!!!!!!");
    glDeleteTextures(1, &texture);
    texture = 0;
}

void forgetCountedTexture(unsigned& texture)
{
    if (texture != 0)
        countAndLog(-1);
    texture = 0;
}

int liveTextureCount()
{
    return liveTextures.load();
}

bool loadTextureFromFile(unsigned& texture, const std::string& path, kit::Size* textureSize)
{
    auto image = kit::Image::decodeFile(path);
    if (!image) {
        logUnreadableFile(path);
        return false;
    }
    return upload(texture, *image, GL_REPEAT, textureSize, kMaxTextureSide);
}

bool loadTextureFromImage(unsigned& texture, const kit::Image* image, kit::Size* textureSize, int sideLimit)
{
    if (!image) {
        kit::logDebug("image is nil!");
        return false;
    }
    return upload(texture, *image, GL_CLAMP_TO_EDGE, textureSize, sideLimit);
}

bool loadPhotoTexture(unsigned& texture, kit::Size& textureSize, const kit::Image* image, int sideLimit)
{
    if (!image) {
        kit::logDebug("image is nil!");
        return false;
    }
    const kit::Image fitted = fittedInside(*image, sideLimit);
    const kit::Size sides { double(fitted.pixelWidth()), double(fitted.pixelHeight()) };
    if (texture == 0 || sides != textureSize) {
        if (texture != 0)
            deleteCountedTexture(texture);
        makeTexture(texture, fitted, GL_CLAMP_TO_EDGE);
        textureSize = sides;
        return true;
    }
    // New storage of many megabytes would be allocated and cleared only to be overwritten.
    glBindTexture(GL_TEXTURE_2D, texture);
    putPixels(fitted, true);
    return true;
}
