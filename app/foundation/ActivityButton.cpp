/*
 * Stacks a title and a spinner in one control and switches between them. Both stay subviews
 * throughout: starting hides the title through its alpha, and stopping reverses each change that
 * starting made.
 */
#include "app/foundation/ActivityButton.h"

#include "app/foundation/FMSDCont.h"

ActivityButton::ActivityButton()
{
    auto& library = FMSDCont::shared();
    setBackgroundColor(library.defaultSelectionColor());
    layer().setCornerRadius(3);
    label->setFont(kit::Font::systemFont(20));
    label->setTextColor(library.guiTheme() == 3 ? kit::Color::white() : kit::Color::black());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextAlignment(kit::TextAlignment::center);
    addSubview(label);
    // Lets stopActivityIndicator make the spinner vanish without hiding it separately.
    indicator->setHidesWhenStopped(true);
    addSubview(indicator);
}

void ActivityButton::layoutSubviews()
{
    const kit::Rect bounds = this->bounds();
    // The title keeps 5 points free on either side, so a button 100 wide gives it 90 before the
    // font shrinks.
    label->setFrame(kit::Rect::make(5, 0, bounds.size.width - 10, bounds.size.height));
    indicator->setCenter({ bounds.midX(), bounds.midY() });
}

void ActivityButton::startActivityIndicator()
{
    setEnabled(false);
    setAlpha(0.5);
    label->setAlpha(0);
    indicator->startAnimating();
}

void ActivityButton::stopActivityIndicator()
{
    setEnabled(true);
    setAlpha(1);
    kit::View::animate(0.2, [this] { label->setAlpha(1); });
    indicator->stopAnimating();
}
