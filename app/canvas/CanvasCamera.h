#pragma once

#include "app/glview/GLKMatrixSystem.h"
#include "app/model/Vector3f.h"
#include "kit/graphics/Geometry.h"

#include <atomic>
#include <mutex>

// What the camera asks of the canvas that owns it: to run the next step of a transition on the draw
// thread, to take or refuse touches while the camera moves, and to leave object edit mode when the
// camera cannot be undone.
class CanvasCameraOwner {
public:
    virtual ~CanvasCameraOwner() = default;
    // Queues one `polarTransitionFragment` on the draw thread.
    virtual void pushPolarTransitionFragment() = 0;
    // Off while a transition runs; on again when it lands. From any thread: the owner carries it to
    // its view side without waiting.
    virtual void setCameraInteractionEnabled(bool enabled) = 0;
    // The camera matrix could not be inverted; the camera already started its return.
    virtual void cameraInversionFailed() = 0;
};

// The canvas camera and its coordinate spaces. View points (origin top left, y down) of the view
// size published on the main thread; view GL units, in which the shorter side of the view spans 2 and
// y points up (`desktopOrthoRect`); canvas units, the plane of the photo and the objects, mapped to
// view GL units by the camera; photo units, canvas units over the photo's half-extents `bgScale`.
//
// The camera is an eye position and a left vector, whose direction is the view's x axis in the
// canvas and whose length is 1 / zoom. Transitions move it in steps of 0.16 of the way, one step per
// draw-thread cycle: the eye slides in a straight line, the view turns the shorter way and 1 / zoom
// changes linearly, so the seventh step lands exactly on the target.
//
// A fit that would give a zero, infinite or undefined photo scale (no photo yet, a view with a zero
// side) is refused and logged, so `normalizationSize` stays finite and positive: every object writes
// its points through it. A camera that cannot be inverted keeps the previous inverse.
//
// Thread: any; the camera state is locked inside, the view size is published on the main thread, and
// the zoom factors are atomics the drawing objects read.
class CanvasCamera final {
public:
    struct CameraPair {
        Vector3f eye;
        Vector3f left { 1, 0, 0 };

        bool operator==(const CameraPair&) const = default;
    };

    explicit CanvasCamera(CanvasCameraOwner& owner);
    CanvasCamera(const CanvasCamera&) = delete;
    CanvasCamera& operator=(const CanvasCamera&) = delete;

    // The rectangle of view GL units for a view size: (−1, −x, 2, 2x) with x = height / width when
    // x > 1, else (−1/x, −1, 2/x, 2).
    static kit::Rect desktopOrthoRectForSize(kit::Size viewSize);

    // Main thread: the canvas's frame size, whenever it changes.
    void setViewSize(kit::Size size);
    kit::Size viewSize() const;
    kit::Rect desktopOrthoRect() const;
    // The view side that spans 2 GL units, in points.
    double viewLengthBase() const;
    // The orthographic projection of the published view size.
    void loadProjection(GLKMatrixSystem& projection) const;

    // The photo: its pixel size, then the fit of it into the view (half-extents in `bgScale`).
    void setLastImageSize(kit::Size size);
    kit::Size lastImageSize() const;
    void setFrameToImageSize();
    Vector3f bgScale() const;
    // From canvas units to photo units: (1 / `bgScale` x, 1 / `bgScale` y).
    kit::Size normalizationSize() const;
    // Multiplies the model matrix by (`bgScale` x, `bgScale` y, 1): a unit quad then covers the photo.
    void scaleCurrentMatrix(GLKMatrixSystem& model) const;
    // Multiplies the model matrix by the camera.
    void multiplyCamera(GLKMatrixSystem& model) const;

    CameraPair currentCameraPair() const;
    void setCurrentCameraPair(const CameraPair& pair);
    CameraPair originalCameraPair() const;
    // The camera to return to when an object leaves edit mode becomes the current one.
    void updateOriginalPair();

    // 1 / the left vector's length, also stored in `masterZoomFactor`.
    float currentZoomScale();
    // 2 above zoom 3, else 1; new objects take its inverse as their maximum scale.
    float findScalePower() const;

    // Recomputes the inverse of the camera matrix. A zero or not finite left vector, or a matrix
    // that cannot be inverted, keeps the previous inverse, logs "inversion not successfull!", starts
    // the return transition and tells the owner; false then.
    bool updateInvertedMatrix();
    Matrix4 currentInvertedMatrix() const;

    // A point in view points to the canvas point under it (z = 0), through the published view size
    // and the last inverse.
    Vector3f convertPointToGLCoordinates(kit::Point point) const;
    // A length in view GL units in view points, without the camera's zoom, over `labelScaleFactor`.
    double GLLenghtToView(float length) const;

    // Transitions: the start records origin and target and asks the owner for the first step; a new
    // start during a move continues from where the camera is.
    void polarTransitionToPosition(Vector3f position, Vector3f leftVector);
    // The same with the left vector turned for the interface orientation in force: 4 a quarter turn
    // one way, 3 the other, 2 a half turn, any other code none.
    void polarTransitionWithOrientationToPosition(Vector3f position, Vector3f leftVector);
    // After a pan or a pinch: a zoom below 0.95 returns to the whole photo, one above 4.5 to 4.5,
    // and a view that has left the area shown at zoom 1 is moved back inside it, each by a
    // transition. The caller skips it in object edit mode.
    void checkBorderHitOnTranslation();
    // Back to `originalCameraPair`.
    void returnFromCustomTransition();
    // One step (draw thread): moves the camera, then asks the owner for the next step or, after the
    // landing, gives touches back.
    void polarTransitionFragment();
    bool transitionRunning() const;
    float polarTransitionPercentage() const;

    // What the drawing objects read through `DrawObject::setZoomRef` and `setEditingZoomRef`.
    std::atomic<float>& masterZoomFactor() { return masterZoom; }
    std::atomic<float>& editingZoomFactor() { return editingZoom; }
    std::atomic<float>& specialZoomFactor() { return specialZoom; }

private:
    CanvasCameraOwner& owner;

    mutable std::mutex mutex; // guards every field up to the zoom factors
    kit::Size frameSize;
    kit::Size imageSize;
    Vector3f scale { 1, 1, 1 };
    CameraPair current;
    CameraPair origin;
    CameraPair target;
    CameraPair original;
    float percentage = 1;
    bool running = false;
    Matrix4 inverted = Matrix4::identity();

    std::atomic<float> masterZoom { 1 };
    std::atomic<float> editingZoom { 1 };
    std::atomic<float> specialZoom { 1 };
};
