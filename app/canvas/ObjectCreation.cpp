/*
 * Turns two finger positions, or two fixed offsets from the camera, into the defining points of a
 * line, arc, label or picture, builds the object and passes it to the canvas. The finger path
 * converts touches with `canvasPoint` and ends in `bindTouchesOrMakeTentative`; the insert path
 * starts at `fixedPlace`, which also gives finger-drawn labels their least size. Arcs from both
 * paths get their centre from `arcPointsFrom`. Each creation calls `addDrawObject` before
 * `record`. The state kept between calls is the threshold, which finger creations rewrite and
 * inserts leave alone.
 */
#include "app/canvas/ObjectCreation.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr const char* kCategory = "documentEditor";
constexpr double kTentativeTreshold = 100;

// Displacements of an insert's two points from the camera position, before `fixedPlace` multiplies
// them by the camera's scale.
struct Offsets {
    Vector3f a;
    Vector3f b;
};

// By insert kind (line, arc, label, picture), then by orientation code 1 to 4.
constexpr std::array<std::array<Offsets, 4>, 4> kOffsets { {
    { { { { -0.5f, 0, 0 }, { 0.5f, 0, 0 } }, { { 0.5f, 0, 0 }, { -0.5f, 0, 0 } }, { { 0, 0.5f, 0 }, { 0, -0.5f, 0 } },
        { { 0, -0.5f, 0 }, { 0, 0.5f, 0 } } } },
    { { { { -0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 } }, { { 0.5f, 0.5f, 0 }, { -0.5f, 0.5f, 0 } },
        { { 0.5f, 0.5f, 0 }, { 0.5f, -0.5f, 0 } }, { { 0.5f, -0.5f, 0 }, { 0.5f, 0.5f, 0 } } } },
    { { { { -0.3f, 0.2f, 0 }, { 0.3f, -0.1f, 0 } }, { { 0.3f, -0.1f, 0 }, { -0.3f, 0.2f, 0 } },
        { { -0.1f, 0.3f, 0 }, { 0.2f, -0.3f, 0 } }, { { 0.2f, -0.3f, 0 }, { -0.1f, 0.3f, 0 } } } },
    { { { { -0.6f, 0.4f, 0 }, { 0.6f, -0.2f, 0 } }, { { 0.6f, -0.2f, 0 }, { -0.6f, 0.4f, 0 } },
        { { -0.2f, 0.6f, 0 }, { 0.4f, -0.6f, 0 } }, { { 0.4f, -0.6f, 0 }, { -0.2f, 0.6f, 0 } } } },
} };

void report(const char* action)
{
    StaticDataContainer::shared().tEvent(kCategory, action, "");
}

// No finger holds an insert's handles, so which of the two points became the origin need not be
// handed back here.
std::shared_ptr<ArcDrawObject> arcThrough(Vector3f a, Vector3f b)
{
    const auto points = ObjectCreation::arcPointsFrom(a, b);
    return ArcDrawObject::makeWithOrigin(points.origin, points.end, points.center);
}

} // namespace

ObjectCreation::ObjectCreation(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

// Tries both centres on the bisector and keeps the one with the smaller length. For a = (1, 3) and
// b = (1, 1) the middle is (1, 2); with a unit `innerVector` along z the candidates are (3, 2) and
// (-1, 2), squared lengths 13 and 5, so (-1, 2) wins. The origin goes with the chosen side, so
// swapping a and b gives the same arc unless the lengths tie.
ObjectCreation::ArcPoints ObjectCreation::arcPointsFrom(Vector3f a, Vector3f b)
{
    const Vector3f d = a - b;
    const Vector3f middle = (a + b) * 0.5f;
    const Vector3f across = cross(d, DrawObject::innerVector());
    const Vector3f c1 = middle + across;
    const Vector3f c2 = middle - across;
    // Strictly less, so a tie falls through to c1 with b as the origin.
    if (lengthSquared(c2) < lengthSquared(c1))
        return { a, b, c2 };
    return { b, a, c1 };
}

// The touch must not be null. Its location is taken relative to this canvas, since the conversion
// starts from the canvas's own view coordinates.
Vector3f ObjectCreation::canvasPoint(const std::shared_ptr<kit::Touch>& touch) const
{
    return canvas.convertPointToGLCoordinates(touch->locationInView(&canvas));
}

// The limit comes from the zoom at the moment of the call: at a scale power of 4 it is 0.25.
void ObjectCreation::limitScale(DrawObject& object) const
{
    object.setMaxScale(1 / canvas.findScalePower());
}

void ObjectCreation::bindTouchesOrMakeTentative(
    DrawObject& object, const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b)
{
    if (canvas.modes().viewModelTriggerEnabled(CanvasModes::zoomAndMove)) {
        // Returning here skips the reset below, so the threshold stays at 100 until a later
        // creation outside zoom and move, or `setCreationTreshold`, changes it.
        treshold.store(kTentativeTreshold);
        return;
    }
    // A threshold left from an earlier tentative creation would make this one tentative too, and
    // its undo entry would go when its fingers lift.
    treshold.store(0);
    // The first touch goes to handle 0 and the second to handle 1, so the caller settles the
    // pairing by argument order. A handle the object does not have is passed over.
    if (const auto first = object.controlPointForIndex(0))
        first->setTouchReference(a);
    if (const auto second = object.controlPointForIndex(1))
        second->setTouchReference(b);
}

void ObjectCreation::record(const std::shared_ptr<DrawObject>& object)
{
    canvas.pushObjectToUndoStackThatWasJustCreated(object);
}

std::shared_ptr<LineDrawObject> ObjectCreation::insertNewLineDrawObjectWithSourceTouch(
    const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b)
{
    report("arrowObjectCreated");
    auto line = LineDrawObject::makeWithSourcePoint(canvasPoint(a), canvasPoint(b));
    limitScale(*line);
    bindTouchesOrMakeTentative(*line, a, b);
    canvas.addDrawObject(line);
    record(line);
    return line;
}

std::shared_ptr<ArcDrawObject> ObjectCreation::insertNewArcDrawObjectWithSourceTouch(
    const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b)
{
    report("arcObjectCreated");
    // Kept in a variable because the origin is compared with it below; `arcPointsFrom` returns its
    // inputs unchanged, so exact equality is reliable.
    const Vector3f pointA = canvasPoint(a);
    const auto points = arcPointsFrom(pointA, canvasPoint(b));
    auto arc = ArcDrawObject::makeWithOrigin(points.origin, points.end, points.center);
    limitScale(*arc);
    canvas.addDrawObject(arc);
    // The second handle given out is the origin's, and a finger drags its handle to where the finger
    // is: the finger standing on the origin must take it, or the origin jumps onto the end and the
    // arc turns inside out.
    if (points.origin == pointA)
        bindTouchesOrMakeTentative(*arc, b, a);
    else
        bindTouchesOrMakeTentative(*arc, a, b);
    record(arc);
    return arc;
}

std::shared_ptr<LabelWithFrameDrawObject> ObjectCreation::insertLabelObjectWithSourceTouch(
    const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b)
{
    report("textObjectCreated");
    auto label = newLabelBetween(canvasPoint(a), canvasPoint(b));
    canvas.addDrawObject(label);
    bindTouchesOrMakeTentative(*label, a, b);
    limitScale(*label);
    record(label);
    return label;
}

std::shared_ptr<LabelWithFrameDrawObject> ObjectCreation::newLabelBetween(Vector3f a, Vector3f b) const
{
    // Fingers that land level (the window's second finger always does) or close together would span
    // a frame too flat or small to see, tap or type into: it grows about their middle to the size
    // of the label the tool bar inserts.
    const PointPair inserted = fixedPlace(Insert::label);
    const Vector3f middle = (a + b) * 0.5f;
    // Each axis takes the larger extent on its own. With an inserted label of 0.6 by 0.3, fingers
    // at (0, 0) and (2, 0) give half sizes 1 and 0.15, so the frame runs from (0, 0.15) to (2,
    // -0.15). Absolute differences make the result independent of which finger is which, and of
    // orientations that swap the inserted corners.
    const float halfWidth = std::max(std::abs(a.x - b.x), std::abs(inserted.a.x - inserted.b.x)) / 2;
    const float halfHeight = std::max(std::abs(a.y - b.y), std::abs(inserted.a.y - inserted.b.y)) / 2;
    auto label = LabelWithFrameDrawObject::create(
        { middle.x - halfWidth, middle.y + halfHeight, 0 }, { middle.x + halfWidth, middle.y - halfHeight, 0 });
    label->setText("");
    return label;
}

ObjectCreation::PointPair ObjectCreation::fixedPlace(Insert insert) const
{
    const int code = StaticDataContainer::shared().curentInterfaceOrientation();
    // The range check comes before the subtraction, so an unexpected code such as 0 cannot index
    // outside the table.
    const std::size_t column = code >= 1 && code <= 4 ? std::size_t(code - 1) : 0;
    // The enum value is the row number, so the order of `Insert` and the rows of `kOffsets` must
    // change together.
    const Offsets& offsets = kOffsets[std::size_t(insert)][column];
    const auto camera = canvas.camera().currentCameraPair();
    // The length of the camera's left vector converts offsets to canvas units. For an upright
    // label with length 2 and the eye at (10, 5), the points are (9.4, 5.4) and (10.6, 4.8).
    const float scale = length(camera.left);
    return { camera.eye + offsets.a * scale, camera.eye + offsets.b * scale };
}

std::shared_ptr<LineDrawObject> ObjectCreation::insertGenericLineDrawObject()
{
    const auto place = fixedPlace(Insert::line);
    auto line = LineDrawObject::makeWithSourcePoint(place.a, place.b);
    canvas.addDrawObject(line);
    record(line);
    return line;
}

std::shared_ptr<ArcDrawObject> ObjectCreation::insertGenericArcDrawObject()
{
    const auto place = fixedPlace(Insert::arc);
    auto arc = arcThrough(place.a, place.b);
    canvas.addDrawObject(arc);
    record(arc);
    return arc;
}

std::shared_ptr<LabelWithFrameDrawObject> ObjectCreation::insertGenericLabelObject()
{
    const auto place = fixedPlace(Insert::label);
    auto label = LabelWithFrameDrawObject::create(place.a, place.b);
    canvas.addDrawObject(label);
    record(label);
    return label;
}

std::shared_ptr<ImageDrawObject> ObjectCreation::insertGenericImageObject()
{
    const auto place = fixedPlace(Insert::picture);
    auto image = ImageDrawObject::create(place.a, place.b);
    canvas.addDrawObject(image);
    record(image);
    // Asked for after `addDrawObject`, whose addition is queued: the picture has to be in the
    // scene before it can be raised.
    canvas.bringDrawObjectToFront(image);
    return image;
}

void ObjectCreation::centerTheImageObject(const std::shared_ptr<ImageDrawObject>& image)
{
    if (!image)
        return;
    // `moveFor` is given a displacement, not a target: with the eye at (5, 2) and the picture at
    // (3, 3) it is (2, -1). Without a move handle the picture stays put, and no undo entry is
    // recorded here.
    if (const auto moveHandle = image->objectMoveControlPoint())
        moveHandle->moveFor(canvas.camera().currentCameraPair().eye - image->positionVector());
}
