/*
 * Turns GL error numbers into names and, in builds without NDEBUG, logs one pending error per
 * check.
 */
#include "kit/gl/GLError.h"

#include "kit/foundation/Log.h"

#include <GLES2/gl2.h>

#include <string>

namespace kit::gl {

namespace {
#ifdef NDEBUG
    constexpr bool kCheckErrors = false;
#else
    constexpr bool kCheckErrors = true;
#endif
} // namespace

const char* glErrorName(unsigned error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    // GLES2/gl2.h has no constants for the two stack errors, so their numbers are written out.
    case 0x0503:
        return "GL_STACK_OVERFLOW";
    case 0x0504:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "unknown error";
    }
}

void checkGLError()
{
    // The constant is known at compile time, so a release build makes no GL call here.
    if constexpr (!kCheckErrors)
        return;
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    log(LogLevel::debug, "gl error occured! " + std::to_string(error) + " (" + glErrorName(error) + ")");
}

} // namespace kit::gl
