/*
 * Lays out a title above a head text and its value, which share the second row. The value starts
 * where the measured head text ends, so changing the head asks for a new layout, while the title
 * and value setters only replace text.
 */
#include "app/foundation/FMInfoView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

FMInfoView::FMInfoView(kit::Rect frame)
    : View(frame)
{
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    const kit::Color colors[]
        = { kit::Color::white(93.0 / 255), kit::Color::white(73.0 / 255), FMSDCont::shared().defaultThemeColor() };
    const std::shared_ptr<kit::Label> labels[] = { titleLabel, valueHeadLabel, valueLabel };
    for (int i = 0; i < 3; ++i) {
        labels[i]->setFont(popup_resources::font("HelveticaNeue-Light", 15));
        labels[i]->setTextAlignment(kit::TextAlignment::left);
        labels[i]->setTextColor(colors[i]);
        addSubview(labels[i]);
    }
}

void FMInfoView::setValueHeadText(const std::string& text)
{
    valueHeadLabel->setText(text);
    setNeedsLayout();
}

void FMInfoView::layoutSubviews()
{
    const double width = bounds().size.width;
    const double headWidth = FMSDCont::shared().sizeOfString(valueHeadLabel->text(), valueHeadLabel->font()).width;
    titleLabel->setFrame(kit::Rect::make(5, 5, width - 10, 20));
    valueHeadLabel->setFrame(kit::Rect::make(5, 25, headWidth, 20));
    // With a width of 200 and a head 40 wide, the value starts at 48 and is 147 wide, ending at
    // 195, 5 short of the edge.
    const double valueX = 5 + headWidth + 3;
    valueLabel->setFrame(kit::Rect::make(valueX, 25, width - 5 - valueX, 20));
}
