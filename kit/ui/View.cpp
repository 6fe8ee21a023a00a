/*
 * Keeps a tree of views: their geometry, membership, coordinate conversion, layout, drawing, hit
 * testing and gesture recognizers. Most geometry and appearance setters change the layer's model
 * through `changeState`, where an open animation block can animate them. Views are added and
 * reordered through `attach` and taken out through `detachFromParent`, which keep `children` and
 * `parent` in step. Layout and composite requests mark the view and its ancestors, so a later walk
 * from the top goes down only marked branches. Conversions pass through root coordinates, so both
 * views must hang from the same root.
 */
#include "kit/ui/View.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {

    // Through the corners, so turned views give the bounding box as the platform does.
    template <typename Convert> Rect boundsOfConvertedCorners(const Rect& rect, Convert convert)
    {
        const Point corners[] = { { rect.minX(), rect.minY() }, { rect.maxX(), rect.minY() },
            { rect.minX(), rect.maxY() }, { rect.maxX(), rect.maxY() } };
        Rect result = Rect::null();
        for (Point corner : corners)
            result = result.unite({ convert(corner), {} });
        return result;
    }

} // namespace

View::View(Rect frame)
{
    viewLayer.setOwner(this);
    // Set directly: a view made inside an animation block starts where it is made.
    const Rect f = frame.standardized();
    auto& s = viewLayer.mutableModel();
    s.bounds.size = f.size;
    s.position = { f.midX(), f.midY() };
}

View::~View()
{
    // Subviews are shared and may outlive this view, so their plain back pointers must not be left
    // dangling.
    for (auto& child : children)
        child->parent = nullptr;
}

// Geometry -------------------------------------------------------------------------------------

AffineTransform View::toSuperviewTransform() const
{
    return layerState().toSuperlayer();
}

Rect View::frame() const
{
    return toSuperviewTransform().apply(layerState().bounds);
}

void View::setFrame(const Rect& frame)
{
    const Rect f = frame.standardized();
    const bool resized = layerState().bounds.size != f.size;
    changeState([&](LayerState& s) {
        s.bounds.size = f.size;
        // With the anchor at (0.5, 0.5), a frame at (10, 20) of size 100 by 40 puts the position
        // at (60, 40).
        s.position = { f.origin.x + s.anchorPoint.x * f.size.width, f.origin.y + s.anchorPoint.y * f.size.height };
    });
    if (resized)
        setNeedsLayout();
}

void View::setBounds(const Rect& bounds)
{
    // Unlike `setFrame`, a change of origin alone also asks for layout; equal bounds ask for
    // nothing.
    if (layerState().bounds == bounds)
        return;
    changeState([&](LayerState& s) { s.bounds = bounds; });
    setNeedsLayout();
}

void View::setCenter(Point center)
{
    changeState([&](LayerState& s) { s.position = center; });
}

void View::setTransform(const AffineTransform& transform)
{
    changeState([&](LayerState& s) {
        s.transform = Transform3D::fromAffine(transform);
        s.transformParts.reset();
    });
}

void View::setAnchorPoint(Point anchorPoint)
{
    // Written straight to the model, not through `changeState`, so an open animation block does
    // not animate it.
    viewLayer.mutableModel().anchorPoint = anchorPoint;
}

void View::setAlpha(double alpha)
{
    changeState([&](LayerState& s) { s.opacity = std::clamp(alpha, 0.0, 1.0); });
}

void View::setBackgroundColor(Color color)
{
    changeState([&](LayerState& s) { s.backgroundColor = std::move(color); });
}

// Hierarchy ------------------------------------------------------------------------------------

size_t View::indexOf(const View& view) const
{
    // Gives children.size() when `view` is not a subview, an index that must not be read or
    // erased; callers check the parent first.
    auto found = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == &view; });
    return static_cast<size_t>(found - children.begin());
}

// Adds or reorders a subview. The shared pointer is taken by value, so the view stays alive
// between leaving one list and entering the other. Reordering runs no didMove hooks, as neither
// superview nor window changes.
void View::attach(std::shared_ptr<View> view, size_t index)
{
    KIT_ASSERT(isMainThread());
    // The last condition keeps the tree free of cycles: a view can't go below itself or one of its
    // own descendants.
    KIT_ASSERT(view && view.get() != this && !isDescendantOf(*view));
    // Read before the old link is cut, to tell below whether the window really changed.
    Window* oldWindow = view->window();
    const bool reordering = view->parent == this;
    if (reordering) {
        // Moving within the same superview: take it out first, so the index counts the others.
        const size_t current = indexOf(*view);
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(current));
        // With A, B, C, moving A above B asks for index 2; once A is out that becomes 1, which
        // gives B, A, C.
        if (index > current)
            --index;
    } else {
        view->detachFromParent();
    }
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->parent = this;
    view->viewLayer.markChanged();
    // Layout requests made before the view came here marked only its old ancestors. Without
    // marking the new ones, the layout walk would not come down to it.
    if (view->layoutPending || view->descendantLayoutPending)
        view->markAncestorsForLayout();
    if (reordering)
        return;
    view->didMoveToSuperview();
    if (view->window() != oldWindow)
        view->notifyWindowChanged();
}

// Cuts the link only: the callers run the didMove hooks and must hold a reference, since the erase
// may drop the superview's, which can be the last.
void View::detachFromParent()
{
    if (!parent)
        return;
    View* oldParent = parent;
    auto& siblings = oldParent->children;
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(oldParent->indexOf(*this)));
    parent = nullptr;
    viewLayer.markChanged();
    // The compositor finds what this view covered by walking its old superview.
    oldParent->setNeedsComposite();
}

void View::addSubview(std::shared_ptr<View> view)
{
    // One past the end even when the view is already a subview; `attach` cuts the index down, so
    // the view ends up last, in front.
    attach(std::move(view), children.size() + 1);
}

void View::insertSubviewAt(std::shared_ptr<View> view, size_t index)
{
    attach(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View& sibling)
{
    KIT_ASSERT(sibling.parent == this);
    attach(std::move(view), indexOf(sibling) + 1);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View& sibling)
{
    KIT_ASSERT(sibling.parent == this);
    attach(std::move(view), indexOf(sibling));
}

void View::bringSubviewToFront(const View& view)
{
    if (view.parent == this)
        attach(children[indexOf(view)], children.size());
}

void View::sendSubviewToBack(const View& view)
{
    if (view.parent == this)
        attach(children[indexOf(view)], 0);
}

void View::removeFromSuperview()
{
    if (!parent)
        return;
    auto keepAlive = shared_from_this(); // the superview may hold the last reference
    // Must be read before detaching, after which the view is its own root.
    const bool wasInWindow = window() != nullptr;
    detachFromParent();
    didMoveToSuperview();
    if (wasInWindow)
        notifyWindowChanged();
}

void View::moveToSuperview(const std::shared_ptr<View>& newSuperview)
{
    // Goes by way of root coordinates. A view without a superview has its frame taken as root
    // coordinates already.
    const Rect onScreen = parent ? parent->convertRectToView(frame(), nullptr) : frame();
    const Rect converted = newSuperview->convertRectFromView(onScreen, nullptr);
    // Added first, as this keeps the frame's old numbers; the converted frame then replaces them
    // in the new superview's coordinates.
    newSuperview->addSubview(shared_from_this());
    setFrame(converted);
}

// A view counts as its own descendant, since the walk starts at the view itself.
bool View::isDescendantOf(const View& view) const
{
    for (const View* v = this; v; v = v->parent) {
        if (v == &view)
            return true;
    }
    return false;
}

View* View::viewWithTag(int tag)
{
    if (viewTag == tag)
        return this;
    for (const auto& child : children) {
        if (auto* found = child->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

Window* View::window() const
{
    const View* root = this;
    while (root->parent)
        root = root->parent;
    // Null when the topmost view is not a window, so a detached tree has no window.
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

void View::notifyWindowChanged()
{
    didMoveToWindow();
    // Copied: a handler may change the subviews.
    const auto list = children;
    for (const auto& child : list)
        child->notifyWindowChanged();
}

// Conversion -----------------------------------------------------------------------------------

Point View::pointToSuperview(Point point) const
{
    return toSuperviewTransform().apply(point);
}

Point View::pointFromSuperview(Point point) const
{
    return toSuperviewTransform().inverted().apply(point);
}

Point View::convertPointToView(Point point, const View* view) const
{
    // Up to the root, then down to the other view.
    for (const View* v = this; v->parent; v = v->parent)
        point = v->pointToSuperview(point);
    return view ? view->convertPointFromView(point, nullptr) : point;
}

Point View::convertPointFromView(Point point, const View* view) const
{
    if (view)
        point = view->convertPointToView(point, nullptr);
    // Collects the views from this one up to just below the root, then applies them in reverse,
    // from the top down. With plain offsets of (100, 0) for the superview and (10, 10) for this
    // view, the root point (115, 20) becomes (15, 20), then (5, 10).
    std::vector<const View*> chain;
    for (const View* v = this; v->parent; v = v->parent)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = (*it)->pointFromSuperview(point);
    return point;
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    return boundsOfConvertedCorners(rect, [&](Point corner) { return convertPointToView(corner, view); });
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const
{
    return boundsOfConvertedCorners(rect, [&](Point corner) { return convertPointFromView(corner, view); });
}

// Layout and drawing ---------------------------------------------------------------------------

void View::setNeedsComposite()
{
    // A view is marked from the start, before any superview could be: the way up begins above it.
    compositePending = true;
    // Stopping at the first marked ancestor relies on everything above it being marked already.
    for (View* view = parent; view && !view->compositePending; view = view->parent)
        view->compositePending = true;
}

void View::setNeedsLayout()
{
    layoutPending = true;
    markAncestorsForLayout();
}

void View::markAncestorsForLayout()
{
    // An ancestor already marked has its own ancestors marked, or is being walked right now.
    for (View* v = parent; v && !v->descendantLayoutPending; v = v->parent)
        v->descendantLayoutPending = true;
}

void View::layoutIfNeeded()
{
    if (!layoutPending && !descendantLayoutPending)
        return;
    auto keepAlive = shared_from_this();
    if (layoutPending) {
        // Cleared before the call, so a request made for this view while it lays out is kept for
        // the next walk.
        layoutPending = false;
        layoutSubviews();
    }
    if (!descendantLayoutPending)
        return;
    // Tested only after `layoutSubviews`, which may have marked subviews, so those are laid out in
    // this same walk. Cleared before the loop, so marks set during it survive. The copied list
    // stays valid if a subview's layout edits the children.
    descendantLayoutPending = false;
    const auto list = children;
    for (const auto& child : list)
        child->layoutIfNeeded();
}

void View::drawRect(Context&, const Rect&) { }

const Image* View::displayIfNeeded(double scale)
{
    if (!drawsContent())
        return nullptr;
    const Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    const bool stale = !backing || backingScale != scale || backingSize != size;
    if (displayPending || stale) {
        // Cleared before drawing, so a `setNeedsDisplay` from within `drawRect` leads to another
        // redraw next time.
        displayPending = false;
        backingScale = scale;
        backingSize = size;
        BitmapContext bitmap(size, false, scale);
        // Moves the bounds' origin to the image's corner: with an origin of (0, 50), content drawn
        // at y 50 lands at 0.
        bitmap.context().translate(-bounds().origin.x, -bounds().origin.y);
        drawRect(bitmap.context(), bounds());
        backing = bitmap.finishImage();
    }
    // Points into this view's own storage; a later redraw replaces the image, so callers should
    // not keep the pointer.
    return &*backing;
}

void View::renderInContext(Context& context)
{
    Compositor::drawTree(*this, context, Compositor::Look::model, false);
}

void View::setNeedsDisplay()
{
    displayPending = true;
    viewLayer.markChanged();
}

// Hit testing ----------------------------------------------------------------------------------

View* View::hitTest(Point point, const Event* event)
{
    // The point test comes before the subviews, so by default a subview reaching outside its
    // superview's bounds gets no hit there.
    if (hidden() || alpha() < 0.01 || !interactionEnabled || viewLayer.interactionBlocked()
        || !pointInside(point, event))
        return nullptr;
    // Later children lie in front, hence the reverse order; the first hit wins, and the view
    // itself answers only when no subview does.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* hit = (*it)->hitTest((*it)->pointFromSuperview(point), event))
            return hit;
    }
    return this;
}

bool View::pointInside(Point point, const Event*) const
{
    return bounds().contains(point);
}

// Gestures and responders ----------------------------------------------------------------------

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    KIT_ASSERT(recognizer);
    // A recognizer belongs to one view at a time. The parameter keeps it alive while the old view
    // lets it go.
    if (auto* old = recognizer->view(); old && old != this)
        old->removeGestureRecognizer(*recognizer);
    if (std::find(recognizers.begin(), recognizers.end(), recognizer) != recognizers.end())
        return;
    recognizer->setView(this);
    recognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer)
{
    auto found
        = std::find_if(recognizers.begin(), recognizers.end(), [&](const auto& r) { return r.get() == &recognizer; });
    if (found == recognizers.end())
        return;
    (*found)->setView(nullptr);
    // Erased last, after its view pointer is cleared, because this may free the recognizer.
    recognizers.erase(found);
}

Responder* View::nextResponder() const
{
    // A controller that is gone fails to lock, and the chain goes on to the superview.
    if (auto controller = viewController.lock())
        return controller.get();
    return parent;
}

} // namespace kit
