#pragma once

#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small pieces of geometry, text and system work shared by several screens. No state.
// Thread: any.
class HelperFunctions final {
public:
    HelperFunctions() = delete;

    // The largest rectangle with the aspect of `rect`'s size inside `max`, centred on the free
    // axis; a component that is not a number (from a zero size) becomes 0; then made integral.
    static kit::Rect aspectFittedRect(const kit::Rect& rect, const kit::Rect& max);

    // The stored bitmap turned clockwise by `rotation` degrees plus the turn its orientation asks
    // for (down 180, left 270, right 90); only quarter turns between -270 and 270 turn, any other
    // total gives the bitmap as stored. Scale 1, upright.
    static kit::Image rotateImage(const kit::Image& image, int rotation);
    // The image as displayed, upright, scaled down so that its longer side is at most
    // `maxResolution` pixels (0 never scales). Scale 1.
    static kit::Image scaleAndRotateImageToUpOrinetation(const kit::Image& image, int maxResolution);

    // "1024 bytes", "1.00 KB", "1024.00 KB", "1.00 MB" … up to TB; units are not translated.
    static std::string convertByteSizeToString(std::uint64_t byteSize);

    // The IPv4 address of the Wi-Fi interface (or the personal hotspot's bridge) as dotted text;
    // the last such interface of the system's list wins. Empty when there is none.
    static std::string getIPAddress();

    // The MD5 digest of the text's bytes up to its first zero byte, as 32 lower-case hex digits.
    static std::string getMD5FromString(std::string_view text);

    // The bounding rectangle of the text on as many lines as `maxSize` allows; zero without a font.
    static kit::Rect sizeOfText(std::string_view text, const std::optional<kit::Font>& font, kit::Size maxSize);

    // Marks the item as excluded from backups. NO when nothing exists at the path or the file
    // system refuses the mark (logged).
    static bool addSkipBackupAttributeToItemAtPath(const std::string& path);

    // The path without one leading and one trailing "/", each only when present.
    static std::string clipFirstAndLastSlashFromPath(std::string_view path);
    // The path from its second component on ("/" counts as the first component of an absolute
    // path); empty with fewer than two components.
    static std::string removeFirstPathComponent(std::string_view path);
};
