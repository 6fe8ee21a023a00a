#pragma once

#include "kit/graphics/Font.h"

#include <string>
#include <string_view>

// Fonts and texts of the popup menus. Texts come from a strings table by key with an empty
// default, so a key the table lacks shows as the key itself.
// Thread: any.
namespace popup_resources {

inline constexpr std::string_view kFileManagerTable = "FileManager";
inline constexpr std::string_view kProductTable = "Quillon";

// The named face, or the system font of the same size when the name is unknown.
kit::Font font(const std::string& name, double pointSize);
std::string text(std::string_view key, std::string_view table = kFileManagerTable);
// A text of the product's own table.
inline std::string productText(std::string_view key)
{
    return text(key, kProductTable);
}

} // namespace popup_resources
