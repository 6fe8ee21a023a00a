/*
 * Ties a GL texture's lifetime to an object. The constructor records the context current at that
 * moment, the upload then fills in the name, and the destructor compares the recorded context with
 * the current one to choose how the texture goes.
 */
#include "app/glview/TextureObject.h"

#include "app/glview/GLView.h"
#include "app/glview/TextureHelpers.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Paths.h"
#include "kit/gl/GLContext.h"

#include <GLES2/gl2.h>

TextureObject::TextureObject()
    : context(kit::gl::GLContext::current())
{
}

std::unique_ptr<TextureObject> TextureObject::create(const kit::Image& image)
{
    std::unique_ptr<TextureObject> object(new TextureObject());
    loadTextureFromImage(object->texture, &image);
    return object;
}

std::unique_ptr<TextureObject> TextureObject::createWithName(const std::string& name)
{
    return createWithFilePath(kit::appendPathComponent(kit::Bundle::main().resourcePath(), name));
}

std::unique_ptr<TextureObject> TextureObject::createWithFilePath(const std::string& path)
{
    std::unique_ptr<TextureObject> object(new TextureObject());
    loadTextureFromFile(object->texture, path);
    return object;
}

TextureObject::~TextureObject()
{
    if (texture == 0)
        return;
    if (context && context == kit::gl::GLContext::current()) {
        deleteCountedTexture(texture);
        return;
    }
    // Deleting here would hit a foreign context or none; the owning canvas's draw thread can.
    if (context && context == GLView::mainGLContext())
        if (auto view = GLView::mainGLView().lock()) {
            // The locked pointer keeps the canvas alive while the name is handed over; this object
            // may be gone before the texture is.
            view->deleteTextureWithID(texture);
            return;
        }
    // No canvas can delete the texture here, so only the count drops and GL is not called.
    forgetCountedTexture(texture);
}

void TextureObject::bind() const
{
    glBindTexture(GL_TEXTURE_2D, texture);
}
