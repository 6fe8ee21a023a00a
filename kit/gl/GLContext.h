#pragma once

#include "kit/foundation/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit::gl {

// An OpenGL ES 2 context on the headless display (no window, no surface: everything is drawn into
// framebuffer objects). Made on any thread; current on at most one thread at a time, and on each
// thread at most one context is current. Destroying it releases it where it is current on the
// destroying thread; the driver frees it once no thread has it current.
// Thread: any, current on one thread at a time.
class GLContext final {
public:
    [[nodiscard]] static Expected<std::unique_ptr<GLContext>> create();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // False when the driver refuses, for instance while another thread holds it current.
    [[nodiscard]] bool makeCurrent();
    // Leaves the calling thread with no current context, when this one is current on it.
    void clearCurrent();
    bool isCurrent() const;
    // Whether the context offers the GL extension `name`. The driver's list is asked for once, on
    // the first call, which must come with the context current: the list never changes, and asking
    // for it again on every texture upload would be wasted work.
    bool hasExtension(std::string_view name);

    // The context current on the calling thread, or null.
    static GLContext* current();

private:
    GLContext(void* display, void* context);

    void* display = nullptr;
    void* context = nullptr;
    std::optional<std::string> extensions; // the driver's list, once asked for
};

} // namespace kit::gl
