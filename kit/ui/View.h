#pragma once

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

// Options of block animations, with the platform's bit values.
enum ViewAnimationOptions : unsigned {
    kViewAnimationOptionAllowUserInteraction = 1u << 1,
    kViewAnimationOptionBeginFromCurrentState = 1u << 2,
    kViewAnimationOptionCurveEaseInOut = 0u << 16,
    kViewAnimationOptionCurveEaseIn = 1u << 16,
    kViewAnimationOptionCurveEaseOut = 2u << 16,
    kViewAnimationOptionCurveLinear = 3u << 16,
    kViewAnimationOptionTransitionCrossDissolve = 5u << 20,
};

class Context;
class GestureRecognizer;
class Window;

// A rectangle of the screen that draws itself and takes touches, in a tree of views.
//
// Geometry is that of the view's layer: `center` is where the anchor point sits in the
// superview's coordinates, `bounds` is the view's own coordinate space, `transform` turns the view
// about its anchor point. `frame` is derived: with a transform it reads as the bounding box of the
// turned outline, while `center` and `bounds` stay as they were set. Setting the frame sets the
// bounds' size and the center; a size change asks for layout.
//
// Views are shared: the superview holds its subviews; a subview points back to its superview
// with a plain pointer. A view removed from its superview lives on while someone else holds it.
// Thread: main.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    ~View() override;

    // Block animations: every change `animations` makes to the frame, bounds, center, transform,
    // alpha or background colour of any view takes effect in the model at once and is shown
    // moving over `duration` seconds after `delay`, with the curve of `options` (ease-in-out
    // unless told). Without kViewAnimationOptionBeginFromCurrentState a property starts from its
    // model value before the change, with it from what is on the screen now. Views being animated
    // take no touches unless kViewAnimationOptionAllowUserInteraction is given. `completion` runs
    // once all the animations stopped: with true when they ran to their end, with false when a
    // later animation of the same property (or a removal) cut one short; with no change at all it
    // runs on the next turn of the run loop with true. Blocks nest: an inner block's parameters
    // hold for its own changes.
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
        std::function<void(bool finished)> completion = {});
    static void animate(
        double duration, const std::function<void()>& animations, std::function<void(bool finished)> completion = {});

    // Geometry.
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return layerState().bounds; }
    void setBounds(const Rect& bounds);
    Point center() const { return layerState().position; }
    void setCenter(Point center);
    AffineTransform transform() const { return layerState().transform.affine(); }
    void setTransform(const AffineTransform& transform);
    // Moves the frame: the center stays where it is.
    void setAnchorPoint(Point anchorPoint);

    // Appearance.
    double alpha() const { return layerState().opacity; }
    void setAlpha(double alpha);
    bool hidden() const { return viewLayer.hidden(); }
    void setHidden(bool hidden) { viewLayer.setHidden(hidden); }
    const Color& backgroundColor() const { return layerState().backgroundColor; }
    void setBackgroundColor(Color color);
    bool clipsToBounds() const { return viewLayer.masksToBounds(); }
    void setClipsToBounds(bool clips) { viewLayer.setMasksToBounds(clips); }
    bool opaque() const { return isOpaque; }
    void setOpaque(bool opaque) { isOpaque = opaque; }
    int tag() const { return viewTag; }
    void setTag(int tag) { viewTag = tag; }
    Layer& layer() { return viewLayer; }
    const Layer& layer() const { return viewLayer; }

    // Touch handling switches.
    bool userInteractionEnabled() const { return interactionEnabled; }
    void setUserInteractionEnabled(bool enabled) { interactionEnabled = enabled; }
    bool multipleTouchEnabled() const { return multipleTouch; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouch = enabled; }
    bool exclusiveTouch() const { return exclusive; }
    void setExclusiveTouch(bool exclusiveTouch) { exclusive = exclusiveTouch; }

    // Hierarchy. Adding a view that has another superview moves it (its frame keeps its values,
    // now read in the new superview's coordinates); see `moveToSuperview` for keeping its place
    // on the screen.
    View* superview() const { return parent; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return children; }
    void addSubview(std::shared_ptr<View> view);
    // An index past the end appends.
    void insertSubviewAt(std::shared_ptr<View> view, size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View& sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View& sibling);
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    void removeFromSuperview();
    // Re-parents the view so it stays where it is on the screen: its frame is converted into the
    // new superview's coordinates.
    void moveToSuperview(const std::shared_ptr<View>& newSuperview);
    bool isDescendantOf(const View& view) const;
    // This view or the first descendant, depth first, with the tag.
    View* viewWithTag(int tag);
    // The window the view is in, if any.
    Window* window() const;

    // Coordinate conversion; none as the other view means the coordinates of this view's root
    // (the window's, when the view is in one).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // Layout and drawing.
    virtual void layoutSubviews() { }
    void setNeedsLayout();
    // Lays out this view now if it asked for layout, then its subviews likewise.
    void layoutIfNeeded();
    bool needsLayout() const { return layoutPending; }
    // Draws the view's own content into its backing image, in its bounds' coordinates. The
    // default draws nothing; a view that draws overrides `drawsContent` too.
    virtual void drawRect(Context& context, const Rect& rect);
    virtual bool drawsContent() const { return false; }
    void setNeedsDisplay();
    // For the compositor: whether this view or one below it changed since the compositor's walk
    // last came here. Marking a view marks its ancestors, so a walk goes down only where something
    // changed and a frame costs what changed, not the size of the tree.
    bool needsComposite() const { return compositePending; }
    void setNeedsComposite();
    void setComposited(bool stillPending) { compositePending = stillPending; }
    // The view's own drawing at `scale` pixels per point, kept between frames and redrawn only
    // after setNeedsDisplay or a change of size or scale; none for a view that does not draw.
    const Image* displayIfNeeded(double scale);
    // Draws the view and its subviews as set (running animations aside) into `context`, in the
    // view's own coordinates: what a snapshot of it shows.
    void renderInContext(Context& context);
    // Called after the view joined or left a superview or a window.
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }

    // Hit testing: the deepest visible, interactive view under the point (in this view's
    // coordinates), or none. Hidden views, views with alpha below 0.01 and views with user
    // interaction off are skipped with their subviews; subviews are asked front to back.
    virtual View* hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Gesture recognizers attached to this view.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers; }

    // The responder chain: the view's controller when it has one, else its superview.
    Responder* nextResponder() const override;
    // A controller (or any responder) that takes this view's unhandled events before its superview.
    void setController(std::weak_ptr<Responder> controller) { viewController = std::move(controller); }

protected:
    // For the window: which root the view hangs from changed.
    void notifyWindowChanged();

private:
    const LayerState& layerState() const { return viewLayer.model(); }
    // Applies a change to the model, animated when a block animation is open.
    void changeState(const std::function<void(LayerState&)>& change);
    void attach(std::shared_ptr<View> view, size_t index);
    void detachFromParent();
    void markAncestorsForLayout();
    // Maps a point in this view's coordinates to the superview's, and back.
    Point pointToSuperview(Point point) const;
    Point pointFromSuperview(Point point) const;
    AffineTransform toSuperviewTransform() const;
    size_t indexOf(const View& view) const;

    Layer viewLayer;
    View* parent = nullptr;
    std::vector<std::shared_ptr<View>> children;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    std::weak_ptr<Responder> viewController;
    bool isOpaque = true;
    int viewTag = 0;
    bool interactionEnabled = true;
    bool multipleTouch = false;
    bool exclusive = false;
    bool layoutPending = true;
    // Some view below waits for layout: a walk goes down only where this is set, so a frame's
    // layout costs what changed, not the size of the tree.
    bool descendantLayoutPending = false;
    bool displayPending = true;
    bool compositePending = true;
    std::optional<Image> backing;
    Size backingSize;
    double backingScale = 0;
};

} // namespace kit
