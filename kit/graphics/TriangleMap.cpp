/*
 * Draws one triangle of an image onto another by clipping to the target triangle and drawing the
 * whole image through an affine map solved from the three corner pairs. The clip is set before the
 * map is concatenated, so the target and its margin are measured in the caller's units and not in
 * the image's.
 */
#include "kit/graphics/TriangleMap.h"

#include "kit/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kit {

namespace {

    // The affine map taking the source triangle onto the target triangle; none when either is flat.
    std::optional<AffineTransform> mapping(const Triangle& s, const Triangle& t)
    {
        const double det = signedArea(s);
        if (std::abs(det) < 1e-12 || std::abs(signedArea(t)) < 1e-9)
            return std::nullopt;
        const double sx1 = s[1].x - s[0].x, sy1 = s[1].y - s[0].y;
        const double sx2 = s[2].x - s[0].x, sy2 = s[2].y - s[0].y;
        const double tx1 = t[1].x - t[0].x, ty1 = t[1].y - t[0].y;
        const double tx2 = t[2].x - t[0].x, ty2 = t[2].y - t[0].y;
        AffineTransform m;
        // The map must carry both edges from corner 0: a*sx1 + c*sy1 = tx1 and a*sx2 + c*sy2 =
        // tx2, likewise b and d for y. Cramer's rule solves each pair over the same `det`. Source
        // (0,0), (1,0), (0,1) onto (0,0), (2,0), (0,3) gives a = 2, d = 3, b = c = 0.
        m.a = (tx1 * sy2 - tx2 * sy1) / det;
        m.c = (tx2 * sx1 - tx1 * sx2) / det;
        m.b = (ty1 * sy2 - ty2 * sy1) / det;
        m.d = (ty2 * sx1 - ty1 * sx2) / det;
        // The edges fix only the linear part; the translation pins source corner 0 to target
        // corner 0.
        m.tx = t[0].x - m.a * s[0].x - m.c * s[0].y;
        m.ty = t[0].y - m.b * s[0].x - m.d * s[0].y;
        return m;
    }

    Path grownTriangle(const Triangle& t, double margin)
    {
        const Point centre { (t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3 };
        Path path;
        for (std::size_t i = 0; i < 3; ++i) {
            const double dx = t[i].x - centre.x;
            const double dy = t[i].y - centre.y;
            // The lower bound keeps a corner lying on the centre from dividing by zero.
            const double length = std::max(std::hypot(dx, dy), 1e-9);
            // Corners move by `margin`, edges by less: in an equilateral triangle by half of it.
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

double signedArea(const Triangle& t)
{
    return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
}

void drawImageTriangle(Context& context, const Image& image, const Rect& imageRect, const Triangle& source,
    const Triangle& target, double margin)
{
    const auto map = mapping(source, target);
    if (!map)
        return;
    context.saveGState();
    context.clip(grownTriangle(target, margin));
    context.concat(*map);
    context.drawImage(image, imageRect);
    context.restoreGState();
}

} // namespace kit
