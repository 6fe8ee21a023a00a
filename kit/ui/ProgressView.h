#pragma once

#include "kit/ui/View.h"

namespace kit {

// A thin bar filled from the left by the progress, 0 to 1 (values outside are held at the ends).
// Thread: main.
class ProgressView : public View {
public:
    explicit ProgressView(Rect frame = {});

    double progress() const { return value; }
    void setProgress(double progress, bool animated = false);
    void setProgressTintColor(Color color);
    void setTrackTintColor(Color color);

    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    double value = 0;
    Color progressTint = Color::rgb255(0, 122, 255);
    Color trackTint = Color::white(0.72);
};

} // namespace kit
