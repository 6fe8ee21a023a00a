/*
 * Builds and updates the scene nodes of one measured line. The constructor places the start, and
 * each position update then moves the end, turns both ends towards each other, rewrites the label,
 * replaces the cylinder and finally rescales everything for the camera's distance. The end node is
 * the one that moves, so picking up the other end means swapping the two. Positions and distances
 * are in metres, while the lengths given to the delegate and to the result are in millimetres.
 */
#include "app/capture/ArrowNode.h"

#include "kit/ui/Device.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;
const kit::Color kRed = kit::Color::rgb(1, 0, 0);
const kit::Color kYellow = kit::Color::rgb(1, 1, 0);

std::shared_ptr<kit::ARNode> makeCone(const std::shared_ptr<kit::ARGeometry>& cone)
{
    // The point lies on the end, the cone opens along the end's −z, which faces the other end.
    auto node = kit::ARNode::create(cone);
    // Half the cone's height of 0.01, which brings its point from the middle of the geometry onto
    // the end node.
    node->position = { 0, 0, -0.005f };
    node->orientation = kit::ar::rotationX(-kQuarterTurn);
    return node;
}

// Compares by identity and goes down through all descendants; the root itself counts as contained.
bool subtreeContains(const kit::ARNode& root, const kit::ARNode* node)
{
    if (&root == node)
        return true;
    return std::ranges::any_of(root.childNodes(), [node](const auto& child) { return subtreeContains(*child, node); });
}

} // namespace

// The extent depends on the text, so this has to run again after each change of a label's string.
// A node without geometry keeps its pivot.
void setPivot(kit::ARNode& node)
{
    if (!node.geometry)
        return;
    const kit::Vec3 low = node.geometry->boundingBoxMin();
    const kit::Vec3 high = node.geometry->boundingBoxMax();
    node.pivot = kit::ar::translation((high - low) * 0.5f);
}

ArrowNode::ArrowNode(kit::Vec3 startPos, std::shared_ptr<kit::ARSceneView> view)
    : startNode(kit::ARNode::create())
    , endNode(kit::ARNode::create())
    , sceneView(std::move(view))
{
    // Both ends share this one geometry, so a colour set through either cone shows on both.
    auto cone = kit::ARGeometry::cone(0.005f, 0, 0.01f);
    cone->diffuse = kRed;
    cone->doubleSided = true;
    auto startCone = makeCone(cone);
    auto endCone = makeCone(cone);
    startNode->addChildNode(startCone);
    endNode->addChildNode(endCone);
    startGeoNode = startCone;
    endGeoNode = endCone;

    auto text = kit::ARGeometry::text("--", 10, 0.1f);
    text->diffuse = kRed;
    text->doubleSided = true;
    textNode = kit::ARNode::create(text);
    textNode->scale = { -0.002f, 0.002f, 0.002f };
    textNode->constraint = kit::ARNode::Constraint::lookAtPointOfView;

    startNode->position = startPos;
    sceneView->scene().rootNode->addChildNode(startNode);
}

void ArrowNode::updatePosition(kit::Vec3 position, const kit::ARCamera& camera)
{
    auto& root = sceneView->scene().rootNode;
    if (!endNode->parent())
        root->addChildNode(endNode);
    // The position must be set before the two lookAt calls, because each end is aimed at the
    // other's current place.
    endNode->position = position;
    startNode->lookAt(endNode->position);
    endNode->lookAt(startNode->position);

    const float d = distanceFromPos1(position, startNode->position);
    std::string label;
    // The owner gets millimetres, so 0.25 m is passed as 250. Without an owner the label falls
    // back to metric text: 0.25 gives 25.0cm and 1.5 gives 1.50m.
    if (auto owner = delegate.lock()) {
        label = owner->getStringForLength(static_cast<double>(d) * 1000);
    } else {
        char text[32];
        if (d < 1)
            std::snprintf(text, sizeof text, "%.1fcm", static_cast<double>(d) * 100);
        else
            std::snprintf(text, sizeof text, "%.2fm", static_cast<double>(d));
        label = text;
    }
    textNode->geometry->setString(label);
    setPivot(*textNode);

    // While moving, the label follows the end; otherwise it sits over the middle of the line. The
    // lift is along the scene's y axis in both cases.
    const kit::Vec3 anchor = isMoving ? endNode->position : middle(position, startNode->position);
    textNode->position = { anchor.x, anchor.y + kLabelLift, anchor.z };
    if (!textNode->parent())
        root->addChildNode(textNode);

    // The cylinder is rebuilt on each update, so the previous holder has to leave the scene first
    // or old lines would pile up.
    if (lineNode)
        lineNode->removeFromParentNode();
    lineNode = lineBetweenNodeA(*startNode, *endNode, camera);
    root->addChildNode(lineNode);
    // Comes last because it replaces the new cylinder's provisional radius and height with those
    // for the present camera distance.
    updateScale(camera);
}

// Moves the label itself, since clearing `isMoving` alone would leave it above the end until the
// next position update.
void ArrowNode::completed()
{
    isMoving = false;
    const kit::Vec3 mid = middle(startNode->position, endNode->position);
    textNode->position = { mid.x, mid.y + kLabelLift, mid.z };
}

void ArrowNode::startMoving(kit::Vec3 position)
{
    // `updatePosition` moves only `endNode`, so the grabbed end must take that role. The cone
    // references are swapped along with the nodes to keep each matched to its end. At equal
    // distances `closestEndTo` returns the end node and nothing is swapped.
    if (closestEndTo(position) == startNode) {
        std::swap(startNode, endNode);
        std::swap(startGeoNode, endGeoNode);
    }
    isMoving = true;
}

std::shared_ptr<kit::ARNode> ArrowNode::closestEndTo(kit::Vec3 position) const
{
    return distanceFromPos1(startNode->position, position) < distanceFromPos1(endNode->position, position) ? startNode
                                                                                                           : endNode;
}

// Sizes grow with the distance between the camera and the line's middle, in steps of 0.2 m. At 1 m
// on a device that is not a pad, k is 5 and b is 0.6, so the ends are scaled by 3 and the radius
// is 0.006. Nearer than 0.2 m the lower bounds 0.6 and 0.0012 hold; far away the upper bounds 5
// and 0.01 do.
void ArrowNode::updateScale(const kit::ARCamera& camera)
{
    const double k = distanceFromCamera(camera) / 0.2;
    const double b = kit::Device::idiom() == kit::UserInterfaceIdiom::pad ? 0.3 : 0.6;
    const auto s = static_cast<float>(std::clamp(k * b, b, 5.0));
    startNode->scale = { s, s, s };
    endNode->scale = { s, s, s };
    const auto r = static_cast<float>(std::clamp(k * 0.002 * b, b * 0.002, 0.01));
    if (lineNode) {
        if (auto cylinder = lineNode->childNodeWithName("cylinder"); cylinder && cylinder->geometry) {
            cylinder->geometry->radius = r;
            // A line shorter than its two marks has no cylinder left to show.
            cylinder->geometry->height
                = std::max(0.0f, distanceFromPos1(startNode->position, endNode->position) - 0.01f * s);
        }
    }
    // The x scale stays negative, as in the constructor, so that rescaling keeps the label's
    // mirroring.
    textNode->scale = { -r, r, r };
}

void ArrowNode::setSelected(bool selected)
{
    const kit::Color colour = selected ? kYellow : kRed;
    for (const auto& cone : { startGeoNode.lock(), endGeoNode.lock() })
        if (cone && cone->geometry)
            cone->geometry->diffuse = colour;
    // There is no cylinder before the first update, and the weak reference is then empty.
    if (auto cylinder = lineGeoNode.lock(); cylinder && cylinder->geometry)
        cylinder->geometry->diffuse = colour;
    textNode->geometry->diffuse = colour;
}

bool ArrowNode::contains(const kit::ARNode* node) const
{
    if (!node)
        return false;
    for (const auto& part : { startNode, endNode, lineNode, textNode })
        if (part && subtreeContains(*part, node))
            return true;
    return false;
}

// Only detaches the nodes; this object still holds them. A later `updatePosition` would add the
// end, label and line again but not the start, which only the constructor adds.
void ArrowNode::removeFromParent()
{
    for (const auto& part : { startNode, endNode, lineNode, textNode })
        if (part)
            part->removeFromParentNode();
}

kit::Value ArrowNode::dictionary() const
{
    // Screen points are divided by the view's size, so x = 100 in a view 400 wide gives 0.25. An
    // end outside the view gives a fraction below 0 or above 1.
    const kit::Size size = sceneView->bounds().size;
    auto fraction = [&](kit::Vec3 world) {
        const kit::Vec3 shown = sceneView->projectPoint(world);
        return kit::Value(kit::Value::Array { kit::Value(static_cast<double>(shown.x) / size.width),
            kit::Value(static_cast<double>(shown.y) / size.height) });
    };
    return kit::Value(kit::Value::Dictionary {
        { "startPoint", fraction(startNode->position) },
        { "endPoint", fraction(endNode->position) },
        { "length", kit::Value(static_cast<double>(distanceFromPos1(startNode->position, endNode->position)) * 1000) },
    });
}

std::shared_ptr<kit::ARNode> ArrowNode::lineBetweenNodeA(
    const kit::ARNode& a, const kit::ARNode& b, const kit::ARCamera&)
{
    // Never below 0: two ends closer than their marks leave an empty cylinder.
    const float height = std::max(0.0f, distanceFromPos1(a.position, b.position) - 0.011f);
    auto geometry = kit::ARGeometry::cylinder(0.002f, height);
    geometry->diffuse = kRed;
    geometry->doubleSided = true;
    auto cylinder = kit::ARNode::create(geometry);
    // `updateScale` finds the cylinder by this name, so the two must stay the same.
    cylinder->name = "cylinder";
    // The quarter turn lays the cylinder along the holder's z axis, the one `lookAt` points at the
    // other end.
    cylinder->orientation = kit::ar::rotationX(kQuarterTurn);
    auto holder = kit::ARNode::create();
    holder->addChildNode(cylinder);
    holder->position = middle(a.position, b.position);
    holder->lookAt(b.position); // no parent yet: its space is the world's
    // Kept for `setSelected`, which recolours the cylinder; each rebuild must renew it.
    lineGeoNode = cylinder;
    return holder;
}

double ArrowNode::distanceFromCamera(const kit::ARCamera& camera) const
{
    return distanceFromPos1(positionFromTransform(camera.transform), middle(startNode->position, endNode->position));
}
