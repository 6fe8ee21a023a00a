#pragma once

#include "app/drawing/LabelledObject.h"
#include "app/drawing/LabelledValue.h"
#include "app/model/DrawingKinds.h"
#include "app/model/LineGeometry.h"
#include "app/model/TypedLength.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class LabelDrawObject;
class EditingPanelSlots;
class ObjectEditingPanel;

// A dimension line: a straight line between two points over the photo, drawn with arrowheads or
// another shape, carrying a text label with the length as the user gave it. The value is never
// computed from the geometry: it stays what was typed or set, however the line is dragged.
//
// Handles, in order: 0 the tap handle on the centre; 1 and 2 the tap and drag handles of the
// extension line, which nothing switches on, so they stay disabled; 3 and 4 the two ends; 5 the
// move handle and 6 the shape-edit tap handle, both along the line. `controlPointForIndex` 0 and 1
// answer the two ends, so that the fingers that drew a line drag its ends on.
//
// Lines are made with `make` or `makeWithSourcePoint` (the handles need the shared object), live in
// the canvas's drawing list and own their label. Stored as a type-1 segment (`LineSegmentRecord`).
//
// Thread: made, moved, loaded, saved and drawn on the canvas's draw thread; the editing panel and
// the editor's tools change value, texts and style from the main thread, where `goToEditMode` and
// the transitions run. Points are in the base's point table (`withPoints`), the value and texts behind
// own lock (`LabelledValue`); the style fields are atomics.
class LineDrawObject final : public LabelledObject, public LabelledValue<TypedLength> {
public:
    // No points yet (both at the origin) and only handles 0 to 2: the form a loaded line takes.
    static std::shared_ptr<LineDrawObject> make();
    static std::shared_ptr<LineDrawObject> makeWithSourcePoint(Vector3f startPoint, Vector3f destinationPoint);

    Vector3f startPoint() const;
    void setStartPoint(Vector3f point);
    Vector3f endPoint() const;
    void setEndPoint(Vector3f point);
    // The line's length in GL units.
    float lenght() const;

    LineShape lineShape() const { return shape; }
    void setLineShape(LineShape value) { shape = value; }
    LineLabelPosition labelPosition() const { return position; }
    void setLabelPosition(LineLabelPosition value) { position = value; }
    void setInEditMode(bool inEditMode) { editing = inEditMode; }
    // Whether the label is turned by 180° to read upright.
    bool flipText() const { return flipped; }

    // The typed length in metres.
    double universalValue() const;
    // Prefix, value, unit and suffix as the label shows them.
    std::string fullText() const;
    // The label shows `fullText` again and re-renders.
    void updateTextLabel();

    // A line without a value cannot be picked by the measurement tools.
    void setSelected(bool selected) override;
    void setShapeColor(std::int32_t color) override;
    // A length in metres (laser readings, camera measurements, the editor's tools).
    void setValueWithUniversalValue(double metres) override;

    void controlPointTargetVectorMove() override;
    void controlPointTargetObjectMove() override;
    void controlPointTargetCreate() override;
    void controlPointTargetEdit() override;
    std::shared_ptr<ControllPoint> controlPointForIndex(std::int64_t index) override;
    // The centre.
    std::vector<Vector3f> advancedSnapPoints() override;
    std::vector<PointIndex> getMovableObjects() override;
    Vector3f leftVector() override;
    Vector3f positionVector() override;

    // Decides `flipText` from the direction and `gravityOrientation`.
    void refreshGravity();
    // Turns the label over: the orientation becomes its partner.
    void flip();
    void rotateTheWholeObjectAround0() override;

    // The colour-map program's colours: the outline by the colour index, the colour-table row; both
    // at 30 % while the measurement tools pick other lines.
    RGBAColor getShapeBackgroundColor() const;
    RGBAColor getShapeForegroundColor() const;

    // The two panels all lines share; the editor installs their maker. What the line expects of its
    // panel: `updateFrame` reports the covered height to `adjustTransitionAccordingToFrameHeight`;
    // `show` fills it from the line (shape, colour, unit, value text) and sends `setInEditMode` true;
    // `dismiss` commits the line's style as the default for new lines, sends `setInEditMode` false
    // and clears `currentEditingView`. A line panel that is also a
    // `MainEditingStaticObjectContainerProtocol` is registered with the main-editing registry when
    // made, so the editor's flush reaches it.
    static EditingPanelSlots& lineEditingViews();
    // The shared panel for the device and orientation, with this line as its owner; none before the
    // editor installed its panel maker.
    std::shared_ptr<ObjectEditingPanel> getLineDrawEditingView();
    void switchTransitionToEditMode() override;

    // A new line continuing this one (tag 0 before the start, 3 beyond the end) or beside it (1, 2),
    // for the user's side of the label, with a copy of its value and texts, opened for editing.
    // Tags outside 0 to 3 make nothing.
    void duplicateArrowToTagDirection(std::int64_t tag);
    // Divides the line into `count` equal pieces sharing its value; the line keeps the middle one and
    // is opened for editing. Nothing below 1.
    void segmentToArrowCount(std::int64_t count);

    std::optional<RawDataSegment> createRawDataSegment() override;
    [[nodiscard]] kit::Expected<void> loadFromRawDataSegment(const RawDataSegment& segment) override;

    void draw() override;

private:
    LineDrawObject();

    void registerBaseHandles();
    void registerEndHandles();
    void refreshCenter();
    EditingPanelSlots& panelSlots() override { return lineEditingViews(); }
    std::shared_ptr<ObjectEditingPanel> editingPanel() override { return getLineDrawEditingView(); }
    // A line without a value yet takes the default unit for new lines.
    void prepareEditing() override;
    RGBAColor shapeBackgroundColor(bool dim) const;
    RGBAColor shapeForegroundColor(bool dim) const;
    // Adds a line made by duplicate or split to the canvas as a new object.
    void addCreatedLine(const std::shared_ptr<LineDrawObject>& line) const;
    std::shared_ptr<LineDrawObject> makePiece(LineEnds ends) const;

    // The point table.
    enum Point : PointIndex { kStart, kEnd, kCenter, kExtendedCenter, kExtendedResize, kPointCount };
    std::atomic<LineShape> shape { LineShape::normal };
    std::atomic<LineLabelPosition> position { LineLabelPosition::center };
    std::atomic<bool> flipped { false };
    std::atomic<bool> editing { false };
};
