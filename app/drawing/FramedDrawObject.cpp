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

constexpr Vector3f kUp { 0, 0, 1 };
constexpr float kOpaque[] = { 1, 1, 1, 1 };
// The part of the screen the panel takes when it opens.
constexpr double kEditTransitionPercentage = 30;

bool landscape(int interfaceOrientation)
{
    return interfaceOrientation == 3 || interfaceOrientation == 4;
}

void drawSprite(MainDrawView& canvas, SingleTextureShaderLinker& program, const FrameHandleSprite& sprite)
{
    auto& model = canvas.modelMatrix();
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(model, sprite.center.x, sprite.center.y, sprite.center.z, sprite.xAxis.x, sprite.xAxis.y,
        sprite.yAxis.x, sprite.yAxis.y);
    const Matrix4 scene = canvas.currentProjectionModelMatrix();
    program.setSceneMatrix(scene.m.data());
    program.setTexture(DrawObject::controlPointTextureForType(sprite.textureType));
    const float* square = GeometryMisc::squareTexturedBuffer();
    constexpr int kStride = 4 * sizeof(float);
    program.pushPositionCoordinates(2, kStride, square);
    program.pushTextureCoordinates(kStride, square + 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    matrixSystemPop(model);
}

} // namespace

kit::Rect FramedDrawObject::rectFromPoints(Vector3f a, Vector3f b)
{
    return kit::Rect::make(std::min(a.x, b.x), std::max(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

void FramedDrawObject::createControllPoints(MoveGrip grip)
{
    const auto self = shared_from_this();
    std::lock_guard lock(pointsLock());
    FrameCorners& c = frameCorners;
    TemporaryVectorArray resizeLines;
    resizeLines.push(&c.ld, &c.rd);
    resizeLines.push(&c.ru, &c.rd);
    TemporaryVectorArray moveLines;
    if (grip == MoveGrip::center) {
        moveLines.push(&c.center);
    } else {
        moveLines.push(&c.lu, &c.ld);
        moveLines.push(&c.ld, &c.rd);
        moveLines.push(&c.rd, &c.ru);
        moveLines.push(&c.ru, &c.lu);
    }
    moveHandle = std::make_shared<ObjectMoveControllPoint>(moveLines, self);
    moveHandle->setRadialMode(true);
    if (grip == MoveGrip::sides)
        moveHandle->setRadius(0);
    editHandle = std::make_shared<EditControllPoint>(&c.center, self);
    editHandle->setUseOwnerRadialHit(true);
    handles = {
        std::make_shared<SideMoveControllPoint>(&c.ld, &c.lu, self),
        std::make_shared<SideMoveControllPoint>(&c.ru, &c.lu, self),
        std::make_shared<SideMoveControllPoint>(&c.ld, &c.rd, self),
        std::make_shared<SideMoveControllPoint>(&c.rd, &c.ru, self),
        std::make_shared<ObjectRotateControllPoint>(&c.lu, &c.center, self),
        std::make_shared<SizeChangeControllPoint>(resizeLines, &c.rd, self),
        moveHandle,
        editHandle,
    };
    for (std::size_t index = 0; index + 1 < handles.size(); ++index)
        MainDrawView::addControllPoint(handles[index]);
    MainDrawView::addTapControllPoint(editHandle);
}

void FramedDrawObject::setFrame(const kit::Rect& rect)
{
    setCorners(FrameCorners::fromRect(rect, StaticDataContainer::shared().curentInterfaceOrientation()));
    refreshIfNeeded();
}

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
    std::lock_guard lock(pointsLock());
    return frameCorners;
}

kit::Rect FramedDrawObject::creationFrame() const
{
    std::lock_guard lock(pointsLock());
    return madeWith;
}

void FramedDrawObject::setCreationFrame(const kit::Rect& rect)
{
    std::lock_guard lock(pointsLock());
    madeWith = rect;
}

void FramedDrawObject::setCorners(const FrameCorners& corners)
{
    std::lock_guard lock(pointsLock());
    frameCorners = corners;
    frameCorners.recomputeCenter();
}

void FramedDrawObject::changeCorners(const std::function<void(FrameCorners&)>& change)
{
    std::lock_guard lock(pointsLock());
    change(frameCorners);
    frameCorners.recomputeCenter();
}

void FramedDrawObject::recomputeCenter()
{
    changeCorners([](FrameCorners&) {});
}

kit::Size FramedDrawObject::normalization() const
{
    const auto canvas = drawLink();
    return canvas ? canvas->normalizationSize() : kit::Size { 1, 1 };
}

TemporaryVectorArray FramedDrawObject::getMovableObjects()
{
    TemporaryVectorArray movable;
    movable.push(&frameCorners.lu, &frameCorners.ld);
    movable.push(&frameCorners.ru, &frameCorners.rd);
    movable.push(&frameCorners.center);
    return movable;
}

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
    return frameCorners.contains(position, shape);
}

void FramedDrawObject::rotateTheWholeObjectAround0()
{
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
    if (canvas && canvas->viewModelTriggerEnabled(1))
        changeCorners([](FrameCorners& c) { c.snapRotation(); });
    else
        recomputeCenter();
}

void FramedDrawObject::goToEditMode()
{
    const auto self = shared_from_this();
    auto& statics = StaticDataContainer::shared();
    if (const auto open = statics.currentEditingView())
        open->dismiss(self);
    DrawObject::goToEditMode();
    switchTransitionToPercentage(kEditTransitionPercentage);
    if (const auto panel = editingPanelSlots().panelFor(self)) {
        statics.setCurrentEditingView(panel);
        panel->updateFrame();
        panel->show(self);
    }
    setControlPointDrawStrenght(-1);
}

void FramedDrawObject::switchTransitionToPercentage(double percentage)
{
    setEditingTransitionPercentage(static_cast<float>(percentage / 100));
    switchTransitionToEditMode();
}

void FramedDrawObject::switchTransitionToEditMode()
{
    const auto canvas = drawLink();
    if (!canvas)
        return;
    const FrameCorners c = corners();
    Vector3f top = c.ru - c.lu;
    if (lengthSquared(top) < 0.01f)
        top = normalizedToLength(top, 0.1f);
    const kit::Rect view = canvas->frame();
    const double factor = landscape(StaticDataContainer::shared().curentInterfaceOrientation())
        ? 1.1
        : 1.1 * view.size.height / view.size.width;
    const Vector3f target
        = (c.lu + c.rd) / 2 + cross(top * static_cast<float>(factor), kUp) * editingTransitionPercentage();
    canvas->polarTransitionWithOrientationToPosition(target, top * 1.1f);
}

void FramedDrawObject::adjustTransitionAccordingToFrameHeight(double height)
{
    auto& statics = StaticDataContainer::shared();
    const double screen
        = landscape(statics.curentInterfaceOrientation()) ? statics.screenWidth() : statics.screenHeight();
    switchTransitionToPercentage(height / screen * 100);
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
    if (opacity == 0 || !canvas)
        return;
    auto& program = canvas->shaderLinkerTexture();
    const float blend[] = { 1, 1, 1, opacity };
    program.setBlendColor(blend);
    program.useProgram();
    for (const auto& sprite : frameHandleSprites(corners(), DrawObject::Zoom(), FMSDCont::shared().iPad()))
        drawSprite(*canvas, program, sprite);
    program.setBlendColor(kOpaque);
}

void FramedDrawObject::pushFrameOfReference(GLKMatrixSystem& model)
{
    const FrameCorners c = corners();
    const Vector3f x = normalized(c.leftVector());
    const Vector3f y = cross(x, kUp);
    matrixSystemPush(model);
    matrixSystemMultiplyFrame(model, c.center.x, c.center.y, c.center.z, x.x, x.y, y.x, y.y);
}

void FramedDrawObject::tessellate(BufferSize border, float borderWidth, BufferSize fill)
{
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
