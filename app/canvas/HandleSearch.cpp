/*
 * Answers two questions about a canvas point: which handle it grips, and where a dragged end
 * lands. Grip searches run the handles' scores through one shared loop, with a filter that accepts
 * a candidate only if it is visible or uncovered. Snap searches ignore scores and compare squared
 * distances: one looks at end points, another at the points objects offer, and a last step merges
 * the two results. Nothing is kept between calls except the canvas reference, so an answer
 * reflects the canvas as read during that call.
 */
#include "app/canvas/HandleSearch.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/DrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"

#include <algorithm>
#include <functional>

namespace {

constexpr float kFirstBest = 1000;
constexpr float kNoHit = -1;
// The squared snapping radius at zoom 1, a single-precision constant.
constexpr float kSnapRadiusSquared = 0.0025f;
constexpr float kFirstNearest = 100;

// The lowest score in the window (−1, best) among the handles `takes` accepts; ties keep the earlier.
std::shared_ptr<ControllPoint> bestScoring(const HandleSearch::ControllPoints& handles, Vector3f point,
    const std::function<bool(const std::shared_ptr<ControllPoint>&)>& takes)
{
    std::shared_ptr<ControllPoint> best;
    float bestScore = kFirstBest;
    for (const auto& handle : handles) {
        const float score = handle->getHitForPosition(point);
        // The cheap score window comes first, so the filter, which may walk the whole drawing
        // list, runs only for handles that would beat the current best. With scores −1, 5, 3, 3
        // the first is a miss, 5 is taken, the first 3 replaces it and the second 3 is dropped.
        if (score > kNoHit && score < bestScore && takes(handle)) {
            best = handle;
            bestScore = score;
        }
    }
    return best;
}

FramedDrawObject* coveringKind(DrawObject* object)
{
    if (auto* label = dynamic_cast<LabelWithFrameDrawObject*>(object))
        return label;
    return dynamic_cast<ImageDrawObject*>(object);
}

} // namespace

HandleSearch::HandleSearch(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

std::shared_ptr<ControllPoint> HandleSearch::controllPointForTouch(const std::shared_ptr<kit::Touch>& touch) const
{
    // Unbinding stores a null reference, so without this test a null touch could match a handle
    // that is bound to nothing.
    if (!touch)
        return nullptr;
    for (const auto& handle : canvas.controllPointsSnapshot())
        if (handle->touchReference() == touch)
            return handle;
    return nullptr;
}

void HandleSearch::clearAssignedTouches() const
{
    for (const auto& handle : canvas.controllPointsSnapshot())
        handle->setTouchReference(nullptr);
}

bool HandleSearch::controlPointVisible(ControllPoint& handle) const
{
    const auto location = handle.location();
    // A handle with no location, or whose object is not in the drawing list, counts as visible
    // because there is nothing to test it against.
    if (!location)
        return true;
    const auto objects = canvas.drawObjects();
    const auto own = std::find(objects.begin(), objects.end(), handle.bindedObject());
    if (own == objects.end())
        return true;
    return std::none_of(
        own + 1, objects.end(), [&](const auto& other) { return other->radialHitForPosition(*location); });
}

std::shared_ptr<ControllPoint> HandleSearch::controlPointAtLocation(Vector3f point) const
{
    return bestScoring(canvas.controllPointsSnapshot(), point,
        [this](const std::shared_ptr<ControllPoint>& handle) { return controlPointVisible(*handle); });
}

bool HandleSearch::checkLocationHiddenForObject(Vector3f point, const std::shared_ptr<DrawObject>& object) const
{
    return covered(canvas.drawObjects(), point, object);
}

bool HandleSearch::covered(const DrawObjects& objects, Vector3f point, const std::shared_ptr<DrawObject>& object)
{
    auto after = objects.begin();
    if (object) {
        const auto found = std::find(objects.begin(), objects.end(), object);
        if (found == objects.end())
            return false;
        // The walk starts one past the object, so an object never covers its own handles.
        after = found + 1;
    }
    return std::any_of(after, objects.end(), [&](const std::shared_ptr<DrawObject>& other) {
        auto* framed = coveringKind(other.get());
        const auto moveHandle = framed ? framed->objectMoveControlPoint() : nullptr;
        // Covering needs a score above 0, while gripping accepts anything above −1: a move handle
        // scoring exactly 0 can be gripped but hides nothing.
        return moveHandle && moveHandle->getHitForPosition(point) > 0;
    });
}

float HandleSearch::snapLimit() const
{
    // The zoom divides the squared radius, so the radius shrinks with its square root: at zoom 4
    // the limit is 0.000625, a radius of 0.025.
    return kSnapRadiusSquared / canvas.camera().masterZoomFactor().load();
}

std::shared_ptr<VectorMoveControllPoint> HandleSearch::findControllPointNearPosition(
    Vector3f point, const std::shared_ptr<DrawObject>& sender) const
{
    const float limit = snapLimit();
    std::shared_ptr<ControllPoint> nearest;
    float nearestDistance = kFirstNearest;
    for (const auto& handle : canvas.controllPointsSnapshot()) {
        // A disabled handle (a line's unused extension end) grips nothing, so nothing snaps to it.
        if (handle->type() != HandleKind::vectorMove || handle->disabled() || handle->bindedObject() == sender)
            continue;
        const auto location = handle->location();
        if (!location)
            continue;
        const float distance = lengthSquared(*location - point);
        // Both sides are squared distances. The snap limit is the bound that matters: it stays
        // below the starting value of 100 unless the zoom falls to 0.000025 or less.
        if (distance < nearestDistance && distance < limit) {
            nearest = handle;
            nearestDistance = distance;
        }
    }
    return std::dynamic_pointer_cast<VectorMoveControllPoint>(nearest);
}

std::optional<Vector3f> HandleSearch::getAdvancedSnapPointAt(
    Vector3f point, const std::shared_ptr<DrawObject>& sender) const
{
    float limit = snapLimit();
    std::optional<Vector3f> nearest;
    for (const auto& object : canvas.drawObjects()) {
        if (object == sender)
            continue;
        for (const Vector3f candidate : object->advancedSnapPoints()) {
            const float distance = lengthSquared(candidate - point);
            if (distance < limit) {
                nearest = candidate;
                // The limit tightens to each accepted distance, so it serves as both radius and
                // best so far. At zoom 1, a candidate 0.03 away lowers it from 0.0025 to 0.0009,
                // and a later one 0.04 away (0.0016) is refused.
                limit = distance;
            }
        }
    }
    return nearest;
}

Vector3f HandleSearch::snapTargetFor(Vector3f point, const std::shared_ptr<DrawObject>& sender) const
{
    const auto end = findControllPointNearPosition(point, sender);
    // The location is read again after the search and may be empty; the construction point, or
    // else the original point, then takes its place. On equal distances the end point wins.
    const auto endLocation = end ? end->location() : std::nullopt;
    const auto construction = getAdvancedSnapPointAt(point, sender);
    if (construction && (!endLocation || lengthSquared(*construction - point) < lengthSquared(*endLocation - point)))
        return *construction;
    return endLocation ? *endLocation : point;
}

std::shared_ptr<ControllPoint> HandleSearch::bestHandleForTouch(Vector3f point, std::size_t touchesDown) const
{
    return bestUncovered(canvas.controllPointsSnapshot(), point, touchesDown >= 2);
}

std::shared_ptr<ControllPoint> HandleSearch::bestTapHandle(Vector3f point) const
{
    return bestUncovered(canvas.tapControllPointsSnapshot(), point, false);
}

std::shared_ptr<ControllPoint> HandleSearch::bestUncovered(
    const ControllPoints& handles, Vector3f point, bool skipObjectMove) const
{
    // One copy of the drawing list serves every handle in this search. It is read after the
    // handles, so a handle whose object has left the list by then counts as uncovered.
    const auto objects = canvas.drawObjects();
    return bestScoring(handles, point, [&](const std::shared_ptr<ControllPoint>& handle) {
        // Skipping inside the filter, not after the search, lets the next best handle win when a
        // move handle has the lowest score.
        if (skipObjectMove && handle->type() == HandleKind::move)
            return false;
        return !covered(objects, point, handle->bindedObject());
    });
}
