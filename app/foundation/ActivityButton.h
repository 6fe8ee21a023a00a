#pragma once

#include "kit/ui/Button.h"

#include <memory>
#include <string>

namespace kit {
class ActivityIndicatorView;
}

// A rounded button in the theme's selection colour whose title gives way to a spinner while an
// operation runs: `startActivityIndicator` disables it, fades it to half and hides the title;
// `stopActivityIndicator` enables it again and fades the title back in over 0.2 s. The title is a
// label of the button's own, not the kit button's title.
// Thread: main.
class ActivityButton final : public kit::Button {
public:
    ActivityButton();

    void setTitleString(std::string title);
    void startActivityIndicator();
    void stopActivityIndicator();

    // The button's own title, in place of the kit button's.
    kit::Label& titleLabel() { return *title; }
    kit::ActivityIndicatorView& activityIndicator() { return *indicator; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::Label> title;
    std::shared_ptr<kit::ActivityIndicatorView> indicator;
};
