/*
 * Shows a title, a picture and a background that can differ by control state. The setters store a
 * value per state, and updateParts looks up what the current state shows and pushes title and
 * picture into a label and an image view made on first need; a state change takes the same path.
 * The background has no subview: drawRect paints it straight into the button's bounds.
 * layoutSubviews places picture and title side by side as one centred group.
 */
#include "kit/ui/Button.h"

#include "kit/graphics/Context.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kDisabledImageAlpha = 0.4;
    constexpr double kHighlightedImageShade = 0.3;

    // emplace leaves an existing key untouched, so the old entry is erased first; an empty value
    // thus simply removes the state's entry.
    template <typename Value> void store(std::map<unsigned, Value>& table, std::optional<Value> value, unsigned state)
    {
        table.erase(state);
        if (value)
            table.emplace(state, std::move(*value));
    }

} // namespace

Button::Button(Rect frame)
    : Control(frame)
{
    setBackgroundColor(Color::clear());
    setOpaque(false);
}

// Only the highlighted bit is dropped on the way, so a selected and disabled button without an
// entry of its own goes straight to the normal one, not to selected's.
template <typename Value> std::optional<Value> Button::lookup(const std::map<unsigned, Value>& table, unsigned state)
{
    // The exact state first; a selected-and-highlighted button falls back to selected, then normal.
    for (unsigned candidate : { state, state & ~kControlStateHighlighted, 0u }) {
        if (auto found = table.find(candidate); found != table.end())
            return found->second;
    }
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> newTitle, unsigned state)
{
    store(titles, std::move(newTitle), state);
    updateParts();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return lookup(titles, state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    store(titleColors, std::move(color), state);
    updateParts();
}

Color Button::titleColorForState(unsigned state) const
{
    return lookup(titleColors, state).value_or(Color::white());
}

void Button::setImage(std::optional<Image> image, unsigned state)
{
    store(images, std::move(image), state);
    updateParts();
}

std::optional<Image> Button::imageForState(unsigned state) const
{
    return lookup(images, state);
}

void Button::setBackgroundImage(std::optional<Image> image, unsigned state)
{
    store(backgroundImages, std::move(image), state);
    setNeedsDisplay();
}

std::optional<Image> Button::backgroundImageForState(unsigned state) const
{
    return lookup(backgroundImages, state);
}

Label& Button::titleLabel()
{
    if (!title) {
        title = std::make_shared<Label>();
        title->setFont(Font::systemFont(15));
        title->setTextAlignment(TextAlignment::center);
        title->setLineBreakMode(LineBreakMode::truncateMiddle);
        addSubview(title);
        // Fills the new label from the tables. updateParts calls back into this method, so `title`
        // must be set by now: the nested call then just returns the label.
        updateParts();
    }
    return *title;
}

ImageView& Button::imageView()
{
    if (!picture) {
        picture = std::make_shared<ImageView>();
        picture->setContentMode(ContentMode::center);
        // Index 0 keeps the picture beneath the title, whichever of the two is made first.
        insertSubviewAt(picture, 0);
        updateParts();
    }
    return *picture;
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets = insets;
    setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    darkensImage = adjusts;
    updateParts();
}

void Button::stateDidChange()
{
    Control::stateDidChange();
    updateParts();
}

void Button::updateParts()
{
    const unsigned current = state();
    const auto shownTitle = titleForState(current);
    if (shownTitle || title) {
        Label& label = titleLabel();
        label.setText(shownTitle.value_or(""));
        label.setTextColor(titleColorForState(current));
    }
    const auto shownImage = imageForState(current);
    if (shownImage || picture) {
        ImageView& view = imageView();
        view.setImage(shownImage);
        // Asks for an exact entry, without the fallback of lookup: a borrowed picture is faded
        // when disabled or darkened when highlighted, while one set for this very state is shown
        // as it is.
        const bool ownImage = images.count(current) != 0;
        double alpha = 1;
        if ((current & kControlStateDisabled) && !ownImage)
            alpha = kDisabledImageAlpha;
        view.setAlpha(alpha);
        view.setShade(highlighted() && darkensImage && !ownImage ? kHighlightedImageShade : 0);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::sizeThatFits(Size) const
{
    const auto shownTitle = titleForState(state());
    const auto shownImage = imageForState(state());
    Size titleSize;
    if (shownTitle && title)
        titleSize = title->sizeThatFits({});
    const Size imageSize = shownImage ? shownImage->size() : Size {};
    // The background sets a minimum and the content insets are added last: a 60 by 18 title beside
    // a 20 by 24 image gives 80 by 24, a 100 by 30 background raises that to 100 by 30, and insets
    // of 5 all round make 110 by 40.
    Size size { titleSize.width + imageSize.width, std::max(titleSize.height, imageSize.height) };
    if (auto background = backgroundImageForState(state())) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    return { size.width + contentInsets.left + contentInsets.right,
        size.height + contentInsets.top + contentInsets.bottom };
}

void Button::layoutSubviews()
{
    const Rect content = bounds().inset(contentInsets);
    const Size imageSize = picture && picture->image() ? picture->image()->size() : Size {};
    Size titleSize;
    if (title && !title->text().empty()) {
        titleSize = title->sizeThatFits({});
        titleSize.width = std::min(titleSize.width, std::max(0.0, content.width() - imageSize.width));
        titleSize.height = std::min(titleSize.height, content.height());
        // A label that shrinks its font or wraps gets all the room the image leaves, not its
        // natural size.
        if (title->adjustsFontSizeToFitWidth() || title->numberOfLines() != 1)
            titleSize = { std::max(0.0, content.width() - imageSize.width), content.height() };
    }
    // With content from 0 to 200, a 20 wide image and a 60 wide title, the group starts at 100 -
    // 40 = 60: image 60 to 80, title 80 to 140.
    const double left = content.midX() - (imageSize.width + titleSize.width) / 2;
    if (picture) {
        const Rect area = content.inset(imageInsets);
        // Image and title insets move their part by half the difference and never resize it: left
        // 0 and right 10 shift it 5 to the left.
        picture->setFrame(Rect::make(left + (imageInsets.left - imageInsets.right) / 2, area.midY() - imageSize.height / 2,
            imageSize.width, imageSize.height));
    }
    if (title) {
        const Rect area = content.inset(titleInsets);
        title->setFrame(Rect::make(left + imageSize.width + (titleInsets.left - titleInsets.right) / 2,
            area.midY() - titleSize.height / 2, titleSize.width, titleSize.height));
    }
}

void Button::drawRect(Context& context, const Rect&)
{
    // A disabled button draws a borrowed background at half strength, but one set for its exact
    // state at full strength.
    if (auto background = backgroundImageForState(state()))
        context.drawImage(*background, bounds(), enabled() || backgroundImages.count(state()) ? 1.0 : 0.5);
}

} // namespace kit
