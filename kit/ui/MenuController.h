#pragma once

namespace kit {

// The edit menu (cut, copy, paste over a selection). This system has none to show: the menu
// never appears, so its will-show notice is never posted, and asking it to hide is always
// granted. It exists so that screens written to keep the menu away can say so.
// Thread: main.
class MenuController final {
public:
    static constexpr const char* kWillShowMenuNotification = "MenuControllerWillShowMenuNotification";

    static MenuController& shared();

    bool isMenuVisible() const { return false; }
    // Hiding always succeeds; showing has nothing to show.
    void setMenuVisible(bool, bool /*animated*/ = false) { }

private:
    MenuController() = default;
};

} // namespace kit
