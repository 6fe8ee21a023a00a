/*
 * Passes ownership of GL objects between the shelf and a canvas: a take moves the object out and
 * leaves its place empty, and a put fills that place again, destroying whatever it still held.
 */
#include "app/glview/GLShelf.h"

#include "kit/foundation/Log.h"

GLShelf::~GLShelf()
{
    // The programs and the framebuffer are names in the shelf's context: released there, or, when it
    // cannot be made current, left to go with it.
    if (context && context->makeCurrent()) {
        // Before the context is cleared, because GL deletes names in the current context.
        programs.clear();
        renderTarget.reset();
        context->clearCurrent();
    }
}

kit::Expected<std::unique_ptr<kit::gl::GLContext>> GLShelf::takeContext()
{
    assertOwnThread();
    if (context)
        return std::move(context);
    return kit::gl::GLContext::create();
}

void GLShelf::putContext(std::unique_ptr<kit::gl::GLContext> kept)
{
    assertOwnThread();
    kept->clearCurrent();
    context = std::move(kept);
}

std::unique_ptr<kit::gl::RenderTarget> GLShelf::takeRenderTarget(int width, int height)
{
    assertOwnThread();
    if (renderTarget && renderTarget->width() == width && renderTarget->height() == height)
        return std::move(renderTarget);
    // The unsuitable framebuffer goes first, so the two never exist side by side.
    renderTarget.reset();
    return kit::gl::RenderTarget::create(width, height);
}

void GLShelf::putRenderTarget(std::unique_ptr<kit::gl::RenderTarget> kept)
{
    assertOwnThread();
    renderTarget = std::move(kept);
}

std::unique_ptr<ShaderLinker> GLShelf::takeLinkedProgram(const std::string& name)
{
    assertOwnThread();
    const auto kept = programs.find(name);
    if (kept == programs.end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the program with its entry.
    auto program = std::move(kept->second);
    programs.erase(kept);
    return program;
}

void GLShelf::putProgram(std::unique_ptr<ShaderLinker> kept)
{
    assertOwnThread();
    // Read before `kept` is moved from. A program already kept under this name is replaced and
    // destroyed.
    const std::string name = kept->shaderName();
    programs[name] = std::move(kept);
}

void GLShelf::assertOwnThread() const
{
    KIT_ASSERT(std::this_thread::get_id() == owner);
}
