#include "app/foundation/ActivityButton.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/ActivityIndicatorView.h"

namespace {

constexpr double kTitleInset = 5;
constexpr double kBusyAlpha = 0.5;
constexpr double kTitleFade = 0.2;
// The dark theme, whose selection colour needs a light title.
constexpr int kDarkTheme = 3;

} // namespace

ActivityButton::ActivityButton()
    : title(std::make_shared<kit::Label>())
    , indicator(std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::gray))
{
    auto& library = FMSDCont::shared();
    setBackgroundColor(library.defaultSelectionColor());
    layer().setCornerRadius(3);
    title->setFont(kit::Font::systemFont(20));
    title->setTextColor(library.guiTheme() == kDarkTheme ? kit::Color::white() : kit::Color::black());
    title->setAdjustsFontSizeToFitWidth(true);
    title->setTextAlignment(kit::TextAlignment::center);
    addSubview(title);
    addSubview(indicator);
}

void ActivityButton::setTitleString(std::string text)
{
    title->setText(std::move(text));
}

void ActivityButton::startActivityIndicator()
{
    setEnabled(false);
    setAlpha(kBusyAlpha);
    title->setAlpha(0);
    indicator->startAnimating();
}

void ActivityButton::stopActivityIndicator()
{
    setEnabled(true);
    setAlpha(1);
    auto label = title;
    kit::View::animate(kTitleFade, [label] { label->setAlpha(1); });
    indicator->stopAnimating();
}

void ActivityButton::layoutSubviews()
{
    kit::Button::layoutSubviews();
    const kit::Rect box = bounds();
    title->setFrame(kit::Rect::make(kTitleInset, 0, box.width() - 2 * kTitleInset, box.height()));
    indicator->setCenter({ box.midX(), box.midY() });
}
