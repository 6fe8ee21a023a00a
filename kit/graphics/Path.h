#pragma once

#include "kit/graphics/Geometry.h"

#include <vector>

namespace kit {

// A vector path in points, built from moves, lines, cubic curves and closes; shapes (rectangles,
// rounded rectangles, ellipses, arcs) are added as those elements. Angles are in radians from the
// positive x axis; on a y-down surface a clockwise arc turns clockwise on screen.
// Thread: any (value).
class Path final {
public:
    enum class ElementType { moveTo, lineTo, curveTo, close };
    struct Element {
        ElementType type = ElementType::moveTo;
        Point points[3]; // moveTo and lineTo use [0]; curveTo the two controls then the end
        bool operator==(const Element&) const = default;
    };

    static Path rect(const Rect& rect);
    static Path roundedRect(const Rect& rect, double cornerRadius);
    static Path ellipse(const Rect& rect);

    void moveTo(Point point);
    void lineTo(Point point);
    void curveTo(Point control1, Point control2, Point end);
    void quadCurveTo(Point control, Point end);
    void close();
    void addRect(const Rect& rect);
    // The radius is limited to half the shorter side.
    void addRoundedRect(const Rect& rect, double cornerRadius);
    void addEllipse(const Rect& rect);
    // Continues the current subpath with a line to the arc's start, or starts one there.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void append(const Path& other);

    bool isEmpty() const { return items.empty(); }
    const std::vector<Element>& elements() const { return items; }
    // The control-point bounds; null for an empty path.
    Rect bounds() const;
    Path applying(const AffineTransform& transform) const;

    bool operator==(const Path&) const = default;

private:
    std::vector<Element> items;
    Point current;
    Point subpathStart;
    bool hasCurrentPoint = false;
};

} // namespace kit
