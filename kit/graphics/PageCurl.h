#pragma once

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

namespace kit {

// A page bent around a cylinder, seen from above: the page is a mesh of `columns` × `rows` cells;
// every mesh point on the far side of the cylinder's axis wraps onto the cylinder and, past half
// a turn, comes back over the page upside down, showing the page's back. Drawn on the CPU with
// Cairo: each cell as two triangles, each filled with the front or back picture under the
// triangle's affine map, lowest cells first. Where the page has lifted away the result is
// transparent. Thread: any (no shared state).
class PageCurl final {
public:
    // The cylinder in page points with y growing upward from the page's bottom edge: a point of its
    // axis, the axis direction in radians counter-clockwise from the x axis, and its radius. The
    // page lifts on the right-hand side of the axis direction.
    struct Cylinder {
        Point position;
        double angle = 0;
        double radius = 1;
    };

    PageCurl(Size size, int columns, int rows, bool antialiasing);

    // The page of `size` points at `scale` pixels per point, `front` and `back` stretched over the
    // whole page (the back seen through the paper: its left edge lies under the front's left).
    Image render(const Image& front, const Image& back, const Cylinder& cylinder, double scale) const;

private:
    Size size;
    int columns = 1;
    int rows = 1;
    bool antialiasing = true;
};

} // namespace kit
