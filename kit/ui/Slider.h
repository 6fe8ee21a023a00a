#pragma once

#include "kit/ui/Control.h"

#include <optional>

namespace kit {

// A value between a minimum and a maximum chosen by dragging a thumb along a track. While the
// finger moves the value follows it and value changed goes out on every change (continuous), or
// once at the lift when not continuous. `setValue` from the program sends nothing.
// Thread: main.
class Slider : public Control {
public:
    explicit Slider(Rect frame = {});

    double value() const { return current; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return minimum; }
    void setMinimumValue(double value);
    double maximumValue() const { return maximum; }
    void setMaximumValue(double value);
    bool continuous() const { return isContinuous; }
    void setContinuous(bool continuous) { isContinuous = continuous; }
    void setMinimumTrackTintColor(Color color);
    void setMaximumTrackTintColor(Color color);
    // Pictures of the track left of the thumb (the minimum side) and right of it, stretched along
    // the track at their own height, centred on it; a side without one is drawn in its tint.
    void setMinimumTrackImage(std::optional<Image> image);
    void setMaximumTrackImage(std::optional<Image> image);
    void setThumbImage(std::optional<Image> image);

    // Where the thumb is for the current value, in the bounds.
    Rect thumbRect() const;

    bool beginTracking(Point location) override;
    bool continueTracking(Point location) override;
    void endTracking(Point location) override;
    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    double valueAt(double x) const;
    void drawTrackPart(Context& context, const Rect& span, const std::optional<Image>& image, const Color& tint) const;
    void follow(Point location);

    double current = 0;
    double minimum = 0;
    double maximum = 1;
    bool isContinuous = true;
    bool changedWhileTracking = false;
    Color minimumTrack = Color::rgb255(0, 122, 255);
    Color maximumTrack = Color::white(0.72);
    std::optional<Image> minimumTrackImage;
    std::optional<Image> maximumTrackImage;
    std::optional<Image> thumb;
};

} // namespace kit
