#pragma once

#include "kit/devices/ARMath.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A shape of the AR scene with its material, shared by every node that shows it (changing the
// colour through one node changes it for all). Cones and cylinders stand along y, centred on the
// origin (the cone's top radius at +y); a plane lies in x–y; text lies in its x–y plane at one unit
// per point, from the origin up and to the right, and its box holds the extrusion along +z.
// Thread: main.
struct ARGeometry {
    enum class Kind { plane, cone, cylinder, text };

    static std::shared_ptr<ARGeometry> plane(float width, float height);
    static std::shared_ptr<ARGeometry> cone(float topRadius, float bottomRadius, float height);
    static std::shared_ptr<ARGeometry> cylinder(float radius, float height);
    // The system font at `fontSize` points; the text is drawn as its front face from a bitmap.
    static std::shared_ptr<ARGeometry> text(std::string string, double fontSize, float extrusionDepth);

    // Changes the string of a text geometry and draws its face again.
    void setString(std::string string);

    // The extent in the geometry's own space.
    Vec3 boundingBoxMin() const;
    Vec3 boundingBoxMax() const;

    Kind kind = Kind::plane;
    float width = 0; // plane; text (from its layout)
    float height = 0; // plane, cone, cylinder; text (from its layout)
    float topRadius = 0;
    float bottomRadius = 0;
    float radius = 0;
    float extrusionDepth = 0;
    std::string string;
    double fontSize = 0;
    // The material: the diffuse colour, or the picture on a plane; text shows its face picture in
    // the diffuse colour. Both faces are drawn when double-sided.
    Color diffuse = Color::white();
    std::optional<Image> contents;
    bool doubleSided = false;
};

// A node of the scene graph: transform (position, orientation, scale, pivot), name, children,
// geometry and an optional constraint. Its transform in its parent is T(position) × orientation ×
// S(scale) × pivot⁻¹. A look-at turns the node's −z axis to its target.
// Thread: main.
class ARNode final : public std::enable_shared_from_this<ARNode> {
public:
    enum class Constraint {
        none,
        billboard, // always faces the point of view, as the image plane does
        lookAtPointOfView, // −z to the point of view, kept upright (gimbal lock)
    };

    static std::shared_ptr<ARNode> create(std::shared_ptr<ARGeometry> geometry = {});
    ARNode(const ARNode&) = delete;
    ARNode& operator=(const ARNode&) = delete;

    void addChildNode(const std::shared_ptr<ARNode>& child);
    void removeFromParentNode();
    ARNode* parent() const { return parentNode; }
    const std::vector<std::shared_ptr<ARNode>>& childNodes() const { return children; }
    // The first node of the subtree (this one excluded) with the name.
    std::shared_ptr<ARNode> childNodeWithName(const std::string& name) const;

    // Turns the node so its −z axis points at `worldTarget`, kept upright.
    void lookAt(Vec3 worldTarget);

    Transform3D localTransform() const;
    // Constraints are resolved against `pointOfView`, the camera's world transform.
    Transform3D worldTransform(const Transform3D& pointOfView = {}) const;
    Vec3 worldPosition() const { return ar::translationPart(worldTransform()); }

    Vec3 position;
    Transform3D orientation;
    Vec3 scale { 1, 1, 1 };
    Transform3D pivot;
    std::string name;
    bool hidden = false;
    std::shared_ptr<ARGeometry> geometry;
    Constraint constraint = Constraint::none;

    ARNode() = default; // through `create`

private:
    ARNode* parentNode = nullptr;
    std::vector<std::shared_ptr<ARNode>> children;
};

// A scene: the root of the nodes an AR scene view shows.
struct ARScene {
    std::shared_ptr<ARNode> rootNode = ARNode::create();
};

} // namespace kit
