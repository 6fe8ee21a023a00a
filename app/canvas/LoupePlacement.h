#pragma once

#include "app/model/Vector3f.h"
#include "kit/graphics/Geometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Touch;
}
class ControllPoint;
class LoupeDrawObject;
class MainDrawCanvas;

// Where the loupes go: one of four corner places of the view (0 top left, 1 top right, 2 bottom
// left, 3 bottom right; 4 not placed), chosen away from the fingers. The corner zones count the
// touches in the outer 40 % across and 30 % down of each corner; a loupe leaves a corner that holds a
// finger. Sides follow the interface orientation: upright and upside down order the loupes by x,
// the landscape codes by y; any other code places nothing, so a new loupe keeps code 4.
//
// The loupes shown here are the ones touch handling made and has not yet let go; the canvas draws
// them from its own list, to which each is also added, and drops those marked for deletion.
// Thread: main.
class LoupePlacement final {
public:
    using Loupes = std::vector<std::shared_ptr<LoupeDrawObject>>;
    using Counters = std::array<std::int64_t, 4>;
    using Touches = std::vector<std::shared_ptr<kit::Touch>>;

    explicit LoupePlacement(MainDrawCanvas& canvas);
    LoupePlacement(const LoupePlacement&) = delete;
    LoupePlacement& operator=(const LoupePlacement&) = delete;

    const Counters& loupePositionsTaken() const { return taken; }
    // Recounts the corner zones from the touches now down.
    void refreshLoupePositionsTaken(const Touches& touches);
    // Places the last loupe, or both of two, at once.
    void positionLoupes();
    // Lets a loupe whose corner now holds a finger glide to its free place.
    void repositionLoupes();
    // The centre of the loupe's place in view GL units.
    Vector3f loupePositionVector(const LoupeDrawObject& loupe) const;
    std::shared_ptr<LoupeDrawObject> loupeForTouch(const std::shared_ptr<kit::Touch>& touch) const;

    const Loupes& loupeObjects() const { return shown; }
    // A new loupe following the touch and showing the handle's point, at its unplaced centre; it is
    // handed to the canvas to be drawn.
    void addLoupe(const std::shared_ptr<kit::Touch>& touch, const std::shared_ptr<ControllPoint>& handle);
    // Every loupe following the touch is let go: marked for deletion and without its touch.
    void releaseLoupesOf(const std::shared_ptr<kit::Touch>& touch);
    // Hands each loupe where its touch is now, for the draw thread; after every move of a finger.
    void followTouches();

private:
    void place(bool animated, bool onlyWhenOccupied);
    bool occupied(std::int32_t code) const;
    bool firstHalf(const LoupeDrawObject& loupe, int orientation) const;
    // Whether q and p are to trade places so that q is the left (upper) one.
    bool outOfOrder(const LoupeDrawObject& q, const LoupeDrawObject& p, int orientation) const;
    kit::Point touchLocation(const LoupeDrawObject& loupe) const;
    void move(LoupeDrawObject& loupe, std::int32_t code, bool animated) const;

    MainDrawCanvas& canvas;
    Counters taken {};
    Loupes shown;
};
