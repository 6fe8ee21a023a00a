#pragma once

#include "kit/graphics/Image.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// The general pasteboard: one item at a time, as text, an image or typed data. Setting one kind
// replaces whatever was there. Text also goes to the desktop clipboard when a window exists, and
// text copied on the desktop is seen here, so a user can paste between the application and other
// programs; images and typed data stay in process.
// Thread: main.
class Pasteboard final {
public:
    static Pasteboard& general();

    std::optional<std::string> string() const;
    void setString(const std::string& text);
    std::optional<Image> image() const;
    void setImage(const Image& image);
    // Data under a type name ("com.adobe.pdf", "public.jpeg", ...).
    std::optional<std::vector<std::uint8_t>> dataForType(const std::string& type) const;
    void setData(std::vector<std::uint8_t> data, const std::string& type);
    std::vector<std::string> types() const;
    void clear();

private:
    Pasteboard() = default;

    std::optional<std::string> text;
    std::optional<Image> picture;
    std::map<std::string, std::vector<std::uint8_t>> typedData;
    // The desktop text we last saw or wrote, so a change made outside is told from our own.
    std::string desktopText;
};

// The desktop clipboard bridge, chosen by the host backend: none when no window system runs.
namespace desktop_clipboard {
    bool available();
    std::string text();
    void setText(const std::string& text);
} // namespace desktop_clipboard

} // namespace kit
