#pragma once

#include "kit/graphics/Font.h"

namespace kit {

// The platform's floor for a text that shrinks to fit when its view names no minimum.
constexpr double kSmallestFittedFontSize = 4;

// The font for one line of text, `textWidth` wide in `font`, shrunk in proportion so that it fills
// `width`, in whole half points and never below `smallestSize`.
Font fontFittingWidth(const Font& font, double textWidth, double width, double smallestSize);

} // namespace kit
