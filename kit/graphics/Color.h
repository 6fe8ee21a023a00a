#pragma once

#include "kit/graphics/Image.h"

#include <memory>

namespace kit {

// A colour as red, green, blue and alpha from 0 to 1 (straight, not premultiplied), or a pattern
// that tiles an image from the origin of whatever it fills.
// Thread: any (value).
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    std::shared_ptr<const Image> patternImage;

    static Color rgb(double red, double green, double blue, double alpha = 1) { return { red, green, blue, alpha, {} }; }
    // Components from 0 to 255, as design values are written.
    static Color rgb255(int red, int green, int blue, double alpha = 1);
    // A grey: 0 black, 1 white.
    static Color white(double level, double alpha = 1) { return rgb(level, level, level, alpha); }
    static Color pattern(const Image& image);
    static Color clear() { return rgb(0, 0, 0, 0); }
    static Color black() { return rgb(0, 0, 0); }
    static Color white() { return rgb(1, 1, 1); }

    Color withAlpha(double newAlpha) const;
    bool isPattern() const { return patternImage != nullptr; }

    // Patterns are equal when they tile the same image.
    bool operator==(const Color& other) const;
};

} // namespace kit
