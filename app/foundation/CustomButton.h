#pragma once

#include "kit/ui/Button.h"

#include <memory>

// Turns any composed view (an icon with a label, say) into a button: the view is centred and
// takes no touches itself, and a black shade over the whole button darkens it to 0.3 while a
// finger is down inside it. The owner adds its own touch-up-inside action as with any button.
// Thread: main.
class CustomButton final : public kit::Button {
public:
    explicit CustomButton(std::shared_ptr<kit::View> view);

    kit::View& customView() { return *wrapped; }
    const kit::View& shade() const { return *cover; }

    void layoutSubviews() override;

private:
    void buttonTouchDown();
    void buttonTouchUp();

    std::shared_ptr<kit::View> wrapped;
    std::shared_ptr<kit::View> cover = std::make_shared<kit::View>();
};
