/*
 * Builds the shapes of the scene and the tree of nodes that places them. A text shape gets its
 * size and its face picture as soon as its string is set, so both are ready before a node shows
 * it. Nodes own their children through shared pointers and know their parent by a plain pointer,
 * which adding and removing keep in step. World transforms are not stored: each request climbs to
 * the root again, so a changed position or constraint counts at once.
 */
#include "kit/devices/ARScene.h"

#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

    // Text faces are drawn this many pixels per point, so a label read from close by stays sharp.
    constexpr double kTextPixelsPerPoint = 8;

    // Sets the size from the layout first, then draws the face picture at that size. At 8 pixels
    // per point a 20 by 10 point label becomes a 160 by 80 pixel picture.
    void layOutText(ARGeometry& text)
    {
        const Font font = Font::systemFont(text.fontSize);
        const Size size = TextLayout::sizeOfText(text.string, font);
        text.width = static_cast<float>(size.width);
        text.height = static_cast<float>(size.height);
        // A string less than one point wide or high gets no picture, and the old one is dropped so
        // that it can't outlive its string; the measured size stays.
        if (size.width < 1 || size.height < 1) {
            text.contents.reset();
            return;
        }
        // White glyphs on a clear ground; the renderer tints them with the diffuse colour.
        BitmapContext bitmap(size, false, kTextPixelsPerPoint);
        TextStyle style;
        style.font = font;
        style.color = Color::white();
        style.alignment = TextAlignment::center;
        bitmap.context().drawText(text.string, Rect::make(0, 0, size.width, size.height), style);
        text.contents = bitmap.finishImage();
    }

} // namespace

std::shared_ptr<ARGeometry> ARGeometry::plane(float width, float height)
{
    auto g = std::make_shared<ARGeometry>();
    g->kind = Kind::plane;
    g->width = width;
    g->height = height;
    return g;
}

std::shared_ptr<ARGeometry> ARGeometry::cone(float topRadius, float bottomRadius, float height)
{
    auto g = std::make_shared<ARGeometry>();
    g->kind = Kind::cone;
    g->topRadius = topRadius;
    g->bottomRadius = bottomRadius;
    g->height = height;
    return g;
}

std::shared_ptr<ARGeometry> ARGeometry::cylinder(float radius, float height)
{
    auto g = std::make_shared<ARGeometry>();
    g->kind = Kind::cylinder;
    g->radius = radius;
    g->height = height;
    return g;
}

std::shared_ptr<ARGeometry> ARGeometry::text(std::string string, double fontSize, float extrusionDepth)
{
    auto g = std::make_shared<ARGeometry>();
    g->kind = Kind::text;
    g->fontSize = fontSize;
    g->extrusionDepth = extrusionDepth;
    // Must come after the kind and the font size: setString ignores a geometry that isn't text,
    // and the layout reads the size.
    g->setString(std::move(string));
    return g;
}

void ARGeometry::setString(std::string value)
{
    // An unchanged string is skipped only while it has a picture. Without one the layout runs
    // again, which also lets the first call from text() through when its string is empty.
    if (kind != Kind::text || (value == string && contents))
        return;
    string = std::move(value);
    layOutText(*this);
}

Vec3 ARGeometry::boundingBoxMin() const
{
    switch (kind) {
    case Kind::plane:
        return { -width / 2, -height / 2, 0 };
    case Kind::cone: {
        // The wider end sets the box: radii 0.1 and 0.3 give x and z from -0.3 to 0.3.
        const float r = std::max(topRadius, bottomRadius);
        return { -r, -height / 2, -r };
    }
    case Kind::cylinder:
        return { -radius, -height / 2, -radius };
    case Kind::text:
        return {};
    }
    return {};
}

Vec3 ARGeometry::boundingBoxMax() const
{
    switch (kind) {
    case Kind::plane:
        return { width / 2, height / 2, 0 };
    case Kind::cone: {
        const float r = std::max(topRadius, bottomRadius);
        return { r, height / 2, r };
    }
    case Kind::cylinder:
        return { radius, height / 2, radius };
    case Kind::text:
        return { width, height, extrusionDepth };
    }
    return {};
}

std::shared_ptr<ARNode> ARNode::create(std::shared_ptr<ARGeometry> geometry)
{
    auto node = std::make_shared<ARNode>();
    node->geometry = std::move(geometry);
    return node;
}

void ARNode::addChildNode(const std::shared_ptr<ARNode>& child)
{
    if (!child || child.get() == this)
        return;
    // Leaving the old parent first keeps a node in one list of children at a time; adding it again
    // to the same parent moves it to the end.
    child->removeFromParentNode();
    child->parentNode = this;
    children.push_back(child);
}

void ARNode::removeFromParentNode()
{
    if (!parentNode)
        return;
    auto keepAlive = shared_from_this(); // the parent holds the last reference perhaps
    auto& siblings = parentNode->children;
    std::erase_if(siblings, [this](const auto& sibling) { return sibling.get() == this; });
    parentNode = nullptr;
}

// Searches depth first: a child's whole subtree comes before its next sibling, and null means no
// match.
std::shared_ptr<ARNode> ARNode::childNodeWithName(const std::string& wanted) const
{
    for (const auto& child : children) {
        if (child->name == wanted)
            return child;
        if (auto found = child->childNodeWithName(wanted))
            return found;
    }
    return nullptr;
}

void ARNode::lookAt(Vec3 worldTarget)
{
    const Transform3D parentWorld = parentNode ? parentNode->worldTransform() : Transform3D {};
    // The orientation applies within the parent, so the target is brought into the parent's space.
    // With an unturned parent at (0, 0, -1), a node at (0, 1, 0) and a target at (0, 1, -3), the
    // direction is (0, 0, -2), straight along -z.
    const Vec3 target = ar::transformPoint(ar::inverted(parentWorld), worldTarget);
    orientation = ar::lookRotation(target - position);
}

Transform3D ARNode::localTransform() const
{
    // Applied from left to right, so the pivot point lands on the position. With a pivot shifted
    // by x = 3, scale 2, no turn and position x = 1, a point at x = 4 goes to 1, then 2, then 3.
    return ar::inOrder({ ar::inverted(pivot), ar::scale(scale), orientation, ar::translation(position) });
}

Transform3D ARNode::worldTransform(const Transform3D& pointOfView) const
{
    const Transform3D parentWorld = parentNode ? parentNode->worldTransform(pointOfView) : Transform3D {};
    if (constraint == Constraint::none)
        return ar::inOrder({ localTransform(), parentWorld });
    // A constrained node keeps its place and scale and takes its turn from the point of view.
    const Vec3 place = ar::transformPoint(parentWorld, position);
    Transform3D turn = ar::rotationPart(pointOfView);
    if (constraint == Constraint::lookAtPointOfView)
        turn = ar::lookRotation(ar::translationPart(pointOfView) - place);
    // The parents affect only the place here, not the turn or size: under a parent scaled by 2, a
    // child at x = 1 stands at x = 2 but its shape isn't doubled. Its own children inherit this
    // result as their parent's transform.
    return ar::inOrder({ ar::inverted(pivot), ar::scale(scale), turn, ar::translation(place) });
}

} // namespace kit
