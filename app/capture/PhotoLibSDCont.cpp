#include "app/capture/PhotoLibSDCont.h"

#include "kit/ui/Device.h"

#include <atomic>

namespace {

// The picker's own remembered orientation, apart from the one `FMSDCont` keeps.
std::atomic<int> rememberedOrientation { 0 };

} // namespace

PhotoLibSDCont& PhotoLibSDCont::shared()
{
    static PhotoLibSDCont service;
    return service;
}

bool PhotoLibSDCont::landscape()
{
    // The picker is laid out in the window, and the window turns only to the orientations the
    // application allows: a phone turned while the file manager stays upright keeps a portrait window.
    rememberedOrientation = kit::Device::interfaceOrientation();
    return rememberedOrientation == kit::kDeviceOrientationLandscapeLeft
        || rememberedOrientation == kit::kDeviceOrientationLandscapeRight;
}

int PhotoLibSDCont::orientation()
{
    return rememberedOrientation;
}

void PhotoLibSDCont::setLastOrientation(int orientation)
{
    rememberedOrientation = orientation;
}

double PhotoLibSDCont::screenWidth()
{
    return screenWidth(landscape());
}

double PhotoLibSDCont::screenHeight()
{
    return screenHeight(landscape());
}

double PhotoLibSDCont::topToolbarHeight()
{
    return iPad() ? 54 : 50;
}
