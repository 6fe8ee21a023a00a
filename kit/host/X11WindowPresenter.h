#pragma once

#include "kit/graphics/Image.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

// Puts part of a frame straight into an SDL window on an X display, through the display connection.
// SDL's window surface waits for the display server's answer after every update: a round trip, and
// a sleep and a wake of the process, for each frame of an animation. A part sent this way is only
// written to the connection, whose order keeps it before anything drawn later, and nothing is read
// back. Large areas are better left to SDL, whose surface shares its memory with the server.
// Thread: main.
class X11WindowPresenter final {
public:
    // Unusable (every `present` false) unless the window is on X with 32-bit pixels laid out as a
    // frame's are.
    explicit X11WindowPresenter(SDL_Window* window);
    ~X11WindowPresenter();
    X11WindowPresenter(const X11WindowPresenter&) = delete;
    X11WindowPresenter& operator=(const X11WindowPresenter&) = delete;

    // Sends `area` (in pixels) of `frame` to the same place in the window; false when it cannot.
    bool present(const Image& frame, const SDL_Rect& area);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    std::vector<std::uint8_t> rows; // the area's rows, packed as the request carries them
};

} // namespace kit
