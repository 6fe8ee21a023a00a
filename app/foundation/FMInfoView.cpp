#include "app/foundation/FMInfoView.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Label.h"

namespace {

constexpr double kMargin = 5;
constexpr double kLineHeight = 20;
constexpr double kValueGap = 3;

kit::Font panelFont()
{
    return kit::Font::named("HelveticaNeue-Light", 15).value_or(kit::Font::systemFont(15));
}

std::shared_ptr<kit::Label> makeLabel(kit::Color color)
{
    auto label = std::make_shared<kit::Label>();
    label->setFont(panelFont());
    label->setTextAlignment(kit::TextAlignment::left);
    label->setBackgroundColor(kit::Color::clear());
    label->setTextColor(std::move(color));
    return label;
}

} // namespace

FMInfoView::FMInfoView(kit::Rect frame, std::weak_ptr<void> delegate)
    : View(frame)
    , owner(std::move(delegate))
    , title(makeLabel(kit::Color::rgb255(93, 93, 93)))
    , valueHead(makeLabel(kit::Color::rgb255(73, 73, 73)))
    , value(makeLabel(FMSDCont::shared().defaultThemeColor()))
{
    addSubview(title);
    addSubview(valueHead);
    addSubview(value);
    updateTheme();
}

void FMInfoView::setTitleText(std::string text)
{
    title->setText(std::move(text));
}

void FMInfoView::setValueHeadText(std::string text)
{
    valueHead->setText(std::move(text));
    setNeedsLayout();
}

void FMInfoView::setValueText(std::string text)
{
    value->setText(std::move(text));
}

void FMInfoView::layoutSubviews()
{
    const double width = bounds().width();
    title->setFrame(kit::Rect::make(kMargin, kMargin, width - 2 * kMargin, kLineHeight));
    const double headWidth = FMSDCont::shared().sizeOfString(valueHead->text(), valueHead->font()).width;
    valueHead->setFrame(kit::Rect::make(kMargin, kMargin + kLineHeight, headWidth, kLineHeight));
    const double valueX = kMargin + headWidth + kValueGap;
    value->setFrame(kit::Rect::make(valueX, kMargin + kLineHeight, width - kMargin - valueX, kLineHeight));
}
