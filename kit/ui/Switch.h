#pragma once

#include "kit/ui/Control.h"

namespace kit {

// The on/off switch, 51 x 31 points whatever frame it is given. A tap flips it and a drag of the
// knob sets it by where the knob is let go; either sends value changed when the value changed.
// `setOn` from the program sends nothing.
// Thread: main.
class Switch : public Control {
public:
    static constexpr Size kSize { 51, 31 };

    explicit Switch(Rect frame = {});

    bool isOn() const { return on; }
    void setOn(bool on, bool animated = false);
    const Color& onTintColor() const { return onTint; }
    void setOnTintColor(Color color);

    bool beginTracking(Point location) override;
    bool continueTracking(Point location) override;
    void endTracking(Point location) override;
    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    void keepSize();

    bool on = false;
    Color onTint = Color::rgb255(76, 217, 100);
    Point trackingStart;
    bool dragged = false;
};

} // namespace kit
