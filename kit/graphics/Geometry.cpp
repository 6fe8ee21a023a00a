/*
 * Rectangle arithmetic and 2D affine transforms on plain values; the operations return new values
 * and leave their operands alone. A rectangle may carry a negative width or height, and the edge
 * accessors read it through standardized, so the set operations built on them accept either form.
 * A null rectangle, marked by an infinite origin, means no area at all and is distinct from an
 * empty one that still has a position. Transforms treat points as row vectors, and the translated,
 * scaled and rotated forms all reduce to concat.
 */
#include "kit/graphics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

namespace {

    constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

Rect Rect::null() { return make(kInfinity, kInfinity, 0, 0); }

// One infinite coordinate of either sign is enough; the size is not looked at.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

// A negative size is not empty, since it still spans an area once standardized.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

bool Rect::hasNaN() const
{
    return std::isnan(origin.x) || std::isnan(origin.y) || std::isnan(size.width) || std::isnan(size.height);
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::midX() const { return minX() + width() / 2; }
double Rect::maxX() const { return minX() + width(); }
double Rect::minY() const { return standardized().origin.y; }
double Rect::midY() const { return minY() + height() / 2; }
double Rect::maxY() const { return minY() + height(); }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

// Moves the origin to the smallest corner and makes the size positive: x 10 with width -4 becomes
// x 6 with width 4.
Rect Rect::standardized() const
{
    Rect result = *this;
    if (result.size.width < 0) {
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

Rect Rect::integral() const
{
    // Without this, infinity minus infinity below would put NaN in the size.
    if (isNull())
        return null();
    const Rect r = standardized();
    const double x = std::floor(r.origin.x);
    const double y = std::floor(r.origin.y);
    // The size comes from the rounded edges, not from rounding the width: x 0.5 with width 1 spans
    // 0.5 to 1.5 and becomes 0 to 2.
    return make(x, y, std::ceil(r.maxX()) - x, std::ceil(r.maxY()) - y);
}

Rect Rect::zeroingNaN() const
{
    // Infinities pass through, so a null rectangle stays null.
    const auto zeroed = [](double v) { return std::isnan(v) ? 0.0 : v; };
    return make(zeroed(origin.x), zeroed(origin.y), zeroed(size.width), zeroed(size.height));
}

Rect Rect::intersection(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    const double x1 = std::max(minX(), other.minX());
    const double y1 = std::max(minY(), other.minY());
    const double x2 = std::min(maxX(), other.maxX());
    const double y2 = std::min(maxY(), other.maxY());
    // Touching edges pass: 0 to 10 and 10 to 20 give a zero-width rectangle at 10, not null,
    // although intersects answers false for the same pair.
    if (!(x1 <= x2 && y1 <= y2)) // also refuses NaN
        return null();
    return make(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::unite(const Rect& other) const
{
    // Null is the neutral element, so a union can be accumulated starting from null. An empty
    // rectangle that is not null still stretches the result to its position.
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    const double x1 = std::min(minX(), other.minX());
    const double y1 = std::min(minY(), other.minY());
    return make(x1, y1, std::max(maxX(), other.maxX()) - x1, std::max(maxY(), other.maxY()) - y1);
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    const Rect r = standardized();
    const Rect result = make(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
    // Width 10 inset by 5 leaves an empty rectangle of width 0; inset by 6 gives -2 and so null.
    // Negative insets grow the rectangle.
    if (result.size.width < 0 || result.size.height < 0)
        return null();
    return result;
}

Rect Rect::inset(const EdgeInsets& insets) const
{
    // Works on the stored origin and size without standardizing, and too large insets leave a
    // negative size instead of null.
    return make(origin.x + insets.left, origin.y + insets.top, size.width - insets.left - insets.right,
        size.height - insets.top - insets.bottom);
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    return make(origin.x + dx, origin.y + dy, size.width, size.height);
}

bool Rect::contains(Point point) const
{
    // Half-open: the minimum edges belong to the rectangle and the maximum edges do not, so a
    // point on the border of two adjacent rectangles falls in just one.
    return !isNull() && point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    if (isNull() || other.isNull())
        return false;
    // Edges are inclusive here, so a rectangle contains itself.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const
{
    if (isNull() || other.isNull())
        return false;
    // The strict comparison demands an overlap with area; shared edges do not count.
    return std::max(minX(), other.minX()) < std::min(maxX(), other.maxX())
        && std::max(minY(), other.minY()) < std::min(maxY(), other.maxY());
}

AffineTransform AffineTransform::makeTranslation(double tx, double ty) { return { 1, 0, 0, 1, tx, ty }; }

AffineTransform AffineTransform::makeScale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }

AffineTransform AffineTransform::makeRotation(double angle)
{
    // Maps (1, 0) to (cos, sin), which turns clockwise on screen where y grows downward.
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    return { cosine, sine, -sine, cosine, 0, 0 };
}

// The result applies t1 first and t2 second; swapping the arguments generally changes it.
AffineTransform AffineTransform::concat(const AffineTransform& t1, const AffineTransform& t2)
{
    return {
        t1.a * t2.a + t1.b * t2.c,
        t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx,
        t1.tx * t2.b + t1.ty * t2.d + t2.ty,
    };
}

AffineTransform AffineTransform::translated(double dx, double dy) const
{
    // The new step goes first, before the existing transform: translating a scale of 2 by 10 moves
    // the origin to 20, not 10.
    return concat(makeTranslation(dx, dy), *this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const { return concat(makeScale(sx, sy), *this); }

AffineTransform AffineTransform::rotated(double angle) const { return concat(makeRotation(angle), *this); }

bool AffineTransform::isInvertible() const
{
    const double determinant = a * d - b * c;
    // The finite test also rejects a NaN determinant, which would pass the comparison with zero.
    return determinant != 0 && std::isfinite(determinant);
}

AffineTransform AffineTransform::inverted() const
{
    // A transform that cannot be inverted comes back unchanged, so callers that need a true
    // inverse must ask isInvertible first.
    if (!isInvertible())
        return *this;
    const double determinant = a * d - b * c;
    return {
        d / determinant,
        -b / determinant,
        -c / determinant,
        a / determinant,
        (c * ty - d * tx) / determinant,
        (b * tx - a * ty) / determinant,
    };
}

Point AffineTransform::apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }

// Translation is left out because a size has no position; a rotation or flip can make the
// components negative.
Size AffineTransform::apply(Size s) const { return { a * s.width + c * s.height, b * s.width + d * s.height }; }

Rect AffineTransform::apply(const Rect& rect) const
{
    // Multiplying the infinite origin by a zero coefficient would give NaN and lose the null mark.
    if (rect.isNull())
        return Rect::null();
    const Point corners[] = {
        apply(Point { rect.minX(), rect.minY() }),
        apply(Point { rect.maxX(), rect.minY() }),
        apply(Point { rect.minX(), rect.maxY() }),
        apply(Point { rect.maxX(), rect.maxY() }),
    };
    // The result is the upright bounding box of the four moved corners. A quarter turn takes (0,
    // 0, 10, 20) to about (-20, 0, 20, 10); at other angles the box is larger than the turned
    // shape, so applying the inverse does not restore the original.
    double x1 = corners[0].x, x2 = corners[0].x, y1 = corners[0].y, y2 = corners[0].y;
    for (const Point& p : corners) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    return Rect::make(x1, y1, x2 - x1, y2 - y1);
}

} // namespace kit
