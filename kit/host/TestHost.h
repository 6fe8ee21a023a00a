#pragma once

#include "kit/foundation/Clock.h"
#include "kit/foundation/Error.h"
#include "kit/gl/FrameClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Compositor;

// Runs a view tree or the whole application in the test process, on a manual clock: time moves
// only through `advance` and the gestures, which step it as a finger would take. Gestures act
// on the key window in its coordinates, as a user would; each ends by running the posted work.
// Making a host selects the device profile, resets the application and installs the clock and a
// stepped display frame clock, which beats once per `advance` (so GL surfaces present a frame per
// step); the destructor puts the real clocks back and resets the application again.
// Thread: main.
class TestHost final {
public:
    explicit TestHost(const std::string& device = Device::kDefaultProfile);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Shows `view` as the root view of a new key window that fills the screen.
    Window& show(std::shared_ptr<View> view);
    // Launches the application with the delegate, which makes its own key window.
    void launch(std::shared_ptr<ApplicationDelegate> delegate, const Value& options = {});
    Window& window();
    ManualClock& clock() { return *manualClock; }

    // Moves time on (firing timers and animation ends on the way), then runs the posted work.
    void advance(double seconds);
    // Runs the work posted so far.
    void runPostedWork();

    // A finger down and up at the point (window coordinates) or the middle of the view.
    void tap(Point point);
    void tap(const View& view);
    // A finger down at the first point, moved through the others over `seconds`, then lifted.
    void drag(const std::vector<Point>& path, double seconds = 0.3);
    // Two fingers on either side of `center`, horizontally, moved from `fromDistance` apart to
    // `toDistance` apart over `seconds`.
    void pinch(Point center, double fromDistance, double toDistance, double seconds = 0.3);
    // `fingers` fingers (side by side, 30 points apart) moved together from `from` to `to`.
    void swipe(Point from, Point to, int fingers = 1, double seconds = 0.15);
    // Changes of one moment, passed to the key window as they are.
    void touch(const std::vector<Window::TouchInput>& changes);
    // Text into the first responder, as typed keys; "\b" deletes backward.
    void type(const std::string& text);
    // A tap on the on-screen keyboard's key showing `label` (a character, or a function key's label
    // of KeyboardKeys); false when no such key shows.
    [[nodiscard]] bool tapKey(std::string_view label);

    // From now on each step (every one ends by running the posted work) also draws a frame of the
    // key window as a host does, on a compositor kept from step to step, and compares it with a
    // whole redraw of the tree at that moment: a frame that shows anything else is described in
    // `framesUnlikeWholeRedraw` (the step, the pixels that differ, by how much).
    void checkFramesAgainstWholeRedraw();
    const std::vector<std::string>& framesUnlikeWholeRedraw() const { return unlikeFrames; }

    // PNG pictures of the screen (the key window as shown) or of one view (as set).
    [[nodiscard]] Expected<std::vector<std::uint8_t>> screenshot();
    [[nodiscard]] Expected<std::vector<std::uint8_t>> screenshot(View& view);

private:
    // Moves the fingers from `from` to `to` in steps of 1/60 s over `seconds`, then lifts them.
    void move(const std::vector<Point>& from, const std::vector<Point>& to, double seconds, bool lift);
    // Draws the key window's next frame and records it when it is not what a whole redraw shows.
    void checkFrame();

    std::shared_ptr<ManualClock> manualClock;
    std::shared_ptr<gl::FrameClock> frameClock = gl::FrameClock::createStepped();
    std::shared_ptr<gl::FrameClock> previousFrameClock = gl::FrameClock::display();
    std::shared_ptr<Window> shownWindow;
    bool checkingFrames = false;
    std::unique_ptr<Compositor> frames; // on `framesRoot`, as a host keeps one on its key window
    std::shared_ptr<Window> framesRoot;
    long long steps = 0;
    std::vector<std::string> unlikeFrames;
};

} // namespace kit
