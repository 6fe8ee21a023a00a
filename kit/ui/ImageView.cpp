/*
 * Places a picture in a view and puts it on the screen by one of two routes. Setters that alter
 * what is shown end in shownImageChanged, which either hands the image to the layer as its
 * contents or leaves it to drawRect. showsAsContents makes that choice for both shownImageChanged
 * and drawsContent, so the two routes stay exclusive.
 */
#include "kit/ui/ImageView.h"

#include "kit/graphics/Context.h"

#include <algorithm>

namespace kit {

// The result may reach outside the bounds, for aspect fill or for an image larger than the view,
// so a caller that draws with it has to clip.
Rect imageRectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds)
{
    const double width = imageSize.width;
    const double height = imageSize.height;
    const auto centred
        = [&](double w, double h) { return Rect::make(bounds.midX() - w / 2, bounds.midY() - h / 2, w, h); };
    switch (mode) {
    case ContentMode::scaleToFill:
    case ContentMode::redraw:
        return bounds;
    case ContentMode::scaleAspectFit:
    case ContentMode::scaleAspectFill: {
        // An empty image has no aspect ratio, and the divisions below would be by zero.
        if (width <= 0 || height <= 0)
            return bounds;
        const double sx = bounds.width() / width;
        const double sy = bounds.height() / height;
        // For a 40 by 20 image in 100 by 100 bounds the ratios are 2.5 and 5: fit takes 2.5 and
        // gives 100 by 50 at y 25, fill takes 5 and gives 200 by 100 at x -50.
        const double factor = mode == ContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return centred(width * factor, height * factor);
    }
    case ContentMode::center:
        return centred(width, height);
    case ContentMode::top:
        return Rect::make(bounds.midX() - width / 2, bounds.minY(), width, height);
    case ContentMode::bottom:
        return Rect::make(bounds.midX() - width / 2, bounds.maxY() - height, width, height);
    case ContentMode::left:
        return Rect::make(bounds.minX(), bounds.midY() - height / 2, width, height);
    case ContentMode::right:
        return Rect::make(bounds.maxX() - width, bounds.midY() - height / 2, width, height);
    case ContentMode::topLeft:
        return Rect::make(bounds.minX(), bounds.minY(), width, height);
    case ContentMode::topRight:
        return Rect::make(bounds.maxX() - width, bounds.minY(), width, height);
    case ContentMode::bottomLeft:
        return Rect::make(bounds.minX(), bounds.maxY() - height, width, height);
    case ContentMode::bottomRight:
        return Rect::make(bounds.maxX() - width, bounds.maxY() - height, width, height);
    }
    // Reached only by a value outside the enumerators.
    return bounds;
}

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
    setUserInteractionEnabled(false);
}

std::shared_ptr<ImageView> ImageView::withImage(std::optional<Image> image)
{
    // The size is read before the image is moved from below.
    const Size size = image ? image->size() : Size {};
    auto view = std::make_shared<ImageView>(Rect { {}, size });
    view->setImage(std::move(image));
    return view;
}

void ImageView::setImage(std::optional<Image> image)
{
    picture = std::move(image);
    shownImageChanged();
}

void ImageView::setHighlightedImage(std::optional<Image> image)
{
    highlightedPicture = std::move(image);
    shownImageChanged();
}

void ImageView::setHighlighted(bool highlighted)
{
    if (highlighted == isHighlighted)
        return;
    isHighlighted = highlighted;
    shownImageChanged();
}

void ImageView::setShade(double shade)
{
    // Out-of-range values are pulled in, so 1.4 becomes 1, full black.
    darkness = std::clamp(shade, 0.0, 1.0);
    shownImageChanged();
}

// The mode also decides between layer contents and drawRect, so a change has to go through
// shownImageChanged, not just a redraw.
void ImageView::setContentMode(ContentMode contentMode)
{
    mode = contentMode;
    shownImageChanged();
}

// While highlighted without a highlighted image, the normal one stays up. The reference is to a
// member, so a later setter changes what it refers to.
const std::optional<Image>& ImageView::shownImage() const
{
    return isHighlighted && highlightedPicture ? highlightedPicture : picture;
}

// Any shade rules this route out, because the darkening is done only in drawRect.
bool ImageView::showsAsContents() const
{
    const auto& image = shownImage();
    return image && image->isResizable() && darkness == 0
        && (mode == ContentMode::scaleToFill || mode == ContentMode::redraw);
}

void ImageView::shownImageChanged()
{
    // Drawn into the view's own bitmap, the picture's pixels follow the view's origin: at a place
    // inside a screen pixel its sides then cover that pixel only in part, a seam beside the view
    // next to it.
    layer().setContents(showsAsContents() ? shownImage() : std::nullopt);
    setNeedsDisplay();
}

// Ignores the offered size. The answer follows the image shown now, so highlighting can change it.
Size ImageView::sizeThatFits(Size) const
{
    const auto& image = shownImage();
    return image ? image->size() : Size {};
}

void ImageView::drawRect(Context& context, const Rect&)
{
    const auto& image = shownImage();
    if (!image)
        return;
    context.saveGState();
    // Keeps aspect fill and oversized images from painting past the view.
    context.clipToRect(bounds());
    const Rect placed = imageRectForContentMode(mode, image->size(), bounds());
    context.drawImage(*image, placed);
    if (darkness > 0) {
        // Black laid only where the picture has ink, so its transparent parts stay clear.
        cairo_t* cairo = context.cairo();
        // This operator keeps the alpha already in the bitmap and blends only the colour: at
        // darkness 0.25 an opaque white pixel turns to 0.75 grey, a clear one stays clear.
        cairo_set_operator(cairo, CAIRO_OPERATOR_ATOP);
        cairo_set_source_rgba(cairo, 0, 0, 0, darkness);
        cairo_rectangle(cairo, placed.minX(), placed.minY(), placed.width(), placed.height());
        cairo_fill(cairo);
        cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
    }
    context.restoreGState();
}

} // namespace kit
