/*
 * Runs a repeating timer for each started manager; every tick takes a scripted reading or else
 * gravity, stores it and calls the handler. The script and the count of active managers are shared
 * by all managers, while interval, handler, timer and last reading belong to one.
 */
#include "kit/devices/MotionManager.h"

#include "kit/foundation/Timer.h"
#include "kit/ui/Device.h"

#include <algorithm>

namespace kit {

namespace {

    struct Simulation {
        std::deque<Acceleration> script;
        int active = 0;
    };

    // Main thread only, as every manager.
    Simulation& simulation()
    {
        static Simulation instance;
        return instance;
    }

} // namespace

std::shared_ptr<MotionManager> MotionManager::create() { return std::make_shared<MotionManager>(); }

MotionManager::~MotionManager() { stopAccelerometerUpdates(); }

// With this argument order a NaN also gives 0.01, because the comparison fails.
void MotionManager::setAccelerometerUpdateInterval(double seconds) { interval = std::max(0.01, seconds); }

void MotionManager::startAccelerometerUpdates(AccelerometerHandler newHandler)
{
    // A restart first ends the old run, so a manager is never counted twice.
    stopAccelerometerUpdates();
    handler = std::move(newHandler);
    ++simulation().active;
    timer = Timer::scheduledTimer(interval, true, [weak = weak_from_this()](Timer& fired) {
        const auto self = weak.lock();
        // The timer holds the manager weakly and ends itself when the manager is gone or has since
        // started another timer.
        if (!self || self->timer.get() != &fired) {
            fired.invalidate();
            return;
        }
        self->update();
    });
}

void MotionManager::stopAccelerometerUpdates()
{
    if (!timer)
        return;
    timer->invalidate();
    timer.reset();
    handler = nullptr;
    // Reached only when a timer was running, so repeated stops and the destructor do not lower the
    // count again.
    --simulation().active;
}

void MotionManager::update()
{
    auto& sim = simulation();
    Acceleration reading = gravityForOrientation(Device::orientation());
    // Managers running at once draw from the same script, so each scripted reading reaches just
    // one of them.
    if (!sim.script.empty()) {
        reading = sim.script.front();
        sim.script.pop_front();
    }
    // Stored before the call, so a handler that asks for `accelerometerData` sees this reading.
    last = reading;
    // The handler may stop the updates, which drops it: call a copy.
    auto call = handler;
    if (call)
        call(reading);
}

void MotionManager::scriptReadings(std::vector<Acceleration> readings)
{
    // Replaces readings still waiting; it does not add to them.
    simulation().script.assign(readings.begin(), readings.end());
}

void MotionManager::clearScript() { simulation().script.clear(); }

Acceleration MotionManager::gravityForOrientation(int deviceOrientation)
{
    switch (deviceOrientation) {
    case kDeviceOrientationPortraitUpsideDown: return { 0, 1, 0 };
    case kDeviceOrientationLandscapeLeft: return { -1, 0, 0 };
    case kDeviceOrientationLandscapeRight: return { 1, 0, 0 };
    case kDeviceOrientationFaceUp: return { 0, 0, -1 };
    case kDeviceOrientationFaceDown: return { 0, 0, 1 };
    default: return { 0, -1, 0 };
    }
}

int MotionManager::activeCount() { return simulation().active; }

} // namespace kit
