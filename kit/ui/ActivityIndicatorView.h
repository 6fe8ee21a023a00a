#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit {

class Timer;

// The platform's styles and their codes.
enum class ActivityIndicatorViewStyle { whiteLarge = 0, white = 1, gray = 2 };

// A spinner: twelve spokes whose brightness turns round once a second on the clock while it
// animates. Large is 37 points, the others 20. With `hidesWhenStopped` (the default) it is hidden
// while stopped.
// Thread: main.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::white);
    ~ActivityIndicatorView() override;

    ActivityIndicatorViewStyle style() const { return indicatorStyle; }
    void setStyle(ActivityIndicatorViewStyle style);
    const Color& color() const { return tint; }
    void setColor(Color color);
    bool hidesWhenStopped() const { return hidesStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer != nullptr; }
    // Which spoke is brightest, 0 to 11.
    int phase() const { return step; }

    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    void advance();

    ActivityIndicatorViewStyle indicatorStyle;
    Color tint;
    bool hidesStopped = true;
    int step = 0;
    std::shared_ptr<Timer> timer;
};

} // namespace kit
