#pragma once

namespace kit {

// Geometry in points, as plain values. Rectangles follow the platform's rules: a rectangle may have
// a negative width or height and every query sees it standardised; the null rectangle (origin at
// infinity) is what an empty intersection gives and what union and offset pass through; a NaN
// component compares false everywhere, so a NaN rectangle contains and intersects nothing.
// Thread: any (values).

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

// Distances inward from each edge of a rectangle, as views and stretchable images use them.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    static Rect null();
    static Rect make(double x, double y, double width, double height) { return { { x, y }, { width, height } }; }

    bool isNull() const;
    // Null, or zero in either extent.
    bool isEmpty() const;
    bool hasNaN() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;

    // The same area with a non-negative size.
    Rect standardized() const;
    // The smallest rectangle on whole points holding this one: origin rounded down, far edges rounded
    // up. Null stays null.
    Rect integral() const;
    // Each NaN component replaced by 0, for results computed from zero sizes.
    Rect zeroingNaN() const;
    // Null when the two do not meet; rectangles that only touch give a zero-width (or -height) one.
    Rect intersection(const Rect& other) const;
    // The smallest rectangle holding both; a null side is ignored.
    Rect unite(const Rect& other) const;
    // Shrunk by dx on the left and right and dy on the top and bottom (grown when negative); null when
    // that leaves a negative size.
    Rect insetBy(double dx, double dy) const;
    // Shrunk by the insets; the size may go negative, as the platform's view layout allows.
    Rect inset(const EdgeInsets& insets) const;
    Rect offsetBy(double dx, double dy) const;

    // Points on the far edges are outside.
    bool contains(Point point) const;
    bool contains(const Rect& other) const;
    // True only when the two share an area; touching edges do not intersect.
    bool intersects(const Rect& other) const;

    bool operator==(const Rect&) const = default;
};

// The platform's 2D affine transform: a point (x, y) maps to (a x + c y + tx, b x + d y + ty).
// Building operations prepend: `rotated(a)` turns points first and then applies this transform, so
// a chain reads from the last call (applied first) to the first.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty);
    static AffineTransform makeScale(double sx, double sy);
    // Counter-clockwise in a y-up space (clockwise on a y-down screen), in radians.
    static AffineTransform makeRotation(double angle);

    bool isIdentity() const { return *this == identity(); }
    // `first` then `second`.
    static AffineTransform concat(const AffineTransform& first, const AffineTransform& second);
    AffineTransform translated(double tx, double ty) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double angle) const;
    bool isInvertible() const;
    // A singular transform has no inverse and comes back unchanged.
    AffineTransform inverted() const;

    Point apply(Point point) const;
    // Sizes are vectors: no translation.
    Size apply(Size size) const;
    // The bounding box of the transformed outline; null stays null.
    Rect apply(const Rect& rect) const;

    bool operator==(const AffineTransform&) const = default;
};

} // namespace kit
