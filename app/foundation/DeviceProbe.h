#pragma once

#include "kit/graphics/Geometry.h"

#include <string>

// What the platform tells about the device when it is first asked.
struct DeviceFacts {
    std::string modelIdentifier; // the system's "hw.machine" value
    bool phoneIdiom = true; // the interface idiom is the phone's
    kit::Size screenBounds; // the main screen's bounds in points, which follow the orientation
};

// The device as the file-manager library classifies it, fixed for the life of the process.
struct DeviceClass {
    std::string machine;
    bool iPad = false;
    bool iPhone5 = false; // a phone whose screen is 568 points long
    int screenType = 0; // 1 iPad, 2 small or unknown phone, 3 568-point, 4 667, 5 736, 6 812

    bool operator==(const DeviceClass&) const = default;
};

// Thread: any (pure). Sorts the device into a screen type by its identifier, idiom and bounds.
DeviceClass classifyDevice(const DeviceFacts& facts);
