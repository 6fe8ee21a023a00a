/*
 * Draws a page peeling around a cylinder as one flat piece plus a mesh of bent triangles.
 * Rendering first clips the front picture to the part the axis leaves flat, then bends the corners
 * of the cells that reach past it, and finally paints the triangles by mean height, so that higher
 * paper covers lower without a depth buffer. Both steps measure from the axis with the same
 * helper, so the flat edge and the bent cells agree on where the lifting starts.
 */
#include "kit/graphics/PageCurl.h"

#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Path.h"
#include "kit/graphics/TriangleMap.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kit {

namespace {

    // A mesh point after bending: where it lands on the page (y down, as drawn) and its height.
    struct Bent {
        Point point;
        double height = 0;
    };

    // Corner i of `source` lands on corner i of `target`; this pairing fixes the picture's map and
    // lets the two windings be compared.
    struct MeshTriangle {
        Triangle source; // page points, y down
        Triangle target;
        double height = 0; // the mean height: lower triangles are drawn first
        bool back = false;
    };

    // Flips the cylinder's y once, so all later arithmetic stays in y-down page points. The radius
    // is at least 0.5, which keeps the division by it defined when zero is asked for.
    class Bender final {
    public:
        Bender(const PageCurl::Cylinder& cylinder, double pageHeight)
            : origin { cylinder.position.x, pageHeight - cylinder.position.y }
            // The right-hand normal of the axis (sin a, -cos a) in y-up terms, on the y-down page.
            , normal { std::sin(cylinder.angle), std::cos(cylinder.angle) }
            , radius(std::max(cylinder.radius, 0.5))
        {
        }

        // Signed: positive on the side that lifts. At angle pi/2 the normal is (1, 0), so with the
        // axis at x = 100 a point at x = 130 gives 30.
        double distance(Point p) const { return (p.x - origin.x) * normal.x + (p.y - origin.y) * normal.y; }

        Bent bend(Point p) const
        {
            const double d = distance(p);
            if (d <= 0)
                return { p, 0 };
            const double halfTurn = std::numbers::pi * radius;
            double across = 0;
            double height = 0;
            if (d < halfTurn) {
                // The paper does not stretch, so `d` is an arc length: with radius 10, d = 15.7 is
                // a quarter turn, landing 10 past the axis at height 10.
                const double turn = d / radius;
                across = radius * std::sin(turn);
                height = radius * (1 - std::cos(turn));
            } else {
                // Beyond half a turn the sheet runs level, back across the axis: radius 10 and d =
                // 41.4 give -10 at height 20. At exactly half a turn both branches meet at 0 and 2
                // * radius, so no step shows.
                across = halfTurn - d;
                height = 2 * radius;
            }
            // Only the part along the normal moves; the position along the axis is kept.
            return { { p.x + (across - d) * normal.x, p.y + (across - d) * normal.y }, height };
        }

    private:
        Point origin;
        Point normal;
        double radius = 1;
    };

} // namespace

PageCurl::PageCurl(Size size, int columns, int rows, bool antialiasing)
    : size(size)
    , columns(std::max(columns, 1))
    , rows(std::max(rows, 1))
    , antialiasing(antialiasing)
{
}

Image PageCurl::render(const Image& front, const Image& back, const Cylinder& cylinder, double scale) const
{
    BitmapContext bitmap(size, false, scale);
    auto& context = bitmap.context();
    const Rect page { {}, size };
    const Bender bender(cylinder, size.height);

    // What stays flat is drawn in one piece: the page on the near side of the axis.
    {
        Path flat;
        const std::array<Point, 4> corners { Point { 0, 0 }, Point { size.width, 0 }, Point { size.width, size.height },
            Point { 0, size.height } };
        bool started = false;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point a = corners[i];
            const Point b = corners[(i + 1) % corners.size()];
            const double da = bender.distance(a);
            const double db = bender.distance(b);
            const auto add = [&](Point p) {
                if (!started)
                    flat.moveTo(p);
                else
                    flat.lineTo(p);
                started = true;
            };
            if (da <= 0)
                add(a);
            // The edge crosses the axis, so the crossing point joins the outline: da = -30 and db
            // = 10 give t = 0.75. A corner exactly on the axis may be added twice, which leaves
            // the shape unchanged.
            if ((da < 0) != (db < 0) && da != db) {
                const double t = da / (da - db);
                add({ a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t });
            }
        }
        if (started) {
            flat.close();
            context.saveGState();
            context.clip(flat);
            context.drawImage(front, page);
            context.restoreGState();
        }
    }

    // The mesh; only cells reaching past the axis are bent.
    const double cellWidth = size.width / columns;
    const double cellHeight = size.height / rows;
    std::vector<MeshTriangle> triangles;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Multiplied out rather than summed up, so neighbouring cells compute identical shared
            // corners and bend them alike.
            const Point p00 { column * cellWidth, row * cellHeight };
            const Point p10 { (column + 1) * cellWidth, row * cellHeight };
            const Point p01 { column * cellWidth, (row + 1) * cellHeight };
            const Point p11 { (column + 1) * cellWidth, (row + 1) * cellHeight };
            // Distance is linear across a cell, so four corners at or below zero mean the flat
            // piece already covers it.
            if (std::max({ bender.distance(p00), bender.distance(p10), bender.distance(p01), bender.distance(p11) })
                <= 0)
                continue;
            for (const auto& source :
                { std::array<Point, 3> { p00, p10, p11 }, std::array<Point, 3> { p00, p11, p01 } }) {
                MeshTriangle triangle { source, {}, 0, false };
                for (std::size_t i = 0; i < 3; ++i) {
                    const Bent bent = bender.bend(source[i]);
                    triangle.target[i] = bent.point;
                    triangle.height += bent.height / 3;
                }
                // A triangle turned over shows the back of the page.
                triangle.back = signedArea(triangle.source) * signedArea(triangle.target) < 0;
                triangles.push_back(triangle);
            }
        }
    }
    // Triangles past half a turn have practically equal heights; a stable sort keeps equal ones in
    // mesh order.
    std::stable_sort(
        triangles.begin(), triangles.end(), [](const MeshTriangle& a, const MeshTriangle& b) { return a.height < b.height; });

    // In page points: scale 2 gives 0.3, which is 0.6 of a pixel; below scale 1 it stays 0.6
    // points.
    const double margin = antialiasing ? 0.6 / std::max(scale, 1.0) : 0;
    cairo_set_antialias(context.cairo(), antialiasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    for (const auto& triangle : triangles) {
        drawImageTriangle(context, triangle.back ? back : front, page, triangle.source, triangle.target, margin);
    }
    return bitmap.finishImage();
}

} // namespace kit
