#pragma once

#include "app/glview/ShaderLinker.h"
#include "kit/foundation/Error.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/RenderTarget.h"

#include <map>
#include <memory>
#include <string>
#include <thread>

// The GL objects one off-screen canvas leaves for the next made on the same thread: its context,
// its framebuffer and its linked programs. A new context costs the driver's set-up and tear-down
// and compiles every program, and every draw's pipeline, anew (llvmpipe); a new framebuffer is
// touched page by page again. A thread that draws document after document in canvases of their
// own keeps these instead of making them per canvas.
//
// A canvas takes what it needs as it makes its context, framebuffer and programs, and puts them back
// at its teardown, after it has released every object of its own in the context (textures,
// buffers, the drawing objects' shared textures). So the next canvas finds the same context holding
// only the framebuffer, which every frame clears, and the programs, which hold no document's state.
// A framebuffer of another size than the one asked for is released and a new one made.
//
// Whatever is still on the shelf when it goes is released in its own context, which then goes too.
// Thread: the one thread that makes it, where it also goes (a thread-local of that thread); every
// use asserts it.
class GLShelf final {
public:
    GLShelf() = default;
    ~GLShelf();
    GLShelf(const GLShelf&) = delete;
    GLShelf& operator=(const GLShelf&) = delete;

    // The kept context, else a new one.
    [[nodiscard]] kit::Expected<std::unique_ptr<kit::gl::GLContext>> takeContext();
    // Back on the shelf, current nowhere.
    void putContext(std::unique_ptr<kit::gl::GLContext> kept);

    // With the shelf's context current: the kept framebuffer when it is `width` × `height` pixels,
    // else a new one.
    std::unique_ptr<kit::gl::RenderTarget> takeRenderTarget(int width, int height);
    void putRenderTarget(std::unique_ptr<kit::gl::RenderTarget> kept);

    // With the shelf's context current: the kept program of `name` when it is a `Program`, else null.
    template <typename Program> std::unique_ptr<Program> takeProgram(const std::string& name)
    {
        auto kept = takeLinkedProgram(name);
        auto* typed = dynamic_cast<Program*>(kept.get());
        if (!typed)
            return nullptr;
        (void)kept.release();
        return std::unique_ptr<Program>(typed);
    }
    void putProgram(std::unique_ptr<ShaderLinker> kept);

private:
    std::unique_ptr<ShaderLinker> takeLinkedProgram(const std::string& name);
    void assertOwnThread() const;

    const std::thread::id owner = std::this_thread::get_id();
    std::unique_ptr<kit::gl::GLContext> context;
    std::unique_ptr<kit::gl::RenderTarget> renderTarget;
    std::map<std::string, std::unique_ptr<ShaderLinker>> programs;
};
