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

TemporaryVectorArray vectors(std::initializer_list<Vector3f*> addresses)
{
    TemporaryVectorArray array;
    for (Vector3f* address : addresses)
        array.push(address);
    return array;
}

kit::Size normalization()
{
    const auto canvas = StaticDataContainer::shared().mainDrawView();
    return canvas ? canvas->normalizationSize() : kit::Size { 1, 1 };
}

} // namespace

// The room beside the panel is compared in single precision.
ArcDrawObject::ArcDrawObject()
    : LabelledObject(double(0.4f))
{
    fields.with([](Fields& f) { f.typed.fractionedString.append(kNoValue); });
    labelObject->setText(fullText());
    const auto& defaults = StaticDataContainer::shared().defaultArcDrawObject();
    drawingShape = defaults.arcShape();
    setMetricIndex(defaults.metricIndex());
    setMaxScale(1);
    setShapeColor(defaults.shapeColor());
    snapPoints.push(&shape.line1Center);
    snapPoints.push(&shape.line2Center);
    snapPoints.push(&shape.arcCenter);
    setGravityOrientation(StaticDataContainer::shared().curentInterfaceOrientation());
}

std::shared_ptr<ArcDrawObject> ArcDrawObject::make()
{
    std::shared_ptr<ArcDrawObject> arc(new ArcDrawObject());
    arc->registerBaseHandles();
    return arc;
}

std::shared_ptr<ArcDrawObject> ArcDrawObject::makeWithOrigin(Vector3f origin, Vector3f end, Vector3f center)
{
    auto arc = make();
    arc->shape.origin = origin;
    arc->shape.end = end;
    arc->shape.center = center;
    arc->registerPointHandles();
    return arc;
}

ArcDrawObject::~ArcDrawObject() = default;

void ArcDrawObject::registerBaseHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    auto edit = std::make_shared<EditControllPoint>(&shape.labelPosition, self);
    labelMoveHandle = std::make_shared<ObjectMoveControllPoint>(vectors({ &shape.labelPosition }), self);
    labelMoveHandle->setRadialMode(true);
    labelMoveHandle->setRadius(kLabelMoveRadius);
    handles.push_back(edit);
    MainDrawView::addTapControllPoint(edit);
    handles.push_back(labelMoveHandle);
    MainDrawView::addControllPoint(labelMoveHandle);
}

void ArcDrawObject::registerPointHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    for (Vector3f* point : { &shape.origin, &shape.end, &shape.center }) {
        auto handle = std::make_shared<VectorMoveControllPoint>(point, self);
        handles.push_back(handle);
        MainDrawView::addControllPoint(handle);
    }
    auto legs = std::make_shared<ObjectMoveControllPoint>(
        vectors({ &shape.center, &shape.origin, &shape.center, &shape.end }), self);
    handles.push_back(legs);
    MainDrawView::addControllPoint(legs);
    for (Vector3f* point : { &shape.origin, &shape.end }) {
        auto leg = std::make_shared<ShapeEditControllPoint>(vectors({ &shape.center, point }), self);
        handles.push_back(leg);
        MainDrawView::addTapControllPoint(leg);
    }
}

ArcGeometry ArcDrawObject::geometry() const
{
    std::lock_guard lock(pointsLock());
    return shape;
}

double ArcDrawObject::getAngle()
{
    std::lock_guard lock(pointsLock());
    return shape.getAngle();
}

float ArcDrawObject::getRadius()
{
    std::lock_guard lock(pointsLock());
    return shape.getRadius();
}

Vector3f ArcDrawObject::getCentralRotation()
{
    std::lock_guard lock(pointsLock());
    return shape.getCentralRotation();
}

void ArcDrawObject::refreshShape()
{
    shape.checkGravity(gravityOrientation());
    shape.getAngle();
    shape.getRadius();
    shape.getCentralRotation();
}

void ArcDrawObject::checkTextPosition()
{
    const kit::Size size = labelObject->getGLFrameSize();
    std::lock_guard lock(pointsLock());
    shape.checkTextPosition(static_cast<float>(size.width), static_cast<float>(size.height), labelChoice);
}

void ArcDrawObject::checkGravity()
{
    std::lock_guard lock(pointsLock());
    shape.checkGravity(gravityOrientation());
}

std::string ArcDrawObject::fullText() const
{
    return fields.with([](const Fields& f) { return f.typed.fullText(f.prefixText, f.sufixText); });
}

std::string ArcDrawObject::unitSymbolText() const
{
    return fields.with([](const Fields& f) { return std::string(f.typed.unitSymbolText()); });
}

void ArcDrawObject::updateTextLabel() { labelObject->setText(fullText()); }

void ArcDrawObject::setValueWithUniversalValue(double degrees)
{
    setDefaultValue(false);
    setWithUniversalValue(degrees);
    controlPointTargetEdit();
}

void ArcDrawObject::updateDefaultValue()
{
    const float angle = geometry().currentAngle;
    fields.with([&](Fields& f) { f.typed.setComputedValue(angle); });
    updateTextLabel();
    labelObject->controlPointTargetEditOnForeground();
}

void ArcDrawObject::queueDefaultValueUpdate()
{
    if (const auto canvas = drawLink())
        canvas->pushTargetSelectorPairToMainDrawThread<&ArcDrawObject::updateDefaultValue>(
            std::static_pointer_cast<ArcDrawObject>(shared_from_this()));
}

void ArcDrawObject::controlPointTargetCreate()
{
    float angle = 0;
    {
        std::lock_guard lock(pointsLock());
        refreshShape();
        angle = shape.currentAngle;
    }
    if (computed)
        fields.with([&](Fields& f) { f.typed.setRoundedValue(angle); });
    updateTextLabel();
    {
        std::lock_guard lock(pointsLock());
        shape.updateDerivedPoints();
    }
    checkTextPosition();
    labelObject->controlPointTargetCreate();
    // Once more, so the text direction follows the new derived points.
    std::lock_guard lock(pointsLock());
    refreshShape();
}

void ArcDrawObject::controlPointTargetVectorMove()
{
    {
        std::lock_guard lock(pointsLock());
        refreshShape();
    }
    if (computed)
        queueDefaultValueUpdate();
    {
        std::lock_guard lock(pointsLock());
        shape.updateDerivedPoints();
    }
    checkTextPosition();
}

void ArcDrawObject::controlPointTargetObjectMove()
{
    std::lock_guard lock(pointsLock());
    shape.placeLabel();
}

void ArcDrawObject::controlPointTargetEdit()
{
    if (computed) {
        queueDefaultValueUpdate();
        return;
    }
    updateTextLabel();
    labelObject->controlPointTargetEdit();
}

TemporaryVectorArray ArcDrawObject::getMovableObjects()
{
    return vectors({ &shape.origin, &shape.end, &shape.center });
}

bool ArcDrawObject::radialHitForPosition(Vector3f position)
{
    return lengthSquared(position - shape.labelPosition) <= labelMoveHandle->effectiveRadius();
}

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
    setGravityOrientation(ArcGeometry::flippedOrientation(gravityOrientation()));
    checkGravity();
}

void ArcDrawObject::rotateTheWholeObjectAround0()
{
    const kit::Size size = normalization();
    {
        std::lock_guard lock(pointsLock());
        shape.rotateAround0(size.width, size.height);
    }
    setGravityOrientation(quarterTurnedGravityOrientation(gravityOrientation()));
}

void ArcDrawObject::prepareEditing() { switchTransitionToPercentage(kEditingPercentage); }

EditingPanelSlots& ArcDrawObject::arcEditingViews()
{
    static EditingPanelSlots slots;
    return slots;
}

std::shared_ptr<ObjectEditingPanel> ArcDrawObject::getArcDrawEditingView()
{
    return editingPanel();
}

void ArcDrawObject::switchTransitionToEditMode()
{
    const auto canvas = StaticDataContainer::shared().mainDrawView();
    if (!canvas)
        return;
    const ArcGeometry g = geometry();
    const float t = editingTransitionPercentage();
    const Vector3f left = normalized(g.labelPosition - g.center) * (g.flipText ? 0.55f : -0.55f);
    const Vector3f offset = cross(left * transitionStretch(canvas->frame()), innerVector()) * t;
    canvas->polarTransitionWithOrientationToPosition(g.labelPosition + offset, left * 1.1f);
}

std::optional<RawDataSegment> ArcDrawObject::createRawDataSegment()
{
    ArcSegment stored;
    {
        std::lock_guard lock(pointsLock());
        stored.origin = shape.origin;
        stored.end = shape.end;
        stored.center = shape.center;
    }
    stored.arcShape = drawingShape;
    stored.labelPosition = labelChoice;
    stored.defaultValue = computed;
    storeStyle(stored);
    storeValue(stored);
    const kit::Size size = normalization();
    return stored.createRawDataSegment(size.width, size.height);
}

kit::Expected<void> ArcDrawObject::loadFromRawDataSegment(const RawDataSegment& segment)
{
    const kit::Size size = normalization();
    auto loaded = ArcSegment::load(segment, size.width, size.height);
    if (!loaded)
        return kit::Unexpected(loaded.error());
    if (auto style = loadStyle(*loaded); !style)
        return style;
    {
        std::lock_guard lock(pointsLock());
        for (auto [point, stored] : { std::pair { &shape.origin, loaded->origin }, std::pair { &shape.end, loaded->end },
                 std::pair { &shape.center, loaded->center } }) {
            point->x = stored.x;
            point->y = stored.y;
        }
    }
    setLabelPosition(loaded->labelPosition);
    setArcShape(loaded->arcShape);
    setDefaultValue(loaded->defaultValue);
    loadValue(*loaded);
    return {};
}

RGBAColor ArcDrawObject::withFading(RGBAColor color) const
{
    if (dimmed())
        color[3] *= kDimmedAlpha;
    color[3] *= static_cast<float>(1 - creationAlphaStrenght());
    return color;
}

RGBAColor ArcDrawObject::getShapeForegroundColor() const { return withFading(DrawObject::shapeColor(shapeColor())); }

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
    const kit::Size labelSize = labelText.empty() ? kit::Size {} : labelObject->getGLFrameSize();
    ArcDrawing::Input input;
    input.geometry = geometry();
    input.arcShape = drawingShape;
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
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(model, place.origin.x, place.origin.y, place.origin.z, place.xAxis.x, place.xAxis.y,
        place.yAxis.x, place.yAxis.y);
    matrixSystemScale(model, place.scale, place.scale, 1);
    drawLabel(context->labelProgram, dimmed());
    matrixSystemPop(model);
}
