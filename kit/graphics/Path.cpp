/*
 * Builds outlines as one list of moves, lines, cubic curves and closes, and reduces rectangles,
 * ellipses, arcs and quadratic curves to those four. Shapes go through the basic methods, which
 * append to the list and keep the current point and subpath start in step with it. The transform
 * instead edits the elements of a copy directly, so it updates those two points itself.
 */
#include "kit/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

    // Cubic Bézier control distance for a quarter circle of radius 1.
    constexpr double kKappa = 0.5522847498307936;

} // namespace

Path Path::rect(const Rect& r)
{
    Path path;
    path.addRect(r);
    return path;
}

Path Path::roundedRect(const Rect& r, double cornerRadius)
{
    Path path;
    path.addRoundedRect(r, cornerRadius);
    return path;
}

Path Path::ellipse(const Rect& r)
{
    Path path;
    path.addEllipse(r);
    return path;
}

void Path::moveTo(Point point)
{
    items.push_back({ ElementType::moveTo, { point, {}, {} } });
    current = subpathStart = point;
    hasCurrentPoint = true;
}

void Path::lineTo(Point point)
{
    if (!hasCurrentPoint) {
        moveTo(point);
        return;
    }
    items.push_back({ ElementType::lineTo, { point, {}, {} } });
    current = point;
}

void Path::curveTo(Point control1, Point control2, Point end)
{
    if (!hasCurrentPoint)
        moveTo(control1);
    items.push_back({ ElementType::curveTo, { control1, control2, end } });
    current = end;
}

void Path::quadCurveTo(Point control, Point end)
{
    // A cubic equals the quadratic when each control lies two thirds of the way from its end to
    // the single control: (0,0) by (3,3) to (6,0) gives (2,2) and (4,2). Without a current point
    // the start is the control, which is also where curveTo then begins the subpath.
    const Point start = hasCurrentPoint ? current : control;
    curveTo({ start.x + 2.0 / 3 * (control.x - start.x), start.y + 2.0 / 3 * (control.y - start.y) },
        { end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y) }, end);
}

void Path::close()
{
    if (!hasCurrentPoint)
        return;
    items.push_back({ ElementType::close, {} });
    // hasCurrentPoint stays true, so a line added next runs on from the subpath's start without a
    // move.
    current = subpathStart;
}

void Path::addRect(const Rect& r)
{
    const Rect s = r.standardized();
    moveTo({ s.minX(), s.minY() });
    lineTo({ s.maxX(), s.minY() });
    lineTo({ s.maxX(), s.maxY() });
    lineTo({ s.minX(), s.maxY() });
    close();
}

void Path::addRoundedRect(const Rect& r, double cornerRadius)
{
    const Rect s = r.standardized();
    // The standardized sides keep the upper limit from being negative, as std::clamp needs. A 100
    // by 40 rectangle asked for radius 30 gets 20.
    const double radius = std::clamp(cornerRadius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) {
        addRect(s);
        return;
    }
    constexpr double quarter = std::numbers::pi / 2;
    moveTo({ s.minX() + radius, s.minY() });
    // Each arc begins with a line to its own start, which supplies the straight edges; the last
    // arc ends where the move began.
    addArc({ s.maxX() - radius, s.minY() + radius }, radius, -quarter, 0, true);
    addArc({ s.maxX() - radius, s.maxY() - radius }, radius, 0, quarter, true);
    addArc({ s.minX() + radius, s.maxY() - radius }, radius, quarter, 2 * quarter, true);
    addArc({ s.minX() + radius, s.minY() + radius }, radius, 2 * quarter, 3 * quarter, true);
    close();
}

void Path::addEllipse(const Rect& r)
{
    const Rect s = r.standardized();
    const double rx = s.width() / 2, ry = s.height() / 2;
    const double cx = s.midX(), cy = s.midY();
    // Handles scale per axis: half-sides of 100 and 50 give about 55.2 and 27.6.
    const double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({ cx + rx, cy });
    curveTo({ cx + rx, cy + ky }, { cx + kx, cy + ry }, { cx, cy + ry });
    curveTo({ cx - kx, cy + ry }, { cx - rx, cy + ky }, { cx - rx, cy });
    curveTo({ cx - rx, cy - ky }, { cx - kx, cy - ry }, { cx, cy - ry });
    curveTo({ cx + kx, cy - ry }, { cx + rx, cy - ky }, { cx + rx, cy });
    close();
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    // Clockwise means increasing angle on a y-down surface.
    double sweep = endAngle - startAngle;
    constexpr double fullTurn = 2 * std::numbers::pi;
    // An end angle behind the start is wrapped forward: clockwise from 0 to -pi/2 sweeps 3 pi/2.
    if (clockwise && sweep < 0)
        sweep = std::fmod(sweep, fullTurn) + fullTurn;
    if (!clockwise && sweep > 0)
        sweep = std::fmod(sweep, fullTurn) - fullTurn;
    sweep = std::clamp(sweep, -fullTurn, fullTurn);

    const Point start { center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle) };
    if (hasCurrentPoint)
        lineTo(start);
    else
        moveTo(start);
    // One curve spans at most a quarter turn, so a sweep of 3 pi/2 takes three. The small
    // subtraction keeps a quarter turn that rounding left slightly too large from becoming two
    // pieces.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (fullTurn / 4) - 1e-9)));
    const double step = sweep / pieces;
    // For a quarter turn this is about 0.5523 times the radius, matching kKappa. A negative step
    // makes it negative, which reverses the handles for counterclockwise arcs.
    const double handle = 4.0 / 3 * std::tan(step / 4) * radius;
    double angle = startAngle;
    for (int i = 0; i < pieces; ++i) {
        const double next = angle + step;
        const Point from { center.x + radius * std::cos(angle), center.y + radius * std::sin(angle) };
        const Point to { center.x + radius * std::cos(next), center.y + radius * std::sin(next) };
        curveTo({ from.x - handle * std::sin(angle), from.y + handle * std::cos(angle) },
            { to.x + handle * std::sin(next), to.y - handle * std::cos(next) }, to);
        angle = next;
    }
}

void Path::append(const Path& other)
{
    for (const Element& element : other.items) {
        switch (element.type) {
        case ElementType::moveTo:
            moveTo(element.points[0]);
            break;
        case ElementType::lineTo:
            lineTo(element.points[0]);
            break;
        case ElementType::curveTo:
            curveTo(element.points[0], element.points[1], element.points[2]);
            break;
        case ElementType::close:
            close();
            break;
        }
    }
}

Rect Path::bounds() const
{
    Rect box = Rect::null();
    for (const Element& element : items) {
        // A close has no points of its own; its unused slots would stretch the box.
        const int count = element.type == ElementType::curveTo ? 3 : element.type == ElementType::close ? 0 : 1;
        for (int i = 0; i < count; ++i)
            box = box.unite(Rect { element.points[i], {} });
    }
    return box;
}

Path Path::applying(const AffineTransform& transform) const
{
    Path path = *this;
    for (Element& element : path.items) {
        for (Point& point : element.points)
            point = transform.apply(point);
    }
    // Segments added to the result later start from these, so they must move with the elements.
    path.current = transform.apply(current);
    path.subpathStart = transform.apply(subpathStart);
    return path;
}

} // namespace kit
