#pragma once

#include "kit/graphics/Context.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit {

class View;
struct LayerState;

// Draws a tree of views: for each visible view its shadow, background (with corner radius),
// contents image and own drawing, then its subviews, then its border; opacity applies to the view
// and its subviews as one group; `clipsToBounds` and a shape mask clip the drawing and the
// subviews; siblings draw in rising z position; a view turned out of the plane is drawn in
// perspective, and not at all when it shows its back and is not double-sided. On the screen views show their presentation (animations running); snapshots show
// the model.
//
// A compositor keeps the surface of one root view at a scale and draws a new frame only when a
// layer changed or an animation is running since the last frame; it then redraws only the area
// the changed views covered before and cover now (their shadows included).
// A blur view is drawn again whole whenever that area meets it, as it blurs what lies beneath it.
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

    // Draws `view` and its subviews into `context`. With `ownGeometry` the context is in the
    // superview's coordinates and the view's center and transform are applied; without, in the
    // view's own.
    static void drawTree(View& view, Context& context, Look look, bool ownGeometry);
    // A picture of the view in its own bounds, at `scale` pixels per point.
    static Image snapshot(View& view, double scale, Look look = Look::model);

private:
    // Where a view was drawn last, in the root's coordinates, and at which version of its layer.
    struct Seen {
        Rect rect;
        std::uint64_t version = 0;
        bool visited = false;
    };

    // Records where every visible view is now; adds to `damage` the old and new areas of the
    // views that changed (`forced`: an ancestor changed, so this view may look different too).
    void collectDamage(View& view, const AffineTransform& parentToRoot, bool ownGeometry, bool forced, Rect& damage);
    // Visits the whole tree and forgets the views no longer in it, adding their old areas.
    Rect damageSinceLastFrame();
    // The damage grown by the whole area of every blur view it meets.
    Rect withWholeBackdropFilters(Rect damage) const;
    // Draws a view whose transform leaves the plane (turned about x or y, with perspective), in
    // its superview's coordinates.
    static void drawProjected(View& view, const LayerState& state, Context& context, Look look);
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
    std::unordered_map<std::uint64_t, Seen> seen; // by layer identity
    std::vector<Rect> backdropFilterAreas; // where the blur views are now
    std::optional<Image> frame;
    unsigned long long drawnChangeCount = 0;
    long long frames = 0;
};

} // namespace kit
