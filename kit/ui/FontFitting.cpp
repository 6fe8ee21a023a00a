/*
 * Scales a font by available over measured width, rounding down: size 17, 100 into 80, gives 13.5.
 */
#include "kit/ui/FontFitting.h"

#include <algorithm>
#include <cmath>

namespace kit {

Font fontFittingWidth(const Font& font, double textWidth, double width, double smallestSize)
{
    const double scaled = font.pointSize() * width / textWidth;
    return font.withSize(std::max(smallestSize, std::floor(scaled * 2) / 2));
}

} // namespace kit
