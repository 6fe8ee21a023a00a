#pragma once

#include "app/model/Vector3f.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Touch;
}
class ControllPoint;
class DrawObject;
class MainDrawCanvas;
class VectorMoveControllPoint;

// Which drag handle a finger or a tap takes, and where a dragged end point snaps. Every search walks
// locked snapshots of the canvas's handle registries and drawing list, taken when it starts, so a
// change the draw thread makes meanwhile never disturbs it, and a handle registered in a cycle that
// has not run yet is not found.
//
// Scores are the handles' own (`getHitForPosition`): lower is better, −1 or less a miss. The best
// handle is the lowest score strictly between −1 and the best so far, starting from 1000; ties keep
// the earlier handle. Only framed labels and pictures cover what lies behind them: a handle whose
// object is drawn before one of them is not taken where that one's move handle scores above 0.
//
// Snapping radius: 0.05 / √zoom canvas units. Snap points are copies of where the other object's
// point was when the search ran.
// Thread: any; it reads only locked snapshots (touches search on the main thread, taps on the draw
// thread).
class HandleSearch final {
public:
    using ControllPoints = std::vector<std::shared_ptr<ControllPoint>>;
    using DrawObjects = std::vector<std::shared_ptr<DrawObject>>;

    explicit HandleSearch(MainDrawCanvas& canvas);
    HandleSearch(const HandleSearch&) = delete;
    HandleSearch& operator=(const HandleSearch&) = delete;

    // The first drag handle bound to the touch, or null.
    std::shared_ptr<ControllPoint> controllPointForTouch(const std::shared_ptr<kit::Touch>& touch) const;
    // Unbinds every drag handle.
    void clearAssignedTouches() const;
    // Whether no object drawn after the handle's own lies over the handle's point.
    bool controlPointVisible(ControllPoint& handle) const;
    // The best visible drag handle at the point (the covering test is not applied), or null.
    std::shared_ptr<ControllPoint> controlPointAtLocation(Vector3f point) const;
    // Whether a framed label or a picture drawn after `object` covers the point; an object not in
    // the scene is never covered, and a null object is covered by any of them.
    bool checkLocationHiddenForObject(Vector3f point, const std::shared_ptr<DrawObject>& object) const;
    // The nearest enabled end point of another object within the snapping radius, or null.
    std::shared_ptr<VectorMoveControllPoint> findControllPointNearPosition(
        Vector3f point, const std::shared_ptr<DrawObject>& sender) const;
    // The nearest snap point of another object strictly within the snapping radius, or none.
    std::optional<Vector3f> getAdvancedSnapPointAt(Vector3f point, const std::shared_ptr<DrawObject>& sender) const;

    // Where a dragged end point lands with snapping on: the nearest end point of another object, or
    // that object's snap point when it is strictly nearer, or the point itself.
    Vector3f snapTargetFor(Vector3f point, const std::shared_ptr<DrawObject>& sender) const;

    // The best uncovered drag handle for a touch; object-move handles are skipped while two or more
    // touches are down.
    std::shared_ptr<ControllPoint> bestHandleForTouch(Vector3f point, std::size_t touchesDown) const;
    // The best uncovered tap handle.
    std::shared_ptr<ControllPoint> bestTapHandle(Vector3f point) const;

private:
    std::shared_ptr<ControllPoint> bestUncovered(
        const ControllPoints& handles, Vector3f point, bool skipObjectMove) const;
    static bool covered(const DrawObjects& objects, Vector3f point, const std::shared_ptr<DrawObject>& object);
    float snapLimit() const;

    MainDrawCanvas& canvas;
};
