/*
 * Gives a four-cornered object its geometry, drag handles, editing view and handle pictures. Its
 * shape is held in the base's point table as four corners and their centre. Handles shift these
 * points, and the target callbacks then go through `changeCorners` to bring the centre back in
 * line. Readers take a copy with `corners`, so drawing and view moves work on one consistent set
 * without holding the lock. `goToEditMode` opens the kind's panel and sets the steady handle
 * strength that `drawControlPoints` reads on later frames.
 */
#include "app/drawing/FramedDrawObject.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/FrameHandleSprites.h"
#include "app/drawing/GeometryMisc.h"
#include "app/drawing/MainDrawView.h"
#include "app/foundation/DismissableView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/ShaderLinker.h"
#include "app/model/QuarterTurn.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace {

// The part of the screen the panel takes when it opens.
constexpr double kEditTransitionPercentage = 30;

// Draws one picture by turning the sprite's centre and half axes into a model matrix. The push and
// pop must stay paired, or the next sprite would be placed relative to this one.
void drawSprite(MainDrawView& canvas, SingleTextureShaderLinker& program, const FrameHandleSprite& sprite)
{
    auto& model = canvas.modelMatrix();
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(model, sprite.center.x, sprite.center.y, sprite.center.z, sprite.xAxis.x, sprite.xAxis.y,
        sprite.yAxis.x, sprite.yAxis.y);
    // Read after the multiplication so that the combined matrix includes this sprite's placement.
    const Matrix4 scene = canvas.currentProjectionModelMatrix();
    program.setSceneMatrix(scene.m.data());
    program.setTexture(DrawObject::controlPointTextureForType(sprite.textureType));
    const float* square = GeometryMisc::squareTexturedBuffer();
    // Each vertex is four floats, two for position and then two for texture, which is why the
    // texture pointer starts at `square + 2`.
    constexpr int kStride = 4 * sizeof(float);
    program.pushPositionCoordinates(2, kStride, square);
    program.pushTextureCoordinates(kStride, square + 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    matrixSystemPop(model);
}

} // namespace

// Accepts any two opposite corners in either order. The origin takes the smaller x and the larger
// y: (1, 2) and (3, 5) give origin (1, 5), width 2 and height 3.
kit::Rect FramedDrawObject::rectFromPoints(Vector3f a, Vector3f b)
{
    return kit::Rect::make(std::min(a.x, b.x), std::max(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

FramedDrawObject::FramedDrawObject()
    : DrawObject(kPointCount)
{
}

// Takes the table itself instead of locking, so it can be used inside `withPoints`, where a call
// to `corners` would ask for the same lock again.
FrameCorners FramedDrawObject::cornersOf(const Points& points)
{
    return { points[kLu], points[kLd], points[kRu], points[kRd], points[kCenter] };
}

// Needs an object already owned by a `std::shared_ptr`, so it cannot be called from a constructor:
// `shared_from_this` would throw there.
void FramedDrawObject::createControllPoints(MoveGrip grip)
{
    const auto self = shared_from_this();
    // The eight indexes read as four pairs, one for each side of the frame; the centre grip is a
    // single point.
    const ControllPoint::PointIndexes moveLines = grip == MoveGrip::center
        ? ControllPoint::PointIndexes { kCenter }
        : ControllPoint::PointIndexes { kLu, kLd, kLd, kRd, kRd, kRu, kRu, kLu };
    moveHandle = std::make_shared<ObjectMoveControllPoint>(moveLines, self);
    moveHandle->setRadialMode(true);
    if (grip == MoveGrip::sides)
        moveHandle->setRadius(0);
    editHandle = std::make_shared<EditControllPoint>(kCenter, self);
    editHandle->setUseOwnerRadialHit(true);
    handles = {
        std::make_shared<SideMoveControllPoint>(kLd, kLu, self),
        std::make_shared<SideMoveControllPoint>(kRu, kLu, self),
        std::make_shared<SideMoveControllPoint>(kLd, kRd, self),
        std::make_shared<SideMoveControllPoint>(kRd, kRu, self),
        std::make_shared<ObjectRotateControllPoint>(kLu, kCenter, self),
        std::make_shared<SizeChangeControllPoint>(std::array<PointIndex, 4> { kLd, kRd, kRu, kRd }, kRd, self),
        moveHandle,
        editHandle,
    };
    // Stops before the last entry, because `editHandle` is registered as a tap handle below. It
    // must therefore stay last in the list.
    for (std::size_t index = 0; index + 1 < handles.size(); ++index)
        MainDrawView::addControllPoint(handles[index]);
    MainDrawView::addTapControllPoint(editHandle);
}

void FramedDrawObject::setFrame(const kit::Rect& rect)
{
    setCorners(FrameCorners::fromRect(rect, StaticDataContainer::shared().curentInterfaceOrientation()));
    refreshIfNeeded();
}

// Reports a size at origin 0, 0, not the object's place. With a canvas the size is in view units;
// without one it stays in drawing units.
kit::Rect FramedDrawObject::frame()
{
    const kit::Size size = getGLFrameSize();
    const auto canvas = drawLink();
    if (!canvas)
        return kit::Rect::make(0, 0, size.width, size.height);
    return kit::Rect::make(0, 0, canvas->GLLenghtToView(static_cast<float>(size.width)),
        canvas->GLLenghtToView(static_cast<float>(size.height)));
}

kit::Size FramedDrawObject::getGLFrameSize() const
{
    const FrameCorners c = corners();
    return { c.width(), c.height() };
}

FrameCorners FramedDrawObject::corners() const
{
    return withPoints([](const Points& points) { return cornersOf(points); });
}

kit::Rect FramedDrawObject::creationFrame() const
{
    return madeWith.copy();
}

void FramedDrawObject::setCreationFrame(const kit::Rect& rect)
{
    madeWith.with([&](kit::Rect& made) { made = rect; });
}

void FramedDrawObject::setCorners(const FrameCorners& corners)
{
    changeCorners([&](FrameCorners& c) { c = corners; });
}

// Every change to the corners made here happens under one lock, together with the new centre, so
// another thread cannot read new corners with an old centre. `change` runs while that lock is
// held: it must do plain arithmetic and not call `corners` or a virtual function. A centre it sets
// itself is recomputed afterwards.
void FramedDrawObject::changeCorners(const std::function<void(FrameCorners&)>& change)
{
    withPoints([&](Points& points) {
        FrameCorners c = cornersOf(points);
        change(c);
        c.recomputeCenter();
        points[kLu] = c.lu;
        points[kLd] = c.ld;
        points[kRu] = c.ru;
        points[kRd] = c.rd;
        points[kCenter] = c.center;
    });
}

void FramedDrawObject::recomputeCenter()
{
    // The empty change writes the corners back as they were; the recomputation inside
    // `changeCorners` does the work.
    changeCorners([](FrameCorners&) {});
}

kit::Size FramedDrawObject::normalization() const
{
    const auto canvas = drawLink();
    return canvas ? canvas->normalizationSize() : kit::Size { 1, 1 };
}

std::vector<DrawObject::PointIndex> FramedDrawObject::getMovableObjects() { return { kLu, kLd, kRu, kRd, kCenter }; }

Vector3f FramedDrawObject::positionVector()
{
    return corners().center;
}

Vector3f FramedDrawObject::leftVector()
{
    return corners().leftVector();
}

bool FramedDrawObject::radialHitForPosition(Vector3f position)
{
    // Copied before the lock is taken, so the whole test uses one shape.
    const std::int32_t frameShape = shape;
    return withPoints([&](const Points& points) { return cornersOf(points).contains(position, frameShape); });
}

void FramedDrawObject::rotateTheWholeObjectAround0()
{
    // Fetched before the change because the function passed to `changeCorners` runs under the
    // points' lock and should not reach for the canvas. Without a canvas the size is 1 by 1.
    const kit::Size size = normalization();
    changeCorners([size](FrameCorners& c) { c.quarterTurn(size); });
    setGravityOrientation(quarterTurnedGravityOrientation(gravityOrientation()));
}

void FramedDrawObject::controlPointTargetObjectMove()
{
    recomputeCenter();
}

void FramedDrawObject::controlPointTargetSideMove()
{
    recomputeCenter();
}

void FramedDrawObject::controlPointTargetRotate()
{
    const auto canvas = drawLink();
    // Both branches leave a fresh centre, since snapping goes through `changeCorners` as well.
    if (canvas && canvas->viewModelTriggerEnabled(1))
        changeCorners([](FrameCorners& c) { c.snapRotation(); });
    else
        recomputeCenter();
}

void FramedDrawObject::goToEditMode()
{
    // Comes first so that the panel already on the screen is dismissed before this object's own
    // panel is presented.
    enterEditModeFromOpenPanel();
    switchTransitionToPercentage(kEditTransitionPercentage);
    const auto self = shared_from_this();
    EditingPanelSlots::present(editingPanelSlots().panelFor(self), self);
    // Any negative strength is steady, and -1 gives the full opacity of 0.7; the handles stay
    // visible until something sets another strength.
    setControlPointDrawStrenght(-1);
}

void FramedDrawObject::switchTransitionToEditMode()
{
    const auto canvas = drawLink();
    if (!canvas)
        return;
    const FrameCorners c = corners();
    Vector3f top = c.ru - c.lu;
    // Compares squares, so 0.01 means a length of 0.1. A shorter top side is stretched to 0.1,
    // which keeps the vector handed to the canvas at least 0.11 long after the factor 1.1.
    if (lengthSquared(top) < 0.01f)
        top = normalizedToLength(top, 0.1f);
    // With the normal as the second operand the cross product turns the top vector clockwise, so
    // the target shifts from the middle of the frame away from the top side. Swapping the operands
    // would shift it the other way.
    const Vector3f target = (c.lu + c.rd) / 2
        + cross(top * transitionStretch(canvas->frame()), kPlaneNormal) * editingTransitionPercentage();
    canvas->polarTransitionWithOrientationToPosition(target, top * 1.1f);
}

void FramedDrawObject::adjustTransitionAccordingToFrameHeight(double height)
{
    // The share is a fraction and the transition expects percent: a panel covering 0.3 of the
    // screen gives 30, the same value used on opening.
    switchTransitionToPercentage(panelShareOfScreen(height) * 100);
}

void FramedDrawObject::drawControlPoints()
{
    const float before = controlPointDrawStrenght();
    float strength = before;
    const float opacity = advanceHandleFade(strength);
    // Written back only while fading: a steady strength must not overwrite the 1 or 2 that the
    // panel or a touch may have set on the main thread meanwhile.
    const auto canvas = drawLink();
    if (strength != before) {
        setControlPointDrawStrenght(strength);
        if (canvas)
            canvas->setNeedsFrame(); // the fade goes on in the next frame
    }
    auto* program = canvas ? canvas->shaderLinkerTexture() : nullptr;
    if (opacity == 0 || !program)
        return;
    const float blend[] = { 1, 1, 1, opacity };
    program->setBlendColor(blend);
    program->useProgram();
    for (const auto& sprite : frameHandleSprites(corners(), DrawObject::Zoom(), FMSDCont::shared().iPad()))
        drawSprite(*canvas, *program, sprite);
    // The linker belongs to the canvas and serves other textured objects, so the faded tint must
    // not stay set after the handles.
    program->setBlendColor(kOpaque);
}

// Leaves the pushed matrix on the stack; the caller pops it after drawing. The x axis has unit
// length, so the frame moves and turns what is drawn without scaling it.
void FramedDrawObject::pushFrameOfReference(GLKMatrixSystem& model)
{
    const FrameCorners c = corners();
    const Vector3f x = normalized(c.leftVector());
    // y a quarter turn anticlockwise from x, as the canvas's own y is from its x: a basis turned the
    // other way would mirror every quad drawn in it, text included.
    const Vector3f y = cross(kPlaneNormal, x);
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(model, c.center.x, c.center.y, c.center.z, x.x, x.y, y.x, y.y);
}

void FramedDrawObject::tessellate(BufferSize border, float borderWidth, BufferSize fill)
{
    // Both buffers are emptied before the shape is chosen, so an unknown frame type leaves nothing
    // to draw instead of the previous outline. The geometry is built from sizes alone and carries
    // no position or rotation.
    frameBuffer.clear();
    frameBackgroundBuffer.clear();
    switch (frameType()) {
    case FrameCorners::kRectangle:
        GeometryMisc::rectBufferWithWidth(border.width, border.height, borderWidth, frameBuffer);
        GeometryMisc::rectFillBufferWithWidth(fill.width, fill.height, frameBackgroundBuffer);
        break;
    case FrameCorners::kRoundedRectangle:
        GeometryMisc::roundedRectBufferWithWidth(
            border.width, border.height, borderWidth, border.cornerRadius, frameBuffer);
        GeometryMisc::roundedRectFillBufferWithWidth(fill.width, fill.height, fill.cornerRadius, frameBackgroundBuffer);
        break;
    case FrameCorners::kEllipse:
        GeometryMisc::elipseBufferWithWidth(border.width, border.height, borderWidth, frameBuffer);
        GeometryMisc::elipseFillBufferWithWidth(fill.width, fill.height, frameBackgroundBuffer);
        break;
    default:
        break;
    }
}
