#pragma once

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Window.h"
#include "tests/support/ManualClockScope.h"

#include <vector>

namespace test {

// Moves one finger over a window on the manual clock, as a user would: down, through the points
// with `stepSeconds` between them, up. Speeds therefore follow from the step.
class Fingers final {
public:
    Fingers(kit::Window& window, ManualClockScope& clock)
        : window(window)
        , clock(clock)
    {
    }

    void down(kit::Point at) { send(kit::TouchPhase::began, at); }
    void move(kit::Point to, double stepSeconds = 1.0 / 60)
    {
        clock.clock().advance(stepSeconds);
        send(kit::TouchPhase::moved, to);
    }
    void up(kit::Point at) { send(kit::TouchPhase::ended, at); }

    void tap(kit::Point at)
    {
        down(at);
        clock.clock().advance(0.05);
        up(at);
    }

    // Down at the first point, moving through the rest, up at the last.
    void drag(const std::vector<kit::Point>& path, double stepSeconds = 1.0 / 60)
    {
        down(path.front());
        for (std::size_t i = 1; i < path.size(); ++i)
            move(path[i], stepSeconds);
        up(path.back());
    }

    // A straight drag from `from` by `distance` in `steps` equal moves.
    void swipe(kit::Point from, kit::Point distance, int steps, double stepSeconds)
    {
        std::vector<kit::Point> path;
        for (int i = 0; i <= steps; ++i)
            path.push_back({ from.x + distance.x * i / steps, from.y + distance.y * i / steps });
        drag(path, stepSeconds);
    }

private:
    void send(kit::TouchPhase phase, kit::Point at)
    {
        window.sendTouches({ { 1, phase, at } }, kit::RunLoop::main().now());
    }

    kit::Window& window;
    ManualClockScope& clock;
};

} // namespace test
