#include "app/model/LabelFrameStyle.h"

namespace {

constexpr std::array<std::array<const char*, 4>, 3> kFontNames { {
    { "Georgia", "Georgia-Italic", "Georgia-Bold", "Georgia-BoldItalic" },
    { "Verdana", "Verdana-Italic", "Verdana-Bold", "Verdana-BoldItalic" },
    { "CourierNewPSMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldMT", "CourierNewPS-BoldItalicMT" },
} };

constexpr std::array<float, 3> kWhite { 1, 1, 1 };
constexpr std::array<float, 3> kBlack { 0, 0, 0 };
constexpr std::array<float, 3> kBlue { 0, 123.0f / 255, 229.0f / 255 };
constexpr std::array<float, 3> kRed { 1, 0.1f, 0.1f };

} // namespace

std::optional<std::string> LabelFrameStyle::fontName(std::int64_t fontType, std::int64_t fontMode)
{
    // Family and style form one key, type × 10 + mode, so a style outside 0 to 3 can still name a
    // font of the next family (type 0, mode 12 is "Verdana-Bold"). Far-off values name nothing and
    // must not overflow the key.
    constexpr std::int64_t kFarOff = 1'000'000;
    if (fontType < -kFarOff || fontType > kFarOff || fontMode < -kFarOff || fontMode > kFarOff)
        return std::nullopt;
    const std::int64_t key = fontType * 10 + fontMode;
    const std::int64_t family = key / 10;
    const std::int64_t style = key % 10;
    if (key < 0 || family >= static_cast<std::int64_t>(kFontNames.size()) || style > 3)
        return std::nullopt;
    return kFontNames[static_cast<std::size_t>(family)][static_cast<std::size_t>(style)];
}

LabelFrameStyle::FrameColor LabelFrameStyle::frameColor(std::int32_t code)
{
    switch (code) {
    case 0:
        return { 8, false, kWhite, kBlack, 0.7f };
    case 1:
        return { 0, false, kBlack, kWhite, 0.8f };
    case 2:
        return { 8, true, kWhite, kBlue, 0.85f };
    case 3:
        return { 8, false, kRed, kBlack, 0.7f };
    default:
        return {};
    }
}
