#pragma once

#include "app/capture/ARMeasureViewDelegate.h"
#include "kit/devices/ARSceneView.h"
#include "kit/foundation/Value.h"

#include <memory>

// Sets the node's pivot to a translation by half its bounding box's extent, so a label turns and
// scales about its middle rather than its corner.
void setPivot(kit::ARNode& node);

// One measured line of the AR measuring view: two cones marking its ends, a thin cylinder between
// them and a label with its length, all in the scene view's scene (metres). While an end follows
// the crosshair the label sits above that end; the marks keep a readable size at any distance;
// the line turns yellow while the crosshair points at it.
// Thread: main.
class ArrowNode final {
public:
    static constexpr float kLabelLift = 0.007f;

    // The start node is placed at `startPos` in the scene; the end and the label join on the first
    // update. The line starts moving.
    ArrowNode(kit::Vec3 startPos, std::shared_ptr<kit::ARSceneView> sceneView);
    ArrowNode(const ArrowNode&) = delete;
    ArrowNode& operator=(const ArrowNode&) = delete;

    void updatePosition(kit::Vec3 position, const kit::ARCamera& camera);
    void completed();
    // The end nearest `position` becomes the moving end (the ends swap roles when that is the
    // start).
    void startMoving(kit::Vec3 position);
    // The start node when it is strictly nearer, else the end node.
    std::shared_ptr<kit::ARNode> closestEndTo(kit::Vec3 position) const;
    void updateScale(const kit::ARCamera& camera);
    void setSelected(bool selected);
    // Whether the node is, or lies below, one of the line's nodes.
    bool contains(const kit::ARNode* node) const;
    void removeFromParent();
    // The line's entry of the camera result: "startPoint", "endPoint" (fractions of the scene
    // view) and "length" (millimetres).
    kit::Value dictionary() const;
    std::shared_ptr<kit::ARNode> lineBetweenNodeA(
        const kit::ARNode& a, const kit::ARNode& b, const kit::ARCamera& camera);
    double distanceFromCamera(const kit::ARCamera& camera) const;

    static float distanceFromPos1(kit::Vec3 a, kit::Vec3 b) { return (a - b).length(); }
    static kit::Vec3 middle(kit::Vec3 a, kit::Vec3 b) { return (a + b) * 0.5f; }
    static kit::Vec3 positionFromTransform(const kit::Transform3D& transform) { return kit::ar::translationPart(transform); }

    bool isMoving = true;
    std::shared_ptr<kit::ARNode> startNode;
    std::shared_ptr<kit::ARNode> endNode;
    std::shared_ptr<kit::ARNode> lineNode; // none before the first update
    std::shared_ptr<kit::ARNode> textNode;
    std::shared_ptr<kit::ARSceneView> sceneView;
    std::weak_ptr<ARMeasureViewDelegate> delegate;
    std::weak_ptr<kit::ARNode> startGeoNode;
    std::weak_ptr<kit::ARNode> endGeoNode;
    std::weak_ptr<kit::ARNode> lineGeoNode;
};
