/*
 * Lays out and slides a bar holding a Done button, a text label and, on request, an Export button.
 * The constructor positions the children in coordinates that run along the longer side of the
 * given frame, and placeInFrame later moves the bar as a whole without laying them out again.
 * Showing and closing move between two stored frames. Showing also stores a reference from the bar
 * to itself, which only closing drops, so a shown bar must be closed before it can be freed.
 */
#include "app/editor/ToolsInformationView.h"

#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/Label.h"

#include <algorithm>

namespace {

using editor_services::sd;

constexpr double kLabelGap = 5;
constexpr double kMinimumFontSize = 8;
constexpr double kMeasureHeight = 10000;
constexpr int kNotchedPhone = 6;

double buttonWidth()
{
    return sd().iPad() ? 90 : 52.5;
}

double buttonHeight()
{
    return sd().iPad() ? 60 : 51;
}

// A notched phone lying on its side keeps the buttons clear of the notch and the rounded corners.
double sideInset()
{
    const int orientation = sd().curentInterfaceOrientation();
    return sd().screenType() == kNotchedPhone && (orientation == 3 || orientation == 4) ? 44 : 0;
}

} // namespace

ToolsInformationView::ToolsInformationView(const kit::Rect& frame, bool exportOption)
    : kit::ImageView(frame)
    , opened(frame)
{
    // Bounds go first: the children below are placed in a space of longSide by shortSide, even
    // when the frame passed in is upright.
    placeInFrame(frame);
    setBackgroundColor(kit::Color::black());
    const double longSide = std::max(frame.size.width, frame.size.height);
    const double shortSide = std::min(frame.size.width, frame.size.height);
    const double inset = sideInset();
    const double b = buttonWidth();
    const double h = buttonHeight();

    // The label fills what the two buttons, their gaps and the insets leave. On a phone with no
    // inset and a long side of 480 it starts at 52.5 + 5 = 57.5 and is 480 - 115 = 365 wide.
    label = std::make_shared<kit::Label>(
        kit::Rect::make(inset + b + kLabelGap, 0, longSide - 2 * (b + kLabelGap) - 2 * inset, shortSide));
    label->setNumberOfLines(0);
    label->setBackgroundColor(kit::Color::clear());
    label->setText("some text");
    label->setTextAlignment(kit::TextAlignment::center);
    label->setTextColor(kit::Color::white(0.8, 1));
    label->setShadowColor(kit::Color::black());
    label->setShadowOffset({ 1, -1 });
    label->setAdjustsFontSizeToFitWidth(true);
    addSubview(label);

    if (exportOption) {
        copyButton = makeButton(longSide - b - inset, b, h, "shareTab", "Export");
        addSubview(copyButton);
    }
    // This divider is added with or without the Export button.
    addDivider({ longSide - b - inset, h / 2 + 1 });

    finishButton = makeButton(inset, b, h, "doneTab", "Done");
    addSubview(finishButton);
    addDivider({ inset + b, h / 2 + 1 });
    setUserInteractionEnabled(true);
}

ToolsInformationView::~ToolsInformationView() = default;

std::shared_ptr<ToolBarButtonItem> ToolsInformationView::makeButton(
    double x, double width, double height, const char* picture, const char* caption) const
{
    auto button = std::make_shared<ToolBarButtonItem>(kit::Rect::make(x, 0, width, height));
    button->setShoulAutorotate(false);
    button->addonViewImageName = picture;
    button->addonViewLabelText = popup_resources::text(caption, popup_resources::kProductTable);
    button->setToolbarButtonType(ToolBarButtonItem::tab);
    // The picture name, caption and type are set before the states are refreshed, so keep this
    // call last.
    button->refreshStates();
    return button;
}

void ToolsInformationView::addDivider(kit::Point centre)
{
    auto divider = std::make_shared<kit::ImageView>();
    const auto image = sd().imageNamed("mainToolbarDevider.png");
    divider->setImage(image);
    // A missing picture gives an empty size, so the divider then takes no room.
    const kit::Size size = image ? image->size() : kit::Size {};
    divider->setFrame(kit::Rect::make(0, 0, size.width, size.height));
    divider->setCenter(centre);
    addSubview(divider);
}

void ToolsInformationView::setText(const std::string& text)
{
    double size = sd().iPad() ? 20 : 16;
    const kit::Size box { label->frame().size.width, kMeasureHeight };
    // Each candidate size is measured at the label's width with ample height, so only wrapping
    // decides the result. A phone tries 16, 15, 14 and so on; 8 is accepted even if the text is
    // still too tall.
    while (size > kMinimumFontSize
        && sd().sizeOfString(text, label->font().withSize(size), box).height > label->frame().size.height)
        size -= 1;
    label->setFont(label->font().withSize(size));
    label->setText(text);
}

std::string ToolsInformationView::text() const
{
    return label->text();
}

void ToolsInformationView::placeInFrame(const kit::Rect& rect)
{
    const double longSide = std::max(rect.size.width, rect.size.height);
    const double shortSide = std::min(rect.size.width, rect.size.height);
    // Bounds and centre are set instead of the frame so that a turn applied to the bar is kept.
    // For an upright 50 by 480 rect at the origin the bounds become 480 by 50 and the centre (25,
    // 240); a quarter turn then covers the rect exactly.
    setBounds(kit::Rect::make(0, 0, longSide, shortSide));
    setCenter({ rect.midX(), rect.midY() });
}

void ToolsInformationView::showAnimated(bool animated)
{
    keepAlive = shared_from_this();
    if (!animated) {
        placeInFrame(opened);
        return;
    }
    auto self = shared_from_this();
    kit::View::animate(kSlideDuration, [this, self] { placeInFrame(opened); });
}

void ToolsInformationView::closeAnimated(bool animated)
{
    // This local reference must be taken before keepAlive is reset, as that may be the last other
    // owner. The animation closures copy it, so the bar lives until it has left its parent.
    auto self = shared_from_this();
    keepAlive.reset();
    if (!animated) {
        placeInFrame(closed);
        // The closed frame is empty until setClosedFrame is called, so it has to be set before
        // closing.
        return;
    }
    kit::View::animate(
        kSlideDuration, [this, self] { placeInFrame(closed); }, [self](bool) { self->removeFromSuperview(); });
}
