/*
 * Measures the angle between two arms that meet in a centre and shows it as an arc with a label.
 * The points are shared with the handles, while ArcGeometry does the maths: withShape() copies the
 * three defining points in, runs a function and writes all points back. The controlPointTarget
 * methods react to creation, moves and edits, each refreshing what depends on the change. While
 * `computed` is set, the text follows the angle; a typed value ends that. draw() works on a copy
 * of the geometry.
 */
#include "app/drawing/ArcDrawObject.h"

#include "app/drawing/ArcDrawing.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/MainDrawView.h"
#include "app/drawing/ObjectEditingPanel.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"
#include "app/model/ArcSegment.h"
#include "app/model/QuarterTurn.h"

#include <algorithm>

namespace {

constexpr const char* kNoValue = "?";
constexpr float kLabelMoveRadius = 0.01f;
constexpr double kEditingPercentage = 30;

// Without a canvas the size is 1 by 1, so callers need no check of their own.
kit::Size normalization()
{
    const auto canvas = StaticDataContainer::shared().mainDrawView();
    return canvas ? canvas->normalizationSize() : kit::Size { 1, 1 };
}

} // namespace

// The room beside the panel is compared in single precision.
ArcDrawObject::ArcDrawObject()
    : LabelledObject(double(0.4f), kPointCount)
{
    // The "?" is also a marker: controlPointTargetCreate() gives a first value only to an arc that
    // still shows it.
    fields.with([](Fields& f) { f.typed.fractionedString.append(kNoValue); });
    labelObject->setText(fullText());
    // A new arc starts with the shape, metric and colour of the default arc; loading a stored one
    // later sets its own.
    const auto& defaults = StaticDataContainer::shared().defaultArcDrawObject();
    drawingShape = arcShapeFromStored(defaults.arcShape());
    setMetricIndex(defaults.metricIndex());
    setShapeColor(defaults.shapeColor());
}

// Handles need a shared_ptr to the arc, and shared_from_this() does not work inside the
// constructor, so they are registered once the pointer exists. Only the label's handles come from
// here; makeWithOrigin() adds those of the points.
std::shared_ptr<ArcDrawObject> ArcDrawObject::make()
{
    std::shared_ptr<ArcDrawObject> arc(new ArcDrawObject());
    arc->registerBaseHandles();
    return arc;
}

std::shared_ptr<ArcDrawObject> ArcDrawObject::makeWithOrigin(Vector3f origin, Vector3f end, Vector3f center)
{
    auto arc = make();
    arc->setPoints(origin, end, center);
    arc->registerPointHandles();
    return arc;
}

// The order of registration matters: controlPointForIndex() skips the first handle, the edit one,
// and starts with the label's move handle.
void ArcDrawObject::registerBaseHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    auto edit = std::make_shared<EditControllPoint>(kLabel, self);
    labelMoveHandle = std::make_shared<ObjectMoveControllPoint>(ControllPoint::PointIndexes { kLabel }, self);
    labelMoveHandle->setRadialMode(true);
    labelMoveHandle->setRadius(kLabelMoveRadius);
    registerHandle(std::move(edit), HandleRegistry::tap);
    registerHandle(labelMoveHandle, HandleRegistry::drag);
}

void ArcDrawObject::registerPointHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    // Origin and end come first, right behind the label's handles, because controlPointForIndex()
    // gives out these two by their place.
    for (const PointIndex point : { kOrigin, kEnd, kCenter })
        registerHandle(std::make_shared<VectorMoveControllPoint>(point, self), HandleRegistry::drag);
    // The list names both arms, centre to origin and centre to end, so kCenter stands in it twice.
    registerHandle(std::make_shared<ObjectMoveControllPoint>(
                       ControllPoint::PointIndexes { kCenter, kOrigin, kCenter, kEnd }, self),
        HandleRegistry::drag);
    for (const PointIndex point : { kOrigin, kEnd })
        registerHandle(std::make_shared<ShapeEditControllPoint>(kCenter, point, self), HandleRegistry::tap);
}

// Runs `function` on the geometry with the points taken in before and given back after. The
// write-back sits in a destructor so that it happens after the result is formed, on every way out.
// A function should return values, not references into `shape`, which the next call changes.
template <typename Function> decltype(auto) ArcDrawObject::withShape(Function&& function)
{
    return withPoints([&](Points& points) -> decltype(auto) {
        takePoints(points);
        struct GiveBack {
            const ArcDrawObject& arc;
            Points& points;
            ~GiveBack() { arc.givePoints(points); }
        } giveBack { *this, points };
        return function(shape);
    });
}

// Only the defining points are taken in. The label and the derived centres live in `shape`, so a
// value written straight to points[kLabel] lasts only until the next withShape() call.
void ArcDrawObject::takePoints(const Points& points)
{
    shape.origin = points[kOrigin];
    shape.end = points[kEnd];
    shape.center = points[kCenter];
}

void ArcDrawObject::givePoints(Points& points) const
{
    points[kOrigin] = shape.origin;
    points[kEnd] = shape.end;
    points[kCenter] = shape.center;
    points[kLabel] = shape.labelPosition;
    points[kLine1Center] = shape.line1Center;
    points[kLine2Center] = shape.line2Center;
    points[kArcCenter] = shape.arcCenter;
}

void ArcDrawObject::setPoints(Vector3f origin, Vector3f end, Vector3f center)
{
    withShape([&](ArcGeometry& g) {
        g.origin = origin;
        g.end = end;
        g.center = center;
    });
}

ArcGeometry ArcDrawObject::geometry() const
{
    // The cast is needed because withShape() writes back, though the function itself changes
    // nothing. The result is a copy, so the caller can work on it while the points move on.
    return const_cast<ArcDrawObject*>(this)->withShape([](const ArcGeometry& g) { return g; });
}

double ArcDrawObject::getAngle()
{
    return withShape([](ArcGeometry& g) { return g.getAngle(); });
}

float ArcDrawObject::getRadius()
{
    return withShape([](ArcGeometry& g) { return g.getRadius(); });
}

Vector3f ArcDrawObject::getCentralRotation()
{
    return withShape([](ArcGeometry& g) { return g.getCentralRotation(); });
}

// The returned values are dropped on purpose: the calls are made for what they leave in `g`, such
// as the currentAngle that controlPointTargetCreate() reads right after.
void ArcDrawObject::refreshShape(ArcGeometry& g, std::int64_t gravityOrientation)
{
    g.checkGravity(gravityOrientation);
    g.getAngle();
    g.getRadius();
    g.getCentralRotation();
}

// Places the label by its measured size, so the text must be set first; with an older text the
// size would be wrong.
void ArcDrawObject::checkTextPosition()
{
    const kit::Size size = labelObject->getGLFrameSize();
    const auto position = labelChoice.load();
    withShape([&](ArcGeometry& g) {
        g.checkTextPosition(static_cast<float>(size.width), static_cast<float>(size.height), position);
    });
}

void ArcDrawObject::checkGravity()
{
    const std::int64_t orientation = gravityOrientation();
    withShape([orientation](ArcGeometry& g) { g.checkGravity(orientation); });
}

std::string ArcDrawObject::fullText() const
{
    return fields.with([](const Fields& f) { return f.typed.fullText(f.prefixText, f.sufixText); });
}

std::string ArcDrawObject::unitSymbolText() const
{
    return fields.with([](const Fields& f) { return std::string(f.typed.unitSymbolText()); });
}

void ArcDrawObject::updateTextLabel()
{
    labelObject->setText(fullText());
}

void ArcDrawObject::setValueWithUniversalValue(double degrees)
{
    // Must come first: with `computed` still set, controlPointTargetEdit() would queue a
    // recompute, and the angle would replace the typed value.
    setDefaultValue(false);
    setWithUniversalValue(degrees);
    controlPointTargetEdit();
}

void ArcDrawObject::updateDefaultValue()
{
    // A recompute queued before a value was typed must not overwrite that value.
    if (!computed)
        return;
    // The angle is read when the job runs, not when it was queued, so after several quick moves
    // the text ends on the latest one.
    const float angle = geometry().currentAngle;
    fields.with([&](Fields& f) { f.typed.setComputedValue(angle); });
    updateTextLabel();
    labelObject->controlPointTargetEditOnForeground();
}

// Leaves the text update to the main draw thread. Without a link to a canvas nothing is queued and
// the text stays as it is.
void ArcDrawObject::queueDefaultValueUpdate()
{
    if (const auto canvas = drawLink())
        canvas->pushTargetSelectorPairToMainDrawThread<&ArcDrawObject::updateDefaultValue>(
            std::static_pointer_cast<ArcDrawObject>(shared_from_this()));
}

void ArcDrawObject::controlPointTargetCreate()
{
    const std::int64_t orientation = gravityOrientation();
    const float angle = withShape([orientation](ArcGeometry& g) {
        refreshShape(g, orientation);
        return g.currentAngle;
    });
    // Only a new arc takes its first value here. A loaded or restored arc keeps the text it was
    // stored with: rounding the angle of its stored points anew could read one hundredth off the
    // value a drag had cut.
    if (computed && text() == kNoValue)
        fields.with([&](Fields& f) { f.typed.setRoundedValue(angle); });
    // Text, derived points, label position: in this order, because checkTextPosition() depends on
    // the size of the text.
    updateTextLabel();
    withShape([](ArcGeometry& g) { g.updateDerivedPoints(); });
    checkTextPosition();
    labelObject->controlPointTargetCreate();
    // Once more, so the text direction follows the new derived points.
    withShape([orientation](ArcGeometry& g) { refreshShape(g, orientation); });
}

// Runs on each move of a single point. The value is only queued here, so the label may still be
// placed by the size of its previous text.
void ArcDrawObject::controlPointTargetVectorMove()
{
    const std::int64_t orientation = gravityOrientation();
    withShape([orientation](ArcGeometry& g) { refreshShape(g, orientation); });
    if (computed)
        queueDefaultValueUpdate();
    withShape([](ArcGeometry& g) { g.updateDerivedPoints(); });
    checkTextPosition();
}

// Only the label is placed anew; no recompute is queued, so value and text stay as they were.
void ArcDrawObject::controlPointTargetObjectMove()
{
    withShape([](ArcGeometry& g) { g.placeLabel(); });
}

void ArcDrawObject::controlPointTargetEdit()
{
    // No text update is needed on this branch, as updateDefaultValue() refreshes the label itself.
    if (computed) {
        queueDefaultValueUpdate();
        return;
    }
    updateTextLabel();
    labelObject->controlPointTargetEdit();
}

// These are derived points, so they are only as fresh as the last updateDerivedPoints().
std::vector<Vector3f> ArcDrawObject::advancedSnapPoints()
{
    return withPoints([](const Points& points) {
        return std::vector { points[kLine1Center], points[kLine2Center], points[kArcCenter] };
    });
}

std::vector<DrawObject::PointIndex> ArcDrawObject::getMovableObjects()
{
    return { kOrigin, kEnd, kCenter };
}

bool ArcDrawObject::radialHitForPosition(Vector3f position)
{
    const float radius = labelMoveHandle->effectiveRadius();
    return lengthSquared(position - point(kLabel)) <= radius;
}

// Hands out handles to up to three touches, index 0 to 2. If the label's handle is already held,
// even index 0 gets the origin's; if all three are held, the result is null.
std::shared_ptr<ControllPoint> ArcDrawObject::controlPointForIndex(std::int64_t index)
{
    if (index > 2)
        return nullptr;
    // The index only bounds the request: the first free of the label's move handle, the origin and
    // the end is given out.
    for (std::size_t i = 1; i <= 3 && i < handles.size(); ++i) {
        if (!handles[i]->touchReference())
            return handles[i];
    }
    return nullptr;
}

void ArcDrawObject::flip()
{
    // The new orientation must be stored first, since checkGravity() reads it back to turn the
    // text.
    setGravityOrientation(ArcGeometry::flippedOrientation(gravityOrientation()));
    checkGravity();
}

void ArcDrawObject::rotateTheWholeObjectAround0()
{
    const kit::Size size = normalization();
    {
        withShape([size](ArcGeometry& g) { g.rotateAround0(size.width, size.height); });
    }
    // The orientation takes the same quarter turn as the points, so the text keeps its direction
    // relative to the arc.
    setGravityOrientation(quarterTurnedGravityOrientation(gravityOrientation()));
}

void ArcDrawObject::prepareEditing()
{
    switchTransitionToPercentage(kEditingPercentage);
}

EditingPanelSlots& ArcDrawObject::arcEditingViews()
{
    static EditingPanelSlots slots;
    return slots;
}

std::shared_ptr<ObjectEditingPanel> ArcDrawObject::getArcDrawEditingView()
{
    return editingPanel();
}

// Moves the canvas to the label for editing; without a canvas there is nothing to move.
void ArcDrawObject::switchTransitionToEditMode()
{
    const auto canvas = StaticDataContainer::shared().mainDrawView();
    if (!canvas)
        return;
    const ArcGeometry g = geometry();
    const float t = editingTransitionPercentage();
    // A vector of length 0.55 along the line from centre to label; its sign follows flipText, so
    // that the view turns the same way as the text.
    const Vector3f left = normalized(g.labelPosition - g.center) * (g.flipText ? 0.55f : -0.55f);
    // At t = 0 the offset vanishes and the view aims at the label itself; as t grows, the target
    // shifts sideways to it.
    const Vector3f offset = cross(left * transitionStretch(canvas->frame()), innerVector()) * t;
    canvas->polarTransitionWithOrientationToPosition(g.labelPosition + offset, left * 1.1f);
}

// Of the points only the three defining ones are stored, as the others can be worked out from
// them. The coordinates go through the normalization size, and loadFromRawDataSegment() passes its
// own to undo that.
std::optional<RawDataSegment> ArcDrawObject::createRawDataSegment()
{
    ArcSegment stored;
    withPoints([&](const Points& points) {
        stored.origin = points[kOrigin];
        stored.end = points[kEnd];
        stored.center = points[kCenter];
    });
    stored.arcShape = drawingShape;
    stored.labelPosition = labelChoice;
    stored.defaultValue = computed;
    storeStyle(stored);
    storeValue(stored);
    const kit::Size size = normalization();
    return stored.createRawDataSegment(size.width, size.height);
}

// A segment that cannot be read, or whose style is refused, returns its error before any point is
// touched. The derived points are not worked out here; controlPointTargetCreate() does that.
kit::Expected<void> ArcDrawObject::loadFromRawDataSegment(const RawDataSegment& segment)
{
    const kit::Size size = normalization();
    auto loaded = ArcSegment::load(segment, size.width, size.height);
    if (!loaded)
        return kit::Unexpected(loaded.error());
    if (auto style = loadStyle(*loaded); !style)
        return style;
    {
        withPoints([&](Points& points) {
            for (auto [index, stored] : { std::pair { kOrigin, loaded->origin }, std::pair { kEnd, loaded->end },
                     std::pair { kCenter, loaded->center } }) {
                // Only x and y come from the segment; z keeps the value it had.
                points[index].x = stored.x;
                points[index].y = stored.y;
            }
        });
    }
    setLabelPosition(loaded->labelPosition);
    setArcShape(loaded->arcShape);
    setDefaultValue(loaded->defaultValue);
    loadValue(*loaded);
    return {};
}

// Both effects multiply the alpha, so they add up: with a creation strength of 0.25 an opaque
// colour drops to 0.75, and a dimmed arc is scaled by kDimmedAlpha on top.
RGBAColor ArcDrawObject::withFading(RGBAColor color) const
{
    if (dimmed())
        color[3] *= kDimmedAlpha;
    color[3] *= static_cast<float>(1 - creationAlphaStrenght());
    return color;
}

RGBAColor ArcDrawObject::getShapeForegroundColor() const
{
    return withFading(DrawObject::shapeColor(shapeColor()));
}

// Colour 0 gets the white stroke behind it and all others the black one, faded just like the
// foreground.
RGBAColor ArcDrawObject::getShapeBackgroundColor() const
{
    return withFading(shapeColor() != 0 ? blackStrokeColor() : whiteStrokeColor());
}

void ArcDrawObject::draw()
{
    const auto context = drawingContext();
    if (!context)
        return;
    const std::string labelText = fullText();
    // An empty text counts as size zero, and labelOnArc below is then false too, so the arc is
    // drawn as one without a label.
    const kit::Size labelSize = labelText.empty() ? kit::Size {} : labelObject->getGLFrameSize();
    ArcDrawing::Input input;
    input.geometry = geometry();
    input.arcShape = drawingShape;
    // Makes up for the zoom: at zoom 2 the scale is 0.5, at zoom 0.25 it would be 4 but stops at
    // maxScale().
    input.scale = std::min(1 / editingZoom(), maxScale());
    input.labelWidth = static_cast<float>(labelSize.width);
    input.labelHeight = static_cast<float>(labelSize.height);
    input.labelOnArc = input.geometry.internalLabelPosition == ArcGeometry::kLabelOnArc && !labelText.empty();
    input.foreground = getShapeForegroundColor();
    input.background = getShapeBackgroundColor();
    const ArcDrawing drawing(input);
    drawing.perform(context->shapeProgram, context->canvas->currentProjectionModelMatrix(),
        [](int slot) { return DrawObject::segmentTexture(slot); });

    const auto& place = drawing.label();
    auto& model = context->canvas->modelMatrix();
    // Push and pop must stay paired: the model matrix belongs to the canvas, and the label's frame
    // would otherwise shift whatever is drawn next.
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(model, place.origin.x, place.origin.y, place.origin.z, place.xAxis.x, place.xAxis.y,
        place.yAxis.x, place.yAxis.y);
    matrixSystemScale(model, place.scale, place.scale, 1);
    drawLabel(context->labelProgram, dimmed());
    matrixSystemPop(model);
}
