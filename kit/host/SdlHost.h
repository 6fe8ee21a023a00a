#pragma once

#include "kit/host/HostLoop.h"

#include <string_view>

namespace kit {

// Shows the key window in one SDL window, the device screen at its point size times the window
// scale, redrawn through the compositor only when something changed. The mouse is one finger;
// with Alt held a second finger mirrors it around the press point (the pair starts 30 points
// apart, for pinches), with Shift held a second finger moves alongside it 30 points to the right
// (two-finger pans and swipes). Typed text goes to the first responder (Backspace deletes, Return
// types a new line); F5 turns the device a quarter turn, F6 sends the application to the
// background and back. GL surfaces present to the window's frames (the display frame clock beats
// once per frame while the host runs). Fails when no display can be opened.
// Thread: main.
class SdlHost final {
public:
    [[nodiscard]] static Expected<int> run(std::shared_ptr<ApplicationDelegate> delegate, const HostOptions& options);
    // The mouse and keys of the window, for `--help`.
    static std::string_view controls();
};

} // namespace kit
