#include "kit/ui/Compositor.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Path.h"
#include "kit/graphics/ProjectedImage.h"
#include "kit/ui/BlurView.h"
#include "kit/ui/View.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>
#include <vector>

namespace kit {

namespace {

    Path outline(const LayerState& state)
    {
        return state.cornerRadius > 0 ? Path::roundedRect(state.bounds, state.cornerRadius) : Path::rect(state.bounds);
    }

    void drawShadow(const LayerState& state, Context& context)
    {
        if (state.shadowOpacity <= 0 || state.backgroundColor.alpha <= 0)
            return;
        context.saveGState();
        Color color = state.shadowColor;
        color.alpha *= state.shadowOpacity;
        context.setShadow({ state.shadowOffset, state.shadowRadius, color });
        context.setFillColor(state.backgroundColor);
        context.fillPath(outline(state));
        context.restoreGState();
    }

    // The area the layer's bounds cover in its superlayer, seen through its whole transform.
    Rect projectedArea(const LayerState& state)
    {
        const Transform3D map = state.toSuperlayer3D();
        Rect area = Rect::null();
        const Rect& b = state.bounds;
        for (const Point corner :
            { b.origin, Point { b.maxX(), b.minY() }, Point { b.maxX(), b.maxY() }, Point { b.minX(), b.maxY() } })
            if (const auto p = map.project(corner))
                area = area.unite(Rect { *p, {} });
        return area;
    }

    // What the screen shows of a layer at `scale` pixels per point: its presentation, with a running
    // animation's position and opacity taken to the steps the surface can show (whole pixels,
    // 1/255ths). A slow animation so moves its layer a whole pixel at a time, and a frame in which
    // it moved less changes nothing on the screen: it is neither drawn nor presented.
    LayerState onScreen(const Layer& layer, double scale, double time)
    {
        LayerState state = layer.presentationAt(time);
        if (!layer.isAnimating())
            return state;
        const auto step = [](double value, double steps) { return std::round(value * steps) / steps; };
        state.position = { step(state.position.x, scale), step(state.position.y, scale) };
        state.opacity = step(state.opacity, 255);
        return state;
    }

    bool showsNothing(const Layer& layer, const LayerState& state)
    {
        return layer.hidden() || state.opacity <= 0 || (!state.doubleSided && state.showsBack());
    }

    // Children in drawing order: rising z position, ties in their order.
    std::vector<std::shared_ptr<View>> drawingOrder(const View& view, Compositor::Look look)
    {
        auto children = view.subviews();
        // Each read once: only an animation can make the presentation's differ from the model's,
        // and reading a presentation runs the layer's animations.
        std::vector<double> z;
        z.reserve(children.size());
        for (const auto& child : children) {
            const Layer& layer = child->layer();
            z.push_back(look == Compositor::Look::presentation && layer.isAnimating() ? layer.presentation().zPosition
                                                                                      : layer.model().zPosition);
        }
        if (std::adjacent_find(z.begin(), z.end(), std::not_equal_to<>()) == z.end())
            return children;
        std::vector<std::size_t> order(children.size());
        std::iota(order.begin(), order.end(), std::size_t { 0 });
        std::stable_sort(order.begin(), order.end(), [&z](std::size_t a, std::size_t b) { return z[a] < z[b]; });
        std::vector<std::shared_ptr<View>> sorted;
        sorted.reserve(children.size());
        for (const std::size_t index : order)
            sorted.push_back(children[index]);
        return sorted;
    }

    // The area a layer's drawing can touch, in the root's coordinates: its bounds turned into place,
    // and its shadow, which is offset and blurred in the surface's own directions.
    Rect visualArea(const LayerState& state, const AffineTransform& parentToRoot, bool ownGeometry)
    {
        Rect area;
        if (ownGeometry && !state.transform.isAffine())
            area = parentToRoot.apply(projectedArea(state));
        else
            area = (ownGeometry ? AffineTransform::concat(state.toSuperlayer(), parentToRoot) : parentToRoot)
                       .apply(state.bounds);
        if (state.shadowOpacity > 0) {
            const double blur = 2 * state.shadowRadius + 1;
            area = area.unite(area.offsetBy(state.shadowOffset.width, state.shadowOffset.height).insetBy(-blur, -blur));
        }
        return area;
    }

    // Whether `bounds`, in the context's current coordinates, reaches into the area it may draw.
    bool meetsClip(Context& context, const Rect& bounds)
    {
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
        cairo_clip_extents(context.cairo(), &x1, &y1, &x2, &y2);
        return bounds.maxX() >= x1 && bounds.minX() <= x2 && bounds.maxY() >= y1 && bounds.minY() <= y2;
    }

    void drawBorder(const LayerState& state, Context& context)
    {
        if (state.borderWidth <= 0 || state.borderColor.alpha <= 0)
            return;
        // The border lies inside the bounds.
        const double half = state.borderWidth / 2;
        const Rect inner = state.bounds.insetBy(half, half);
        if (inner.isNull())
            return;
        const double radius = std::max(0.0, state.cornerRadius - half);
        context.setStrokeColor(state.borderColor);
        context.setLineWidth(state.borderWidth);
        context.strokePath(radius > 0 ? Path::roundedRect(inner, radius) : Path::rect(inner));
    }

} // namespace

Compositor::Compositor(std::shared_ptr<View> rootView, double surfaceScale)
    : root(std::move(rootView))
    , scale(surfaceScale)
{
}

bool Compositor::update()
{
    root->layoutIfNeeded();
    if (!drawAfresh && Layer::changeCount() == drawnChangeCount && Layer::runningAnimationCount() == 0)
        return false;
    if (drawAfresh || canvasSize != root->bounds().size) {
        redraw();
        return true;
    }
    drawnChangeCount = Layer::changeCount();
    const Rect damage = withWholeBackdropFilters(damageSinceLastFrame());
    const Rect visible = damage.intersection(Rect { {}, canvasSize });
    if (visible.isNull() || visible.isEmpty())
        return false;
    // Whole device pixels, so the pixels at the edge of the area are drawn whole as well.
    const Rect pixels
        = Rect::make(visible.minX() * scale, visible.minY() * scale, visible.width() * scale, visible.height() * scale)
              .insetBy(-1, -1)
              .integral();
    drawFrame(pixels);
    return true;
}

void Compositor::redraw()
{
    KIT_ASSERT(isMainThread());
    root->layoutIfNeeded();
    drawnChangeCount = Layer::changeCount();
    canvasSize = root->bounds().size;
    seen.clear();
    backdropFilterAreas.clear();
    damageSinceLastFrame();
    drawFrame(std::nullopt);
}

void Compositor::drawFrame(const std::optional<Rect>& devicePixels)
{
    // A frame that changes a little is drawn over the last one where it lies: an animation costs
    // the area it changes, not a new window-sized buffer and a copy of it every frame.
    BitmapContext canvas = devicePixels ? BitmapContext(canvasSize, true, scale, takeFramePixels())
                                        : BitmapContext(canvasSize, true, scale);
    const Rect whole = Rect::make(0, 0, canvas.pixelWidth(), canvas.pixelHeight());
    drawn = devicePixels ? devicePixels->intersection(whole) : whole;
    Context& context = canvas.context();
    context.saveGState();
    if (devicePixels) {
        // Clipped in device space: in points the edges could fall a rounding error off the
        // pixel grid and blend the old frame into the new one.
        cairo_t* cairo = context.cairo();
        cairo_matrix_t points;
        cairo_get_matrix(cairo, &points);
        cairo_identity_matrix(cairo);
        cairo_rectangle(
            cairo, devicePixels->minX(), devicePixels->minY(), devicePixels->width(), devicePixels->height());
        cairo_clip(cairo);
        cairo_set_source_rgb(cairo, 0, 0, 0);
        cairo_paint(cairo);
        cairo_set_matrix(cairo, &points);
    }
    if (devicePixels) {
        const Rect area = Rect::make(devicePixels->minX() / scale, devicePixels->minY() / scale,
            devicePixels->width() / scale, devicePixels->height() / scale);
        drawTreeWithin(*root, context, Look::presentation, false, &seen, area);
    } else {
        drawTree(*root, context, Look::presentation, false);
    }
    context.restoreGState();
    // A drawing whose state broke stops drawing part way: the next update starts a new surface
    // and draws it whole, or the window would keep what this one left.
    const cairo_status_t status = cairo_status(context.cairo());
    drawAfresh = status != CAIRO_STATUS_SUCCESS;
    if (drawAfresh)
        logWarning(std::string("compositor: drawing failed, drawing the next frame afresh: ")
            + cairo_status_to_string(status));
    frame = canvas.finishImage();
    ++frames;
}

std::vector<std::uint8_t> Compositor::takeFramePixels()
{
    KIT_ASSERT(frame);
    if (frame->sharesPixels())
        return { frame->pixels().begin(), frame->pixels().end() };
    auto pixels = Image::takePixels(std::move(*frame));
    frame.reset();
    KIT_ASSERT(pixels);
    return std::move(*pixels);
}

double Compositor::nextChange(double from, double interval, double limit) const
{
    for (double time = from + interval; time < from + limit; time += interval)
        for (const auto& weak : moving) {
            const auto view = weak.lock();
            if (!view)
                continue;
            const LayerState state = onScreen(view->layer(), scale, time);
            const auto found = seen.find(view->layer().identity());
            // A view not shown yet (fading in from nothing) changes the screen once it shows.
            if (found == seen.end() ? !showsNothing(view->layer(), state) : found->second.shown != state)
                return time;
        }
    return from + limit;
}

Rect Compositor::withWholeBackdropFilters(Rect damage) const
{
    // A blur view that meets the damage is redrawn whole: drawn in part, its edge would read the old
    // frame's blurred pixels as if they were the backdrop. Growing the damage may reach another.
    bool grown = true;
    while (grown) {
        grown = false;
        for (const auto& [identity, area] : backdropFilterAreas)
            if (damage.intersects(area) && damage.unite(area) != damage) {
                damage = damage.unite(area);
                grown = true;
            }
    }
    return damage;
}

Rect Compositor::damageSinceLastFrame()
{
    ++walks;
    walked = 0;
    moving.clear();
    Rect damage = Rect::null();
    Layer& layer = root->layer();
    if (showsNothing(layer, layer.presentation())) {
        forget(layer.identity(), damage);
        keepLookingAt(*root);
    } else if (root->needsComposite() || !seen.contains(layer.identity())) {
        collectDamage(*root, AffineTransform::identity(), false, false, damage);
    }
    return damage;
}

void Compositor::collectDamage(
    View& view, const AffineTransform& parentToRoot, bool ownGeometry, bool forced, Rect& damage)
{
    ++walked;
    Layer& layer = view.layer();
    const LayerState state = onScreen(layer, scale, RunLoop::main().now());
    const AffineTransform toRoot
        = ownGeometry ? AffineTransform::concat(state.toSuperlayer(), parentToRoot) : parentToRoot;
    const Rect area = visualArea(state, parentToRoot, ownGeometry);
    const auto [found, isNew] = seen.try_emplace(layer.identity());
    Seen& entry = found->second; // stays put while the walk below adds and removes other entries
    // An animation changes its layer where it moves it on the screen, and once more as it ends.
    const bool animating = layer.isAnimating();
    const bool moved = animating ? entry.shown != state : entry.shown.has_value();
    const bool changed = forced || isNew || entry.version != layer.version() || moved || entry.rect != area;
    if (changed) {
        damage = damage.unite(area);
        if (!isNew)
            damage = damage.unite(entry.rect);
    }
    entry.rect = area;
    entry.version = layer.version();
    entry.shown = animating ? std::optional(state) : std::nullopt;
    if (animating)
        moving.push_back(view.weak_from_this());
    entry.walk = walks;
    if (dynamic_cast<const BlurView*>(&view))
        backdropFilterAreas[layer.identity()] = area;
    collectSubviews(view, entry, toRoot, changed, damage);
}

void Compositor::collectSubviews(View& view, Seen& entry, const AffineTransform& toRoot, bool forced, Rect& damage)
{
    std::vector<std::uint64_t> shown;
    Rect subtree = entry.rect;
    bool stillPending = view.layer().isAnimating();
    for (const auto& child : view.subviews()) {
        const std::uint64_t identity = child->layer().identity();
        auto known = seen.find(identity);
        if (!forced && !child->needsComposite()) {
            // Unchanged since the last search: shown then (and known) or not shown then.
            if (known != seen.end()) {
                shown.push_back(identity);
                subtree = subtree.unite(known->second.subtree);
            }
            continue;
        }
        if (showsNothing(child->layer(), child->layer().presentation())) {
            // A view that shows again is new to the search, which then walks all of it.
            stillPending = keepLookingAt(*child) || stillPending;
            continue;
        }
        shown.push_back(identity);
        collectDamage(*child, toRoot, true, forced, damage);
        subtree = subtree.unite(seen.at(identity).subtree);
        stillPending = stillPending || child->needsComposite();
    }
    if (shown != entry.children) {
        std::vector<std::uint64_t> gone = entry.children;
        std::vector<std::uint64_t> now = shown;
        std::sort(gone.begin(), gone.end());
        std::sort(now.begin(), now.end());
        std::vector<std::uint64_t> left;
        std::set_difference(gone.begin(), gone.end(), now.begin(), now.end(), std::back_inserter(left));
        for (const std::uint64_t identity : left)
            forget(identity, damage);
    }
    entry.children = std::move(shown);
    entry.subtree = subtree;
    view.setComposited(stillPending);
}

bool Compositor::keepLookingAt(View& hidden)
{
    const bool mayReturn = hidden.layer().isAnimating();
    hidden.setComposited(mayReturn);
    if (mayReturn)
        moving.push_back(hidden.weak_from_this());
    return mayReturn;
}

void Compositor::forget(std::uint64_t identity, Rect& damage)
{
    const auto found = seen.find(identity);
    if (found == seen.end() || found->second.walk == walks)
        return;
    damage = damage.unite(found->second.subtree);
    const std::vector<std::uint64_t> children = std::move(found->second.children);
    seen.erase(found);
    backdropFilterAreas.erase(identity);
    for (const std::uint64_t child : children)
        forget(child, damage);
}

void Compositor::drawTree(View& view, Context& context, Look look, bool ownGeometry)
{
    drawTreeWithin(view, context, look, ownGeometry, nullptr, {});
}

void Compositor::drawTreeWithin(
    View& view, Context& context, Look look, bool ownGeometry, const SeenViews* seen, const Rect& area)
{
    Layer& layer = view.layer();
    const LayerState state
        = look == Look::presentation ? onScreen(layer, context.baseScale(), RunLoop::main().now()) : layer.model();
    if (showsNothing(layer, state))
        return;
    if (ownGeometry && !state.transform.isAffine()) {
        drawProjected(view, state, context, look);
        return;
    }
    const AffineTransform toSuperlayer = state.toSuperlayer();
    // Flattened to a line or a point, the view covers nothing; and Cairo would take its matrix as
    // an error that stops every later drawing into the same surface.
    if (ownGeometry && !toSuperlayer.isInvertible())
        return;
    context.saveGState();
    if (ownGeometry)
        context.concat(toSuperlayer);
    if (auto* blur = dynamic_cast<BlurView*>(&view))
        blur->drawBackdrop(context, state.opacity);
    const bool group = state.opacity < 1;
    if (group)
        cairo_push_group(context.cairo());
    // A mask cuts the whole layer, background included.
    if (layer.mask())
        context.clip(*layer.mask());

    drawShadow(state, context);
    if (state.backgroundColor.alpha > 0 || state.backgroundColor.isPattern()) {
        context.setFillColor(state.backgroundColor);
        context.fillPath(outline(state));
    }
    context.saveGState();
    if (layer.masksToBounds())
        context.clip(outline(state));
    if (layer.contents() && !state.bounds.isEmpty())
        context.drawImage(*layer.contents(), state.bounds);
    // A view wholly outside the area being drawn is not rendered now (a large scroll view holds
    // many such); it is when it comes into view. Its children may reach further: they are walked.
    if (meetsClip(context, state.bounds))
        if (const Image* own = view.displayIfNeeded(context.baseScale()))
            context.drawImage(*own, state.bounds);
    for (const auto& child : drawingOrder(view, look)) {
        if (seen) {
            const auto known = seen->find(child->layer().identity());
            if (known != seen->end() && !known->second.subtree.intersects(area))
                continue;
        }
        drawTreeWithin(*child, context, look, true, seen, area);
    }
    drawBorder(state, context);
    context.restoreGState();

    if (group) {
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), state.opacity);
    }
    context.restoreGState();
}

void Compositor::drawProjected(View& view, const LayerState& state, Context& context, Look look)
{
    const Rect& bounds = state.bounds;
    if (bounds.isEmpty())
        return;
    // The layer is drawn flat once, then carried pixel by pixel onto where the perspective puts it.
    BitmapContext flat(bounds.size, false, context.baseScale());
    flat.context().translate(-bounds.origin.x, -bounds.origin.y);
    drawTree(view, flat.context(), look, false);
    drawProjectedImage(context, flat.finishImage(), bounds, state.toSuperlayer3D());
}

Image Compositor::snapshot(View& view, double scale, Look look)
{
    view.layoutIfNeeded();
    const Rect bounds = view.bounds();
    BitmapContext bitmap(bounds.size, false, scale);
    bitmap.context().translate(-bounds.origin.x, -bounds.origin.y);
    drawTree(view, bitmap.context(), look, false);
    return bitmap.finishImage();
}

Image Compositor::wholeFrame(View& root, double scale)
{
    root.layoutIfNeeded();
    BitmapContext canvas(root.bounds().size, true, scale);
    drawTree(root, canvas.context(), Look::presentation, false);
    return canvas.finishImage();
}

} // namespace kit
