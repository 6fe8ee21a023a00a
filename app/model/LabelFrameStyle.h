#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The looks a framed label picks by code: its font by family and style, and its frame colour
// scheme (border, fill and the text colour that reads on that fill).
// Thread: any (constant tables).
class LabelFrameStyle final {
public:
    LabelFrameStyle() = delete;

    // Every label font is this large; the label scales its text to its frame.
    static constexpr double kFontSize = 30;

    // The font name for family 0 Georgia, 1 Verdana, 2 Courier New and style 0 regular, 1 italic,
    // 2 bold, 3 bold italic; none for any other pair.
    static std::optional<std::string> fontName(std::int64_t fontType, std::int64_t fontMode);

    struct FrameColor {
        // A row of the drawing objects' colour table.
        std::int32_t textColor = 8;
        bool textOutline = false;
        // Red, green, blue. None: the programs keep the colour they last had.
        std::optional<std::array<float, 3>> border;
        std::optional<std::array<float, 3>> fill;
        // The fill's opacity before dimming.
        float fillOpacity = 0;
    };
    // Codes 0 black, 1 white (grey to the user), 2 blue, 3 black with a red border; any other code
    // has white text and no colours of its own.
    static FrameColor frameColor(std::int32_t code);
};
