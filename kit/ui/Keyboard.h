#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Geometry.h"

#include <memory>
#include <string_view>

namespace kit {

class KeyboardKeys;
class View;

// The keyboard a field asks for; the host's real keyboard types whatever it has. The on-screen
// keys follow the e-mail layout; every other type gets the standard keys.
enum class KeyboardType {
    standard = 0,
    asciiCapable = 1,
    numbersAndPunctuation = 2,
    url = 3,
    numberPad = 4,
    phonePad = 5,
    namePhonePad = 6,
    emailAddress = 7,
    decimalPad = 8
};

// The on-screen keyboard: when a text input becomes first responder the keyboard comes up from
// the bottom of the key window with the device profile's height for the interface orientation,
// with the input's accessory view riding on top of it (where it takes touches like any view), and
// goes down when no text input holds the first-responder role any more. Its keys type into the
// first responder as the host's real keys do (KeyboardKeys). Keys asked for while no window is key
// come up in the first window made key. Every change is announced on the default notification centre:
// will-show and will-hide at once, did-show and did-hide when the slide of `kAnimationDuration`
// ends on the clock. The user info holds the begin and end frames (screen coordinates) and the
// duration; read them with `beginFrame`, `endFrame` and `animationDuration`. Turning the device
// while the keyboard is up announces will-show and did-show again with the new frame.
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

    // For text inputs: `accessory` (none for without) is shown above the keys at its own height;
    // the keys are laid out for `type`.
    void show(const std::shared_ptr<View>& accessory, KeyboardType type = KeyboardType::standard);
    void hide();
    // Sent by the application when another window becomes key: the keys follow it.
    void keyWindowDidChange();
    // The key showing `label` now (a character, or a function key's label of KeyboardKeys); none
    // while the keyboard is down or no shown key carries the label.
    std::shared_ptr<View> key(std::string_view label) const;

    static Rect beginFrame(const Notification& notification);
    static Rect endFrame(const Notification& notification);
    static double animationDuration(const Notification& notification);

private:
    Keyboard();
    Rect frameFor(bool shown) const;
    void announce(const char* willName, const char* didName, Rect begin, Rect end);
    // Puts the keys and the accessory into the key window at `begin` and slides them to `end`;
    // with `leaving` they are taken out once they arrive.
    void slide(Rect begin, Rect end, bool leaving);
    // The keys inside the panel, once it is made.
    KeyboardKeys* keys() const;

    bool visible = false;
    KeyboardType layout = KeyboardType::standard;
    double accessoryHeight = 0;
    std::weak_ptr<View> accessoryView;
    std::weak_ptr<View> panel; // the key window holds it
    unsigned long long generation = 0; // drops a did-notification that a later change overtook
};

} // namespace kit
