#pragma once

#include "kit/graphics/Image.h"

#include <memory>
#include <string>

namespace kit::gl {
class GLContext;
}

// One counted GL texture, made by an upload when the object is made (name 0 when the upload failed;
// the object exists anyway) and deleted with the object. Released on the thread whose context made
// it, the texture is deleted at once; released anywhere else, the deletion is queued to the live
// canvas's draw thread, and when that context is gone the texture went with it.
// Thread: made on the draw thread; released on any thread.
class TextureObject final {
public:
    // From an image in memory, clamped to the edges.
    static std::unique_ptr<TextureObject> create(const kit::Image& image);
    // From a file in the resource folder, repeating.
    static std::unique_ptr<TextureObject> createWithName(const std::string& name);
    // From an image file, repeating.
    static std::unique_ptr<TextureObject> createWithFilePath(const std::string& path);
    ~TextureObject();
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;

    // Binds the texture as a 2D texture on the active unit.
    void bind() const;
    unsigned textureID() const { return texture; }

private:
    TextureObject();

    unsigned texture = 0;
    kit::gl::GLContext* context = nullptr; // the context that made the texture
};
