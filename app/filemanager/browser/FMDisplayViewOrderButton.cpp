/*
 * Builds a sort button from three stacked layers, a background image, a title and an arrow, and
 * turns its touch-up into a delegate call. The layers are added once when the button is made; each
 * layout pass places them again from the current bounds and the active flag, and the theme step
 * picks images and title colour from the same flag. A tap changes none of the button's own state:
 * whoever hears it sets the active flag and the direction through the setters.
 */
#include "app/filemanager/browser/FMDisplayViewOrderButton.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/ui/ControlEvents.h"

#include <algorithm>
#include <numbers>

namespace {

using fm_services::sd;

kit::Font titleFont()
{
    return popup_resources::font("HelveticaNeue", 15);
}

} // namespace

std::shared_ptr<FMDisplayViewOrderButton> FMDisplayViewOrderButton::create(
    kit::Rect frame, const std::string& title, FMDisplayViewOrderButtonwDelegate* delegate)
{
    auto button = std::make_shared<FMDisplayViewOrderButton>(frame, delegate);
    button->build(title);
    return button;
}

FMDisplayViewOrderButton::FMDisplayViewOrderButton(kit::Rect frame, FMDisplayViewOrderButtonwDelegate* delegate)
    : kit::Button(frame)
    , delegate(delegate)
{
}

void FMDisplayViewOrderButton::build(const std::string& text)
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    backgroundView->setFrame(kit::Rect::make(0, 0, w, h));
    addSubview(backgroundView);
    titleLabelView->setText(text);
    titleLabelView->setFont(titleFont());
    titleLabelView->setAdjustsFontSizeToFitWidth(true);
    titleLabelView->setTextAlignment(kit::TextAlignment::center);
    titleLabelView->setBackgroundColor(kit::Color::clear());
    titleLabelView->setTextColor(kit::Color::rgb255(65, 65, 65));
    // The cap of 12 keeps a long title inside the button. With w = 100 and a 40 wide text the
    // label spans 25 to 65, five left of centre to make room for the arrow, which starts at 71.
    const double width = std::min(sd().sizeOfString(text, titleFont()).width, w - 12);
    titleLabelView->setFrame(kit::Rect::make(w / 2 - 5 - width / 2, 0, width, h));
    addSubview(titleLabelView);
    arrow->setFrame(kit::Rect::make(titleLabelView->frame().maxX() + 6, 10, 30, 30));
    arrow->setAlpha(0);
    addSubview(arrow);
    addTarget([this](kit::Control&) { buttonAction(); }, kit::kControlEventTouchUpInside);
    updateTheme();
}

// The arrow appears only if setCanShowDirection(true) came before this call, as that setter does
// not touch the arrow. layoutSubviews reads the flag too, so the title's shift follows with the
// next layout pass.
void FMDisplayViewOrderButton::setActive(bool active)
{
    isActive = active;
    if (!active)
        arrow->setAlpha(0);
    else if (showsDirection)
        arrow->setAlpha(1);
    updateTheme();
}

// The arrow picture points down, so ascending is a half turn and descending the untouched picture.
// Visibility is separate and belongs to setActive.
void FMDisplayViewOrderButton::setAscending(bool ascending)
{
    isAscending = ascending;
    kit::View::animate(FMSDCont::kDefaultAnimation, [&] {
        arrow->setTransform(
            ascending ? kit::AffineTransform::makeRotation(std::numbers::pi) : kit::AffineTransform::identity());
    });
}

void FMDisplayViewOrderButton::layoutSubviews()
{
    kit::Button::layoutSubviews();
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    backgroundView->setFrame(kit::Rect::make(0, 0, w, h));
    const double room = isActive ? 12 : 0;
    // Measured anew each pass because the width changes as the strip slides. For w = 100 and a 40
    // wide text, an active title spans 23 to 63 and an inactive one 30 to 70.
    const double t = std::min(sd().sizeOfString(titleLabelView->text(), titleFont()).width, w - room);
    titleLabelView->setFrame(kit::Rect::make(w / 2 - (isActive ? 7 : 0) - t / 2, 0, t, h));
    const bool tablet = sd().iPad();
    // The arrow's frame is set through its centre, since it may be turned.
    const double x = titleLabelView->frame().maxX() + (tablet ? 4 : -3);
    const double y = tablet ? 10 : 8;
    // The arrow is 30 by 30, so adding 15 turns the wanted corner into its centre.
    arrow->setCenter({ x + 15, y + 15 });
}

void FMDisplayViewOrderButton::updateTheme()
{
    const auto picture = sd().imageNamedCached("fm_displayViewSortButton.png");
    backgroundView->setImage(picture ? std::optional(picture->stretchable(1, 0)) : std::nullopt);
    arrow->setImage(sd().imageNamed("fm_orderArrowDown.png"));
    const int theme = sd().guiTheme();
    if (isActive)
        titleLabelView->setTextColor(sd().defaultSelectionColor());
    else
        titleLabelView->setTextColor(theme == 2 || theme == 3 ? kit::Color::white() : kit::Color::rgb255(65, 65, 65));
}

void FMDisplayViewOrderButton::buttonAction()
{
    // The pointer is not owned: the delegate must outlive the button or be null, in which case
    // taps do nothing.
    if (delegate)
        delegate->FMDisplayViewOrderButtonAction(*this);
}
