/*
 * Turns sizes, radii and angles into vertex arrays for outlines and filled shapes. Curves go
 * through `forEachArcAngle`, which leaves out the end angle, so the rounded and elliptical
 * builders append the closing vertices themselves. Outlines are strips of outer-inner pairs, fills
 * are fans around a first centre vertex. Rounded rectangles build four quarter arcs about the
 * origin and shift them into place with `appendMoved`, after `fittedCornerRadius` has made the
 * radius fit.
 */
#include "app/drawing/GeometryMisc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr Vector3f kOuter { 0.5f, 1, 0 };
constexpr Vector3f kInner { 0.5f, 0, 0 };

// Calls `visit` with each angle of the arc from `from` (included) to `to` (excluded). The angle is
// single precision, as stored drawings were tessellated; a step too small to change it ends the arc
// instead of looping for ever.
template <typename Visit> void forEachArcAngle(float from, float to, float radius, Visit&& visit)
{
    // A radius of 1 gives a step of about 0.00318, so a full circle takes about 1974 angles; 0.05
    // gives about 0.0637 and 25 angles for a quarter turn. A zero radius makes the step infinite,
    // so a range is visited once, at `from`.
    const double step = 1.0 / (static_cast<double>(radius) * 2 * kPi * 50);
    for (float angle = from; angle < to;) {
        visit(angle);
        const auto next = static_cast<float>(angle + step);
        // Written as a negation so that a NaN ends the loop too.
        if (!(next > angle))
            break;
        angle = next;
    }
}

void appendPair(GeometryMiscRawBuffer& buffer, Vector3f outer, Vector3f inner)
{
    buffer.vertices.push_back(outer);
    buffer.textureCoordinates.push_back(kOuter);
    buffer.vertices.push_back(inner);
    buffer.textureCoordinates.push_back(kInner);
}

// `first` is 0 for strips and 1 for fans, whose vertex 0 is the centre of the part and must not
// land inside the joined fan. Parts without texture coordinates add positions only.
void appendMoved(GeometryMiscRawBuffer& buffer, const GeometryMiscRawBuffer& part, Vector3f offset, std::size_t first)
{
    for (std::size_t i = first; i < part.vertices.size(); ++i) {
        buffer.vertices.push_back(part.vertices[i] + offset);
        if (i < part.textureCoordinates.size())
            buffer.textureCoordinates.push_back(part.textureCoordinates[i]);
    }
}

// The corner radius (and, when given, the border width) halved until the radius fits the shape.
float fittedCornerRadius(float width, float height, float radius, float* borderWidth = nullptr)
{
    // For a 1 × 0.4 shape the limit is 0.2: a radius of 0.5 becomes 0.25, then 0.125, and a border
    // width of 0.04 becomes 0.01 with it. A radius equal to the limit is kept.
    const float limit = std::min(width, height) / 2;
    while (radius > limit) {
        radius /= 2;
        if (borderWidth)
            *borderWidth /= 2;
    }
    return radius;
}

// The four quarter ranges of a rounded rectangle's corners, counter-clockwise from +x.
constexpr std::array<std::pair<float, float>, 4> kQuarters { {
    { 0.0f, static_cast<float>(kPi / 2) },
    { static_cast<float>(kPi / 2), static_cast<float>(kPi) },
    { static_cast<float>(kPi), static_cast<float>(3 * kPi / 2) },
    { static_cast<float>(3 * kPi / 2), static_cast<float>(2 * kPi) },
} };

void resetArrays(GeometryMiscRawBuffer& buffer, bool textured)
{
    buffer.vertices = {};
    if (textured)
        buffer.textureCoordinates = {};
}

} // namespace

GeometryMiscRawBuffer GeometryMisc::arcBufferFromAngle(float from, float to, float radius, float borderWidth)
{
    GeometryMiscRawBuffer buffer;
    // `radius` is the middle of the border, which spreads half its width to each side. It also
    // sets the step, so the border width does not change the vertex count.
    const float outer = radius + borderWidth / 2;
    const float inner = radius - borderWidth / 2;
    forEachArcAngle(from, to, radius, [&](float angle) {
        const Vector3f direction { std::cos(angle), std::sin(angle), 0 };
        appendPair(buffer, direction * outer, direction * inner);
    });
    buffer.count = static_cast<std::uint32_t>(buffer.vertices.size());
    buffer.mode = GeometryMiscRawBuffer::kTriangleStrip;
    return buffer;
}

GeometryMiscRawBuffer GeometryMisc::arcFillBufferFromAngle(float from, float to, float radius)
{
    GeometryMiscRawBuffer buffer;
    buffer.vertices.push_back({});
    forEachArcAngle(from, to, radius, [&](float angle) {
        buffer.vertices.push_back({ radius * std::cos(angle), radius * std::sin(angle), 0 });
    });
    buffer.count = static_cast<std::uint32_t>(buffer.vertices.size());
    buffer.mode = GeometryMiscRawBuffer::kTriangleFan;
    return buffer;
}

bool GeometryMisc::rectBufferWithWidth(float width, float height, float borderWidth, GeometryMiscRawBuffer& buffer)
{
    const float x = width / 2;
    const float y = height / 2;
    const float c = borderWidth / 2;
    resetArrays(buffer, true);
    // With width 2, height 1 and border 0.2 the first pair is (1.1, 0.6) and (0.9, 0.4). The pairs
    // run counter-clockwise from the top right corner.
    appendPair(buffer, { x + c, y + c, 0 }, { x - c, y - c, 0 });
    appendPair(buffer, { -x - c, y + c, 0 }, { c - x, y - c, 0 });
    appendPair(buffer, { -x - c, -y - c, 0 }, { c - x, c - y, 0 });
    appendPair(buffer, { x + c, -y - c, 0 }, { x - c, c - y, 0 });
    // Repeats the first pair to close the ring: five pairs, ten vertices.
    appendPair(buffer, { x + c, y + c, 0 }, { x - c, y - c, 0 });
    buffer.count = 10;
    return true;
}

bool GeometryMisc::roundedRectBufferWithWidth(
    float width, float height, float borderWidth, float cornerRadius, GeometryMiscRawBuffer& buffer)
{
    // Must run before `e` and the corners are computed, since it may also reduce the local
    // `borderWidth`, and the straight sides have to meet the arcs at the same thickness.
    const float r = fittedCornerRadius(width, height, cornerRadius, &borderWidth);
    const float x = width / 2;
    const float y = height / 2;
    const float e = borderWidth / 2;
    std::array<GeometryMiscRawBuffer, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = arcBufferFromAngle(kQuarters[i].first, kQuarters[i].second, r, borderWidth);

    resetArrays(buffer, true);
    appendMoved(buffer, corners[0], { x - r, y - r, 0 }, 0);
    // Ends the first corner at its left-out angle π/2; the next pair begins the second corner, so
    // the top side is one straight piece. The other three sides follow the same pattern.
    appendPair(buffer, { x - r, y + e, 0 }, { x - r, y - e, 0 });
    appendPair(buffer, { r - x, y + e, 0 }, { r - x, y - e, 0 });
    appendMoved(buffer, corners[1], { r - x, y - r, 0 }, 0);
    appendPair(buffer, { -x - e, y - r, 0 }, { e - x, y - r, 0 });
    appendPair(buffer, { -x - e, r - y, 0 }, { e - x, r - y, 0 });
    appendMoved(buffer, corners[2], { r - x, r - y, 0 }, 0);
    appendPair(buffer, { r - x, -y - e, 0 }, { r - x, e - y, 0 });
    appendPair(buffer, { x - r, -y - e, 0 }, { x - r, e - y, 0 });
    appendMoved(buffer, corners[3], { x - r, r - y, 0 }, 0);
    appendPair(buffer, { x + e, r - y, 0 }, { x - e, r - y, 0 });
    appendPair(buffer, { x + e, y - r, 0 }, { x - e, y - r, 0 });
    buffer.count = static_cast<std::uint32_t>(buffer.vertices.size());
    return true;
}

bool GeometryMisc::elipseBufferWithWidth(float width, float height, float borderWidth, GeometryMiscRawBuffer& buffer)
{
    const float a = width / 2;
    const float b = height / 2;
    const float e = borderWidth / 2;
    resetArrays(buffer, true);
    forEachArcAngle(0.0f, static_cast<float>(2 * kPi), std::max(a, b), [&](float angle) {
        const Vector3f point { a * std::cos(angle), b * std::sin(angle), 0 };
        // The gradient of the ellipse, (x/a², y/b²), multiplied by a²b², which avoids dividing by
        // an axis that may be zero. For a = 2, b = 1 at 45° the point (1.41, 0.71) gives (1.41,
        // 2.83), normalised to (0.45, 0.89).
        const Vector3f outward { b * b * point.x, a * a * point.y, 0 };
        // A flat ellipse has points without a normal; their border collapses onto them.
        const Vector3f normal = outward == Vector3f {} ? Vector3f {} : normalized(outward);
        appendPair(buffer, point + normal * e, point - normal * e);
    });
    // Stands for the left-out angle 2π and joins the strip to its start.
    appendPair(buffer, { a + e, 0, 0 }, { a - e, 0, 0 });
    buffer.count = static_cast<std::uint32_t>(buffer.vertices.size());
    return true;
}

bool GeometryMisc::rectFillBufferWithWidth(float width, float height, GeometryMiscRawBuffer& buffer)
{
    const float x = width / 2;
    const float y = height / 2;
    resetArrays(buffer, false);
    buffer.vertices = { { 0, 0, 0 }, { x, y, 0 }, { -x, y, 0 }, { -x, -y, 0 }, { x, -y, 0 }, { x, y, 0 } };
    buffer.count = 6;
    buffer.mode = GeometryMiscRawBuffer::kTriangleFan;
    return true;
}

bool GeometryMisc::roundedRectFillBufferWithWidth(
    float width, float height, float cornerRadius, GeometryMiscRawBuffer& buffer)
{
    const float r = fittedCornerRadius(width, height, cornerRadius);
    const float x = width / 2;
    const float y = height / 2;
    std::array<GeometryMiscRawBuffer, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = arcFillBufferFromAngle(kQuarters[i].first, kQuarters[i].second, r);

    // Each single vertex starts the next corner, so the straight edges are covered and the fan closes.
    resetArrays(buffer, false);
    buffer.vertices.push_back({});
    // Starting at index 1 skips the corner's own centre, which would pull the fan inwards.
    appendMoved(buffer, corners[0], { x - r, y - r, 0 }, 1);
    buffer.vertices.push_back({ r - x, y, 0 });
    appendMoved(buffer, corners[1], { r - x, y - r, 0 }, 1);
    buffer.vertices.push_back({ -x, r - y, 0 });
    appendMoved(buffer, corners[2], { r - x, r - y, 0 }, 1);
    buffer.vertices.push_back({ x - r, -y, 0 });
    appendMoved(buffer, corners[3], { x - r, r - y, 0 }, 1);
    buffer.vertices.push_back({ x, y - r, 0 });
    buffer.count = static_cast<std::uint32_t>(buffer.vertices.size());
    buffer.mode = GeometryMiscRawBuffer::kTriangleFan;
    return true;
}

bool GeometryMisc::elipseFillBufferWithWidth(float width, float height, GeometryMiscRawBuffer& buffer)
{
    const float a = width / 2;
    const float b = height / 2;
    resetArrays(buffer, false);
    buffer.vertices.push_back({});
    forEachArcAngle(0.0f, static_cast<float>(2 * kPi), std::max(a, b), [&](float angle) {
        buffer.vertices.push_back({ a * std::cos(angle), b * std::sin(angle), 0 });
    });
    // Angle 2π is not visited, so the first rim vertex is added again to close the fan.
    buffer.vertices.push_back({ a, 0, 0 });
    buffer.count = static_cast<std::uint32_t>(buffer.vertices.size());
    buffer.mode = GeometryMiscRawBuffer::kTriangleFan;
    return true;
}

const float* GeometryMisc::squareTexturedBuffer()
{
    // Vertex order is bottom left, bottom right, top left, top right, as a triangle strip needs.
    static constexpr float kSquare[] = { -1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0 };
    return kSquare;
}

const float* GeometryMisc::squareTexturedHalfBuffer()
{
    // Here `v` grows with y, from 0 at y = -0.5 to 1 at y = 0.5, the opposite of the square above.
    static constexpr float kHalf[] = { 0, -0.5f, 0, 0, 1, -0.5f, 1, 0, 0, 0.5f, 0, 1, 1, 0.5f, 1, 1 };
    return kHalf;
}
