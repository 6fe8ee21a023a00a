#pragma once

#include "kit/ui/Control.h"

#include <memory>

// Turns a composed view (an icon with a label, say) into a button: the view is centred and takes no
// touches itself, and a black rounded shade over it darkens to 0.3 while a finger is down inside.
// The owner adds its own touch-up-inside action as with any control.
// Thread: main.
class CustomButton final : public kit::Control {
public:
    explicit CustomButton(std::shared_ptr<kit::View> view);

    const kit::View& customView() const { return *wrapped; }
    const kit::View& shade() const { return *shadeView; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::View> wrapped;
    std::shared_ptr<kit::View> shadeView = std::make_shared<kit::View>();
};
