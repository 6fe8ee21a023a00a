#pragma once

#include "kit/graphics/Image.h"

#include <optional>
#include <string>
#include <string_view>

// Class-wide values of the cross-promotion panel, beside the shared foundation's: the device's
// marketing name (worked out once) and the panel's own picture theme, 1 until the owner passes its
// theme before an opening. Thread: any for `deviceName`; main for the rest.
class BrivolaSDCont final {
public:
    BrivolaSDCont() = delete;

    static std::string deviceName();
    static int guiTheme();
    static void setGUITheme(int theme);
    // The themed picture lookup with the panel's own theme.
    static std::optional<kit::Image> imageNamed(std::string_view name);
    static void setLastOrientation(int orientation);
};
