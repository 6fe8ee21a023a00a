#pragma once

#include "kit/ui/ImageView.h"

#include <memory>
#include <string>

namespace kit {
class Touch;
}

// One dot of the pattern input: a dial ("passwordLock.png") in its rim, with a green light for a
// taken dot and a red one for a wrong pattern. Taking a dot turns the dial by a random angle and
// then lights it green; letting it go puts the lights out and the dial upright again.
// Thread: main.
class DotView final : public kit::View {
public:
    DotView(kit::Rect frame, std::string value);

    // Whether the touch lies less than 40 points from the dot's centre.
    bool isTouchInside(const kit::Touch& touch) const;

    bool selected() const { return isSelected; }
    void setSelected(bool selected);
    // Lets the dot go with the red blink of a wrong pattern; it is free to be taken again at once.
    void deselectAndShowRedLight();

    const std::string& value() const { return code; }
    void setValue(std::string value) { code = std::move(value); }
    bool showRed() const { return redRunning; }

    const kit::ImageView& lockImage() const { return *dial; }
    const kit::ImageView& greenLightImage() const { return *greenLight; }
    const kit::ImageView& redLightImage() const { return *redLight; }

private:
    void lightsOutAndUpright();

    std::shared_ptr<kit::ImageView> dial;
    std::shared_ptr<kit::ImageView> rim;
    std::shared_ptr<kit::ImageView> greenLight;
    std::shared_ptr<kit::ImageView> redLight;
    bool redRunning = false;
    bool isSelected = false;
    std::string code;
};
