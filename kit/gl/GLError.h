#pragma once

namespace kit::gl {

// The name of a GL error number ("GL_INVALID_ENUM"), "unknown error" for numbers GL ES does not define.
const char* glErrorName(unsigned error);

// Reads one pending GL error of the current context and logs it as "gl error occured! <number> (<name>)".
// A second pending error waits for the next call. Never stops the caller. Reading the error state
// stalls the driver, so release builds skip the check entirely.
// Thread: the thread where the context is current.
void checkGLError();

} // namespace kit::gl
