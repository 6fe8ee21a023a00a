#pragma once

#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

// A small panel of three lines for a popover: a title, and under it a short head text followed by
// a value in the theme's colour that is cut before the panel's right edge.
// Thread: main.
class FMInfoView final : public kit::View {
public:
    explicit FMInfoView(kit::Rect frame);

    void setTitleText(const std::string& text) { titleLabel->setText(text); }
    void setValueHeadText(const std::string& text);
    void setValueText(const std::string& text) { valueLabel->setText(text); }

    const kit::Label& title() const { return *titleLabel; }
    const kit::Label& valueHead() const { return *valueHeadLabel; }
    const kit::Label& value() const { return *valueLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::Label> titleLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Label> valueHeadLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Label> valueLabel = std::make_shared<kit::Label>();
};
