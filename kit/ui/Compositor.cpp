#include "kit/ui/Compositor.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Path.h"
#include "kit/ui/View.h"

#include <cairo.h>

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
    if (frame && Layer::changeCount() == drawnChangeCount && Layer::runningAnimationCount() == 0)
        return false;
    redraw();
    return true;
}

void Compositor::redraw()
{
    KIT_ASSERT(isMainThread());
    root->layoutIfNeeded();
    // Own drawing may report changes of its own; the frame shows the state at its start.
    drawnChangeCount = Layer::changeCount();
    BitmapContext bitmap(root->bounds().size, true, scale);
    drawTree(*root, bitmap.context(), Look::presentation, false);
    frame = bitmap.finishImage();
    ++frames;
}

void Compositor::drawTree(View& view, Context& context, Look look, bool ownGeometry)
{
    Layer& layer = view.layer();
    const LayerState state = look == Look::presentation ? layer.presentation() : layer.model();
    if (layer.hidden() || state.opacity <= 0)
        return;
    context.saveGState();
    if (ownGeometry)
        context.concat(state.toSuperlayer());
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
    if (layer.contents())
        context.drawImage(*layer.contents(), state.bounds);
    if (const Image* own = view.displayIfNeeded(context.baseScale()))
        context.drawImage(*own, state.bounds);
    const auto children = view.subviews();
    for (const auto& child : children)
        drawTree(*child, context, look, true);
    drawBorder(state, context);
    context.restoreGState();

    if (group) {
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), state.opacity);
    }
    context.restoreGState();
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

} // namespace kit
