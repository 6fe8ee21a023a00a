#pragma once

#include "kit/graphics/Image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// The desktop clipboard that text is bridged through; a window host installs its own while a
// window system runs. Thread: main.
class DesktopClipboard {
public:
    virtual ~DesktopClipboard() = default;
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
};

// The general pasteboard: one item at a time, as text, pictures or typed data. Setting one kind
// replaces whatever was there. Text also goes to the desktop clipboard when a window exists, and
// text copied on the desktop is seen here, so a user can paste between the application and other
// programs; images and typed data stay in process.
// Thread: main.
class Pasteboard final {
public:
    static Pasteboard& general();

    std::optional<std::string> string() const;
    void setString(const std::string& text);
    // The first picture.
    std::optional<Image> image() const;
    void setImage(const Image& image);
    // Several pictures in order; none clears the pasteboard.
    const std::vector<Image>& images() const { return pictures; }
    void setImages(std::vector<Image> images);
    // Data under a type name ("com.adobe.pdf", "public.jpeg", ...).
    std::optional<std::vector<std::uint8_t>> dataForType(const std::string& type) const;
    void setData(std::vector<std::uint8_t> data, const std::string& type);
    std::vector<std::string> types() const;
    void clear();

    // The desktop clipboard text goes to and comes from; none (in process only) until a host sets one.
    void setDesktopClipboard(std::shared_ptr<DesktopClipboard> clipboard) { desktop = std::move(clipboard); }

private:
    Pasteboard() = default;

    std::optional<std::string> text;
    std::vector<Image> pictures;
    std::map<std::string, std::vector<std::uint8_t>> typedData;
    std::shared_ptr<DesktopClipboard> desktop;
    // The desktop text we last saw or wrote, so a change made outside is told from our own.
    std::string desktopText;
};

} // namespace kit
