/*
 * Keeps loupes out from under the fingers by giving each a corner of the canvas. Touches are first
 * counted per corner; tables indexed by interface orientation then turn those counts into a corner
 * code, and the code becomes a canvas position. Placement reads the stored counts, so they must be
 * refreshed from the current touches before loupes are positioned or repositioned. The list of
 * shown loupes drives all of this, and placement acts only when it holds one or two.
 */
#include "app/canvas/LoupePlacement.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/LoupeDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/Touch.h"

#include <algorithm>

namespace {

// The zone factors are single-precision values, compared widened.
constexpr double kLeftZone = 0.4f;
constexpr double kTopZone = 0.3f;
constexpr double kRightZone = 0.6f;
constexpr double kBottomZone = 0.7f;

// The tables fill these members by position, so their order matters. In every entry the tested
// corner is also the preferred one: { 2, 0, 0 } means corner 0, or corner 2 once a touch is in 0.
// The fallback corner is not tested. The two entries of a two-loupe row use separate pairs of
// corners, so two loupes never share one.
struct Placement {
    std::int32_t whenTaken;
    std::int32_t whenFree;
    int counter;
    std::int32_t pick(const LoupePlacement::Counters& taken) const { return taken[counter] ? whenTaken : whenFree; }
};

// Two loupes, by orientation code 1 to 4: q's place, then p's.
constexpr std::array<std::array<Placement, 2>, 4> kTwoLoupes { {
    { { { 2, 0, 0 }, { 3, 1, 1 } } },
    { { { 0, 2, 2 }, { 1, 3, 3 } } },
    { { { 0, 1, 1 }, { 2, 3, 3 } } },
    { { { 1, 0, 0 }, { 3, 2, 2 } } },
} };

// One loupe, by orientation code 1 to 4: its place in the first half, then in the other.
constexpr std::array<std::array<Placement, 2>, 4> kOneLoupe { {
    { { { 1, 0, 0 }, { 0, 1, 1 } } },
    { { { 3, 2, 2 }, { 2, 3, 3 } } },
    { { { 3, 1, 1 }, { 1, 3, 3 } } },
    { { { 2, 0, 0 }, { 0, 2, 2 } } },
} };

std::optional<Vector3f> shownPoint(const LoupeDrawObject& loupe)
{
    if (const Vector3f* location = loupe.assignedLocation())
        return *location;
    if (const auto handle = loupe.assignedHandle())
        return handle->location();
    return std::nullopt;
}

bool landscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

} // namespace

LoupePlacement::LoupePlacement(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

void LoupePlacement::refreshLoupePositionsTaken(const Touches& touches)
{
    taken = {};
    const kit::Size size = canvas.bounds().size;
    for (const auto& touch : touches) {
        const kit::Point at = touch->locationInView(&canvas);
        const bool top = at.y < kTopZone * size.height;
        const bool bottom = at.y > kBottomZone * size.height;
        // Corners are 0 top left, 1 top right, 2 bottom left and 3 bottom right, with view y
        // pointing down. In a 400 × 800 view the top-left zone is roughly x below 160 and y below
        // 240; touches in the middle bands count nowhere.
        if (at.x < kLeftZone * size.width) {
            taken[0] += top;
            taken[2] += bottom;
        } else if (at.x > kRightZone * size.width) {
            taken[1] += top;
            taken[3] += bottom;
        }
    }
}

Vector3f LoupePlacement::loupePositionVector(const LoupeDrawObject& loupe) const
{
    auto& statics = StaticDataContainer::shared();
    const bool tablet = statics.iPad();
    const kit::Point origin = canvas.camera().desktopOrthoRect().origin;
    const float ox = static_cast<float>(origin.x);
    // The far edges are the negated origin, which relies on a rectangle centred on zero. With
    // origin (−1, −1.5), no tablet and a status bar, side is 0.42 and vertical 0.441, so corner 0
    // gives about (−0.58, 0.909).
    const float oy = static_cast<float>(origin.y);
    const float side = 0.3f * (tablet ? 1.1f : 1.4f);
    const float vertical = side * (tablet ? 1.0f : 1.05f);
    const float statusBar = statics.statusBarHeight() > 0 ? 0.15f : 0;
    const float homeBar = statics.homeButtonBarHeight() > 0 ? 0.2f : 0;
    switch (loupe.loupePosition()) {
    case 0:
        return { ox + side, -oy - vertical - statusBar, 0 };
    case 1:
        return { -ox - side, -oy - vertical - statusBar, 0 };
    case 2:
        return { ox + side, oy + vertical + homeBar, 0 };
    case 3:
        return { -ox - side, oy + vertical + homeBar, 0 };
    default:
        return { ox + side, -oy - vertical, 0 };
    }
}

std::shared_ptr<LoupeDrawObject> LoupePlacement::loupeForTouch(const std::shared_ptr<kit::Touch>& touch) const
{
    const auto found = std::find_if(
        shown.begin(), shown.end(), [&](const auto& loupe) { return touch && loupe->assignedTouch() == touch; });
    return found == shown.end() ? nullptr : *found;
}

void LoupePlacement::addLoupe(const std::shared_ptr<kit::Touch>& touch, const std::shared_ptr<ControllPoint>& handle)
{
    auto loupe = std::make_shared<LoupeDrawObject>();
    loupe->setAssignedHandle(handle);
    loupe->setAssignedTouch(touch);
    // The touch must be assigned before this call, which reads it back from the loupe.
    loupe->setAssignedTouchPoint(touchLocation(*loupe));
    loupe->setShouldRefresh(true);
    loupe->setCurrentPosition(loupePositionVector(*loupe), false);
    shown.push_back(loupe);
    canvas.addLoupe(loupe);
}

void LoupePlacement::releaseLoupesOf(const std::shared_ptr<kit::Touch>& touch)
{
    // A touch can own several loupes, so this repeats until none is left. Erasing from the list is
    // what ends the loop, and the local pointer keeps the loupe alive meanwhile.
    while (const auto loupe = loupeForTouch(touch)) {
        loupe->setShouldBeDeleted(true);
        loupe->setAssignedTouch(nullptr);
        std::erase(shown, loupe);
    }
}

void LoupePlacement::followTouches()
{
    for (const auto& loupe : shown)
        loupe->setAssignedTouchPoint(touchLocation(*loupe));
}

void LoupePlacement::positionLoupes()
{
    place(false, false);
}

void LoupePlacement::repositionLoupes()
{
    // Loupes stay put until a finger enters one of their corners, which stops needless jumping. In
    // orientation 1, a single loupe at corner 0 moves to 1 when its finger reaches the top left,
    // and stays there after the finger leaves.
    if (std::none_of(shown.begin(), shown.end(), [&](const auto& loupe) { return occupied(loupe->loupePosition()); }))
        return;
    place(true, true);
}

bool LoupePlacement::occupied(std::int32_t code) const
{
    // The range check comes first because a code outside 0 to 3 would index past the counters.
    return code >= 0 && code < 4 && taken[std::size_t(code)] != 0;
}

kit::Point LoupePlacement::touchLocation(const LoupeDrawObject& loupe) const
{
    const auto touch = loupe.assignedTouch();
    // Without a touch the result is (0, 0), which falls in the first half.
    return touch ? touch->locationInView(&canvas) : kit::Point {};
}

bool LoupePlacement::firstHalf(const LoupeDrawObject& loupe, int orientation) const
{
    const kit::Point at = touchLocation(loupe);
    const kit::Size size = canvas.bounds().size;
    return landscape(orientation) ? at.y < size.height / 2 : at.x < size.width / 2;
}

bool LoupePlacement::outOfOrder(const LoupeDrawObject& q, const LoupeDrawObject& p, int orientation) const
{
    const auto qPoint = shownPoint(q);
    const auto pPoint = shownPoint(p);
    // Canvas points are used only when both loupes have one, since canvas and view coordinates
    // cannot be compared with each other.
    if (qPoint && pPoint) // canvas y points up
        return landscape(orientation) ? qPoint->y < pPoint->y : qPoint->x > pPoint->x;
    const kit::Point qAt = touchLocation(q);
    const kit::Point pAt = touchLocation(p);
    return landscape(orientation) ? qAt.y > pAt.y : qAt.x > pAt.x; // view y points down
}

void LoupePlacement::place(bool animated, bool onlyWhenOccupied)
{
    const int orientation = StaticDataContainer::shared().curentInterfaceOrientation();
    if (orientation < 1 || orientation > 4)
        return;
    const std::size_t column = std::size_t(orientation - 1);
    if (shown.size() == 2) {
        auto q = shown[0];
        auto p = shown[1];
        // After the swap q is the left loupe in portrait or the upper one in landscape, matching
        // the corners its table entries offer.
        if (outOfOrder(*q, *p, orientation))
            std::swap(q, p);
        if (onlyWhenOccupied && !occupied(q->loupePosition()) && !occupied(p->loupePosition()))
            return;
        // In orientation 1 with one touch at the top left, q goes to corner 2 and p to corner 1.
        q->setLoupePosition(kTwoLoupes[column][0].pick(taken));
        p->setLoupePosition(kTwoLoupes[column][1].pick(taken));
        move(*q, q->loupePosition(), animated);
        move(*p, p->loupePosition(), animated);
    } else if (shown.size() == 1) {
        auto& loupe = *shown.back();
        if (onlyWhenOccupied && !occupied(loupe.loupePosition()))
            return;
        const auto& row = kOneLoupe[column];
        move(loupe, (firstHalf(loupe, orientation) ? row[0] : row[1]).pick(taken), animated);
    }
}

void LoupePlacement::move(LoupeDrawObject& loupe, std::int32_t code, bool animated) const
{
    // The code is stored first because the position is computed from it.
    loupe.setLoupePosition(code);
    loupe.setCurrentPosition(loupePositionVector(loupe), animated);
}
