/*
 * Creates OpenGL ES 2 contexts that have no surface and tracks which one a thread has current. The
 * first create() sets up the one display that later contexts share. makeCurrent() and
 * clearCurrent() change EGL's state and a thread-local pointer together, and current() and
 * isCurrent() read that pointer. hasExtension() reads the driver's list on its first call and
 * searches the stored text afterwards.
 */
#include "kit/gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <string>

namespace kit::gl {

namespace {

    thread_local GLContext* currentContext = nullptr;

    std::string eglErrorText(const char* what)
    {
        return std::string(what) + " failed, EGL error " + std::to_string(eglGetError());
    }

    // The surfaceless platform needs no display server; one initialised display serves every
    // context of the process and lives until the process ends.
    Expected<EGLDisplay> sharedDisplay()
    {
        // The static runs the lambda once, even when several threads create contexts together. A
        // failure is stored as well, so later calls get the same error without another try.
        static const Expected<EGLDisplay> display = []() -> Expected<EGLDisplay> {
            EGLDisplay found = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (found == EGL_NO_DISPLAY)
                return fail("GLContext", 1, eglErrorText("eglGetPlatformDisplay"));
            if (!eglInitialize(found, nullptr, nullptr))
                return fail("GLContext", 2, eglErrorText("eglInitialize"));
            if (!eglBindAPI(EGL_OPENGL_ES_API))
                return fail("GLContext", 3, eglErrorText("eglBindAPI"));
            return found;
        }();
        return display;
    }

} // namespace

Expected<std::unique_ptr<GLContext>> GLContext::create()
{
    auto display = sharedDisplay();
    if (!display)
        return Unexpected(display.error());
    const EGLint attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    // No config: the context only ever draws into framebuffer objects.
    EGLContext context = eglCreateContext(*display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return fail("GLContext", 4, eglErrorText("eglCreateContext"));
    return std::unique_ptr<GLContext>(new GLContext(*display, context));
}

GLContext::GLContext(void* display, void* context)
    : display(display)
    , context(context)
{
}

GLContext::~GLContext()
{
    clearCurrent();
    eglDestroyContext(display, context);
}

bool GLContext::makeCurrent()
{
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return false;
    // Set after EGL agrees: a refused switch leaves the pointer on the context that was current
    // before.
    currentContext = this;
    return true;
}

void GLContext::clearCurrent()
{
    if (!isCurrent())
        return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    currentContext = nullptr;
}

bool GLContext::isCurrent() const
{
    // Asking EGL too catches a context switched by EGL calls made outside this class.
    return currentContext == this && eglGetCurrentContext() == context;
}

bool GLContext::hasExtension(std::string_view name)
{
    if (!extensions) {
        const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // A null list is stored as an empty string, which still counts as asked.
        extensions = list ? std::string(list) : std::string();
    }
    // The list is names separated by spaces; one name may begin another, so only whole names count.
    for (std::size_t start = 0; start < extensions->size();) {
        // The last name has no space after it, so find() gives npos and min() ends it at the
        // list's end.
        const std::size_t end = std::min(extensions->find(' ', start), extensions->size());
        if (std::string_view(*extensions).substr(start, end - start) == name)
            return true;
        start = end + 1;
    }
    return false;
}

GLContext* GLContext::current()
{
    return currentContext;
}

} // namespace kit::gl
