/*
 * Builds colours and pattern colours and compares them by value.
 */
#include "kit/graphics/Color.h"

namespace kit {

Color Color::rgb255(int red, int green, int blue, double alpha)
{
    return rgb(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

Color Color::pattern(const Image& image)
{
    Color color;
    color.patternImage = std::make_shared<const Image>(image);
    return color;
}

Color Color::withAlpha(double newAlpha) const
{
    Color color = *this;
    color.alpha = newAlpha;
    return color;
}

bool Color::operator==(const Color& other) const
{
    // The same shared image, or none on both sides, settles it without comparing images; a pattern
    // and a plain colour differ because one pointer is null.
    const bool samePattern = patternImage == other.patternImage
        || (patternImage && other.patternImage && *patternImage == *other.patternImage);
    return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha && samePattern;
}

} // namespace kit
