// The canvas's frame: the loupe pre-pass, projection and camera, backdrop and photo, objects and
// handles, read-backs and the loupes on top.
#include "app/canvas/MainDrawCanvas.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/DrawObject.h"
#include "app/drawing/GeometryMisc.h"
#include "app/drawing/LoupeDrawObject.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/GLShelf.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/gl/GLError.h"
#include "kit/ui/ActivityIndicatorView.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <numbers>

namespace {

// Each vertex is four floats, x, y, u and v, so the stride is 16 bytes and the texture coordinates
// start two floats into the buffer.
constexpr int kSquareStride = 4 * sizeof(float);

// How far a loupe magnifies, and how large it is drawn in view GL units.
float loupeMagnification()
{
    // A smaller value magnifies more: it becomes the length of the camera's left vector, and a
    // shorter left vector zooms in.
    return StaticDataContainer::shared().iPad() ? 0.1f : 0.15f;
}

float loupeDrawingSize()
{
    // Off the iPad this comes to 0.405.
    return StaticDataContainer::shared().iPad() ? 0.3f : 0.3f * 1.35f;
}

void multiplyCamera(GLKMatrixSystem& model, Vector3f eye, Vector3f left)
{
    matrixSystemMultiplyCamera(model, eye.x, eye.y, eye.z, left.x, left.y, left.z);
}

} // namespace

void MainDrawCanvas::setupViewport()
{
    glViewport(0, 0, bufferWidth(), bufferHeight());
}

bool MainDrawCanvas::wantsFrame()
{
    if (cameraUnit.transitionRunning() || readBackUnit.pending())
        return true;
    // The loupe list is replaced under this lock in refreshLoupes, so it is held for the walk. The
    // cheaper tests above return without taking it.
    std::lock_guard lock(sceneMutex);
    for (const auto& loupe : loupes)
        if (loupe->interpolationFactor() < 1 || loupe->shouldRefresh())
            return true;
    return false;
}

bool MainDrawCanvas::holdsFrames()
{
    // Closing holds frames only once no read-back is pending, because a pending one is served from
    // a frame that still has to be drawn.
    return photoTexturePending.load() || backgroundWorkPending.load() || (closing.load() && !readBackUnit.pending());
}

void MainDrawCanvas::predrawScene()
{
    cameraUnit.updateInvertedMatrix();
    refreshLoupes();
    // Rendering a loupe sets the loupe's own viewport, so the canvas's viewport is put back last.
    setupViewport();
}

void MainDrawCanvas::setupProjectionMatrix()
{
    matrixSystemLoadIdentity(projectionMatrix());
    cameraUnit.loadProjection(projectionMatrix());
    setupViewport();
}

void MainDrawCanvas::setMainDrawMatrix()
{
    setupViewport();
    auto& model = modelMatrix();
    matrixSystemLoadIdentity(model);
    kit::gl::checkGLError();
    cameraUnit.currentZoomScale(); // stored for the objects
    // Set again on each call, which also undoes the switch to the special zoom factor that a tile
    // drawn without zoom makes below.
    DrawObject::setEditingZoomRef(&cameraUnit.editingZoomFactor());

    const std::int64_t step = readBackUnit.highResolutionImageStep();
    if (step != 0) {
        // One tile of the grid: the camera moved to the tile's centre and zoomed in by the tiles a
        // side. The left vector keeps its direction, so tiles come out upright.
        const int power = StaticDataContainer::shared().highResolutionImagePower();
        const Vector3f offset = CanvasReadBack::tileCameraOffset(step, power, cameraUnit.desktopOrthoRect());
        // With 4 tiles a side the grid factor is 0.25, so one tile fills the frame with a quarter
        // of the width and a quarter of the height.
        const float grid = 1.0f / static_cast<float>(CanvasReadBack::tilesPerSide(power));
        if (!readBackUnit.highResolutionImageUseZoom()) {
            multiplyCamera(model, offset, { grid, 0, 0 });
            // This tile ignores the view's pan and zoom, so the objects are pointed at a factor of
            // 1 instead of the zoom the user is editing at.
            cameraUnit.specialZoomFactor().store(1);
            DrawObject::setEditingZoomRef(&cameraUnit.specialZoomFactor());
            return;
        }
        const auto pair = cameraUnit.currentCameraPair();
        // The cross product turns the left vector a quarter turn in the plane and keeps its
        // length: (0, 2, 0) gives (-2, 0, 0).
        const Vector3f up = cross({ 0, 0, 1 }, pair.left);
        // The offset turned with the view and scaled by its zoom, which the left vector's length is.
        multiplyCamera(model, pair.eye + pair.left * offset.x + up * offset.y, pair.left * grid);
        return;
    }
    // A thumbnail shows the whole desktop whatever the current pan and zoom, hence a camera at the
    // origin with a left vector of length 1.
    if (readBackUnit.generatiThumb()) {
        multiplyCamera(model, { 0, 0, 0 }, { 1, 0, 0 });
        return;
    }
    cameraUnit.multiplyCamera(model);
}

void MainDrawCanvas::drawScene()
{
    // A frame that is not presented is only read back: when the read-back keeps part of it (an
    // export keeps the photo, not the bands beside it), the driver rasterises no more than that
    // part. The clear is cut the same way.
    const kit::Rect part = CanvasReadBack::framePart(readBackUnit.mode(), bufferWidth(), bufferHeight(), photoShare());
    const bool cut = !shouldPresent() && part != kit::Rect::make(0, 0, bufferWidth(), bufferHeight());
    if (cut) {
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom.
        glScissor(static_cast<GLint>(part.minX()), bufferHeight() - static_cast<GLint>(part.maxY()),
            static_cast<GLsizei>(part.width()), static_cast<GLsizei>(part.height()));
    }
    MainDrawView::predrawScene();
    kit::gl::checkGLError();
    // The backdrop and photo are laid down without blending; drawAllElements turns it on again for
    // the objects.
    glDisable(GL_BLEND);
    drawBackground();
    // The backdrop and the photo cover the whole frame, the costliest pixels of it: handed to the
    // driver's rasteriser threads now, they are filled while this thread still issues the objects,
    // instead of after them.
    glFlush();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    kit::gl::checkGLError();
    drawAllElements();
    kit::gl::checkGLError();
    drawAfterResolved();
    // Scissoring is GL state that outlasts the frame, so leaving it on would cut the next one as
    // well.
    if (cut)
        glDisable(GL_SCISSOR_TEST);
}

void MainDrawCanvas::drawViewBackground()
{
    // A texture name of 0 means there is no backdrop, and the program is null when its shader
    // could not be linked.
    if (viewBackgroundImage == 0 || !textureShaderLinker)
        return;
    const kit::Rect rect = cameraUnit.desktopOrthoRect();
    auto& program = *textureShaderLinker;
    const float* square = GeometryMisc::squareTexturedBuffer();
    program.useProgram();
    program.pushPositionCoordinates(2, kSquareStride, square);
    program.pushTextureCoordinates(kSquareStride, square + 2);
    program.setTexture(viewBackgroundImage);
    auto& model = modelMatrix();
    matrixSystemPush(model);
    // Starting from identity drops the camera, so the backdrop stays still while the photo and
    // objects pan and zoom over it.
    matrixSystemLoadIdentity(model);
    // The desktop's origin is negated to get the scale: an origin of (-1, -1.5) gives 1 across and
    // 1.5 up.
    matrixSystemScale(model, static_cast<float>(-rect.origin.x), static_cast<float>(-rect.origin.y), 1);
    program.setSceneMatrix(currentProjectionModelMatrix().m.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    matrixSystemPop(model);
}

void MainDrawCanvas::drawBackground()
{
    drawViewBackground();
    if (bgImage == 0 || !textureShaderLinker)
        return;
    auto& program = *textureShaderLinker;
    const float* square = GeometryMisc::squareTexturedBuffer();
    program.useProgram();
    program.pushPositionCoordinates(2, kSquareStride, square);
    program.pushTextureCoordinates(kSquareStride, square + 2);
    program.setTexture(bgImage);
    auto& model = modelMatrix();
    matrixSystemPush(model);
    // Unlike the backdrop, the photo keeps the camera already in the model matrix and adds its own
    // scale to it.
    cameraUnit.scaleCurrentMatrix(model);
    program.setSceneMatrix(currentProjectionModelMatrix().m.data());
    matrixSystemPop(model);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void MainDrawCanvas::drawAllElements()
{
    auto& model = modelMatrix();
    matrixSystemPush(model);
    glEnable(GL_BLEND);
    // Only the draw thread changes the list, so it is walked without the lock.
    for (const auto& object : objects) {
        // Objects are issued in list order, each followed by its own control points, so a later
        // object is drawn after the handles of an earlier one.
        object->draw();
        object->drawControlPoints();
    }
    if (modeUnit.viewModelTriggerEnabled(CanvasModes::crosses) && !modeUnit.editMode())
        for (const auto& handle : controllPoints())
            handle->drawCross();
    kit::gl::checkGLError();
    matrixSystemPop(model);
}

void MainDrawCanvas::drawAfterResolved()
{
    // Pixels are read before the loupes are drawn below, which keeps the loupes out of exported
    // images.
    if (readBackUnit.pending()) {
        const auto mode = readBackUnit.mode();
        const kit::Size share = photoShare();
        readFramePixels(readBackFrame, CanvasReadBack::framePart(mode, bufferWidth(), bufferHeight(), share));
        readBackUnit.readBack(readBackFrame, share);
        // The step is looked at after readBack has run: zero means no further tile is to be drawn,
        // so the camera can be handed back to the user.
        if (mode == CanvasReadBack::Mode::tile && readBackUnit.highResolutionImageStep() == 0)
            setCameraInteractionEnabled(true);
    }
    drawLoupesOnTop();
}

kit::Size MainDrawCanvas::photoShare() const
{
    const Vector3f scale = cameraUnit.bgScale();
    const kit::Rect rect = cameraUnit.desktopOrthoRect();
    // For example, a photo scale of 0.75 by 1 on a desktop with origin (-1, -1.25) gives a share
    // of 0.75 by 0.8. The absolute values remove the origin's sign.
    return { std::fabs(scale.x / rect.origin.x), std::fabs(scale.y / rect.origin.y) };
}

void MainDrawCanvas::contextDidPresent()
{
    // The exchange clears the flag as it tests it, so one showing of the spinner posts only one
    // removal.
    if (!spinnerShown.exchange(false))
        return;
    // Posted behind the frame just handed to the main thread, so the layer shows it when the spinner goes.
    onViewSide([](MainDrawCanvas& canvas) {
        canvas.spinner->stopAnimating();
        canvas.spinner->removeFromSuperview();
        canvas.spinner.reset();
    });
}

void MainDrawCanvas::drawingBegan()
{
    kit::dispatchMain([] { StaticDataContainer::shared().shell()->stopActivityIndicator(); });
    kit::logDebug("drawing began");
}

bool MainDrawCanvas::loadShaders()
{
    auto* const shelf = glShelf();
    auto made = [shelf](auto& program, const char* name) {
        using Program = typename std::remove_reference_t<decltype(program)>::element_type;
        // A program kept on the shelf is taken first; linking is done only when that leaves none.
        if (shelf)
            program = shelf->takeProgram<Program>(name);
        if (program)
            return;
        auto linked = ShaderLinker::create<Program>(name);
        program = linked ? std::move(*linked) : nullptr;
    };
    made(textureShaderLinker, "singleTextureShader");
    made(colorMapTextureLinker, "colorMapTextureShader");
    made(singleColorShaderLinker, "singleColorShader");
    made(lineQuadLinker, "lineQuadShader");
    // Only the texture program decides success. The other three may be null after a failed link
    // even when this returns true.
    return textureShaderLinker != nullptr;
}

void MainDrawCanvas::unloadShaders()
{
    auto* const shelf = glShelf();
    auto released = [shelf](auto& program) {
        // With a shelf the program is handed over for a later loadShaders to take; without one,
        // the reset below destroys it.
        if (shelf && program)
            shelf->putProgram(std::move(program));
        program.reset();
    };
    released(textureShaderLinker);
    released(colorMapTextureLinker);
    released(singleColorShaderLinker);
    released(lineQuadLinker);
}

// Loupes

void MainDrawCanvas::refreshLoupes()
{
    std::vector<std::shared_ptr<LoupeDrawObject>> live;
    std::vector<std::shared_ptr<LoupeDrawObject>> removed; // freed outside the lock, context current
    {
        std::lock_guard lock(sceneMutex);
        for (auto& loupe : loupes)
            (loupe->shouldBeDeleted() ? removed : live).push_back(loupe);
        // Copied rather than moved, because the loops below walk the local list after the lock is
        // released.
        loupes = live;
    }
    removed.clear();
    for (const auto& loupe : live)
        if (!loupe->buffersCreated())
            loupe->createBuffers();
    kit::gl::checkGLError();
    // The deletion mark is tested again since a loupe may have been marked after the split above;
    // it then leaves the list on the next pass.
    for (const auto& loupe : live)
        if (loupe->shouldRefresh() && !loupe->shouldBeDeleted() && loupe->buffersCreated())
            renderLoupe(*loupe);
}

void MainDrawCanvas::renderLoupe(LoupeDrawObject& loupe)
{
    auto& model = modelMatrix();
    const kit::Rect rect = cameraUnit.desktopOrthoRect();
    matrixSystemPush(model);
    matrixSystemLoadIdentity(model);
    loupe.bind();
    loupe.setupViewport();
    matrixSystemScale(model, static_cast<float>(-rect.origin.x), static_cast<float>(-rect.origin.y), 1);
    loupe.clear();
    matrixSystemPush(model);
    Vector3f centre;
    const auto handle = loupe.assignedHandle();
    const auto handleLocation = handle ? handle->location() : std::nullopt;
    // The centre comes from the first source that has one: a fixed location, then the assigned
    // handle's location, then the touch converted from view points.
    if (const Vector3f* location = loupe.assignedLocation()) {
        centre = *location;
    } else if (handleLocation) {
        centre = *handleLocation;
    } else if (loupe.assignedTouch()) {
        centre = cameraUnit.convertPointToGLCoordinates(loupe.assignedTouchPoint());
    }
    // The division makes the loupe follow the view's zoom: at a zoom scale of 2, a magnification
    // of 0.1 becomes a left vector of 0.05.
    multiplyCamera(model, centre, { loupeMagnification() / cameraUnit.currentZoomScale(), 0, 0 });
    drawBackground();
    drawAllElements();
    // Drops the magnifying camera but keeps the desktop scale, which the mask passes below are
    // drawn with.
    matrixSystemPop(model);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Multiplies what is already in the loupe by the mask's alpha: a value of 0.8 under an alpha
    // of 0.5 becomes 0.4, and zero alpha clears it.
    glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
    loupe.seperateAlphaMask();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The turn goes onto the model matrix after the first mask pass, so it affects only the two
    // passes that follow and ends with the final pop.
    switch (StaticDataContainer::shared().curentInterfaceOrientation()) {
    case 2:
        matrixSystemRotate(model, std::numbers::pi_v<float>, 0, 0, 1);
        break;
    case 3:
        matrixSystemRotate(model, -std::numbers::pi_v<float> / 2, 0, 0, 1);
        break;
    case 4:
        matrixSystemRotate(model, std::numbers::pi_v<float> / 2, 0, 0, 1);
        break;
    default:
        break;
    }
    loupe.appendMask();
    // Only alpha is written from here, and the blend adds: 0.4 already there plus 0.5 from the
    // mask gives 0.9, with the colours untouched.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glBlendFunc(GL_ONE, GL_ONE);
    loupe.seperateAlphaMask();
    // The colour mask and blend function are GL state shared with the main frame, so both are
    // restored before returning.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // drawLoupesOnTop skips a loupe until this is set, so one that has never been rendered is not
    // shown.
    loupe.setDataCollected(true);
    matrixSystemPop(model);
}

void MainDrawCanvas::drawLoupesOnTop()
{
    const float size = loupeDrawingSize();
    const auto pair = cameraUnit.currentCameraPair();
    const Vector3f up = cross({ 0, 0, 1 }, pair.left);
    auto& model = modelMatrix();
    for (const auto& loupe : loupes) {
        if (loupe->shouldBeDeleted() || loupe->loupePosition() == LoupeDrawObject::kNoPlace || !loupe->dataCollected())
            continue;
        matrixSystemPush(model);
        // Undoes the camera, so the loupe is placed in view GL units.
        matrixSystemMultiplyFrame(model, pair.eye.x, pair.eye.y, pair.eye.z, pair.left.x, pair.left.y, up.x, up.y);
        const Vector3f at = loupe->getCurrentPosition();
        // The negative size flips the loupe vertically: at size 0.3, its corner (1, 1) lands 0.3
        // across and -0.3 up from its position.
        matrixSystemMultiplyFrame(model, at.x, at.y, at.z, size, 0, 0, -size);
        loupe->draw();
        matrixSystemPop(model);
    }
}
