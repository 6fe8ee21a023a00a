#include "app/foundation/DeviceProbe.h"

#include <cmath>
#include <limits>

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Screen lengths are compared as the platform's floats were: equal within one machine epsilon.
bool matches(double length, double expected)
{
    return std::fabs(length - expected) < std::numeric_limits<double>::epsilon();
}

int phoneScreenType(kit::Size bounds, bool& iPhone5)
{
    const double w = bounds.width;
    const double h = bounds.height;
    int type = 2;
    if (matches(h, 568)) {
        iPhone5 = true;
        type = 3;
    } else {
        iPhone5 = matches(w, 568);
        if (iPhone5)
            type = 3;
    }
    // Each later test overrides the earlier ones, so the order of these rows matters.
    if (matches(h, 667) || matches(w, 667))
        type = 4;
    if (matches(h, 736) || matches(h, 414))
        type = 5;
    if (matches(h, 812) || matches(w, 812))
        type = 6;
    return type;
}

} // namespace

DeviceClass classifyDevice(const DeviceFacts& facts)
{
    DeviceClass device;
    device.machine = facts.modelIdentifier;
    if (startsWith(device.machine, "x86_64"))
        device.machine = facts.phoneIdiom ? "iPhone" : "iPad";

    if (startsWith(device.machine, "iPad")) {
        // A tablet running the phone interface is laid out as a 568-point phone.
        if (!facts.phoneIdiom) {
            device.iPad = true;
            device.screenType = 1;
        }
    } else {
        device.screenType = phoneScreenType(facts.screenBounds, device.iPhone5);
    }
    if (device.screenType == 0)
        device.screenType = 3;
    return device;
}
