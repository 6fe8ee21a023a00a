#pragma once

#include "app/model/Vector3f.h"

#include <atomic>
#include <memory>

namespace kit {
class Touch;
}
class ArcDrawObject;
class DrawObject;
class ImageDrawObject;
class LabelWithFrameDrawObject;
class LineDrawObject;
class MainDrawCanvas;

// How new drawing objects reach the scene: drawn with two fingers, or inserted by the editor in the
// middle of the visible area. Every new object is added to the scene and recorded for undo as a
// creation.
//
// Two-finger creation reports its event ("documentEditor", label "") and limits the new object's
// scale to 1 / `findScalePower`. While zoom and move are on it is tentative: the touches stay unbound
// and `creationTreshold` becomes 100, so that a pinch can still take over and fade it out; otherwise
// the two touches drag the object's handles 0 and 1.
//
// The inserts place their points at offsets from the camera position scaled by 1 / zoom, so a new
// object has the same place and size on the screen at any zoom; the offsets follow the interface
// orientation (any code other than 2, 3 and 4 is upright). They report no event and bind nothing.
// Thread: main (the inserts from wherever the editor calls them).
class ObjectCreation final {
public:
    struct ArcPoints {
        Vector3f origin;
        Vector3f end;
        Vector3f center;
    };

    explicit ObjectCreation(MainDrawCanvas& canvas);
    ObjectCreation(const ObjectCreation&) = delete;
    ObjectCreation& operator=(const ObjectCreation&) = delete;

    // The arc through two points: its centre lies on their perpendicular bisector at the points'
    // distance from their middle, on the side nearer the canvas origin (B's side on a tie, with B as
    // the origin).
    static ArcPoints arcPointsFrom(Vector3f a, Vector3f b);

    std::shared_ptr<LineDrawObject> insertNewLineDrawObjectWithSourceTouch(
        const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b);
    std::shared_ptr<ArcDrawObject> insertNewArcDrawObjectWithSourceTouch(
        const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b);
    std::shared_ptr<LabelWithFrameDrawObject> insertLabelObjectWithSourceTouch(
        const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b);

    // A label without text on the rectangle two fingers span, at least as large on the screen as
    // the label the tool bar inserts; not yet in the scene.
    std::shared_ptr<LabelWithFrameDrawObject> newLabelBetween(Vector3f a, Vector3f b) const;

    std::shared_ptr<LineDrawObject> insertGenericLineDrawObject();
    std::shared_ptr<ArcDrawObject> insertGenericArcDrawObject();
    std::shared_ptr<LabelWithFrameDrawObject> insertGenericLabelObject();
    // The picture is raised above everything once its queued addition has run.
    std::shared_ptr<ImageDrawObject> insertGenericImageObject();
    // Moves the picture so that its position lies at the camera position.
    void centerTheImageObject(const std::shared_ptr<ImageDrawObject>& image);

    double creationTreshold() const { return treshold.load(); }
    void setCreationTreshold(double value) { treshold.store(value); }

private:
    enum class Insert { line, arc, label, picture };
    struct PointPair {
        Vector3f a;
        Vector3f b;
    };

    Vector3f canvasPoint(const std::shared_ptr<kit::Touch>& touch) const;
    // The two defining points of a fixed-place insert.
    PointPair fixedPlace(Insert insert) const;
    void bindTouchesOrMakeTentative(
        DrawObject& object, const std::shared_ptr<kit::Touch>& a, const std::shared_ptr<kit::Touch>& b);
    void limitScale(DrawObject& object) const;
    void record(const std::shared_ptr<DrawObject>& object);

    MainDrawCanvas& canvas;
    std::atomic<double> treshold { 0 };
};
