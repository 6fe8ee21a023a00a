#pragma once

#include "kit/graphics/Context.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Layer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit {

class View;

// Draws a tree of views: for each visible view its shadow, background (with corner radius),
// contents image and own drawing, then its subviews, then its border; opacity applies to the view
// and its subviews as one group; `clipsToBounds` and a shape mask clip the drawing and the
// subviews; siblings draw in rising z position; a view turned out of the plane is drawn in
// perspective, and not at all when it shows its back and is not double-sided. On the screen views show their
// presentation (animations running); snapshots show the model.
//
// A compositor keeps the surface of one root view at a scale and draws a new frame only when a
// layer changed or an animation changed what it shows since the last frame; it then redraws only
// the area the changed views covered before and cover now (their shadows included). A running
// animation moves its layer in whole pixels and fades it in steps of 1/255: a frame in which it
// moved less changes nothing and draws nothing.
// A blur view is drawn again whole whenever that area meets it, as it blurs what lies beneath it.
// A frame costs what changed, not the size of the tree: finding the changes walks down only where
// views are marked (`View::needsComposite`), and drawing the area skips the subtrees that lie
// wholly outside it. The walk clears the marks, so one compositor at a time keeps a tree on the
// screen; another one starts with a whole redraw.
// Thread: main.
class Compositor final {
public:
    enum class Look { presentation, model };

    Compositor(std::shared_ptr<View> root, double scale);

    // Lays the tree out and draws it when anything changed; true when a new frame was drawn.
    bool update();
    // Draws the whole surface now.
    void redraw();
    // The last frame, the root's bounds at the compositor's scale. The next frame is drawn into the
    // same pixels unless a copy of this image is still held, so a caller that shows every frame
    // keeps a reference, not a copy.
    const Image& surface() const { return *frame; }
    // The part of the surface the last frame drew, in its pixels: the whole surface after a full
    // redraw. Outside it the surface is as it was; a host presents only this part.
    const Rect& drawnPixels() const { return drawn; }
    long long framesDrawn() const { return frames; }
    // The first of the frame times `from` + k × `interval` before `from` + `limit` at which an
    // animation running in the last frame changes what the screen shows; else `from` + `limit`.
    // A host so rests its frames while a slow animation moves nothing.
    double nextChange(double from, double interval, double limit) const;
    // How many views the last frame's search for changes looked at.
    long long viewsWalked() const { return walked; }

    // Draws `view` and its subviews into `context`. With `ownGeometry` the context is in the
    // superview's coordinates and the view's center and transform are applied; without, in the
    // view's own.
    static void drawTree(View& view, Context& context, Look look, bool ownGeometry);
    // A picture of the view in its own bounds, at `scale` pixels per point.
    static Image snapshot(View& view, double scale, Look look = Look::model);
    // The frame a whole redraw of the root's tree shows now, drawn without a search for changes:
    // the marks and every compositor's record stay as they are. Each frame `update` draws matches it.
    static Image wholeFrame(View& root, double scale);

private:
    // Where a view was drawn last, in the root's coordinates, and at which version of its layer.
    struct Seen {
        Rect rect;
        Rect subtree; // the view's area and those of all the shown views below it
        std::uint64_t version = 0;
        std::optional<LayerState> shown; // while an animation moves the view: how it was drawn
        std::vector<std::uint64_t> children; // the shown subviews, by layer identity
        unsigned long long walk = 0; // the search that saw the view last
    };

    // Records where the view is now and walks on to the subviews that changed (all of them when
    // `forced`: an ancestor changed, so every view below may look different too); adds to `damage`
    // the old and new areas of the views that changed and the old areas of those that went.
    void collectDamage(View& view, const AffineTransform& parentToRoot, bool ownGeometry, bool forced, Rect& damage);
    // The subviews of a view that changed or that were not seen before, and what they cover.
    void collectSubviews(View& view, Seen& entry, const AffineTransform& toRoot, bool forced, Rect& damage);
    // A view that shows nothing now: an animation that may bring it back (a fade in from nothing)
    // marks nothing as it runs, so the view stays marked, and is looked at every frame, until it
    // shows; the host is told of the frame it first shows in. True while it is so looked at.
    bool keepLookingAt(View& hidden);
    // A view no longer shown under the one that held it: its old area is damaged and it is
    // forgotten with everything below it, unless this search already saw it elsewhere.
    void forget(std::uint64_t identity, Rect& damage);
    // Finds what changed since the last frame.
    Rect damageSinceLastFrame();
    // The damage grown by the whole area of every blur view it meets.
    Rect withWholeBackdropFilters(Rect damage) const;
    // Draws a view whose transform leaves the plane (turned about x or y, with perspective), in
    // its superview's coordinates.
    static void drawProjected(View& view, const LayerState& state, Context& context, Look look);
    // `drawTree` leaving out the subviews whose whole subtree lies outside `area` (root
    // coordinates); without `seen` nothing is left out.
    using SeenViews = std::unordered_map<std::uint64_t, Seen>;
    static void drawTreeWithin(
        View& view, Context& context, Look look, bool ownGeometry, const SeenViews* seen, const Rect& area);
    // Draws the tree over a new surface, or only within an area of the last frame's given in device
    // pixels.
    void drawFrame(const std::optional<Rect>& devicePixels);
    // The last frame's pixels to draw the next one over: its own buffer, or a copy while another
    // holder still shows the last frame.
    std::vector<std::uint8_t> takeFramePixels();

    std::shared_ptr<View> root;
    double scale = 1;
    Size canvasSize;
    bool drawAfresh = true; // no frame yet, or the last one failed: the next is drawn whole
    Rect drawn;
    SeenViews seen; // by layer identity
    std::unordered_map<std::uint64_t, Rect> backdropFilterAreas; // where the blur views are now
    std::vector<std::weak_ptr<View>> moving; // the views an animation moves or may show, by the last search
    unsigned long long walks = 0;
    long long walked = 0;
    std::optional<Image> frame;
    unsigned long long drawnChangeCount = 0;
    long long frames = 0;
};

} // namespace kit
