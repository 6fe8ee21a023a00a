/*
 * Builds, turns, resizes and hit-tests a four-cornered frame. The operations rewrite the corners
 * in place and keep the centre in step; after setting a corner directly, call recomputeCenter
 * before contains, whose rectangle test reads the stored centre. The two resizing operations hold
 * lu fixed, scale a side or both sides leaving it, and then rebuild rd as the fourth corner of a
 * parallelogram.
 */
#include "app/model/FrameCorners.h"

#include "app/model/QuarterTurn.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

Vector3f midpoint(Vector3f a, Vector3f b)
{
    return (a + b) / 2;
}

float crossZ(Vector3f a, Vector3f b)
{
    return a.x * b.y - a.y * b.x;
}

} // namespace

FrameCorners FrameCorners::fromRect(const kit::Rect& rect, int interfaceOrientation)
{
    const auto x = static_cast<float>(rect.origin.x);
    const auto y = static_cast<float>(rect.origin.y);
    const auto right = static_cast<float>(rect.origin.x + rect.size.width);
    const auto bottom = static_cast<float>(rect.origin.y - rect.size.height);
    FrameCorners corners;
    corners.lu = { x, y, 0 };
    corners.ld = { x, bottom, 0 };
    corners.ru = { right, y, 0 };
    corners.rd = { right, bottom, 0 };
    // The relabelling reads from this copy, since the assignments below overwrite corners that
    // later ones still need. In orientation 3 a rectangle 4 wide and 2 high gets its right side as
    // the top, so width() returns 2 and height() 4.
    const FrameCorners made = corners;
    switch (interfaceOrientation) {
    case 2:
        corners.lu = made.rd;
        corners.rd = made.lu;
        corners.ld = made.ru;
        corners.ru = made.ld;
        break;
    case 3:
        corners.lu = made.ru;
        corners.ru = made.rd;
        corners.rd = made.ld;
        corners.ld = made.lu;
        break;
    case 4:
        corners.lu = made.ld;
        corners.ld = made.rd;
        corners.rd = made.ru;
        corners.ru = made.lu;
        break;
    default:
        break;
    }
    corners.recomputeCenter();
    return corners;
}

void FrameCorners::recomputeCenter()
{
    center = midpoint(lu, rd);
}

float FrameCorners::width() const
{
    return length(ru - lu);
}

float FrameCorners::height() const
{
    return length(ld - lu);
}

void FrameCorners::snapRotation()
{
    recomputeCenter();
    const Vector3f c = center;
    const Vector3f right = midpoint(ru, rd) - c;
    const double angle = std::atan2(right.y, right.x);
    // Half degrees counted from -180°, in 15-step groups: the angle rounded down to 7.5 degrees.
    const auto halfDegrees = static_cast<int>(static_cast<float>((angle + std::numbers::pi) * 360 / std::numbers::pi));
    // An angle of 10 degrees gives 380 half degrees and 25 steps, so 187.5 - 180 = 7.5 degrees. An
    // angle of -10 gives 22 steps and -15, so rounding goes down, not towards zero.
    const int steps = halfDegrees / 15;
    const double theta = steps * std::numbers::pi / 24 - std::numbers::pi;
    const Vector3f a { static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0 };
    const Vector3f b = cross(kPlaneNormal, a);
    const float halfWidth = length(right);
    // Both half sizes have to be measured before the first corner is overwritten. The corners are
    // then rebuilt from two perpendicular directions, so a slanted frame comes out as a rectangle
    // about the same centre.
    const float halfHeight = length(midpoint(ld, rd) - c);
    ru = c + a * halfWidth + b * halfHeight;
    rd = c + a * halfWidth - b * halfHeight;
    lu = c - a * halfWidth + b * halfHeight;
    ld = c - a * halfWidth - b * halfHeight;
}

bool FrameCorners::contains(Vector3f point, std::int32_t frameShape) const
{
    if (frameShape == kRectangle || frameShape == kRoundedRectangle) {
        const Vector3f sides[4][2] = { { lu, ld }, { ld, rd }, { rd, ru }, { ru, lu } };
        for (const auto& [a, b] : sides) {
            // Twice the area of (a, b, point), signed so that the inside is positive whichever way
            // round the corners go.
            const float orientation = crossZ(a - center, b - center);
            const float area = orientation >= 0 ? crossZ(a - point, b - point) : crossZ(b - point, a - point);
            // The value is side length times distance from the side, so along a side 2 long the
            // point must be 0.005 inside.
            if (area < 0.01f)
                return false;
        }
        return true;
    }
    if (frameShape == kEllipse) {
        const Vector3f u = (ru - lu) / 2 * 0.98f;
        const Vector3f v = (ld - lu) / 2 * 0.98f;
        const Vector3f d = point - midpoint(lu, rd);
        const float along = dot(d, u) / lengthSquared(u);
        const float across = dot(d, v) / lengthSquared(v);
        // With a half width of 100, a point 97 along it gives (97/98)², about 0.98, and is inside;
        // 98 gives 1 and is not. A frame without width or height divides 0 by 0, and the
        // comparison with NaN is false.
        return along * along + across * across < 1;
    }
    return false;
}

Vector3f FrameCorners::leftVector() const
{
    Vector3f bottom = rd - ld;
    const Vector3f right = rd - ru;
    // A bottom of 3 with a right side of 5 is stretched to 5 and returned at length 4; a bottom of
    // 10 is returned at length 8.
    if (length(right) > length(bottom))
        bottom = normalizedToLength(bottom, length(right));
    return bottom * 0.8f;
}

kit::Point FrameCorners::quarterTurned(kit::Point point, kit::Size normalization)
{
    return { -point.y * normalization.height / normalization.width,
        point.x * normalization.width / normalization.height };
}

void FrameCorners::quarterTurn(kit::Size normalization)
{
    for (Vector3f* vector : { &lu, &ld, &ru, &rd, &center })
        *vector = quarterTurnedPoint(*vector, normalization.width, normalization.height);
}

void FrameCorners::cutToAspectRatio(double ratio)
{
    const double w = width();
    const double h = height();
    // A frame without extent or an image without size has no aspect to keep; scaling by 0/0 would
    // turn the corners into NaN for good.
    if (!(w > 0 && h > 0 && std::isfinite(ratio) && ratio > 0))
        return;
    // A 400 by 200 frame at ratio 1.5 has its width scaled by 0.75 to 300; a 300 by 300 one has
    // its height scaled by 2/3 to 200. In both branches rd uses the side just shortened, so it has
    // to be set second.
    if (w / h > ratio) {
        ru = lu + (ru - lu) * static_cast<float>(h * ratio / w);
        rd = ld + (ru - lu);
    } else {
        ld = lu + (ld - lu) * static_cast<float>(w / (ratio * h));
        rd = ru + (ld - lu);
    }
    recomputeCenter();
}

void FrameCorners::snapToSquare()
{
    const double w = width();
    const double h = height();
    // A 110 by 100 frame has the ratio 1.1 and gets sides of 105. A zero width or height gives 0,
    // infinity or NaN here, fails the test and leaves the corners alone.
    if (std::abs(w / h - 1) < 0.2) {
        const double side = (w + h) / 2;
        ru = lu + (ru - lu) * static_cast<float>(side / w);
        ld = lu + (ld - lu) * static_cast<float>(side / h);
        // The sides keep their directions, so a slanted frame gets equal sides but not right
        // angles.
        rd = ru + ld - lu;
    }
    recomputeCenter();
}

