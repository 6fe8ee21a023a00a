#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class Timer;

// One accelerometer reading in units of gravity, device axes: x to the right of the screen, y to
// its top, z out of it.
struct Acceleration {
    double x = 0;
    double y = 0;
    double z = 0;

    bool operator==(const Acceleration&) const = default;
};

// The device's motion sensors as one client sees them: accelerometer readings on the main thread at
// the interval asked, timed by the main run loop's clock. This machine has no sensor: the readings
// are those a test scripted (each update takes the next one), else gravity as the simulated device
// orientation gives it: portrait (0, −1), upside down (0, 1), landscape-left (−1, 0),
// landscape-right (1, 0), face up or down (0, 0).
// Thread: main.
class MotionManager final : public std::enable_shared_from_this<MotionManager> {
public:
    using AccelerometerHandler = std::function<void(const Acceleration&)>;

    static std::shared_ptr<MotionManager> create();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool isAccelerometerAvailable() const { return true; }
    double accelerometerUpdateInterval() const { return interval; }
    // Takes effect at the next start; at least 0.01 s.
    void setAccelerometerUpdateInterval(double seconds);
    // The first reading comes one interval after the start.
    void startAccelerometerUpdates(AccelerometerHandler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const { return timer != nullptr; }
    // The last reading; none before the first.
    const std::optional<Acceleration>& accelerometerData() const { return last; }

    // The simulated sensor, shared by every manager: readings to hand out in order before gravity
    // takes over again.
    static void scriptReadings(std::vector<Acceleration> readings);
    static void clearScript();
    static Acceleration gravityForOrientation(int deviceOrientation);
    // How many managers deliver readings now.
    static int activeCount();

    MotionManager() = default; // through `create`

private:
    void update();

    double interval = 0.1;
    AccelerometerHandler handler;
    std::shared_ptr<Timer> timer;
    std::optional<Acceleration> last;
};

} // namespace kit
