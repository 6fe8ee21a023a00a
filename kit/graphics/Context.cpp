/*
 * Draws paths, gradients, images and text through Cairo, adding shadows, group alpha and blend
 * modes. Most drawing calls pass their extents and a callback to render(), which runs the callback
 * straight on the target or, when a shadow or alpha below 1 is set, into a thread-local layer that
 * is then composited. The matrix and clip live in Cairo while colours, line style, alpha and
 * shadow live in `state`, so saving and restoring must move both together. Callbacks draw into the
 * cairo_t they are given, which may be the layer's.
 */
#include "kit/graphics/Context.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/AlphaBlur.h"
#include "kit/graphics/ImageRenditions.h"
#include "kit/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

    cairo_operator_t cairoOperator(BlendMode mode)
    {
        switch (mode) {
        case BlendMode::copy:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::clear:
            return CAIRO_OPERATOR_CLEAR;
        case BlendMode::normal:
            break;
        }
        return CAIRO_OPERATOR_OVER;
    }

    // Cairo's struct is ordered xx, yx, xy, yy, x0, y0, which is the order a, b, c, d, tx, ty.
    cairo_matrix_t cairoMatrix(const AffineTransform& t) { return { t.a, t.b, t.c, t.d, t.tx, t.ty }; }

    // The clip in device pixels; huge when nothing clips.
    Rect deviceClip(cairo_t* cairo)
    {
        // Cairo reports clip extents in user space; under the identity matrix those are device
        // pixels. The restore brings the caller's matrix back.
        cairo_save(cairo);
        cairo_identity_matrix(cairo);
        double x1, y1, x2, y2;
        cairo_clip_extents(cairo, &x1, &y1, &x2, &y2);
        cairo_restore(cairo);
        return Rect::make(x1, y1, x2 - x1, y2 - y1);
    }

    // A copy of a picture as drawn here, and the device pixel where its first pixel goes.
    struct PlacedCopy {
        Image copy;
        double x = 0;
        double y = 0;
    };

    // The picture as drawn here, when it is drawn upright and scaled along the axes onto a bitmap (a
    // PDF keeps the picture's own pixels), `unitsPerPixel` of the context's units to one of its
    // pixels, once or repeated as a tile. None where it is drawn otherwise.
    std::optional<PlacedCopy> copyAsDrawnHere(cairo_t* cairo, const Image& image, double unitsPerPixel, bool repeats)
    {
        if (cairo_surface_get_type(cairo_get_target(cairo)) != CAIRO_SURFACE_TYPE_IMAGE)
            return std::nullopt;
        cairo_matrix_t toDevice;
        cairo_get_matrix(cairo, &toDevice);
        if (toDevice.xy != 0 || toDevice.yx != 0 || toDevice.xx <= 0 || toDevice.yy <= 0)
            return std::nullopt;
        // Cairo places pictures to 1/65536 of a pixel: a finer difference between two frames'
        // arithmetic is the same placement.
        const auto onGrid = [](double value) { return std::round(value * 65536) / 65536; };
        const double x = onGrid(toDevice.x0);
        const double y = onGrid(toDevice.y0);
        // Laid pixel for pixel already, the picture needs no filtering: a copy would only repeat it.
        if (toDevice.xx * unitsPerPixel == 1 && toDevice.yy * unitsPerPixel == 1 && x == std::floor(x)
            && y == std::floor(y))
            return std::nullopt;
        // Only the scale and the fraction of a pixel go into the placement. A picture at 10.25
        // asks for a copy at 0.25 and puts it at pixel 10, so moving it by whole pixels asks for
        // the same copy again.
        const ImageRenditions::Placement placement { toDevice.xx * unitsPerPixel, toDevice.yy * unitsPerPixel,
            x - std::floor(x), y - std::floor(y), repeats };
        auto copy = ImageRenditions::shared().at(image, placement);
        // Without a copy the callers draw the picture itself and let Cairo scale it.
        if (!copy)
            return std::nullopt;
        return PlacedCopy { std::move(*copy), std::floor(x), std::floor(y) };
    }

    // Whether a picture's pixels can be sampled under the context's matrix (picture pixels to user
    // space). Cairo's image compositor steps through a picture in 16.16 fixed point: squeezed to less
    // than a 32768th of its pixels per device pixel (a view in the first step of an animation that
    // grows it from zero width), it fails the whole surface as "out of memory". So thin, it shows
    // nothing, and is not drawn.
    bool samplable(cairo_t* cairo)
    {
        constexpr double kMaxPixelsPerStep = 32767;
        cairo_matrix_t toPicture;
        cairo_get_matrix(cairo, &toPicture);
        // A matrix that flattens the picture to a line or a point has no inverse.
        if (cairo_matrix_invert(&toPicture) != CAIRO_STATUS_SUCCESS)
            return false;
        // A picture 100 pixels wide drawn 0.002 device pixels wide steps 50000 of its pixels per
        // device pixel, so it is refused.
        return std::fabs(toPicture.xx) < kMaxPixelsPerStep && std::fabs(toPicture.xy) < kMaxPixelsPerStep
            && std::fabs(toPicture.yx) < kMaxPixelsPerStep && std::fabs(toPicture.yy) < kMaxPixelsPerStep;
    }

    // Scratch memory of the layered drawing path, reused by every context on the thread.
    struct Scratch {
        // These buffers are shared by the thread, so a render() started inside another's callback
        // would overwrite the outer layer.
        std::vector<std::uint8_t> layer;
        std::vector<std::uint8_t> mask;
        std::vector<std::uint8_t> blur;
    };
    thread_local Scratch scratch;

} // namespace

Context::Context(Cairo cairo, double baseScale)
    : handle(std::move(cairo))
    , deviceScale(baseScale)
{
    KIT_ASSERT(handle && cairo_status(handle.get()) == CAIRO_STATUS_SUCCESS);
}

void Context::saveGState()
{
    // Cairo's own stack keeps the matrix and clip, this one the rest; the two must stay the same
    // depth.
    savedStates.push_back(state);
    cairo_save(handle.get());
}

void Context::restoreGState()
{
    // A cairo_restore() without a matching save would put the handle into a lasting error state.
    if (savedStates.empty())
        return; // unbalanced restore: the platform ignores it too
    state = std::move(savedStates.back());
    savedStates.pop_back();
    cairo_restore(handle.get());
}

void Context::translate(double tx, double ty) { cairo_translate(handle.get(), tx, ty); }

void Context::scale(double sx, double sy) { cairo_scale(handle.get(), sx, sy); }

void Context::rotate(double angle) { cairo_rotate(handle.get(), angle); }

void Context::concat(const AffineTransform& transform)
{
    // The new transform applies to coordinates before the ones already set, as with translate(),
    // scale() and rotate().
    const cairo_matrix_t matrix = cairoMatrix(transform);
    cairo_transform(handle.get(), &matrix);
}

AffineTransform Context::ctm() const
{
    cairo_matrix_t m;
    cairo_get_matrix(handle.get(), &m);
    // Takes the base scale out again, so callers see points: at scale 2, a move by 10 points is
    // stored as 20 and returned as 10.
    const double s = deviceScale;
    return { m.xx / s, m.yx / s, m.xy / s, m.yy / s, m.x0 / s, m.y0 / s };
}

void Context::setLineDash(double phase, std::vector<double> lengths)
{
    state.dashPhase = phase;
    state.dashes = std::move(lengths);
}

void Context::setShadow(const Shadow& shadow)
{
    if (shadow.color.alpha <= 0)
        state.shadow.reset(); // an invisible shadow costs nothing
    else
        state.shadow = shadow;
}

void Context::appendPath(cairo_t* cairo, const Path& path) const
{
    // Drops what an earlier call may have left in the current path, which would otherwise be drawn
    // along with this one.
    cairo_new_path(cairo);
    for (const Path::Element& element : path.elements()) {
        const Point* p = element.points;
        switch (element.type) {
        case Path::ElementType::moveTo:
            cairo_move_to(cairo, p[0].x, p[0].y);
            break;
        case Path::ElementType::lineTo:
            cairo_line_to(cairo, p[0].x, p[0].y);
            break;
        case Path::ElementType::curveTo:
            // The first two points are the control points and the third is where the curve ends.
            cairo_curve_to(cairo, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Path::ElementType::close:
            cairo_close_path(cairo);
            break;
        }
    }
}

void Context::setSource(cairo_t* cairo, const Color& color) const
{
    if (!color.patternImage) {
        // Cairo takes straight components here and premultiplies them itself.
        cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
        return;
    }
    const Image& tile = *color.patternImage;
    // At tile scale 2 one tile pixel covers half a unit. On a bitmap whose matrix scales by 2 that
    // is exactly one device pixel, so a tile at a whole position needs no copy.
    const auto placed = copyAsDrawnHere(cairo, tile, 1 / tile.scale(), true);
    const CairoSurface surface = cairoSurfaceForImage(placed ? placed->copy : tile);
    const CairoPattern pattern(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_matrix_t toTile;
    if (placed) {
        // The copy's pixels are the device's, counted from where the copy starts.
        cairo_get_matrix(cairo, &toTile);
        // A pattern matrix leads from user space to the pattern's pixels. The context's matrix
        // leads to device pixels, and subtracting the start makes device pixel 13 read copy pixel
        // 3 when the copy starts at 10.
        toTile.x0 -= placed->x;
        toTile.y0 -= placed->y;
    } else {
        // With no copy the matrix goes straight to tile pixels: at scale 2, user x 5 reads tile
        // pixel 10.
        cairo_matrix_init_scale(&toTile, tile.scale(), tile.scale());
    }
    cairo_pattern_set_matrix(pattern.get(), &toTile);
    // Cairo takes its own references to the pattern and its surface, so both handles may be
    // released on return.
    cairo_set_source(cairo, pattern.get());
}

void Context::applyStrokeStyle(cairo_t* cairo) const
{
    // Indexed by the enum values, so both tables must keep the order of the enumerators.
    static constexpr cairo_line_cap_t kCaps[] = { CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE };
    static constexpr cairo_line_join_t kJoins[] = { CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL };
    cairo_set_line_width(cairo, state.lineWidth);
    cairo_set_line_cap(cairo, kCaps[static_cast<int>(state.lineCap)]);
    cairo_set_line_join(cairo, kJoins[static_cast<int>(state.lineJoin)]);
    cairo_set_miter_limit(cairo, state.miterLimit);
    // An empty list turns dashing off and gives a solid line.
    cairo_set_dash(cairo, state.dashes.data(), static_cast<int>(state.dashes.size()), state.dashPhase);
}

// Finds the whole device pixels a layer has to cover. Null extents stand for a drawing without
// bounds and use the whole clip; `margin` is how far outside the clip a drawing can lie and still
// cast its shadow inside.
Context::DeviceBox Context::deviceBoxFor(const Rect& userExtents, double margin) const
{
    cairo_t* cairo = handle.get();
    Rect device = Rect::null();
    if (userExtents.isNull()) {
        device = deviceClip(cairo);
    } else {
        // All four corners are needed: under a rotation the outermost points need not be two
        // opposite ones.
        for (Point corner : { Point { userExtents.minX(), userExtents.minY() }, Point { userExtents.maxX(), userExtents.minY() },
                 Point { userExtents.minX(), userExtents.maxY() }, Point { userExtents.maxX(), userExtents.maxY() } }) {
            cairo_user_to_device(cairo, &corner.x, &corner.y);
            device = device.unite(Rect { corner, {} });
        }
    }
    // Only what can reach the clip matters: the drawing itself, or its shadow from further out.
    const Rect reach = deviceClip(cairo).insetBy(-margin, -margin);
    // The extra pixel on each side leaves room for antialiased edges, and the layer's buffer needs
    // whole pixels.
    const Rect box = device.insetBy(-1, -1).intersection(reach).integral();
    if (box.isNull() || box.isEmpty() || box.hasNaN())
        return {};
    return { static_cast<int>(box.minX()), static_cast<int>(box.minY()), static_cast<int>(box.width()),
        static_cast<int>(box.height()) };
}

// Runs `draw` with the shadow, alpha and blend mode of `state` applied. `userExtents` must enclose
// what it draws, since the layered path cuts off what lies further outside. Alpha is applied once
// to the finished layer, so overlapping parts of one drawing do not show through each other.
template <typename Draw> void Context::render(const Rect& userExtents, Draw&& draw)
{
    cairo_t* cairo = handle.get();
    // Nothing has to be composited as a group here, so the layer is skipped. The save and restore
    // keep the callback's source, matrix and operator from leaking into later drawing.
    if (!state.shadow && state.alpha >= 1) {
        cairo_save(cairo);
        cairo_set_operator(cairo, cairoOperator(state.blendMode));
        draw(cairo);
        cairo_restore(cairo);
        return;
    }
    double shadowReach = 0;
    if (state.shadow) {
        // Both offsets plus three sigmas of blur: offset (0, 2) and blur 4 at scale 2 give 4 + 12
        // = 16 pixels. Adding the offsets together covers either axis.
        shadowReach = std::ceil(std::fabs(state.shadow->offset.width * deviceScale)
            + std::fabs(state.shadow->offset.height * deviceScale) + 3 * state.shadow->blur / 2 * deviceScale);
    }
    const DeviceBox box = deviceBoxFor(userExtents, shadowReach);
    if (box.width <= 0 || box.height <= 0)
        return;
    std::vector<std::uint8_t>& layerPixels = scratch.layer;
    // The buffer still holds the last layer drawn on this thread, so it is cleared to transparent.
    layerPixels.assign(std::size_t(box.width) * std::size_t(box.height) * 4, 0);
    const CairoSurface layer = cairoSurfaceForPixels(layerPixels.data(), box.width, box.height);
    // Device pixel (box.x, box.y) becomes the first pixel of the buffer, so the callback can use
    // the context's own matrix unchanged.
    cairo_surface_set_device_offset(layer.get(), -box.x, -box.y);
    {
        const Cairo layerCairo(cairo_create(layer.get()));
        cairo_matrix_t matrix;
        cairo_get_matrix(cairo, &matrix);
        cairo_set_matrix(layerCairo.get(), &matrix);
        draw(layerCairo.get());
    }
    // drawShadow() reads the bytes directly, so pending drawing must have reached them.
    cairo_surface_flush(layer.get());
    // Painted before the layer so that the drawing lies over its own shadow.
    if (state.shadow)
        drawShadow(box, layerPixels);
    cairo_save(cairo);
    cairo_identity_matrix(cairo);
    cairo_set_operator(cairo, cairoOperator(state.blendMode));
    // The paint below places the layer at box.x, box.y itself; with the device offset still set it
    // would be moved twice.
    cairo_surface_set_device_offset(layer.get(), 0, 0);
    cairo_set_source_surface(cairo, layer.get(), box.x, box.y);
    cairo_paint_with_alpha(cairo, std::clamp(state.alpha, 0.0, 1.0));
    cairo_restore(cairo);
}

// Copies the layer's alpha into a larger mask, blurs it and paints the shadow colour through it.
// render() calls this while a shadow is set and after the layer is flushed.
void Context::drawShadow(const DeviceBox& box, const std::vector<std::uint8_t>& layerPixels)
{
    std::vector<std::uint8_t>& shadowMask = scratch.mask;
    const Shadow& shadow = *state.shadow;
    const double sigma = shadow.blur / 2 * deviceScale;
    // Room for the blur to spread: blur 4 at scale 2 gives sigma 4 and a pad of 12, so a box 10
    // pixels wide gets a mask 34 wide.
    const int pad = static_cast<int>(std::ceil(3 * sigma));
    const int width = box.width + 2 * pad;
    const int height = box.height + 2 * pad;
    // Cairo wants A8 rows at its own stride, a multiple of 4 bytes: 36 for a width of 34.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    shadowMask.assign(std::size_t(stride) * std::size_t(height), 0);
    for (int y = 0; y < box.height; ++y) {
        const std::uint8_t* source = layerPixels.data() + std::size_t(y) * std::size_t(box.width) * 4;
        std::uint8_t* target = shadowMask.data() + std::size_t(y + pad) * std::size_t(stride) + pad;
        // In a little-endian ARGB32 word alpha is the fourth byte.
        for (int x = 0; x < box.width; ++x)
            target[x] = source[x * 4 + 3];
    }
    blurAlpha(shadowMask.data(), width, height, stride, sigma, scratch.blur);

    // Wrapped after the blur, so Cairo first sees the finished bytes and need not be told of a
    // change.
    const CairoSurface mask(cairo_image_surface_create_for_data(shadowMask.data(), CAIRO_FORMAT_A8, width, height, stride));
    cairo_t* cairo = handle.get();
    cairo_save(cairo);
    cairo_identity_matrix(cairo);
    cairo_set_operator(cairo, cairoOperator(state.blendMode));
    cairo_set_source_rgba(cairo, shadow.color.red, shadow.color.green, shadow.color.blue,
        shadow.color.alpha * std::clamp(state.alpha, 0.0, 1.0));
    // Taking away the pad puts the unblurred shape back in its place before the offset moves it.
    // The offset is scaled by deviceScale alone, so rotating or scaling the context does not turn
    // or stretch it.
    cairo_mask_surface(cairo, mask.get(), box.x - pad + shadow.offset.width * deviceScale,
        box.y - pad + shadow.offset.height * deviceScale);
    cairo_restore(cairo);
}

void Context::fillPath(const Path& path, bool evenOdd)
{
    render(path.bounds(), [&](cairo_t* cairo) {
        appendPath(cairo, path);
        setSource(cairo, state.fill);
        cairo_set_fill_rule(cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cairo);
    });
}

void Context::strokePath(const Path& path)
{
    cairo_t* cairo = handle.get();
    cairo_save(cairo);
    appendPath(cairo, path);
    applyStrokeStyle(cairo);
    double x1, y1, x2, y2;
    // The path's own bounds leave out line width, caps and joins, so Cairo measures the stroke
    // with the style applied.
    cairo_stroke_extents(cairo, &x1, &y1, &x2, &y2);
    // The current path is not part of what cairo_restore() brings back, so it is dropped by hand.
    cairo_new_path(cairo);
    cairo_restore(cairo);
    render(Rect::make(x1, y1, x2 - x1, y2 - y1), [&](cairo_t* target) {
        appendPath(target, path);
        applyStrokeStyle(target);
        setSource(target, state.stroke);
        cairo_stroke(target);
    });
}

void Context::fillRect(const Rect& rect) { fillPath(Path::rect(rect)); }

void Context::strokeRect(const Rect& rect) { strokePath(Path::rect(rect)); }

void Context::strokeLine(Point from, Point to)
{
    Path line;
    line.moveTo(from);
    line.lineTo(to);
    strokePath(line);
}

void Context::clearRect(const Rect& rect)
{
    // Goes to Cairo directly instead of through render(), so the context's alpha, shadow and blend
    // mode have no effect on clearing.
    cairo_t* cairo = handle.get();
    cairo_save(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
    appendPath(cairo, Path::rect(rect));
    cairo_fill(cairo);
    cairo_restore(cairo);
}

void Context::clip(const Path& path, bool evenOdd)
{
    cairo_t* cairo = handle.get();
    appendPath(cairo, path);
    cairo_set_fill_rule(cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Intersects with the clip already set, so a clip can grow again only through restoreGState().
    // It also uses up the path.
    cairo_clip(cairo);
}

void Context::clipToRect(const Rect& rect) { clip(Path::rect(rect)); }

Rect Context::clipBoundingBox() const
{
    double x1, y1, x2, y2;
    // Reported in user space, so under a rotation this is a box around the clip, not its exact
    // shape.
    cairo_clip_extents(handle.get(), &x1, &y1, &x2, &y2);
    return Rect::make(x1, y1, x2 - x1, y2 - y1);
}

void Context::drawLinearGradient(const Gradient& gradient, Point start, Point end, bool extend)
{
    // A gradient paints wherever the clip lets it, so null extents ask render() for the whole
    // clip.
    render(Rect::null(), [&](cairo_t* cairo) {
        const CairoPattern pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
        for (const Gradient::Stop& stop : gradient.stops) {
            cairo_pattern_add_color_stop_rgba(
                pattern.get(), stop.location, stop.color.red, stop.color.green, stop.color.blue, stop.color.alpha);
        }
        // Without `extend`, what lies before the start and past the end stays transparent.
        cairo_pattern_set_extend(pattern.get(), extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(cairo, pattern.get());
        cairo_paint(cairo);
    });
}

void Context::drawOrientedImage(cairo_t* cairo, const Image& image, const Rect& rect) const
{
    const double shownWidth = image.size().width * image.scale();
    const double shownHeight = image.size().height * image.scale();
    if (shownWidth <= 0 || shownHeight <= 0)
        return;
    cairo_save(cairo);
    cairo_translate(cairo, rect.minX(), rect.minY());
    // The transforms act on a stored pixel in reverse order: it is turned upright, scaled to the
    // rect, then moved to its corner.
    cairo_scale(cairo, rect.width() / shownWidth, rect.height() / shownHeight);
    const cairo_matrix_t orientation = cairoMatrix(image.orientationTransform());
    cairo_transform(cairo, &orientation);
    if (samplable(cairo)) {
        const auto placed = copyAsDrawnHere(cairo, image, 1, false);
        if (placed) {
            cairo_matrix_t pixelForPixel;
            cairo_matrix_init_translate(&pixelForPixel, placed->x, placed->y);
            // The copy already holds the scaling, so a plain move replaces the whole matrix. A
            // layer's device offset is kept apart from the matrix and still applies.
            cairo_set_matrix(cairo, &pixelForPixel);
        }
        const Image& drawn = placed ? placed->copy : image;
        setImageSource(cairo, drawn);
        // Measured on what is really drawn, as a copy has its own pixel size.
        cairo_rectangle(cairo, 0, 0, drawn.pixelWidth(), drawn.pixelHeight());
        cairo_fill(cairo);
    }
    cairo_restore(cairo);
}

void Context::drawNinePatch(cairo_t* cairo, const Image& image, const Rect& rect) const
{
    // Turned upright first, so that left, top, right and bottom caps mean the edges as shown.
    const Image upright = image.upright();
    const double s = upright.scale();
    const EdgeInsets& caps = upright.capInsets();
    // Caps wider than the target share what room there is in proportion.
    const auto fit = [](double first, double second, double room) {
        const double total = first + second;
        // Caps of 10 and 30 in a room of 20 shrink by half, to 5 and 15.
        const double shrink = total > room && total > 0 ? room / total : 1;
        return std::pair { first * shrink, second * shrink };
    };
    const auto [left, right] = fit(caps.left, caps.right, rect.width());
    const auto [top, bottom] = fit(caps.top, caps.bottom, rect.height());
    const double pixelWidth = upright.pixelWidth(), pixelHeight = upright.pixelHeight();
    // Source edges are in pixels, while caps are in points: caps of 8 at scale 2 on 40 pixels give
    // 0, 16, 24, 40.
    const double sourceX[] = { 0, caps.left * s, pixelWidth - caps.right * s, pixelWidth };
    const double sourceY[] = { 0, caps.top * s, pixelHeight - caps.bottom * s, pixelHeight };
    // Every edge lies on a whole device pixel: two pieces meeting inside a pixel, of this patch or
    // of a patch beside it, would each cover only part of it and leave a lighter seam.
    const auto onPixel = [cairo](double x, double y, bool across) {
        // At a device scale of 2, x 10.3 becomes 20.6, rounds to 21 and comes back as 10.5. Only
        // the axis asked for is rounded.
        cairo_user_to_device(cairo, &x, &y);
        (across ? x : y) = std::round(across ? x : y);
        cairo_device_to_user(cairo, &x, &y);
        return across ? x : y;
    };
    const double minX = onPixel(rect.minX(), rect.minY(), true), maxX = onPixel(rect.maxX(), rect.minY(), true);
    const double minY = onPixel(rect.minX(), rect.minY(), false), maxY = onPixel(rect.minX(), rect.maxY(), false);
    // The clamp holds inner edges between the outer ones when the way to the device and back
    // leaves a tiny error.
    const auto placeX = [&](double x) { return std::clamp(onPixel(x, rect.minY(), true), minX, maxX); };
    const auto placeY = [&](double y) { return std::clamp(onPixel(rect.minX(), y, false), minY, maxY); };
    const double targetX[] = { minX, placeX(rect.minX() + left), placeX(rect.maxX() - right), maxX };
    const double targetY[] = { minY, placeY(rect.minY() + top), placeY(rect.maxY() - bottom), maxY };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const double sw = sourceX[column + 1] - sourceX[column], sh = sourceY[row + 1] - sourceY[row];
            const double tw = targetX[column + 1] - targetX[column], th = targetY[row + 1] - targetY[row];
            // A missing cap has no source pixels and a squeezed piece no target; scaling to zero
            // would put Cairo into an error state.
            if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
                continue;
            // A bitmap of its own, so stretching samples only its pixels, never its neighbours'.
            const std::optional<Image> piece = upright.cropped(Rect::make(sourceX[column], sourceY[row], sw, sh));
            if (!piece)
                continue;
            cairo_save(cairo);
            cairo_translate(cairo, targetX[column], targetY[row]);
            // Dividing by the piece's own size makes it fill its cell exactly, whatever pixel size
            // the crop gave.
            cairo_scale(cairo, tw / piece->pixelWidth(), th / piece->pixelHeight());
            if (samplable(cairo)) {
                setImageSource(cairo, *piece);
                cairo_rectangle(cairo, 0, 0, piece->pixelWidth(), piece->pixelHeight());
                cairo_fill(cairo);
            }
            cairo_restore(cairo);
        }
    }
}

void Context::drawImage(const Image& image, const Rect& rect, double alpha)
{
    const Rect target = rect.standardized();
    // An image squeezed to a line or a point shows nothing; Cairo would take the squeeze as an error
    // that stops every later drawing into the same surface.
    if (target.isEmpty())
        return;
    const double previousAlpha = state.alpha;
    // Multiplied with the context's alpha, so 0.5 inside 0.5 draws at 0.25; below 1, render()
    // takes the layered path.
    state.alpha *= alpha;
    render(target, [&](cairo_t* cairo) {
        if (image.isResizable())
            drawNinePatch(cairo, image, target);
        else
            drawOrientedImage(cairo, image, target);
    });
    state.alpha = previousAlpha;
}

void Context::drawTiledImage(const Image& image, const Rect& rect)
{
    const Color previousFill = state.fill;
    // Tiles start at the origin of user space, not at the rect's corner: with tiles 10 points
    // wide, a rect at x 5 begins halfway through one.
    state.fill = Color::pattern(image);
    fillRect(rect);
    state.fill = previousFill;
}

void Context::drawText(const std::string& text, const Rect& rect, const TextStyle& style)
{
    if (text.empty())
        return;
    const std::optional<Shadow> previousShadow = state.shadow;
    // A style without a shadow keeps the context's own, while a fully transparent one switches it
    // off for this text.
    if (style.shadow)
        setShadow(*style.shadow);
    // Glyphs may stand a little outside their line boxes (italics, accents).
    const double overhang = style.font.pointSize();
    render(rect.insetBy(-overhang, -overhang), [&](cairo_t* cairo) {
        // Made for the cairo_t being drawn into, which may be the layer's. It gets the caller's
        // size, not the grown one, so the overhang does not affect the layout.
        const TextLayout layout(cairo, text, style, rect.size);
        setSource(cairo, style.color);
        layout.show(cairo, rect.origin);
    });
    state.shadow = previousShadow;
}

} // namespace kit
