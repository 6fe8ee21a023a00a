/*
 * Implements a dimension line: two end points, a centre derived from them, and a label showing a
 * typed length between a prefix and a suffix. Edits change the points or the value, and the
 * controlPointTarget methods then bring the centre, the reading side and the label text up to
 * date. Drawing copies the state into one input, lets LineTessellation produce the shape and the
 * label's placement, and draws the label on top. A line can also be duplicated or split, which
 * creates new lines, adds them to the canvas and reopens the editor.
 */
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
#include "app/model/LineValue.h"
#include "app/model/QuarterTurn.h"

#include <algorithm>

namespace {

// Stands in the value while no length has been entered. The constructor puts it there, and
// prepareEditing and segmentToArrowCount compare the text with it.
constexpr const char* kNoValue = "?";

// Without a canvas the size falls back to 1 by 1, so storing, loading and rotating still get a
// non-zero size.
kit::Size normalizationOf(const std::shared_ptr<MainDrawView>& canvas)
{
    return canvas ? canvas->normalizationSize() : kit::Size { 1, 1 };
}

LineProportions lineProportions()
{
    // The values are matched to the fields of LineProportions by position, so the order here must
    // follow the order of the declaration.
    return { DrawObject::lineWidth(), DrawObject::arrowLength(), DrawObject::arrowHeight(),
        DrawObject::arrow1Offset(), DrawObject::lineArrowLength(), DrawObject::lineArrowHeight(),
        DrawObject::lineArrowOffset(), DrawObject::lineCrossArrowLength(), DrawObject::lineCrossArrowHeight(),
        DrawObject::lineCrossArrowOffset(), DrawObject::lineCloseSegmentLength() };
}

RGBAColor dimmedIf(RGBAColor color, bool dim)
{
    if (dim)
        color[3] *= LabelledObject::kDimmedAlpha;
    return color;
}

} // namespace

// A new line takes unit, shape and colour from the shared defaults and starts with "?" as its
// value.
LineDrawObject::LineDrawObject()
    : LabelledObject(0.4, kPointCount)
{
    const auto& defaults = StaticDataContainer::shared().defaultLineDrawObject();
    fields.with([&](Fields& f) {
        f.typed.fractionedString.append(kNoValue);
        f.typed.metricIndex = defaults.metricIndex();
    });
    shape = lineShapeFromStored(defaults.lineShape());
    setShapeColor(defaults.shapeColor());
}

// Registering handles calls shared_from_this, which works only once a shared_ptr owns the line, so
// it cannot happen in the constructor. A line made here has the three base handles but none for
// its ends yet.
std::shared_ptr<LineDrawObject> LineDrawObject::make()
{
    std::shared_ptr<LineDrawObject> line(new LineDrawObject());
    line->registerBaseHandles();
    return line;
}

std::shared_ptr<LineDrawObject> LineDrawObject::makeWithSourcePoint(Vector3f startPoint, Vector3f destinationPoint)
{
    auto line = make();
    line->setStartPoint(startPoint);
    line->setEndPoint(destinationPoint);
    line->registerEndHandles();
    return line;
}

// Registers exactly three handles, and controlPointForIndex counts on them standing before the end
// handles. Adding or removing one here means changing kFirstEndHandle there.
void LineDrawObject::registerBaseHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    auto centre = std::make_shared<EditControllPoint>(kCenter, self);
    auto extendedEdit = std::make_shared<EditControllPoint>(kExtendedCenter, self);
    auto extendedResize = std::make_shared<VectorMoveControllPointSubsystem>(kExtendedResize, self);
    // The extension line is never switched on.
    extendedEdit->setDisabled(true);
    extendedResize->setDisabled(true);
    registerHandle(std::move(centre), HandleRegistry::tap);
    registerHandle(std::move(extendedEdit), HandleRegistry::tap);
    registerHandle(std::move(extendedResize), HandleRegistry::drag);
}

// Must follow registerBaseHandles, with the start handle first and the end handle second, because
// controlPointForIndex finds them by position.
void LineDrawObject::registerEndHandles()
{
    const auto self = std::static_pointer_cast<DrawObject>(shared_from_this());
    registerHandle(std::make_shared<VectorMoveControllPoint>(kStart, self), HandleRegistry::drag);
    registerHandle(std::make_shared<VectorMoveControllPoint>(kEnd, self), HandleRegistry::drag);
    registerHandle(
        std::make_shared<ObjectMoveControllPoint>(ControllPoint::PointIndexes { kStart, kEnd }, self), HandleRegistry::drag);
    registerHandle(std::make_shared<ShapeEditControllPoint>(kStart, kEnd, self), HandleRegistry::tap);
}

Vector3f LineDrawObject::startPoint() const { return point(kStart); }

void LineDrawObject::setStartPoint(Vector3f value)
{
    withPoints([&](Points& points) { points[kStart] = value; });
}

Vector3f LineDrawObject::endPoint() const { return point(kEnd); }

void LineDrawObject::setEndPoint(Vector3f value)
{
    withPoints([&](Points& points) { points[kEnd] = value; });
}

float LineDrawObject::lenght() const
{
    // Both ends are read in one withPoints call, so the length belongs to a single state of the
    // line.
    return withPoints([](const Points& points) { return length(points[kEnd] - points[kStart]); });
}

double LineDrawObject::universalValue() const
{
    return fields.with([](const Fields& f) { return f.typed.universalValue(); });
}

// Prefix, suffix and value are read under one lock; separate getters could mix old and new parts
// while the panel is changing them.
std::string LineDrawObject::fullText() const
{
    return fields.with([](const Fields& f) { return LineValue { f.prefixText, f.sufixText, f.typed }.fullText(); });
}

void LineDrawObject::updateTextLabel()
{
    labelObject->setText(fullText());
    labelObject->controlPointTargetEdit();
}

// A line whose value is 0 refuses selection, while deselecting goes through whatever the value.
void LineDrawObject::setSelected(bool selected)
{
    if (selected && universalValue() == 0)
        return;
    DrawObject::setSelected(selected);
}

void LineDrawObject::setShapeColor(std::int32_t color)
{
    LabelledObject::setShapeColor(color);
    // The outline contrasts with the line: colour 0 gets a translucent white one, every other
    // colour a translucent black one.
    setStrokeColor(color != 0 ? RGBAColor { 0, 0, 0, 0.7f } : RGBAColor { 1, 1, 1, 0.7f });
}

void LineDrawObject::setValueWithUniversalValue(double metres)
{
    setWithUniversalValue(metres);
    controlPointTargetEdit();
}

void LineDrawObject::refreshCenter()
{
    withPoints([](Points& points) { points[kCenter] = (points[kStart] + points[kEnd]) * 0.5f; });
}

// Moving one end can turn the line, so the reading side is worked out again along with the centre.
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

// The text is set before the label's own creation step, so that step already has the full text to
// work with.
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
    // The ends follow the three handles that stand before them (the centre and the extension line).
    constexpr std::int64_t kFirstEndHandle = 3;
    // Index 0 leads to handle 3 and index 1 to handle 4. A line holding only its three base
    // handles fails the size test and gives null.
    if (index < 0 || index > 1 || handles.size() <= static_cast<std::size_t>(kFirstEndHandle + index))
        return nullptr;
    return handles[static_cast<std::size_t>(kFirstEndHandle + index)];
}

std::vector<DrawObject::PointIndex> LineDrawObject::getMovableObjects() { return { kStart, kEnd }; }

std::vector<Vector3f> LineDrawObject::advancedSnapPoints() { return { point(kCenter) }; }

// Half the line's vector, pointing the way the text reads: a line from (0, 0) to (2, 0) gives (1,
// 0), or (-1, 0) when flipped.
Vector3f LineDrawObject::leftVector()
{
    const float half = flipped ? -0.5f : 0.5f;
    return withPoints([half](const Points& points) { return (points[kEnd] - points[kStart]) * half; });
}

Vector3f LineDrawObject::positionVector()
{
    return withPoints([](const Points& points) { return (points[kStart] + points[kEnd]) * 0.5f; });
}

// Stores the result in flipped, which drawing, leftVector and duplication read, so this has to run
// after the ends or the orientation change.
void LineDrawObject::refreshGravity()
{
    const std::int64_t orientation = gravityOrientation();
    flipped = withPoints(
        [orientation](const Points& points) { return LineGeometry::flipText(points[kStart], points[kEnd], orientation); });
}

// Changes the stored orientation instead of toggling flipped directly, because the next
// refreshGravity would overwrite a plain toggle.
void LineDrawObject::flip()
{
    setGravityOrientation(LineGeometry::partnerOrientation(gravityOrientation()));
    refreshGravity();
}

void LineDrawObject::rotateTheWholeObjectAround0()
{
    const kit::Size size = normalizationOf(drawLink());
    {
        withPoints([size](Points& points) {
            // The centre is turned with the ends and so stays their midpoint without a call to
            // refreshCenter.
            for (const PointIndex index : { kStart, kEnd, kCenter })
                points[index] = quarterTurnedPoint(points[index], size.width, size.height);
        });
    }
    setGravityOrientation(quarterTurnedGravityOrientation(gravityOrientation()));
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

// A line without a value takes the current default unit, which may have changed since the line was
// made. A line that has a value keeps its own unit.
void LineDrawObject::prepareEditing()
{
    const std::string valueText = text();
    if (valueText == kNoValue || valueText.empty())
        setMetricIndex(StaticDataContainer::shared().defaultLineDrawObject().metricIndex());
}

EditingPanelSlots& LineDrawObject::lineEditingViews()
{
    static EditingPanelSlots slots;
    return slots;
}

std::shared_ptr<ObjectEditingPanel> LineDrawObject::getLineDrawEditingView()
{
    // This copy must be taken before panelFor, which may make a panel. A panel found in the copy
    // existed before and is not registered a second time.
    const auto madeBefore = lineEditingViews().panels();
    auto panel = lineEditingViews().panelFor(shared_from_this());
    if (!panel || std::find(madeBefore.begin(), madeBefore.end(), panel) != madeBefore.end())
        return panel;
    // A new line panel lets go of its own resources at the editor's flush, not only of its slot.
    if (auto releasable = std::dynamic_pointer_cast<MainEditingStaticObjectContainerProtocol>(panel))
        StaticDataContainer::addObjectToMainEditingStaticObjectContainer(std::move(releasable));
    return panel;
}

void LineDrawObject::switchTransitionToEditMode()
{
    const auto canvas = StaticDataContainer::shared().mainDrawView();
    if (!canvas)
        return;
    Vector3f left = leftVector();
    // The vector is half the line, so lines shorter than 0.6 are treated as that long and the view
    // does not move in too close. A line of 0.4 gives 0.2, whose square 0.04 is below 0.09, and is
    // stretched to 0.3.
    if (lengthSquared(left) < 0.09f)
        left = normalizedToLength(left, 0.3f);
    // The cross product is perpendicular to the line, so the view shifts sideways from it, by the
    // share editingTransitionPercentage() gives.
    const Vector3f offset = cross(left * transitionStretch(canvas->frame()), innerVector());
    canvas->polarTransitionWithOrientationToPosition(
        positionVector() + offset * editingTransitionPercentage(), left * 1.1f);
}

// Only prefix and suffix come from this line. Unit, shape and colour are the shared defaults set
// by the constructor, and the value is "?" until the caller sets one.
std::shared_ptr<LineDrawObject> LineDrawObject::makePiece(LineEnds ends) const
{
    auto piece = makeWithSourcePoint(ends.start, ends.end);
    piece->setPrefixText(prefixText());
    piece->setSufixText(sufixText());
    return piece;
}

// The line goes to the shared main canvas, but its undo entry goes to the canvas this line is
// linked to; each step is skipped when its canvas is absent.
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
    const auto split = LineGeometry::split({ startPoint(), endPoint() }, point(kCenter), count);
    if (!split)
        return;
    // Worked out before any point or value changes: 6 metres split into 3 gives 2 metres for each
    // part. With "?" there is no share, and the parts keep their "?".
    std::optional<double> share;
    if (text() != kNoValue)
        share = universalValue() / static_cast<double>(count);
    for (const auto& ends : split->pieces) {
        auto piece = makePiece(ends);
        if (share)
            piece->setWithUniversalValue(*share);
        addCreatedLine(piece);
    }
    // This line is not replaced but shrinks to the kept part. Both ends change in one call, so no
    // reader sees one old and one new end.
    withPoints([&](Points& points) {
        points[kStart] = split->kept.start;
        points[kEnd] = split->kept.end;
    });
    if (share)
        setWithUniversalValue(*share);
    // Brings the label text, the centre and the reading side in line with the shortened line
    // before the panel opens.
    controlPointTargetCreate();
    goToEditMode();
}

std::optional<RawDataSegment> LineDrawObject::createRawDataSegment()
{
    LineSegmentRecord record;
    withPoints([&](const Points& points) {
        record.startPoint = points[kStart];
        record.endPoint = points[kEnd];
    });
    record.lineShape = shape;
    record.labelPosition = position;
    storeStyle(record);
    storeValue(record);
    // Storing and loading both take their size from the shared main canvas, not from drawLink(),
    // so the two conversions match when that size is the same.
    return record.createRawDataSegment(normalizationOf(StaticDataContainer::shared().mainDrawView()));
}

kit::Expected<void> LineDrawObject::loadFromRawDataSegment(const RawDataSegment& segment)
{
    auto record = LineSegmentRecord::load(segment, normalizationOf(StaticDataContainer::shared().mainDrawView()));
    if (!record)
        return tl::unexpected(record.error());
    // Comes before the points and the value are touched, so a damaged label segment leaves the
    // line unchanged.
    if (auto style = loadStyle(*record); !style)
        return style;
    withPoints([&](Points& points) {
        for (auto [index, stored] : { std::pair { kStart, record->startPoint }, std::pair { kEnd, record->endPoint } }) {
            // Only x and y are stored, so z keeps its present value. The centre, the reading side
            // and the label text are not refreshed here; controlPointTargetCreate does that.
            points[index].x = stored.x;
            points[index].y = stored.y;
        }
    });
    setLabelPosition(record->labelPosition);
    setLineShape(record->lineShape);
    loadValue(*record);
    return {};
}

void LineDrawObject::draw()
{
    const auto context = drawingContext();
    auto* quadProgram = context ? context->canvas->shaderLinkerLineQuads() : nullptr;
    if (!quadProgram)
        return;
    LineDrawInput input;
    withPoints([&](const Points& points) {
        input.startPoint = points[kStart];
        input.endPoint = points[kEnd];
    });
    // A line of no length has no direction along which to lay out its shape or its label.
    if (input.startPoint == input.endPoint)
        return;
    // The shape shrinks as the zoom grows, which keeps its size on screen: zoom 4 gives 0.25. When
    // zoomed out, maxScale is the limit.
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
    LineQuadRenderer sink(*context->canvas, *quadProgram, input.lineShape == LineTessellation::kDashShape,
        shapeBackgroundColor(dim), shapeForegroundColor(dim));
    const auto placement = LineTessellation::tessellate(input, sink);
    // Drawn before the placement is tested, so the line still appears when its label has no place.
    sink.draw();
    if (!placement)
        return;

    auto& model = context->canvas->modelMatrix();
    matrixSystemPush(model);
    const Vector3f axis = placement->axis;
    // Sets the label's x axis along the line and its y axis a quarter turn further: axis (0, 1)
    // gives (-1, 0).
    matrixSystemMultiplyFrame(model, placement->origin.x, placement->origin.y, placement->origin.z, axis.x, axis.y,
        -axis.y, axis.x);
    matrixSystemTranslate(model, 0, placement->offset, 0);
    // The half turn comes after the offset, so it spins the text about its own place; turned
    // first, the offset would carry the label to the other side of the line.
    if (placement->rotated)
        matrixSystemRotateDegrees(model, 180, 0, 0, 1);
    // The same scale as the shape, so that label and line keep their proportions at any zoom.
    matrixSystemScale(model, input.scale, input.scale, 1);
    drawLabel(context->labelProgram, dim);
    matrixSystemPop(model);
}
