#pragma once

#include "app/drawing/DrawObject.h"
#include "app/drawing/GeometryMiscRawBuffer.h"
#include "app/model/FrameCorners.h"

#include "kit/graphics/Geometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class EditingPanelSlots;
class EditControllPoint;
class GLKMatrixSystem;
class ObjectMoveControllPoint;

// What framed labels and pictures share: a frame of four corners over the photo that the user
// moves, resizes, turns (snapping to 7.5° steps when the canvas snaps) and taps to edit; its
// handles and their fading pictures; the camera transition that places the frame above the open
// editing panel; the quarter turn of the project; the border and fill buffers.
//
// Handles, in `controllPoints` order: side handles on the left, top, bottom and right sides (0 to 3),
// the turn handle at `lu` (4), the resize handle at `rd` (5), the move handle (6) and the edit tap
// handle (7), both hit anywhere inside the frame. 0 to 6 are registered as drag handles, 7 as a tap
// handle, when the object is made. The label answers no handle by index.
//
// Objects are made by the kinds' `create` functions, owned by `std::shared_ptr`. The corners are
// the point table (`withPoints`: lu, ld, ru, rd, centre), since the main thread scores touches
// against them while the draw thread moves them. Thread: made on the main or the draw thread; moved and drawn on the
// draw thread; editing on the main thread.
class FramedDrawObject : public DrawObject {
public:
    // The rectangle spanned by two points: left x, top y, width and height.
    static kit::Rect rectFromPoints(Vector3f a, Vector3f b);

    // Corners from the rectangle for the current interface orientation, then a quick tessellation.
    void setFrame(const kit::Rect& rect);
    // (0, 0) and the frame's width and height in view points.
    kit::Rect frame();
    // Width and height in canvas units.
    kit::Size getGLFrameSize() const;
    FrameCorners corners() const;
    // The rectangle the object was made with, as stored.
    kit::Rect creationFrame() const;
    std::int32_t frameType() const { return shape; }
    void setFrameType(std::int32_t frameShape) { shape = frameShape; }
    std::shared_ptr<ObjectMoveControllPoint> objectMoveControlPoint() const { return moveHandle; }

    std::vector<PointIndex> getMovableObjects() override;
    Vector3f positionVector() override;
    Vector3f leftVector() override;
    bool radialHitForPosition(Vector3f position) override;
    void rotateTheWholeObjectAround0() override;

    void controlPointTargetObjectMove() override;
    void controlPointTargetSideMove() override;
    void controlPointTargetRotate() override;

    // Dismisses the open panel, enters edit mode with an undo entry, moves the camera, shows the
    // kind's panel and holds the handles steady until the panel closes (main thread).
    void goToEditMode() override;
    void switchTransitionToEditMode() override;
    // `height` is what the panel covers, in points.
    void adjustTransitionAccordingToFrameHeight(double height) override;

    // The six handle pictures, fading out after use (draw thread).
    void drawControlPoints() override;

protected:
    FramedDrawObject();

    // Where the move handle grips besides inside the frame: a label at its centre, a picture along
    // its four sides (with radius 0).
    enum class MoveGrip { center, sides };
    // Makes and registers the eight handles; the object must already be owned by a shared_ptr.
    void createControllPoints(MoveGrip grip);
    virtual EditingPanelSlots& editingPanelSlots() = 0;
    // The tessellation right after `setFrame`, before the first frame is drawn.
    virtual void refreshIfNeeded() = 0;

    void setCreationFrame(const kit::Rect& rect);
    void setCorners(const FrameCorners& corners);
    // Changes the corners with the points' lock held; the centre is recomputed afterwards.
    void changeCorners(const std::function<void(FrameCorners&)>& change);
    void recomputeCenter();
    // The canvas's normalisation size, (1, 1) without a canvas.
    kit::Size normalization() const;
    // Pushes the model matrix and multiplies it by the frame's own axes: origin at the centre,
    // x along the bottom side, y towards the top side (right-handed, as the canvas). The caller pops it.
    void pushFrameOfReference(GLKMatrixSystem& model);

    // Border and fill for shape 0 (rectangle), 1 (rounded) or 2 (ellipse), each of its own size and
    // corner radius; another shape leaves both cleared.
    struct BufferSize {
        float width = 0;
        float height = 0;
        float cornerRadius = 0;
    };
    void tessellate(BufferSize border, float borderWidth, BufferSize fill);

    std::atomic<std::int32_t> keptFrameType { 0 };
    GeometryMiscRawBuffer frameBuffer; // draw thread, or before the object is added
    GeometryMiscRawBuffer frameBackgroundBuffer; // draw thread, or before the object is added

private:
    enum Corner : PointIndex { kLu, kLd, kRu, kRd, kCenter, kPointCount };
    static FrameCorners cornersOf(const Points& points);

    Guarded<kit::Rect> madeWith;
    std::atomic<std::int32_t> shape { 0 };
    std::shared_ptr<ObjectMoveControllPoint> moveHandle;
    std::shared_ptr<EditControllPoint> editHandle;
};
