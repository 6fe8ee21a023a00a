#pragma once

#include "app/drawing/HandleKind.h"
#include "app/foundation/WeakSlot.h"
#include "app/model/Vector3f.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Touch;
}
class DrawObject;

// A drag handle: an invisible grip bound to one drawing object and to points of it, named by their
// indexes in the object's point table. The canvas scores a touch against every registered handle
// (`getHitForPosition`: lower is better, -10 a miss), binds the touch to the best one and moves it
// (`moveTo`, `moveFor`, `rotateTo`); the handle changes the object's points and then sends the
// object the matching target operation so that it rebuilds what depends on them.
//
// The bound object and the touch are weak: a handle whose object is gone scores a miss and moves
// nothing. The object disables its handles when it is destroyed, before their queued removal from
// the canvas. Points are read and written only through the object's `withPoints`, since hit scores
// are computed on the main thread while the draw thread moves points; what the object must answer
// (its movable points, its area) is asked before the points' lock is taken, and the target
// operation is sent after it is released.
//
// Radii are compared with squared distances: a handle of radius r grips within √r. s, the device
// factor, is 1.0 on an iPad and 1.5 elsewhere.
// Thread: scores on the main thread (touches) and the draw thread (taps); moves on the draw thread.
class ControllPoint {
public:
    // Type 0, radius 0.01 × s.
    explicit ControllPoint(const std::shared_ptr<DrawObject>& object = {});
    virtual ~ControllPoint() = default;
    ControllPoint(const ControllPoint&) = delete;
    ControllPoint& operator=(const ControllPoint&) = delete;

    static constexpr float kMiss = -10;

    // The base handle never hits.
    virtual float getHitForPosition(Vector3f position);
    // The radius at the canvas's current zoom.
    virtual float effectiveRadius() const;
    // The point a loupe is placed on, as it is now, or none.
    virtual std::optional<Vector3f> location() { return std::nullopt; }
    virtual void drawCross() { }
    virtual void moveTo(Vector3f) { }
    virtual void moveFor(Vector3f) { }
    virtual void rotateTo(Vector3f) { }

    HandleKind type() const { return handleType; }
    void setType(HandleKind type) { handleType = type; }
    std::shared_ptr<DrawObject> bindedObject() const { return object.lock(); }
    void setBindedObject(const std::shared_ptr<DrawObject>& drawObject) { object = drawObject; }
    std::shared_ptr<kit::Touch> touchReference() const { return touch.get(); }
    void setTouchReference(const std::shared_ptr<kit::Touch>& reference) { touch.set(reference); }
    bool disabled() const { return isDisabled; }
    void setDisabled(bool disabled) { isDisabled = disabled; }
    float radius() const { return handleRadius; }
    void setRadius(float radius) { handleRadius = radius; }

    // 1.0 on an iPad, 1.5 on other devices.
    static float deviceFactor();

    using PointIndex = std::size_t;
    using PointIndexes = std::vector<PointIndex>;

protected:
    ControllPoint(const std::shared_ptr<DrawObject>& object, HandleKind type, float radius);

    // The live object when the handle is enabled, else none.
    std::shared_ptr<DrawObject> activeObject() const;

private:
    std::atomic<float> handleRadius;
    WeakSlot<kit::Touch> touch;
    std::atomic<bool> isDisabled { false };
    std::atomic<HandleKind> handleType;
    std::weak_ptr<DrawObject> object;
};

// Type 1: moves one point to the touch.
class VectorMoveControllPoint : public ControllPoint {
public:
    VectorMoveControllPoint(PointIndex bindedVector, const std::shared_ptr<DrawObject>& object);

    float getHitForPosition(Vector3f position) override;
    std::optional<Vector3f> location() override;
    // While a touch holds the handle: a grey cross through the point (draw thread).
    void drawCross() override;
    void moveTo(Vector3f position) override;

protected:
    // Moves the point; false when the object is gone.
    bool movePoint(Vector3f target);

private:
    PointIndex position;
};

// Type 1, for a line's subsystem points: the object is told `controlPointTargetVectorMoveSubsystem`.
class VectorMoveControllPointSubsystem final : public VectorMoveControllPoint {
public:
    using VectorMoveControllPoint::VectorMoveControllPoint;

    void drawCross() override { }
    void moveTo(Vector3f position) override;
};

// Type 2: a side between two points, moved across itself.
class SideMoveControllPoint final : public ControllPoint {
public:
    SideMoveControllPoint(PointIndex start, PointIndex end, const std::shared_ptr<DrawObject>& object);

    float getHitForPosition(Vector3f position) override;
    void moveFor(Vector3f movement) override;

private:
    PointIndex start;
    PointIndex end;
};

// Type 3: moves the whole object; hit along segments taken in pairs from the list, or, in radial
// mode, anywhere the object reports as its area.
class ObjectMoveControllPoint final : public ControllPoint {
public:
    ObjectMoveControllPoint(PointIndexes controllLines, const std::shared_ptr<DrawObject>& object);

    float getHitForPosition(Vector3f position) override;
    void moveFor(Vector3f movement) override;

    bool radialMode() const { return radial; }
    void setRadialMode(bool radialMode) { radial = radialMode; }

private:
    const PointIndexes controllLines;
    std::atomic<bool> radial { false };
};

// Type 3: the area from which the two points are seen under an angle wider than about 162°, that
// is near the segment between them; it scores from 1 to 1.05 so any closer grip wins.
class ShapeEditControllPoint final : public ControllPoint {
public:
    ShapeEditControllPoint(PointIndex a, PointIndex b, const std::shared_ptr<DrawObject>& object);

    float getHitForPosition(Vector3f position) override;

private:
    PointIndex a;
    PointIndex b;
};

// Type 4: turns the object's movable points about the centre towards the touch.
class ObjectRotateControllPoint final : public ControllPoint {
public:
    ObjectRotateControllPoint(PointIndex position, PointIndex center, const std::shared_ptr<DrawObject>& object);

    float getHitForPosition(Vector3f position) override;
    void rotateTo(Vector3f position) override;

private:
    PointIndex position;
    PointIndex center;
};

// Type 5: a corner of a rectangle; the two sides (b0, b1) and (b2, b3) beside it move across
// themselves, each only while it stays clear of the other side's points.
class SizeChangeControllPoint final : public ControllPoint {
public:
    SizeChangeControllPoint(
        std::array<PointIndex, 4> controllLines, PointIndex position, const std::shared_ptr<DrawObject>& object);

    float getHitForPosition(Vector3f position) override;
    void moveTo(Vector3f position) override;
    void moveFor(Vector3f movement) override;

private:
    std::array<PointIndex, 4> controllLines;
    PointIndex position;
};

// Type 6: the tap handle that opens the object's editing; its radius does not follow the zoom.
class EditControllPoint final : public ControllPoint {
public:
    EditControllPoint(PointIndex center, const std::shared_ptr<DrawObject>& object);

    float getHitForPosition(Vector3f position) override;
    float effectiveRadius() const override { return radius(); }

    bool useOwnerRadialHit() const { return ownerRadialHit; }
    void setUseOwnerRadialHit(bool use) { ownerRadialHit = use; }

private:
    PointIndex center;
    std::atomic<bool> ownerRadialHit { false };
};
