/*
 * Builds a card that shows shared content, and the backdrop that places it on screen. SharingPanel
 * gathers bar buttons, rows, choices and a preview; each addition asks for a new layout, and
 * layoutSubviews stacks rows, choices and preview below the bar in that order, whatever order they
 * were added in. panelPlacement picks how the card appears, and SharingBackdrop sizes the card for
 * that placement, using contentHeight for popovers and bottom cards, then has it lay itself out.
 */
#include "kit/devices/SharingPanel.h"

#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/PopoverArrow.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Touch.h"

#include <algorithm>

namespace kit {

namespace {

    constexpr double kInset = 16;
    constexpr double kCaptionWidth = 96;
    constexpr double kMargin = 8;
    constexpr double kPopoverWidth = 340;
    constexpr double kPreviewHeight = 140; // a card's preview; a sheet's preview fills the rest
    const Color kTint = Color::rgb255(0, 122, 255);
    const Color kLine = Color::white(0.82);

    std::shared_ptr<View> hairline()
    {
        auto line = std::make_shared<View>();
        line->setBackgroundColor(kLine);
        return line;
    }

} // namespace

SharingPanel::SharingPanel(std::string title)
    : titleLabel(std::make_shared<Label>())
    , barLine(hairline())
{
    setBackgroundColor(Color::white(1));
    layer().setCornerRadius(10);
    setClipsToBounds(true);
    titleLabel->setText(std::move(title));
    titleLabel->setFont(Font::boldSystemFont(17));
    titleLabel->setTextAlignment(TextAlignment::center);
    titleLabel->setLineBreakMode(LineBreakMode::truncateTail);
    addSubview(titleLabel);
    addSubview(barLine);
}

// Fills one side of the bar, for both setLeftButton and setRightButton. The reference it returns
// is good until the same side is set again, which lets go of the old button. The action is called
// unchecked, so it must not be empty.
Button& SharingPanel::barButton(
    std::shared_ptr<Button>& slot, std::string title, std::function<void()> action, bool bold)
{
    // Replacing the pointer alone would leave the old button among the subviews.
    if (slot)
        slot->removeFromSuperview();
    slot = std::make_shared<Button>();
    slot->setTitle(std::move(title), kControlStateNormal);
    slot->setTitleColor(kTint, kControlStateNormal);
    slot->setTitleColor(Color::white(0.7), kControlStateDisabled);
    slot->titleLabel().setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    slot->addTarget([action = std::move(action)](Control&) { action(); }, kControlEventTouchUpInside);
    addSubview(slot);
    setNeedsLayout();
    return *slot;
}

Button& SharingPanel::setLeftButton(std::string title, std::function<void()> action)
{
    return barButton(left, std::move(title), std::move(action), false);
}

Button& SharingPanel::setRightButton(std::string title, std::function<void()> action)
{
    return barButton(right, std::move(title), std::move(action), true);
}

void SharingPanel::addRow(std::string caption, std::string value)
{
    auto valueLabel = std::make_shared<Label>();
    valueLabel->setText(std::move(value));
    valueLabel->setFont(Font::systemFont(15));
    valueLabel->setLineBreakMode(LineBreakMode::truncateTail);
    addRowView(std::move(caption), valueLabel);
}

TextField& SharingPanel::addFieldRow(std::string caption, std::string value)
{
    auto field = std::make_shared<TextField>();
    field->setText(std::move(value));
    field->setFont(Font::systemFont(15));
    field->setKeyboardType(KeyboardType::emailAddress);
    field->setAutocapitalizationType(TextAutocapitalizationType::none);
    field->setAutocorrectionType(TextAutocorrectionType::no);
    addRowView(std::move(caption), field);
    return *field;
}

void SharingPanel::addRowView(std::string caption, std::shared_ptr<View> value)
{
    auto captionLabel = std::make_shared<Label>();
    captionLabel->setText(std::move(caption));
    captionLabel->setFont(Font::systemFont(15));
    captionLabel->setTextColor(Color::white(0.56));
    addSubview(captionLabel);
    addSubview(value);
    rows.emplace_back(captionLabel, std::move(value));
    // Each row and each choice adds exactly one line; layoutSubviews steps through rowLines with
    // one index and no bounds check, so the counts must agree.
    rowLines.push_back(hairline());
    addSubview(rowLines.back());
    setNeedsLayout();
}

Button& SharingPanel::addChoice(std::string title, std::function<void()> action)
{
    auto choice = std::make_shared<Button>();
    choice->setTitle(std::move(title), kControlStateNormal);
    choice->setTitleColor(kTint, kControlStateNormal);
    choice->titleLabel().setFont(Font::systemFont(18));
    choice->setBackgroundColor(Color::white(0.97));
    choice->addTarget([action = std::move(action)](Control&) { action(); }, kControlEventTouchUpInside);
    addSubview(choice);
    choices.push_back(choice);
    rowLines.push_back(hairline());
    addSubview(rowLines.back());
    setNeedsLayout();
    return *choice;
}

void SharingPanel::setPreviewText(std::string text)
{
    // Made on the first call, as its presence is what reserves room in contentHeight; later calls
    // only change the text.
    if (!preview) {
        preview = std::make_shared<Label>();
        preview->setFont(Font::systemFont(15));
        preview->setNumberOfLines(0);
        addSubview(preview);
    }
    preview->setText(std::move(text));
    setNeedsLayout();
}

std::shared_ptr<Button> SharingPanel::choiceAtIndex(std::size_t index) const
{
    return index < choices.size() ? choices[index] : nullptr;
}

std::shared_ptr<View> SharingPanel::rowValue(std::size_t index) const
{
    return index < rows.size() ? rows[index].second : nullptr;
}

// The height the card would like; the backdrop may give it less. Two rows, one choice and a
// preview come to the bar, two row heights, one choice height and 140.
double SharingPanel::contentHeight() const
{
    return kBarHeight + double(rows.size()) * kRowHeight + double(choices.size()) * kChoiceHeight
        + (preview ? kPreviewHeight : 0);
}

void SharingPanel::layoutSubviews()
{
    const double width = bounds().width();
    const double buttonWidth = 96;
    if (left)
        left->setFrame(Rect::make(kMargin, 0, buttonWidth, kBarHeight));
    if (right)
        right->setFrame(Rect::make(width - kMargin - buttonWidth, 0, buttonWidth, kBarHeight));
    // The title takes what the two buttons leave, even when they are not set, so it stays centred.
    // At a width of 320 the buttons span 8 to 104 and 216 to 312, and the title 104 to 216.
    titleLabel->setFrame(Rect::make(kMargin + buttonWidth, 0, width - 2 * (kMargin + buttonWidth), kBarHeight));
    barLine->setFrame(Rect::make(0, kBarHeight - 0.5, width, 0.5));
    double y = kBarHeight;
    std::size_t line = 0;
    for (const auto& [caption, value] : rows) {
        caption->setFrame(Rect::make(kInset, y, kCaptionWidth, kRowHeight));
        value->setFrame(Rect::make(kInset + kCaptionWidth, y, width - 2 * kInset - kCaptionWidth, kRowHeight));
        y += kRowHeight;
        // y has already moved to the row's lower edge, so the line covers the row's last half
        // point.
        rowLines[line++]->setFrame(Rect::make(kInset, y - 0.5, width - kInset, 0.5));
    }
    for (const auto& choice : choices) {
        choice->setFrame(Rect::make(0, y, width, kChoiceHeight));
        y += kChoiceHeight;
        rowLines[line++]->setFrame(Rect::make(0, y - 0.5, width, 0.5));
    }
    if (preview) {
        // From the top, as a text is read, never past the card.
        const double textWidth = width - 2 * kInset;
        // The lower limit of 0 covers a card too short for its rows. On a card of full
        // contentHeight, 140 less two insets of 16 leaves 108 for the text.
        const double room = std::max(0.0, bounds().height() - y - 2 * kInset);
        const double needed = preview->sizeThatFits({ textWidth, room }).height;
        preview->setFrame(Rect::make(kInset, y + kInset, textWidth, std::min(needed, room)));
    }
}

// On a pad only the rectangle decides and isMenu is ignored; on other devices only isMenu decides.
PanelPlacement panelPlacement(bool isMenu, bool fromRectangle)
{
    if (Device::idiom() == UserInterfaceIdiom::pad)
        return fromRectangle ? PanelPlacement::popover : PanelPlacement::formSheet;
    return isMenu ? PanelPlacement::bottomCard : PanelPlacement::fullScreen;
}

SharingBackdrop::SharingBackdrop(Rect bounds, std::shared_ptr<SharingPanel> panel, PanelPlacement placement, Rect anchor)
    : View(bounds)
    , card(std::move(panel))
    , placement(placement)
    , anchor(anchor)
{
    switch (placement) {
    case PanelPlacement::fullScreen:
        setBackgroundColor(Color::white(1));
        card->layer().setCornerRadius(0);
        break;
    case PanelPlacement::formSheet:
    case PanelPlacement::bottomCard:
        setBackgroundColor(Color::rgb(0, 0, 0, 0.4));
        break;
    case PanelPlacement::popover:
        setBackgroundColor(Color::rgb(0, 0, 0, 0.15));
        card->layer().setBorderWidth(0.5);
        card->layer().setBorderColor(kLine);
        // Made only for a popover, in the card's own background and border colours so the two look
        // like one shape. The popover branch of layoutSubviews uses it without a check.
        arrow = std::make_shared<PopoverArrow>(card->backgroundColor(), kLine);
        break;
    }
    addSubview(card);
    if (arrow)
        addSubview(arrow);
    layoutSubviews(); // the card's buttons are where they show from the start
}

void SharingBackdrop::layoutSubviews()
{
    const double width = bounds().width();
    const double height = bounds().height();
    switch (placement) {
    case PanelPlacement::fullScreen: {
        const double top = Device::statusBarHeight();
        card->setFrame(Rect::make(0, top, width, height - top));
        break;
    }
    case PanelPlacement::formSheet: {
        // At 1024 by 768 the sheet is 540 by 620, placed at 242, 74; on a smaller screen it
        // shrinks to keep 16 on each side.
        const double sheetWidth = std::min(540.0, width - 2 * kInset);
        const double sheetHeight = std::min(620.0, height - 2 * kInset);
        card->setFrame(Rect::make((width - sheetWidth) / 2, (height - sheetHeight) / 2, sheetWidth, sheetHeight));
        break;
    }
    case PanelPlacement::bottomCard: {
        const double cardHeight = std::min(card->contentHeight(), height - 2 * kInset);
        // Placed from the bottom up: the card ends one margin above the home bar, whatever its
        // height.
        card->setFrame(Rect::make(
            kMargin, height - Device::homeBarHeight() - kMargin - cardHeight, width - 2 * kMargin, cardHeight));
        break;
    }
    case PanelPlacement::popover: {
        const double cardWidth = std::min(kPopoverWidth, width - 2 * kMargin);
        const double cardHeight = std::min(card->contentHeight(), height - 2 * kInset);
        // Centred on the rectangle, then pushed inside the margins: at a width of 1024 and a
        // middle of 1000, 830 becomes 676. The width cap above keeps the upper limit from falling
        // below the lower one, as std::clamp requires.
        const double x = std::clamp(anchor.midX() - cardWidth / 2, kMargin, width - kMargin - cardWidth);
        // Below the rectangle when it fits there, else above it, else as low as the screen allows;
        // the arrow stands in the gap.
        double y = anchor.maxY() + PopoverArrow::kHeight;
        if (y + cardHeight > height - kMargin)
            y = anchor.minY() - PopoverArrow::kHeight - cardHeight;
        y = std::clamp(y, kMargin, height - kMargin - cardHeight);
        card->setFrame(Rect::make(x, y, cardWidth, cardHeight));
        // Needs the card's final frame, so it comes after setFrame.
        arrow->pointAt(anchor, card->frame(), card->layer().cornerRadius());
        break;
    }
    }
    // Places the card's own content for its new frame now, not at some later layout pass.
    card->layoutIfNeeded();
}

void SharingBackdrop::touchesEnded(const TouchSet&, const Event&)
{
    if (outsideTapped) {
        // outsideTapped is a member, so losing the last reference during the call would destroy
        // the function while it runs. The backdrop must be owned by a shared_ptr.
        auto keepAlive = shared_from_this(); // the handler usually removes the backdrop
        outsideTapped();
    }
}

} // namespace kit
