#pragma once

namespace kit {

// The edit menu (cut, copy, paste over a selection). This system has none to show: the menu
// never appears, so its will-show notice is never posted, and asking it to hide is always
// granted. It exists so that screens written to keep the menu away can say so; it counts the
// requests to hide it, so that a test can see them.
// Thread: main.
class MenuController final {
public:
    static constexpr const char* kWillShowMenuNotification = "MenuControllerWillShowMenuNotification";

    static MenuController& shared();

    bool isMenuVisible() const { return false; }
    // Hiding always succeeds; showing has nothing to show.
    void setMenuVisible(bool visible, bool /*animated*/ = false)
    {
        if (!visible)
            ++hideRequests;
    }
    int hideRequestCount() const { return hideRequests; }

private:
    MenuController() = default;

    int hideRequests = 0;
};

} // namespace kit
