#pragma once

#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Gradient.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/Path.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct TextStyle;

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class BlendMode { normal, copy, clear };

// A shadow cast by everything drawn while it is set. Offset and blur are in points of the context's
// base space: the current transform does not turn or scale them, and positive y falls downward.
// The blur is the platform's: a Gaussian with a standard deviation of half the blur value.
struct Shadow {
    Size offset;
    double blur = 0;
    Color color = Color::rgb(0, 0, 0, 1.0 / 3);
    bool operator==(const Shadow&) const = default;
};

// A drawing context over a Cairo surface, in points with the origin at the top left and y growing
// downward. It holds a graphics state (transform, clip, colours, line style, alpha, shadow) that
// saveGState and restoreGState push and pop. With a shadow or an alpha below 1 each operation is
// drawn into a scratch layer first (reused between operations) and composited; otherwise it goes
// straight to the surface. The scratch buffers are kept per thread and reused by every context
// on it, so a redraw with shadows does not fault in fresh memory each time. Made by BitmapContext and PdfContext, which own the surface.
// Thread: the thread that made it.
class Context final {
public:
    // `baseScale` is the number of device pixels per point, already applied to `cairo`'s matrix.
    Context(Cairo cairo, double baseScale);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void saveGState();
    void restoreGState();

    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double angle);
    void concat(const AffineTransform& transform);
    // Points to base space (base space is in points too; the device scale is not part of it).
    AffineTransform ctm() const;
    double baseScale() const { return deviceScale; }

    void setFillColor(const Color& color) { state.fill = color; }
    void setStrokeColor(const Color& color) { state.stroke = color; }
    void setLineWidth(double width) { state.lineWidth = width; }
    void setLineCap(LineCap cap) { state.lineCap = cap; }
    void setLineJoin(LineJoin join) { state.lineJoin = join; }
    void setMiterLimit(double limit) { state.miterLimit = limit; }
    // Dash lengths in points, starting `phase` points into the pattern; empty for a solid line.
    void setLineDash(double phase, std::vector<double> lengths);
    // Multiplies everything drawn afterwards.
    void setAlpha(double alpha) { state.alpha = alpha; }
    void setBlendMode(BlendMode mode) { state.blendMode = mode; }
    void setShadow(const Shadow& shadow);
    void clearShadow() { state.shadow.reset(); }

    void fillPath(const Path& path, bool evenOdd = false);
    void strokePath(const Path& path);
    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    // Makes the rectangle transparent, whatever the blend mode, alpha and shadow.
    void clearRect(const Rect& rect);
    void strokeLine(Point from, Point to);

    // Narrows the clip to the inside of the path; restoreGState widens it again.
    void clip(const Path& path, bool evenOdd = false);
    void clipToRect(const Rect& rect);
    // The clip in user space, as a bounding rectangle.
    Rect clipBoundingBox() const;

    // The gradient along the line from `start` to `end`, filling the clip; beyond the two ends the
    // end colours continue when `extend` is set, else nothing is drawn there.
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, bool extend = false);

    // The image as displayed (its orientation applied) stretched over `rect`; a resizable image
    // keeps its caps at their point size and stretches only the middle. An empty `rect` draws nothing.
    void drawImage(const Image& image, const Rect& rect, double alpha = 1);
    // The image tiled from the user-space origin at its point size.
    void drawTiledImage(const Image& image, const Rect& rect);

    // Text from the rectangle's top, wrapped or cut by the style.
    void drawText(const std::string& text, const Rect& rect, const TextStyle& style);

    cairo_t* cairo() const { return handle.get(); }

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1;
        LineCap lineCap = LineCap::butt;
        LineJoin lineJoin = LineJoin::miter;
        double miterLimit = 10;
        double dashPhase = 0;
        std::vector<double> dashes;
        double alpha = 1;
        BlendMode blendMode = BlendMode::normal;
        std::optional<Shadow> shadow;
    };
    struct DeviceBox {
        int x = 0, y = 0, width = 0, height = 0;
    };
    template <typename Draw> void render(const Rect& userExtents, Draw&& draw);
    void drawShadow(const DeviceBox& box, const std::vector<std::uint8_t>& layerPixels);
    DeviceBox deviceBoxFor(const Rect& userExtents, double margin) const;
    void appendPath(cairo_t* cairo, const Path& path) const;
    void setSource(cairo_t* cairo, const Color& color) const;
    void applyStrokeStyle(cairo_t* cairo) const;
    void drawOrientedImage(cairo_t* cairo, const Image& image, const Rect& rect) const;
    void drawNinePatch(cairo_t* cairo, const Image& image, const Rect& rect) const;

    Cairo handle;
    double deviceScale = 1;
    State state;
    std::vector<State> savedStates;
};

} // namespace kit
