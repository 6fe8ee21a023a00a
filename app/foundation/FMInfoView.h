#pragma once

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit {
class Label;
}

// A small panel of three lines' worth of labels: a title on top and, below it, a short head text
// followed by its value in the theme colour. The value starts 3 points after the measured head
// text and is cut 5 points before the right edge. The delegate is held weakly for the owner and
// never called.
// Thread: main.
class FMInfoView final : public kit::View {
public:
    FMInfoView(kit::Rect frame, std::weak_ptr<void> delegate);

    void setTitleText(std::string text);
    void setValueHeadText(std::string text);
    void setValueText(std::string text);
    const kit::Label& titleLabel() const { return *title; }
    const kit::Label& valueHeadLabel() const { return *valueHead; }
    const kit::Label& valueLabel() const { return *value; }
    const std::weak_ptr<void>& delegate() const { return owner; }

    // Nothing here follows a theme change: the value's colour is taken when the panel is made.
    void updateTheme() { }

    void layoutSubviews() override;

private:
    std::weak_ptr<void> owner;
    std::shared_ptr<kit::Label> title;
    std::shared_ptr<kit::Label> valueHead;
    std::shared_ptr<kit::Label> value;
};
