#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Geometry.h"

namespace kit {

// The on-screen keyboard, as a model: when a text input becomes first responder the keyboard
// comes up from the bottom of the screen with the device profile's height for the interface
// orientation (plus the input's accessory view), and goes down when no text input holds the
// first-responder role any more. Every change is announced on the default notification centre:
// will-show and will-hide at once, did-show and did-hide when the slide of `kAnimationDuration`
// ends on the clock. The user info holds the begin and end frames (screen coordinates) and the
// duration; read them with `beginFrame`, `endFrame` and `animationDuration`. Turning the device
// while the keyboard is up announces will-show and did-show again with the new frame. Real key
// input comes from the host, which sends it to the first responder.
// Thread: main.
class Keyboard final {
public:
    static constexpr const char* kWillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "KeyboardDidHideNotification";
    static constexpr double kAnimationDuration = 0.25;

    static Keyboard& shared();

    bool isVisible() const { return visible; }
    // Where the keyboard is (or would be) on the screen, accessory view included.
    Rect frame() const;

    // For text inputs: `accessoryHeight` is the height of the input's accessory view, 0 without.
    void show(double accessoryHeight);
    void hide();

    static Rect beginFrame(const Notification& notification);
    static Rect endFrame(const Notification& notification);
    static double animationDuration(const Notification& notification);

private:
    Keyboard();
    Rect frameFor(bool shown) const;
    void announce(const char* willName, const char* didName, Rect begin, Rect end);

    bool visible = false;
    double accessory = 0;
    unsigned long long generation = 0; // drops a did-notification that a later change overtook
};

} // namespace kit
