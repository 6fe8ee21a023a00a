#pragma once

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Control.h"
#include "kit/ui/Label.h"

#include <memory>
#include <string>

// A rounded button in the theme's selection colour whose title gives way to a spinning indicator
// while an operation runs: busy, it is disabled and half transparent; idle again, its title fades
// back in 0.2 s.
// Thread: main.
class ActivityButton final : public kit::Control {
public:
    ActivityButton();

    void setTitleString(const std::string& title) { label->setText(title); }
    void startActivityIndicator();
    void stopActivityIndicator();

    const kit::Label& titleLabel() const { return *label; }
    const kit::ActivityIndicatorView& activityIndicator() const { return *indicator; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::Label> label = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ActivityIndicatorView> indicator
        = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::gray);
};
