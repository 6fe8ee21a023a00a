#include "kit/graphics/PageCurl.h"

#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Path.h"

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

    struct Triangle {
        std::array<Point, 3> source; // page points, y down
        std::array<Point, 3> target;
        double height = 0; // the mean height: lower triangles are drawn first
        bool back = false;
    };

    class Bender final {
    public:
        Bender(const PageCurl::Cylinder& cylinder, double pageHeight)
            : origin { cylinder.position.x, pageHeight - cylinder.position.y }
            // The right-hand normal of the axis (sin a, -cos a) in y-up terms, on the y-down page.
            , normal { std::sin(cylinder.angle), std::cos(cylinder.angle) }
            , radius(std::max(cylinder.radius, 0.5))
        {
        }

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
                const double turn = d / radius;
                across = radius * std::sin(turn);
                height = radius * (1 - std::cos(turn));
            } else {
                across = halfTurn - d;
                height = 2 * radius;
            }
            return { { p.x + (across - d) * normal.x, p.y + (across - d) * normal.y }, height };
        }

    private:
        Point origin;
        Point normal;
        double radius = 1;
    };

    double signedArea(const std::array<Point, 3>& t)
    {
        return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    }

    // The affine map taking the source triangle onto the target triangle; none when either is flat.
    std::optional<AffineTransform> mapping(const std::array<Point, 3>& s, const std::array<Point, 3>& t)
    {
        const double det = signedArea(s);
        if (std::abs(det) < 1e-12 || std::abs(signedArea(t)) < 1e-9)
            return std::nullopt;
        const double sx1 = s[1].x - s[0].x, sy1 = s[1].y - s[0].y;
        const double sx2 = s[2].x - s[0].x, sy2 = s[2].y - s[0].y;
        const double tx1 = t[1].x - t[0].x, ty1 = t[1].y - t[0].y;
        const double tx2 = t[2].x - t[0].x, ty2 = t[2].y - t[0].y;
        AffineTransform m;
        m.a = (tx1 * sy2 - tx2 * sy1) / det;
        m.c = (tx2 * sx1 - tx1 * sx2) / det;
        m.b = (ty1 * sy2 - ty2 * sy1) / det;
        m.d = (ty2 * sx1 - ty1 * sx2) / det;
        m.tx = t[0].x - m.a * s[0].x - m.c * s[0].y;
        m.ty = t[0].y - m.b * s[0].x - m.d * s[0].y;
        return m;
    }

    // The triangle pushed outward from its centre by `margin` points, so neighbours overlap and no
    // seam of the background shows between antialiased edges.
    Path grownTriangle(const std::array<Point, 3>& t, double margin)
    {
        const Point centre { (t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3 };
        Path path;
        for (std::size_t i = 0; i < 3; ++i) {
            const double dx = t[i].x - centre.x;
            const double dy = t[i].y - centre.y;
            const double length = std::max(std::hypot(dx, dy), 1e-9);
            const Point p { t[i].x + dx / length * margin, t[i].y + dy / length * margin };
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        path.close();
        return path;
    }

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
    std::vector<Triangle> triangles;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Point p00 { column * cellWidth, row * cellHeight };
            const Point p10 { (column + 1) * cellWidth, row * cellHeight };
            const Point p01 { column * cellWidth, (row + 1) * cellHeight };
            const Point p11 { (column + 1) * cellWidth, (row + 1) * cellHeight };
            if (std::max({ bender.distance(p00), bender.distance(p10), bender.distance(p01), bender.distance(p11) })
                <= 0)
                continue;
            for (const auto& source :
                { std::array<Point, 3> { p00, p10, p11 }, std::array<Point, 3> { p00, p11, p01 } }) {
                Triangle triangle { source, {}, 0, false };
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
    std::stable_sort(
        triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) { return a.height < b.height; });

    const double margin = antialiasing ? 0.6 / std::max(scale, 1.0) : 0;
    cairo_set_antialias(context.cairo(), antialiasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    for (const auto& triangle : triangles) {
        const auto map = mapping(triangle.source, triangle.target);
        if (!map)
            continue;
        context.saveGState();
        context.clip(grownTriangle(triangle.target, margin));
        context.concat(*map);
        context.drawImage(triangle.back ? back : front, page);
        context.restoreGState();
    }
    return bitmap.finishImage();
}

} // namespace kit
