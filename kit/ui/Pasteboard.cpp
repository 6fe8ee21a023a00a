/*
 * Stores one kind of content at a time by clearing before each set, and bridges text to a desktop
 * clipboard if one is installed. Reading text prefers what another program copied, recognised by
 * differing from the text last written here.
 */
#include "kit/ui/Pasteboard.h"

namespace kit {

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::string() const
{
    if (desktop) {
        std::string outside = desktop->text();
        if (outside != desktopText && !outside.empty())
            return outside;
    }
    return text;
}

void Pasteboard::setString(const std::string& newText)
{
    clear();
    text = newText;
    if (desktop) {
        desktop->setText(newText);
        // Remembered so that string() does not take our own text for an outside copy. It outlasts
        // clear(), so old text left on the desktop is not read back after a picture replaces it.
        desktopText = newText;
    }
}

std::optional<Image> Pasteboard::image() const
{
    if (pictures.empty())
        return std::nullopt;
    return pictures.front();
}

void Pasteboard::setImage(const Image& image)
{
    setImages({ image });
}

void Pasteboard::setImages(std::vector<Image> images)
{
    clear();
    pictures = std::move(images);
}

std::optional<std::vector<std::uint8_t>> Pasteboard::dataForType(const std::string& type) const
{
    auto found = typedData.find(type);
    if (found == typedData.end())
        return std::nullopt;
    return found->second;
}

void Pasteboard::setData(std::vector<std::uint8_t> data, const std::string& type)
{
    clear();
    typedData[type] = std::move(data);
}

std::vector<std::string> Pasteboard::types() const
{
    std::vector<std::string> result;
    // Asks string() rather than `text`, so text copied on the desktop is listed too.
    if (string())
        result.push_back("public.utf8-plain-text");
    if (!pictures.empty())
        result.push_back("public.image");
    for (const auto& [type, data] : typedData)
        result.push_back(type);
    return result;
}

void Pasteboard::clear()
{
    text.reset();
    pictures.clear();
    typedData.clear();
}

} // namespace kit
