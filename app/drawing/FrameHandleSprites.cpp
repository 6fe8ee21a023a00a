/*
 * Works out where a frame's handle pictures go, how large they are and how opaque, without drawing
 * anything. Lengths are divided by the zoom, and phones get larger factors than iPads. The fade is
 * separate: the caller passes its strength in once a frame and stores what comes back.
 */
#include "app/drawing/FrameHandleSprites.h"

#include <algorithm>

namespace {

constexpr float kMaxOpacity = 0.7f;
constexpr float kFadePerFrame = 0.035f;
// The side sprites are 7/12 as long along their side as across it.
constexpr float kSideAspect = 7.0f / 12.0f;

// A corner sprite: pushed outwards from the centre through the corner, squared to the top side.
FrameHandleSprite cornerSprite(HandleKind type, Vector3f corner, const FrameCorners& corners, float offset, float halfSide)
{
    const Vector3f x = normalized(corners.ru - corners.lu) * halfSide;
    return { type, corner + normalized(corner - corners.center) * offset, x, cross(kPlaneNormal, x) };
}

FrameHandleSprite sideSprite(Vector3f a, Vector3f b, Vector3f center, float zoom, float k2)
{
    const Vector3f middle = (a + b) / 2;
    // `d` points outwards, so subtracting it moves the picture inside the frame. On an iPad at
    // zoom 1 the centre sits 0.049 inside the side, with half axes of 0.035 across the side and
    // about 0.02 along it.
    const Vector3f d = normalized(middle - center) * (0.035f * k2 / zoom);
    const Vector3f x = d * k2;
    return { HandleKind::sideMove, middle - d * 1.4f, x, cross(kPlaneNormal, x) * kSideAspect };
}

} // namespace

std::array<FrameHandleSprite, 6> frameHandleSprites(const FrameCorners& corners, float zoom, bool iPad)
{
    const float k1 = iPad ? 1.0f : 1.45f;
    const float k2 = iPad ? 1.0f : 1.3f;
    const float resizeOffset = iPad ? 0.02f : 0.03f;
    const float halfSide = 0.0375f * k1 / zoom;
    const Vector3f c = corners.center;
    return { {
        cornerSprite(HandleKind::rotate, corners.lu, corners, 0.01f * k1 / zoom, halfSide),
        sideSprite(corners.lu, corners.ld, c, zoom, k2),
        sideSprite(corners.ru, corners.rd, c, zoom, k2),
        sideSprite(corners.lu, corners.ru, c, zoom, k2),
        sideSprite(corners.ld, corners.rd, c, zoom, k2),
        cornerSprite(HandleKind::sizeChange, corners.rd, corners, k1 * resizeOffset / zoom, halfSide),
    } };
}

float advanceHandleFade(float& strength)
{
    if (strength == 0)
        return 0;
    if (strength < 0)
        return kMaxOpacity * std::min(-strength, 1.0f);
    // Opacity is taken before the step down, so strength 1 still shows 0.7 and leaves 0.965. A
    // strength of 2 holds 0.7 for 29 frames before the pictures begin to dim.
    const float opacity = kMaxOpacity * std::min(strength, 1.0f);
    strength = std::max(strength - kFadePerFrame, 0.0f);
    return opacity;
}
