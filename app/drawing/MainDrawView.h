#pragma once

#include "app/glview/GLView.h"
#include "app/model/Vector3f.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class DrawObject;
class ControllPoint;
class SingleColorShaderLinker;
class ColorMapTextureShaderLinker;
class LineQuadShaderLinker;
class SingleTextureShaderLinker;

// The canvas of the open project as the drawing model sees it: what drawing objects, their handles
// and their labels ask of the canvas they were made for. The canvas proper derives from it and
// fills in the operations that belong to its own screen (undo stack, edit mode, camera, zoom).
//
// Besides the abstract operations the base keeps what the model itself defines: the drag-handle
// and tap-handle registries, the conversion of view lengths into GL lengths and the scene matrix.
//
// Thread: the registries are changed only on the draw thread (additions and removals are queued there
// from any thread) and read there as they are; other threads read locked snapshots of them.
// `viewLenghtToGL` from any thread; the rest as each says.
class MainDrawView : public GLView {
public:
    using ControllPoints = std::vector<std::shared_ptr<ControllPoint>>;

    using GLView::GLView;

    // The photo's size in canvas units: W and H, the reciprocals of the photo's display scale.
    virtual kit::Size normalizationSize() = 0;
    // Queues the object's addition to the drawing list and sends it `controlPointTargetCreate` at
    // once, on the calling thread.
    virtual void addDrawObject(const std::shared_ptr<DrawObject>& object) = 0;
    virtual void bringDrawObjectToFront(const std::shared_ptr<DrawObject>& object) = 0;
    // Undo entries: an entry of the object's segment (none when it gives no segment), the same marked
    // as the object's creation, and the removal of the object's latest entry when it is unchanged.
    virtual void pushObjectToUndoStack(const std::shared_ptr<DrawObject>& object) = 0;
    virtual void pushObjectToUndoStackThatWasJustCreated(const std::shared_ptr<DrawObject>& object) = 0;
    virtual void checkUndoStackForDiscartsForObject(const std::shared_ptr<DrawObject>& object) = 0;
    virtual void setEditMode(bool editMode) = 0;
    // The objects picked by the measurement tools; the others are dimmed while it is not empty.
    virtual std::vector<std::shared_ptr<DrawObject>> selectedArrowStack() = 0;
    // View-mode bits: 1 snapping, 2 crosses instead of loupes, 4 zoom and move lock, 8 editing allowed.
    virtual bool viewModelTriggerEnabled(int bit) = 0;
    virtual void polarTransitionWithOrientationToPosition(Vector3f position, Vector3f leftVector) = 0;
    // A length in canvas units in view points at the current zoom.
    virtual double GLLenghtToView(float length) = 0;

    // The four programs, made when the canvas sets up GL (draw thread). A program that could not
    // be built (its failure was logged then) is null, and whatever needs it draws nothing.
    virtual SingleColorShaderLinker* shaderLinkerSingleColor() = 0;
    virtual ColorMapTextureShaderLinker* shaderLinkercolorMapTexture() = 0;
    virtual SingleTextureShaderLinker* shaderLinkerTexture() = 0;
    virtual LineQuadShaderLinker* shaderLinkerLineQuads() = 0;

    // A length in view points in GL units: 2 × length / the published view length base ×
    // `StaticDataContainer` `labelScaleFactor`. Any thread; reads only what the canvas published.
    float viewLenghtToGL(double length) const;
    // The canvas publishes its frame's width (its height while it shows a fixed desktop rectangle)
    // on the main thread whenever it changes, so no other thread has to hop there to read it.
    void publishViewLengthBase(double points) { viewLengthBase.store(points); }

    // The top of the projection stack times the top of the model stack (draw thread).
    Matrix4 currentProjectionModelMatrix();

    // Handle registration with the canvas registered in `StaticDataContainer` `mainDrawView`: each is
    // queued to its draw thread and happens in a later cycle; nothing when no canvas is registered.
    static void addControllPoint(const std::shared_ptr<ControllPoint>& point);
    static void addTapControllPoint(const std::shared_ptr<ControllPoint>& point);
    // Removal from both registries.
    static void removeControllPoint(const std::shared_ptr<ControllPoint>& point);
    static void removeControllPoints(const ControllPoints& points);

    // The registered handles, in registration order (draw thread).
    const ControllPoints& controllPoints() const { return dragPoints; }
    const ControllPoints& tapControllPoints() const { return tapPoints; }
    // Copies of the registries taken under their lock, for the main thread's searches (any thread).
    ControllPoints controllPointsSnapshot() const;
    ControllPoints tapControllPointsSnapshot() const;

protected:
    // Flushes the GL-bound registry, then deletes the drawing objects' shared textures, even when
    // nothing was registered: the next use on a new context loads them again.
    void flushGLContextBindedObjects() override;
    // Empties both handle registries (draw thread), as a canvas does when its GL objects go.
    void clearControllPoints();

private:
    void registerControllPoint(const std::shared_ptr<ControllPoint>& point);
    void registerTapControllPoint(const std::shared_ptr<ControllPoint>& point);
    void unregisterControllPoint(const std::shared_ptr<ControllPoint>& point);

    std::atomic<double> viewLengthBase { 0 };
    mutable std::mutex registryMutex; // guards the two lists' changes (draw thread) and snapshots
    ControllPoints dragPoints;
    ControllPoints tapPoints;
};
