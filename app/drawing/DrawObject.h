#pragma once

#include "app/drawing/Guarded.h"
#include "app/drawing/HandleKind.h"
#include "app/model/RawDataSegment.h"
#include "app/model/Vector3f.h"

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ControllPoint;
class MainDrawView;

using RGBAColor = std::array<float, 4>;

// The base of everything drawn over the photo: the state every kind shares, the neutral answer to
// every operation that the canvas, the editing panels and the drag handles send (kinds replace what
// they need), and the class-level drawing constants: line width and arrow proportions, the colour
// table, stroke colours, the shared segment and handle textures and the canvas's zoom factors.
//
// Objects live in `std::shared_ptr` (make them with `std::make_shared`): the canvas, handles and undo
// entries keep weak references to them. The canvas link is weak too and is checked before use.
// When an object is destroyed it disables its handles at once and queues their removal from the
// canvas's registries, so no handle reaches into a freed object.
//
// Thread: made, loaded, moved and drawn on the canvas's draw thread; the editing panels change the
// style from the main thread, so the scalar fields are atomics. The points handles grip live in the
// object's point table, reached only through `withPoints` (the main thread scores touches against
// them while the draw thread moves them); no virtual function runs while its lock is held.
// Textures and `deleteStaticObjects`: draw thread.
class DrawObject : public std::enable_shared_from_this<DrawObject> {
public:
    // A point of the object, by its place in the object's point table.
    using PointIndex = std::size_t;
    using Points = std::vector<Vector3f>;

    // The canvas link is the canvas registered in `StaticDataContainer` at the time of creation.
    // With `pointCount` points, all at the origin.
    explicit DrawObject(std::size_t pointCount = 0);
    virtual ~DrawObject();
    DrawObject(const DrawObject&) = delete;
    DrawObject& operator=(const DrawObject&) = delete;

    // Operations the kinds replace; the base does nothing or answers the neutral value.
    virtual void setValueWithUniversalValue(double) { }
    virtual void resignResponder() { }
    virtual void becomeResponder() { }
    // Whether the position is inside the object's area (it takes the points' lock itself).
    virtual bool radialHitForPosition(Vector3f) { return false; }
    virtual void setShapeColor(std::int32_t color) { sColor = color; }
    std::int32_t shapeColor() const { return sColor; }
    virtual void draw() { }
    // Writes "object not rotatable!" to the log and stays unchanged.
    virtual void rotateTheWholeObjectAround0();
    virtual Vector3f leftVector() { return { 1, 0, 0 }; }
    virtual Vector3f positionVector() { return { 0, 0, 0 }; }
    // Edit mode on the canvas, then the undo entry before editing (a stale unchanged one dropped).
    virtual void goToEditMode();
    virtual void returnFromEditMode();
    // The points (table indexes) a move or a rotation shifts.
    virtual std::vector<PointIndex> getMovableObjects() { return {}; }
    virtual std::shared_ptr<ControllPoint> controlPointForIndex(std::int64_t) { return nullptr; }
    // Where other objects' handles snap to, as they are now.
    virtual std::vector<Vector3f> advancedSnapPoints() { return {}; }
    // A new segment owned by the caller, or none for kinds that are not stored.
    virtual std::optional<RawDataSegment> createRawDataSegment() { return std::nullopt; }
    // A damaged segment leaves the object as it was.
    [[nodiscard]] virtual kit::Expected<void> loadFromRawDataSegment(const RawDataSegment&) { return {}; }
    // Keeps the share (percent) of the way to the editing view and moves there.
    virtual void switchTransitionToPercentage(double percentage);
    virtual void switchTransitionToEditMode() { }
    virtual void adjustTransitionAccordingToFrameHeight(double) { }
    virtual void drawControlPoints() { }
    // Sent after the handles, the panels or the canvas changed the object.
    virtual void controlPointTargetVectorMoveSubsystem() { }
    virtual void controlPointTargetVectorMove() { }
    virtual void controlPointTargetObjectMove() { }
    virtual void controlPointTargetResize() { }
    virtual void controlPointTargetSideMove() { }
    virtual void controlPointTargetEdit() { }
    virtual void controlPointTargetCreate() { }
    virtual void controlPointTargetRotate() { }

    const std::vector<std::shared_ptr<ControllPoint>>& controllPoints() const { return handles; }
    virtual void setSelected(bool selected) { isSelected = selected; }
    bool selected() const { return isSelected; }
    double creationAlphaStrenght() const { return creationAlpha; }
    void setCreationAlphaStrenght(double strength) { creationAlpha = strength; }
    float editingTransitionPercentage() const { return editingTransition; }
    void setEditingTransitionPercentage(float percentage) { editingTransition = percentage; }
    float controlPointDrawStrenght() const { return handleStrength; }
    void setControlPointDrawStrenght(float strength) { handleStrength = strength; }
    float maxScale() const { return scaleLimit; }
    virtual void setMaxScale(float scale) { scaleLimit = scale; }
    std::shared_ptr<MainDrawView> drawLink() const { return canvas.lock(); }
    std::int64_t gravityOrientation() const { return gravity; }
    void setGravityOrientation(std::int64_t orientation) { gravity = orientation; }
    const RGBAColor& strokeColor() const { return outlineColor; }

    // Runs `function(points)` on the object's point table with its lock held and gives back what
    // it returns. The function does plain arithmetic only: it calls no virtual function and reaches
    // no other object's points.
    template <typename Function> decltype(auto) withPoints(Function&& function)
    {
        return points.with(std::forward<Function>(function));
    }
    template <typename Function> decltype(auto) withPoints(Function&& function) const
    {
        return points.with(std::forward<Function>(function));
    }
    Vector3f point(PointIndex index) const
    {
        return withPoints([index](const Points& table) { return table.at(index); });
    }

    // Class-level constants. The line width is 0.014 on an iPad and 0.03 elsewhere; every arrow
    // proportion is the line width × its numerator / 218.
    static float lineWidth();
    static float arrowHeight();
    static float arrowLength();
    static float arrow1Offset();
    static float lineCloseSegmentLength();
    static float lineArrowLength();
    static float lineArrowHeight();
    static float lineArrowOffset();
    static float lineCrossArrowLength();
    static float lineCrossArrowHeight();
    static float lineCrossArrowOffset();
    static float arcNormalArrowLength();
    static float arcNormalArrowHight();
    static float arcNormalArrowOffset();
    static float arcArrowArrowLength();
    static float arcArrowArrowHight();
    static float arcArrowArrowOffset();
    static float arcInvertedArrowArrowLength();
    static float arcInvertedArrowArrowHight();
    static float arcInvertedArrowArrowOffset();

    static const RGBAColor& blackStrokeColor();
    static const RGBAColor& whiteStrokeColor();
    static const RGBAColor& strokeColorDark();
    static const RGBAColor& strokeColorLight();
    // The colour table, 0 black to 8 white; any other index (9 is "Transparent") is clear.
    static const RGBAColor& shapeColor(std::int32_t index);
    // "Black" ... "White", the empty text for 8, "Transparent" for 9; the empty text outside.
    static std::string shapeColorName(std::int32_t index);
    static Vector3f innerVector() { return { 0, 0, 1 }; }

    // The canvas registers its zoom factors when it is made (and the editing factor again whenever
    // it sets its drawing matrix); `Zoom` and `editingZoom` read through the last registration and
    // answer 1 before any.
    static void setZoomRef(const std::atomic<float>* zoom);
    static void setEditingZoomRef(const std::atomic<float>* zoom);
    // A canvas going away unregisters its factor from either reference still pointing at it.
    static void clearZoomRef(const std::atomic<float>* zoom);
    static float Zoom();
    static float editingZoom();

    // Shared textures (draw thread). Segment slots 0 to 13 load their picture on first request, a
    // file of the same name in Documents taking the place of the bundled one; a picture that does not
    // load is looked up once, logged once and answered 0 until the next `deleteStaticObjects`.
    // Handle textures exist for types 5, 4 and 2.
    static unsigned segmentTexture(int slot);
    // What textured objects draw with: no tint, and texture coordinates laid out as `Vector3f`.
    static constexpr float kOpaque[] = { 1, 1, 1, 1 };
    static constexpr int kTextureStride = sizeof(Vector3f);
    static unsigned controlPointTextureForType(HandleKind type);
    // Deletes every shared texture; the next request loads it again.
    static void deleteStaticObjects();

protected:
    // Dismisses the editing panel on the screen (handing it this object), then enters edit mode.
    void enterEditModeFromOpenPanel();
    // The share of the screen's height (its width in a landscape interface orientation) that an
    // editing panel `height` points high covers.
    static double panelShareOfScreen(double height);
    // How far across the object the editing view moves, for the canvas's frame: 1.1 in a landscape
    // interface orientation, else 1.1 × its height / its width.
    static float transitionStretch(const kit::Rect& canvasFrame);

    // Appends a handle to `controllPoints` and registers it with the canvas as a drag or tap handle.
    enum class HandleRegistry { drag, tap };
    void registerHandle(std::shared_ptr<ControllPoint> handle, HandleRegistry registry);

    // Kinds pick the outline colour that suits their colour index.
    void setStrokeColor(const RGBAColor& color) { outlineColor = color; }

    std::vector<std::shared_ptr<ControllPoint>> handles;

private:
    Guarded<Points> points;
    RGBAColor outlineColor { 0.1f, 0.1f, 0.1f, 0.6f };
    std::atomic<std::int32_t> sColor { 0 };
    std::weak_ptr<MainDrawView> canvas;
    std::atomic<std::int64_t> gravity { 0 };
    std::atomic<bool> isSelected { false };
    std::atomic<float> editingTransition { 0 };
    std::atomic<float> handleStrength { 0 };
    std::atomic<float> scaleLimit { 0 };
    std::atomic<double> creationAlpha { 0 };
};
