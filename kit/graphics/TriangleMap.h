#pragma once

#include "kit/graphics/Context.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <array>

namespace kit {

// Drawing a picture bent or projected out of its plane, one triangle of a mesh at a time: each
// triangle of the picture is carried by its own affine map onto where it lands. Thread: any.
using Triangle = std::array<Point, 3>;

// Twice the triangle's area, positive when its corners turn from x towards y.
double signedArea(const Triangle& triangle);

// Draws the part of `image`, stretched over `imageRect`, that lies inside `source` onto `target`.
// `margin` grows the target outward (in the context's units) so that neighbouring antialiased
// triangles overlap and no seam shows. A flat source or target draws nothing.
void drawImageTriangle(Context& context, const Image& image, const Rect& imageRect, const Triangle& source,
    const Triangle& target, double margin);

} // namespace kit
