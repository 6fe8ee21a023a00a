#pragma once

#include "app/drawing/LabelledObject.h"
#include "app/drawing/LabelledValue.h"
#include "app/model/ArcGeometry.h"
#include "app/model/TypedAngle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class EditingPanelSlots;
class LabelDrawObject;
class ObjectEditingPanel;
class ObjectMoveControllPoint;

// An angle arc: two legs from a vertex (the centre) to the origin and end points, the arc between
// them and a text label with the angle. The value follows the geometry (computed) until a value is
// typed or a laser reading is set; then it stays. A loaded arc shows the value text it was stored
// with until one of its points moves. It reads in degrees, radians ("rad") or slope
// percent; the label text is prefix, value, unit symbol and suffix (`TypedAngle`). The label sits
// on the arc, at the middle of the end leg or of the origin leg; on the arc it falls back to the
// origin leg when it does not fit (`ArcGeometry`).
//
// Handles, in order: 0 the tap handle on the label, 1 the move handle gripping around the label
// (radial), 2 to 4 the origin, end and centre, 5 the move handle along both legs, 6 and 7 the
// shape-edit tap handles on the legs. Two-finger creation binds its touches to `controlPointForIndex`
// 0 and 1, which answer the free ones of handles 1, 2 and 3.
//
// Arcs are made with `make` or `makeWithOrigin` (the handles need the shared object), live in the
// canvas's drawing list and own their label. Stored as a type-2 segment (`ArcSegment`); derived
// values are computed by the full refresh the canvas runs once the arc is added, never by a load.
//
// Thread: made, moved, loaded, saved and drawn on the canvas's draw thread; the computed value is
// rebuilt there (moves and edits queue it). The editing panel changes value, texts and style from
// the main thread. Points are in the base's point table and the derived geometry beside them, both
// behind its lock (`withPoints`); the value and
// texts by their own lock (`LabelledValue`); the style fields are atomics.
class ArcDrawObject final : public LabelledObject, public LabelledValue<TypedAngle> {
public:
    // Handles 0 and 1 only, all points at zero.
    static std::shared_ptr<ArcDrawObject> make();
    static std::shared_ptr<ArcDrawObject> makeWithOrigin(Vector3f origin, Vector3f end, Vector3f center);

    // A copy of the points and everything derived from them.
    ArcGeometry geometry() const;
    // The three points a user places.
    void setPoints(Vector3f origin, Vector3f end, Vector3f center);

    double getAngle();
    float getRadius();
    Vector3f getCentralRotation();
    // Where the label goes for its current size, and the text direction.
    void checkTextPosition();
    void checkGravity();

    ArcShape arcShape() const { return drawingShape; }
    void setArcShape(ArcShape value) { drawingShape = value; }
    ArcLabelPosition labelPosition() const { return labelChoice; }
    void setLabelPosition(ArcLabelPosition value) { labelChoice = value; }
    bool defaultValue() const { return computed; }
    void setDefaultValue(bool value) { computed = value; }

    // Prefix, value, unit symbol and suffix as the label shows them.
    std::string fullText() const;
    std::string unitSymbolText() const;
    // The label shows `fullText`.
    void updateTextLabel();
    // An angle reading in degrees: the value is typed from now on, then the label re-renders.
    void setValueWithUniversalValue(double degrees) override;
    // Rebuilds the computed value from the angle and re-renders the label (draw thread).
    void updateDefaultValue();

    void controlPointTargetCreate() override;
    void controlPointTargetVectorMove() override;
    void controlPointTargetObjectMove() override;
    void controlPointTargetEdit() override;
    std::vector<PointIndex> getMovableObjects() override;
    // The middles of both legs and of the arc.
    std::vector<Vector3f> advancedSnapPoints() override;
    bool radialHitForPosition(Vector3f position) override;
    std::shared_ptr<ControllPoint> controlPointForIndex(std::int64_t index) override;
    // Turns the text over: the orientation becomes its partner.
    void flip();
    void rotateTheWholeObjectAround0() override;

    // The two panels all arcs share; the editor installs their maker.
    static EditingPanelSlots& arcEditingViews();
    // The shared panel for the device and orientation, with this arc as its owner; none before the
    // editor installed its panel maker.
    std::shared_ptr<ObjectEditingPanel> getArcDrawEditingView();
    void switchTransitionToEditMode() override;

    std::optional<RawDataSegment> createRawDataSegment() override;
    // A damaged segment (its label's included) leaves the arc as it was.
    [[nodiscard]] kit::Expected<void> loadFromRawDataSegment(const RawDataSegment& segment) override;

    // The colour-map program's colours: the colour-table row, and the dark outline (the light one for
    // black); both at 30 % while the measurement tools pick other objects, and faded while the arc
    // appears.
    RGBAColor getShapeForegroundColor() const;
    RGBAColor getShapeBackgroundColor() const;
    void draw() override;

private:
    ArcDrawObject();

    void registerBaseHandles();
    void registerPointHandles();
    // Runs `function(shape)` with the points' lock held: the shape's points are taken from the point
    // table first and written back after.
    template <typename Function> decltype(auto) withShape(Function&& function);
    void takePoints(const Points& points);
    void givePoints(Points& points) const;
    // Orientation, angle, radius and bisector, in this order (with the points' lock held).
    static void refreshShape(ArcGeometry& shape, std::int64_t gravityOrientation);
    void queueDefaultValueUpdate();
    EditingPanelSlots& panelSlots() override { return arcEditingViews(); }
    // Moves the view towards the label.
    void prepareEditing() override;
    RGBAColor withFading(RGBAColor color) const;

    std::shared_ptr<ObjectMoveControllPoint> labelMoveHandle;
    // The point table: what the user places, then what is derived from it.
    enum Point : PointIndex { kOrigin, kEnd, kCenter, kLabel, kLine1Center, kLine2Center, kArcCenter, kPointCount };
    ArcGeometry shape; // behind the points' lock, through `withShape`
    std::atomic<ArcShape> drawingShape { ArcShape::normal };
    std::atomic<ArcLabelPosition> labelChoice { ArcLabelPosition::onArc };
    std::atomic<bool> computed { true };
};
