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
    int used = kit::Device::orientation();
    if (used != kit::kDeviceOrientationUnknown && used != kit::kDeviceOrientationFaceUp
        && used != kit::kDeviceOrientationFaceDown)
        rememberedOrientation = used;
    else
        used = rememberedOrientation;
    return used == kit::kDeviceOrientationLandscapeLeft || used == kit::kDeviceOrientationLandscapeRight;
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
