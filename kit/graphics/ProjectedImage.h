#pragma once

#include "kit/graphics/Context.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/Transform3D.h"

namespace kit {

// Draws `image`, laid over `rect` of the plane z = 0, where `map` and its perspective carry it,
// into the context's current user space. Every device pixel the picture reaches samples it
// through the exact inverse of the projection, so a turned page costs one pass over the pixels
// it covers, however steep the turn. Parts at or behind the eye are not drawn; the picture's
// edges fade over one of its pixels. Thread: any (one context at a time).
void drawProjectedImage(Context& context, const Image& image, const Rect& rect, const Transform3D& map);

} // namespace kit
