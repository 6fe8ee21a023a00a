/*
 * Scores a touch against an object's handles and turns drags into changes of its points. A hit
 * test fetches the owner through `activeObject`, reads the points it needs and returns a score
 * built on squared distance or on an angle; factors and offsets in the scores rank handles that
 * overlap. A move fetches the owner through `bindedObject`, which ignores the disabled flag,
 * rewrites the points inside one `withPoints` call and then sends the owner its target operation.
 */
#include "app/drawing/ControllPoint.h"

#include "app/drawing/DrawObject.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/FMSDCont.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Compared with squared distances: 0.01 reaches 0.1 on an iPad, and 0.01 × 1.5 = 0.015 reaches
// about 0.122 elsewhere.
constexpr float kBaseRadius = 0.01f;
constexpr float kSideRadius = 0.005f;
// A cosine, though it is stored in the handle's radius field; neither the device factor nor the
// zoom may be applied to it.
constexpr float kShapeEditCosineBound = -0.95f;
constexpr Vector3f kDrawingPlaneNormal { 0, 0, 1 };

// The squared distance from `point` to the line through `a` and `b`; infinite when the two
// coincide and so give the line no direction.
float squaredDistanceToLine(Vector3f point, Vector3f a, Vector3f b)
{
    if (a == b)
        return std::numeric_limits<float>::infinity();
    const Vector3f u = normalized(b - a);
    const Vector3f v = point - a;
    // Takes from v its part along the line and measures the rest. For a line along x through the
    // origin and the point (1, 0.1, 0), the rest is (0, 0.1, 0), giving 0.01.
    return lengthSquared(v - u * dot(v, u));
}

// Whether `point` lies outside the circle whose diameter is the segment from `a` to `b`.
bool beyondSegmentEnds(Vector3f point, Vector3f a, Vector3f b)
{
    // Seen from inside the circle the ends lie more than 90° apart, so the product is negative;
    // from outside it is positive. On the circle it is 0, which still counts as within the
    // segment.
    return dot(a - point, b - point) > 0;
}

// The movement across the side from `a` to `b` (in the drawing plane); none for a side of no length.
std::optional<Vector3f> movementAcross(Vector3f a, Vector3f b, Vector3f movement)
{
    // A zero vector cannot be normalized, so coinciding ends are turned away first.
    if (a == b)
        return std::nullopt;
    // For a side along x the normal is (0, 1, 0), and a movement of (0.3, 0.2, 0) becomes (0, 0.2,
    // 0). The order of a and b does not matter, since the normal enters the result twice.
    const Vector3f normal = cross(normalized(a - b), kDrawingPlaneNormal);
    return normal * dot(normal, movement);
}

float radialScore(float squaredDistance, float radius, float factor = 1, float offset = 0)
{
    return squaredDistance > radius ? ControllPoint::kMiss : squaredDistance * factor + offset;
}

} // namespace

ControllPoint::ControllPoint(const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::plain, kBaseRadius * deviceFactor())
{
}

ControllPoint::ControllPoint(const std::shared_ptr<DrawObject>& object, HandleKind type, float radius)
    : handleRadius(radius)
    , handleType(type)
    , object(object)
{
}

float ControllPoint::deviceFactor()
{
    return FMSDCont::shared().iPad() ? 1.0f : 1.5f;
}

float ControllPoint::getHitForPosition(Vector3f)
{
    return kMiss;
}

float ControllPoint::effectiveRadius() const
{
    // Squared distances make the reach shrink with the square root of the zoom: at zoom 4 a radius
    // of 0.01 becomes 0.0025, and the reach goes from 0.1 to 0.05.
    return radius() / DrawObject::Zoom();
}

std::shared_ptr<DrawObject> ControllPoint::activeObject() const
{
    if (disabled())
        return nullptr;
    return object.lock();
}

VectorMoveControllPoint::VectorMoveControllPoint(PointIndex bindedVector, const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::vectorMove, kBaseRadius * deviceFactor())
    , position(bindedVector)
{
}

float VectorMoveControllPoint::getHitForPosition(Vector3f touch)
{
    const auto owner = activeObject();
    if (!owner)
        return kMiss;
    // The factor lowers the score without widening the reach, as the radius is tested before it is
    // applied. At a distance of 0.05 this scores 0.002, ahead of the 0.0025 of a rotate or resize
    // handle equally far away.
    return radialScore(lengthSquared(touch - owner->point(position)), effectiveRadius(), 0.8f);
}

std::optional<Vector3f> VectorMoveControllPoint::location()
{
    const auto owner = bindedObject();
    if (!owner)
        return std::nullopt;
    return owner->point(position);
}

bool VectorMoveControllPoint::movePoint(Vector3f target)
{
    const auto owner = bindedObject();
    if (!owner)
        return false;
    owner->withPoints([&](DrawObject::Points& points) { points.at(position) = target; });
    return true;
}

void VectorMoveControllPoint::moveTo(Vector3f target)
{
    if (movePoint(target))
        bindedObject()->controlPointTargetVectorMove();
}

void VectorMoveControllPoint::drawCross()
{
    const auto owner = bindedObject();
    const auto canvas = owner ? owner->drawLink() : nullptr;
    if (!canvas || !touchReference())
        return;
    // Four x, y vertices around the origin, which GL_LINES takes in pairs: one level line and one
    // upright line.
    static constexpr float kCross[] = { -100, 0, 100, 0, 0, -100, 0, 100 };
    const Vector3f point = owner->point(position);
    auto* program = canvas->shaderLinkerSingleColor();
    if (!program)
        return;
    auto& model = canvas->modelMatrix();
    program->useProgram();
    matrixSystemPush(model);
    matrixSystemTranslate(model, point.x, point.y, point.z);
    // Taken after the translation, so that the cross is centred on the point. The exits above all
    // come before the push, which keeps push and pop balanced.
    const Matrix4 scene = canvas->currentProjectionModelMatrix();
    program->setSceneMatrix(scene.m.data());
    program->setColorWithRed(0.4f, 0.4f, 0.4f, 0.5f);
    program->pushPositionCoordinates(2, 0, kCross);
    glLineWidth(4);
    glDrawArrays(GL_LINES, 0, 4);
    matrixSystemPop(model);
}

void VectorMoveControllPointSubsystem::moveTo(Vector3f target)
{
    if (movePoint(target))
        bindedObject()->controlPointTargetVectorMoveSubsystem();
}

SideMoveControllPoint::SideMoveControllPoint(PointIndex start, PointIndex end, const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::sideMove, kSideRadius * deviceFactor())
    , start(start)
    , end(end)
{
}

float SideMoveControllPoint::getHitForPosition(Vector3f touch)
{
    const auto owner = activeObject();
    if (!owner)
        return kMiss;
    // Both ends are copied in one call, so they belong to the same moment even if the draw thread
    // moves the side in between.
    const auto [a, b] = owner->withPoints(
        [&](const DrawObject::Points& points) { return std::pair { points.at(start), points.at(end) }; });
    // The distance below is to the endless line; without this test a touch far past an end, but in
    // line with the side, would hit.
    if (beyondSegmentEnds(touch, a, b))
        return kMiss;
    const float distance = squaredDistanceToLine(touch, a, b);
    // The offset ranks a side behind a point handle at the same distance: 0.05 away gives 0.0025 ×
    // 1.2 + 0.01 = 0.013 here and 0.002 there. Coinciding ends give an infinite distance and so a
    // miss.
    return distance < effectiveRadius() ? distance * 1.2f + 0.01f : kMiss;
}

void SideMoveControllPoint::moveFor(Vector3f movement)
{
    const auto owner = bindedObject();
    if (!owner)
        return;
    const bool moved = owner->withPoints([&](DrawObject::Points& points) {
        Vector3f& a = points.at(start);
        Vector3f& b = points.at(end);
        // Worked out before either end changes, because a and b refer into the table. Adding the
        // same vector to both keeps the side's length and direction.
        const auto across = movementAcross(a, b, movement);
        if (!across)
            return false;
        a = a + *across;
        b = b + *across;
        return true;
    });
    if (moved)
        owner->controlPointTargetSideMove();
}

ObjectMoveControllPoint::ObjectMoveControllPoint(PointIndexes controllLines, const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::move, kSideRadius * deviceFactor())
    , controllLines(std::move(controllLines))
{
}

float ObjectMoveControllPoint::getHitForPosition(Vector3f touch)
{
    const auto owner = activeObject();
    if (!owner || controllLines.empty())
        return kMiss;
    if (radial) {
        // The object's area is asked first: it takes the points' lock itself.
        if (!owner->radialHitForPosition(touch))
            return kMiss;
        // No radius applies, since the area test has already decided the hit; the distance to the
        // first listed point only ranks it. A touch 0.3 away scores 0.09 + 0.005 = 0.095.
        return lengthSquared(owner->point(controllLines.front()) - touch) + 0.005f;
    }
    const float limit = effectiveRadius();
    const float best = owner->withPoints([&](const DrawObject::Points& points) {
        float nearest = std::numeric_limits<float>::infinity();
        // Pairs are (0, 1), (2, 3) and so on. An odd last index is left out, and a list of one
        // gives no segment, so the distance stays infinite and the result is a miss.
        for (std::size_t i = 0; i + 1 < controllLines.size(); i += 2) {
            const Vector3f a = points.at(controllLines[i]);
            const Vector3f b = points.at(controllLines[i + 1]);
            if (beyondSegmentEnds(touch, a, b))
                continue;
            nearest = std::min(nearest, squaredDistanceToLine(touch, a, b));
        }
        return nearest;
    });
    return best < limit ? best + 0.01f : kMiss;
}

void ObjectMoveControllPoint::moveFor(Vector3f movement)
{
    const auto owner = bindedObject();
    if (!owner)
        return;
    const PointIndexes movable = owner->getMovableObjects();
    owner->withPoints([&](DrawObject::Points& points) {
        // The list must name a point once: a repeated index would be moved twice.
        for (const PointIndex index : movable)
            points.at(index) = points.at(index) + movement;
    });
    owner->controlPointTargetObjectMove();
}

ShapeEditControllPoint::ShapeEditControllPoint(PointIndex a, PointIndex b, const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::move, kShapeEditCosineBound)
    , a(a)
    , b(b)
{
}

float ShapeEditControllPoint::getHitForPosition(Vector3f touch)
{
    const auto owner = activeObject();
    if (!owner)
        return kMiss;
    const auto [first, second]
        = owner->withPoints([&](const DrawObject::Points& points) { return std::pair { points.at(a), points.at(b) }; });
    if (first == touch || second == touch)
        return kMiss;
    const float cosine = dot(normalized(first - touch), normalized(second - touch));
    // Halfway between the points the directions are opposite, so the cosine is -1 and the score 1.
    // With the points 2 apart and the touch 0.1 off the middle, the cosine is about -0.98 and the
    // score 1.02.
    return cosine < radius() ? cosine + 2 : kMiss;
}

ObjectRotateControllPoint::ObjectRotateControllPoint(
    PointIndex position, PointIndex center, const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::rotate, kBaseRadius * deviceFactor())
    , position(position)
    , center(center)
{
}

float ObjectRotateControllPoint::getHitForPosition(Vector3f touch)
{
    const auto owner = activeObject();
    if (!owner)
        return kMiss;
    return radialScore(lengthSquared(touch - owner->point(position)), effectiveRadius());
}

void ObjectRotateControllPoint::rotateTo(Vector3f touch)
{
    const auto owner = bindedObject();
    if (!owner)
        return;
    const PointIndexes movable = owner->getMovableObjects();
    const bool turned = owner->withPoints([&](DrawObject::Points& points) {
        const Vector3f pivot = points.at(center);
        // A touch on the centre gives no direction to turn towards, so nothing moves and the owner
        // is not told.
        if (touch == pivot)
            return false;
        const Vector3f direction = normalized(touch - pivot);
        // Its length is the grip's arm times the sine of the angle left to the touch, and the loop
        // turns each arm by the angle with that tangent. With the grip at (1, 0) and the touch
        // straight up, the arm becomes (1, 1) before scaling: 45° of the 90°. It must be computed
        // before the loop, which may move the grip itself.
        const Vector3f turn = cross(direction, points.at(position) - pivot);
        for (const PointIndex index : movable) {
            Vector3f& point = points.at(index);
            const Vector3f arm = point - pivot;
            if (index == center || arm == Vector3f {})
                continue;
            // Adding the cross product lengthens the arm; scaling back to the old length keeps
            // each point's distance from the centre, so the shape does not grow.
            point = pivot + normalized(arm + cross(arm, turn)) * length(arm);
        }
        return true;
    });
    if (turned)
        owner->controlPointTargetRotate();
}

SizeChangeControllPoint::SizeChangeControllPoint(
    std::array<PointIndex, 4> controllLines, PointIndex position, const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::sizeChange, kBaseRadius * deviceFactor())
    , controllLines(controllLines)
    , position(position)
{
}

float SizeChangeControllPoint::getHitForPosition(Vector3f touch)
{
    const auto owner = activeObject();
    if (!owner)
        return kMiss;
    return radialScore(lengthSquared(touch - owner->point(position)), effectiveRadius());
}

void SizeChangeControllPoint::moveTo(Vector3f touch)
{
    const auto owner = bindedObject();
    if (!owner)
        return;
    // The movement is measured from the second entry of `controllLines`; `position` serves the hit
    // test alone.
    moveFor(touch - owner->point(controllLines[1]));
}

void SizeChangeControllPoint::moveFor(Vector3f movement)
{
    const auto owner = bindedObject();
    if (!owner)
        return;
    owner->withPoints([&](DrawObject::Points& points) {
        Vector3f& b0 = points.at(controllLines[0]);
        Vector3f& b1 = points.at(controllLines[1]);
        Vector3f& b2 = points.at(controllLines[2]);
        Vector3f& b3 = points.at(controllLines[3]);
        // Each side takes its own part of the movement: with (b0, b1) upright and (b2, b3) level,
        // (0.2, 0.1) moves the first by 0.2 sideways and the second by 0.1 up or down. A side of
        // no length is skipped without stopping the other.
        if (const auto across = movementAcross(b0, b1, movement)) {
            const Vector3f moved = b0 + *across;
            if (lengthSquared(moved - b2) > 0.001f && lengthSquared(moved - b3) > 0.0001f) {
                b0 = b0 + *across;
                b1 = b1 + *across;
            }
        }
        if (const auto across = movementAcross(b2, b3, movement)) {
            const Vector3f moved = b2 + *across;
            // Tested against b0 and b1 as the first step left them. The limit is squared: 0.0001
            // stands for a gap of 0.01.
            if (lengthSquared(moved - b0) > 0.0001f && lengthSquared(moved - b1) > 0.0001f) {
                b2 = b2 + *across;
                b3 = b3 + *across;
            }
        }
    });
    owner->controlPointTargetResize();
}

EditControllPoint::EditControllPoint(PointIndex center, const std::shared_ptr<DrawObject>& object)
    : ControllPoint(object, HandleKind::edit, kBaseRadius * deviceFactor())
    , center(center)
{
}

float EditControllPoint::getHitForPosition(Vector3f touch)
{
    const auto owner = activeObject();
    if (!owner)
        return kMiss;
    // An area hit scores a flat 1, far behind grips scored by their small squared distances.
    if (ownerRadialHit)
        return owner->radialHitForPosition(touch) ? 1.0f : kMiss;
    return radialScore(lengthSquared(touch - owner->point(center)), effectiveRadius());
}
