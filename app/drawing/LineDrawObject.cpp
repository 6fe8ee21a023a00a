#include "app/drawing/LineDrawObject.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LineQuadRenderer.h"
#include "app/drawing/MainDrawView.h"
#include "app/drawing/ObjectEditingPanel.h"
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"
#include "app/model/LineSegmentRecord.h"
#include "app/model/LineTessellation.h"
#include "app/model/QuarterTurn.h"

#include <algorithm>

namespace {

constexpr const char* kNoValue = "?";
constexpr float kDimmedAlpha = 0.3f;

bool isLandscape(std::int64_t orientation) { return orientation == 3 || orientation == 4; }

// The label's font size is the same at every scale: 20 points on an iPad, 16 elsewhere.
double labelFontSize() { return 20.0 * (FMSDCont::shared().iPad() ? 1.0 : 0.8); }

kit::Size normalizationOf(const std::shared_ptr<MainDrawView>& canvas)
{
    return canvas ? canvas->normalizationSize() : kit::Size { 1, 1 };
}

LineProportions lineProportions()
{
    return { DrawObject::lineWidth(), DrawObject::arrowLength(), DrawObject::arrowHeight(),
        DrawObject::arrow1Offset(), DrawObject::lineArrowLength(), DrawObject::lineArrowHeight(),
        DrawObject::lineArrowOffset(), DrawObject::lineCrossArrowLength(), DrawObject::lineCrossArrowHeight(),
        DrawObject::lineCrossArrowOffset(), DrawObject::lineCloseSegmentLength() };
}

RGBAColor dimmedIf(RGBAColor color, bool dim)
{
    if (dim)
        color[3] *= kDimmedAlpha;
    return color;
}

} // namespace

LineDrawObject::LineDrawObject()
    : labelObject(std::make_shared<LabelDrawObject>())
{
    labelObject->setFontSize(labelFontSize());
    value.length.fractionedString.append(kNoValue);
    const auto& defaults = StaticDataContainer::shared().defaultLineDrawObject();
    shape = defaults.lineShape();
    value.length.metricIndex = defaults.metricIndex();
    snapPoints.push(&center);
    setGravityOrientation(StaticDataContainer::shared().curentInterfaceOrientation());
}

std::shared_ptr<LineDrawObject> LineDrawObject::make()
{
    std::shared_ptr<LineDrawObject> line(new LineDrawObject());
    line->setMaxScale(1);
    line->setShapeColor(StaticDataContainer::shared().defaultLineDrawObject().shapeColor());
    line->registerBaseHandles();
    return line;
}

std::shared_ptr<LineDrawObject> LineDrawObject::makeWithSourcePoint(Vector3f startPoint, Vector3f destinationPoint)
{
    auto line = make();
    line->start = startPoint;
    line->end = destinationPoint;
    line->registerEndHandles();
    return line;
}

LineDrawObject::~LineDrawObject() = default;

void LineDrawObject::registerBaseHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    auto centre = std::make_shared<EditControllPoint>(&center, self);
    auto extendedEdit = std::make_shared<EditControllPoint>(&extendedCenter, self);
    auto extendedResize = std::make_shared<VectorMoveControllPointSubsystem>(&extendedResizePosition, self);
    // The extension line is never switched on.
    extendedEdit->setDisabled(true);
    extendedResize->setDisabled(true);
    handles.push_back(centre);
    handles.push_back(extendedEdit);
    handles.push_back(extendedResize);
    MainDrawView::addTapControllPoint(centre);
    MainDrawView::addTapControllPoint(extendedEdit);
    MainDrawView::addControllPoint(extendedResize);
}

void LineDrawObject::registerEndHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    TemporaryVectorArray segment;
    segment.push(&start, &end);
    auto startHandle = std::make_shared<VectorMoveControllPoint>(&start, self);
    auto endHandle = std::make_shared<VectorMoveControllPoint>(&end, self);
    auto move = std::make_shared<ObjectMoveControllPoint>(segment, self);
    auto shapeEdit = std::make_shared<ShapeEditControllPoint>(segment, self);
    handles.push_back(startHandle);
    handles.push_back(endHandle);
    handles.push_back(move);
    handles.push_back(shapeEdit);
    MainDrawView::addControllPoint(startHandle);
    MainDrawView::addControllPoint(endHandle);
    MainDrawView::addControllPoint(move);
    MainDrawView::addTapControllPoint(shapeEdit);
}

Vector3f LineDrawObject::startPoint() const
{
    std::lock_guard lock(pointsLock());
    return start;
}

void LineDrawObject::setStartPoint(Vector3f point)
{
    std::lock_guard lock(pointsLock());
    start = point;
}

Vector3f LineDrawObject::endPoint() const
{
    std::lock_guard lock(pointsLock());
    return end;
}

void LineDrawObject::setEndPoint(Vector3f point)
{
    std::lock_guard lock(pointsLock());
    end = point;
}

float LineDrawObject::lenght() const
{
    std::lock_guard lock(pointsLock());
    return length(end - start);
}

std::int64_t LineDrawObject::metricIndex() const
{
    std::lock_guard lock(valueMutex);
    return value.length.metricIndex;
}

void LineDrawObject::setMetricIndex(std::int64_t metricIndex)
{
    std::lock_guard lock(valueMutex);
    value.length.metricIndex = metricIndex;
}

std::string LineDrawObject::prefixText() const
{
    std::lock_guard lock(valueMutex);
    return value.prefixText;
}

void LineDrawObject::setPrefixText(std::string text)
{
    std::lock_guard lock(valueMutex);
    value.prefixText = std::move(text);
}

std::string LineDrawObject::sufixText() const
{
    std::lock_guard lock(valueMutex);
    return value.sufixText;
}

void LineDrawObject::setSufixText(std::string text)
{
    std::lock_guard lock(valueMutex);
    value.sufixText = std::move(text);
}

FractionedString LineDrawObject::fractionedString() const
{
    std::lock_guard lock(valueMutex);
    return value.length.fractionedString;
}

void LineDrawObject::setFractionedString(FractionedString fractioned)
{
    std::lock_guard lock(valueMutex);
    value.length.fractionedString = std::move(fractioned);
}

std::string LineDrawObject::text() const
{
    std::lock_guard lock(valueMutex);
    return value.length.text();
}

std::string LineDrawObject::unitText() const
{
    std::lock_guard lock(valueMutex);
    return value.length.unitText();
}

double LineDrawObject::universalValue() const
{
    std::lock_guard lock(valueMutex);
    return value.length.universalValue();
}

void LineDrawObject::setWithUniversalValue(double metres)
{
    std::lock_guard lock(valueMutex);
    value.length.setWithUniversalValue(metres);
}

std::string LineDrawObject::fullText() const
{
    std::lock_guard lock(valueMutex);
    return value.fullText();
}

void LineDrawObject::updateTextLabel()
{
    labelObject->setText(fullText());
    labelObject->controlPointTargetEdit();
}

void LineDrawObject::setSelected(bool selected)
{
    if (selected && universalValue() == 0)
        return;
    DrawObject::setSelected(selected);
}

void LineDrawObject::setShapeColor(std::int32_t color)
{
    DrawObject::setShapeColor(color);
    setStrokeColor(color != 0 ? RGBAColor { 0, 0, 0, 0.7f } : RGBAColor { 1, 1, 1, 0.7f });
    labelObject->setShapeColor(color);
}

void LineDrawObject::setMaxScale(float scale)
{
    DrawObject::setMaxScale(scale);
    labelObject->setFontSize(labelFontSize());
}

void LineDrawObject::setValueWithUniversalValue(double metres)
{
    setWithUniversalValue(metres);
    controlPointTargetEdit();
}

void LineDrawObject::refreshCenter()
{
    std::lock_guard lock(pointsLock());
    center = (start + end) * 0.5f;
}

void LineDrawObject::controlPointTargetVectorMove()
{
    refreshCenter();
    refreshGravity();
}

void LineDrawObject::controlPointTargetObjectMove()
{
    // A shift keeps the direction, so the label's reading side stays.
    refreshCenter();
}

void LineDrawObject::controlPointTargetCreate()
{
    labelObject->setText(fullText());
    labelObject->controlPointTargetCreate();
    refreshCenter();
    refreshGravity();
}

void LineDrawObject::controlPointTargetEdit()
{
    updateTextLabel();
    labelObject->controlPointTargetEdit();
}

std::shared_ptr<ControllPoint> LineDrawObject::controlPointForIndex(std::int64_t index)
{
    // The index only bounds the request: creation touches take the free extension handles in turn.
    if (static_cast<std::uint64_t>(index) > 1)
        return nullptr;
    for (const std::size_t position : { std::size_t { 1 }, std::size_t { 2 } }) {
        if (handles.size() > position && !handles[position]->touchReference())
            return handles[position];
    }
    return nullptr;
}

TemporaryVectorArray LineDrawObject::getMovableObjects()
{
    TemporaryVectorArray points;
    points.push(&start, &end);
    return points;
}

Vector3f LineDrawObject::leftVector()
{
    std::lock_guard lock(pointsLock());
    return (end - start) * (flipped ? -0.5f : 0.5f);
}

Vector3f LineDrawObject::positionVector()
{
    std::lock_guard lock(pointsLock());
    return (start + end) * 0.5f;
}

void LineDrawObject::refreshGravity()
{
    std::lock_guard lock(pointsLock());
    flipped = LineGeometry::flipText(start, end, gravityOrientation());
}

void LineDrawObject::flip()
{
    setGravityOrientation(LineGeometry::partnerOrientation(gravityOrientation()));
    refreshGravity();
}

void LineDrawObject::rotateTheWholeObjectAround0()
{
    const kit::Size size = normalizationOf(drawLink());
    {
        std::lock_guard lock(pointsLock());
        for (Vector3f* point : { &start, &end, &center })
            *point = quarterTurnedPoint(*point, size.width, size.height);
    }
    setGravityOrientation(quarterTurnedGravityOrientation(gravityOrientation()));
}

bool LineDrawObject::dimmed() const
{
    const auto canvas = drawLink();
    return canvas && !selected() && !canvas->selectedArrowStack().empty();
}

RGBAColor LineDrawObject::getShapeBackgroundColor() const { return shapeBackgroundColor(dimmed()); }

RGBAColor LineDrawObject::getShapeForegroundColor() const { return shapeForegroundColor(dimmed()); }

RGBAColor LineDrawObject::shapeBackgroundColor(bool dim) const
{
    return dimmedIf(shapeColor() != 0 ? blackStrokeColor() : whiteStrokeColor(), dim);
}

RGBAColor LineDrawObject::shapeForegroundColor(bool dim) const
{
    return dimmedIf(DrawObject::shapeColor(shapeColor()), dim);
}

void LineDrawObject::goToEditMode()
{
    auto& container = StaticDataContainer::shared();
    const auto self = std::static_pointer_cast<LineDrawObject>(shared_from_this());
    if (const auto open = container.currentEditingView())
        open->dismiss(self);
    DrawObject::goToEditMode();
    const auto panel = getLineDrawEditingView();
    const std::string valueText = text();
    if (valueText == kNoValue || valueText.empty())
        setMetricIndex(container.defaultLineDrawObject().metricIndex());
    if (!panel)
        return;
    container.setCurrentEditingView(panel);
    panel->updateFrame();
    panel->show(self);
}

EditingPanelSlots& LineDrawObject::lineEditingViews()
{
    static EditingPanelSlots slots;
    return slots;
}

std::shared_ptr<ObjectEditingPanel> LineDrawObject::getLineDrawEditingView()
{
    const auto madeBefore = lineEditingViews().panels();
    auto panel = lineEditingViews().panelFor(shared_from_this());
    if (!panel || std::find(madeBefore.begin(), madeBefore.end(), panel) != madeBefore.end())
        return panel;
    // A new line panel lets go of its own resources at the editor's flush, not only of its slot.
    if (auto releasable = std::dynamic_pointer_cast<MainEditingStaticObjectContainerProtocol>(panel))
        StaticDataContainer::addObjectToMainEditingStaticObjectContainer(std::move(releasable));
    return panel;
}

void LineDrawObject::resignResponder()
{
    for (const auto& panel : lineEditingViews().panels()) {
        if (panel)
            panel->resignResponder();
    }
}

void LineDrawObject::becomeResponder()
{
    for (const auto& panel : lineEditingViews().panels()) {
        if (panel)
            panel->becomeResponder();
    }
}

void LineDrawObject::adjustTransitionAccordingToFrameHeight(double height)
{
    auto& container = StaticDataContainer::shared();
    const double screen = isLandscape(container.curentInterfaceOrientation()) ? container.screenWidth()
                                                                              : container.screenHeight();
    const double share = height / screen;
    switchTransitionToPercentage(1 - share > 0.4 ? 30 : share * 100);
}

void LineDrawObject::switchTransitionToPercentage(double percentage)
{
    setEditingTransitionPercentage(static_cast<float>(percentage / 100));
    switchTransitionToEditMode();
}

void LineDrawObject::switchTransitionToEditMode()
{
    auto& container = StaticDataContainer::shared();
    const auto canvas = container.mainDrawView();
    if (!canvas)
        return;
    Vector3f left = leftVector();
    if (lengthSquared(left) < 0.09f)
        left = normalizedToLength(left, 0.3f);
    float stretch = 1.1f;
    if (!isLandscape(container.curentInterfaceOrientation())) {
        const kit::Rect frame = canvas->frame();
        stretch = static_cast<float>(1.1 * frame.size.height / frame.size.width);
    }
    const Vector3f offset = cross(left * stretch, innerVector());
    canvas->polarTransitionWithOrientationToPosition(
        positionVector() + offset * editingTransitionPercentage(), left * 1.1f);
}

std::shared_ptr<LineDrawObject> LineDrawObject::makePiece(LineEnds ends) const
{
    auto piece = makeWithSourcePoint(ends.start, ends.end);
    piece->setPrefixText(prefixText());
    piece->setSufixText(sufixText());
    return piece;
}

void LineDrawObject::addCreatedLine(const std::shared_ptr<LineDrawObject>& line) const
{
    if (const auto canvas = StaticDataContainer::shared().mainDrawView())
        canvas->addDrawObject(line);
    if (const auto canvas = drawLink())
        canvas->pushObjectToUndoStackThatWasJustCreated(line);
}

void LineDrawObject::duplicateArrowToTagDirection(std::int64_t tag)
{
    const auto ends = LineGeometry::duplicatedLine({ startPoint(), endPoint() }, flipped, tag);
    if (!ends)
        return;
    auto duplicate = makePiece(*ends);
    // The parts as they are, read in the new line's own unit.
    duplicate->setFractionedString(fractionedString().copy());
    addCreatedLine(duplicate);
    duplicate->goToEditMode();
}

void LineDrawObject::segmentToArrowCount(std::int64_t count)
{
    Vector3f middle;
    {
        std::lock_guard lock(pointsLock());
        middle = center;
    }
    const auto split = LineGeometry::split({ startPoint(), endPoint() }, middle, count);
    if (!split)
        return;
    std::optional<double> share;
    if (text() != kNoValue)
        share = universalValue() / static_cast<double>(count);
    for (const auto& ends : split->pieces) {
        auto piece = makePiece(ends);
        if (share)
            piece->setWithUniversalValue(*share);
        addCreatedLine(piece);
    }
    {
        std::lock_guard lock(pointsLock());
        start = split->kept.start;
        end = split->kept.end;
    }
    if (share)
        setWithUniversalValue(*share);
    controlPointTargetCreate();
    goToEditMode();
}

std::optional<RawDataSegment> LineDrawObject::createRawDataSegment()
{
    LineSegmentRecord record;
    {
        std::lock_guard lock(pointsLock());
        record.startPoint = start;
        record.endPoint = end;
    }
    record.maxScale = maxScale();
    record.lineShape = shape;
    record.gravityOrientation = gravityOrientation();
    record.labelPosition = position;
    record.shapeColor = shapeColor();
    {
        std::lock_guard lock(valueMutex);
        record.metricIndex = value.length.metricIndex;
        record.prefixText = value.prefixText;
        record.sufixText = value.sufixText;
        record.fractionedString = value.length.fractionedString;
    }
    record.label = labelObject->createRawDataSegment().value_or(RawDataSegment());
    return record.createRawDataSegment(normalizationOf(StaticDataContainer::shared().mainDrawView()));
}

kit::Expected<void> LineDrawObject::loadFromRawDataSegment(const RawDataSegment& segment)
{
    auto record = LineSegmentRecord::load(segment, normalizationOf(StaticDataContainer::shared().mainDrawView()));
    if (!record)
        return tl::unexpected(record.error());
    // The label goes first: a label that does not load leaves the whole line as it was.
    if (auto label = labelObject->loadFromRawDataSegment(record->label); !label)
        return label;
    labelObject->setFontSize(labelFontSize());
    {
        std::lock_guard lock(pointsLock());
        start.x = record->startPoint.x;
        start.y = record->startPoint.y;
        end.x = record->endPoint.x;
        end.y = record->endPoint.y;
    }
    setMaxScale(record->maxScale);
    setGravityOrientation(record->gravityOrientation);
    setLabelPosition(record->labelPosition);
    setLineShape(record->lineShape);
    setShapeColor(record->shapeColor);
    std::lock_guard lock(valueMutex);
    value.length.metricIndex = record->metricIndex;
    value.prefixText = std::move(record->prefixText);
    value.sufixText = std::move(record->sufixText);
    value.length.fractionedString = std::move(record->fractionedString);
    return {};
}

void LineDrawObject::draw()
{
    const auto canvas = drawLink();
    auto* lineProgram = canvas ? canvas->shaderLinkercolorMapTexture() : nullptr;
    auto* labelProgram = canvas ? canvas->shaderLinkerTexture() : nullptr;
    if (!lineProgram || !labelProgram)
        return;
    LineDrawInput input;
    {
        std::lock_guard lock(pointsLock());
        input.startPoint = start;
        input.endPoint = end;
    }
    if (input.startPoint == input.endPoint)
        return;
    input.scale = std::min(1 / editingZoom(), maxScale());
    input.lineShape = shape;
    input.labelPosition = position;
    const kit::Size labelSize = labelObject->getGLFrameSize();
    input.labelWidth = static_cast<float>(labelSize.width);
    input.labelHeight = static_cast<float>(labelSize.height);
    input.labelEmpty = !labelObject->text();
    input.flipText = flipped;
    input.proportions = lineProportions();
    input.labelOffsetFactor = FMSDCont::shared().iPad() ? 1.0f : 1.7f;

    const bool dim = dimmed();
    LineQuadRenderer sink(*canvas, *lineProgram, input.lineShape == LineTessellation::kDashShape,
        shapeBackgroundColor(dim), shapeForegroundColor(dim));
    const auto placement = LineTessellation::tessellate(input, sink);
    if (!placement)
        return;

    auto& model = canvas->modelMatrix();
    matrixSystemPush(model);
    const Vector3f axis = placement->axis;
    matrixSystemMultiplyFrame(model, placement->origin.x, placement->origin.y, placement->origin.z, axis.x, axis.y,
        -axis.y, axis.x);
    matrixSystemTranslate(model, 0, placement->offset, 0);
    if (placement->rotated)
        matrixSystemRotateDegrees(model, 180, 0, 0, 1);
    static constexpr RGBAColor kDimmedBlend { 1, 1, 1, kDimmedAlpha };
    static constexpr RGBAColor kFullBlend { 1, 1, 1, 1 };
    if (dim)
        labelProgram->setBlendColor(kDimmedBlend.data());
    matrixSystemScale(model, input.scale, input.scale, 1);
    labelObject->draw();
    if (dim)
        labelProgram->setBlendColor(kFullBlend.data());
    matrixSystemPop(model);
}
