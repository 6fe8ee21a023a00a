/*
 * Builds a table row from parts made on demand and places them by hand. Setters store a value and
 * mark the cell for layout or drawing; layoutSubviews then splits the width between content and
 * accessory, while drawRect paints the highlight and the accessory glyph on the cell itself. The
 * content view is clear and not opaque, so what the cell paints underneath shows through it.
 */
#include "kit/ui/TableViewCell.h"

#include "kit/graphics/Context.h"

namespace kit {

namespace {

    constexpr double kCellMargin = 15;
    constexpr double kAccessoryWidth = 33;

} // namespace

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View(Rect::make(0, 0, 320, 44))
    , identifier(std::move(reuseIdentifier))
    , content(std::make_shared<View>(Rect::make(0, 0, 320, 44)))
{
    setBackgroundColor(Color::white());
    content->setBackgroundColor(Color::clear());
    content->setOpaque(false);
    addSubview(content);
}

Label& TableViewCell::textLabel()
{
    if (!label) {
        label = std::make_shared<Label>();
        content->addSubview(label);
        setNeedsLayout();
    }
    return *label;
}

ImageView& TableViewCell::imageView()
{
    if (!image) {
        image = std::make_shared<ImageView>();
        image->setContentMode(ContentMode::center);
        content->addSubview(image);
        setNeedsLayout();
    }
    return *image;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (background)
        background->removeFromSuperview();
    background = std::move(view);
    // Index 0 puts the background beneath the content view, which the constructor has already
    // added.
    if (background)
        insertSubviewAt(background, 0);
    setNeedsLayout();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    accessory = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool)
{
    isSelected = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    isHighlighted = highlighted;
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews()
{
    const Rect box = bounds();
    if (background)
        background->setFrame(box);
    // With an accessory, a 320 point wide cell leaves 320 - 33 = 287 points for the content, so
    // long text stops short of the glyph.
    const double contentWidth = box.width() - (accessory == TableViewCellAccessoryType::none ? 0 : kAccessoryWidth);
    content->setFrame(Rect::make(0, 0, contentWidth, box.height()));
    double textX = kCellMargin;
    if (image && image->image()) {
        const Size size = image->image()->size();
        image->setFrame(Rect::make(kCellMargin, (box.height() - size.height) / 2, size.width, size.height));
        // The margin is kept on both sides of the image: one 29 points wide ends at 44, and the
        // text starts at 59.
        textX = image->frame().maxX() + kCellMargin;
    }
    // A wide image can use up the whole content width; the lower bound of 0 then keeps the label's
    // width from going negative.
    if (label)
        label->setFrame(Rect::make(textX, 0, std::max(0.0, contentWidth - textX - kCellMargin), box.height()));
}

void TableViewCell::drawRect(Context& context, const Rect&)
{
    const Rect box = bounds();
    if ((isSelected || isHighlighted) && selection != TableViewCellSelectionStyle::none) {
        context.setFillColor(Color::white(0.85));
        context.fillRect(box);
    }
    if (accessory == TableViewCellAccessoryType::none)
        return;
    // In a 320 point wide cell x is 299, so the checkmark spans 291 to 303 and the chevron 295 to
    // 301.
    const double x = box.maxX() - kCellMargin - 6;
    const double y = box.midY();
    context.setLineWidth(2);
    if (accessory == TableViewCellAccessoryType::checkmark) {
        context.setStrokeColor(Color::rgb255(0, 122, 255));
        context.strokeLine({ x - 8, y }, { x - 4, y + 5 });
        context.strokeLine({ x - 4, y + 5 }, { x + 4, y - 6 });
        return;
    }
    context.setStrokeColor(Color::white(0.78));
    context.strokeLine({ x - 4, y - 6 }, { x + 2, y });
    context.strokeLine({ x + 2, y }, { x - 4, y + 6 });
}

} // namespace kit
