/*
 * Answers orientation and screen size by the device's own position; `landscape` reads the device
 * and falls back on the remembered orientation when the reading is outside 1 to 4.
 */
#include "app/foundation/SDCont.h"

#include "app/foundation/FMSDContValues.h"
#include "kit/ui/Device.h"

SDCont& SDCont::shared()
{
    static SDCont service;
    return service;
}

bool SDCont::landscape()
{
    auto& remembered = fmsdContValues().sdContRememberedOrientation;
    int used = kit::Device::orientation();
    if (used >= 1 && used <= 4)
        remembered = used;
    else
        used = remembered;
    return used == 3 || used == 4;
}

int SDCont::orientation()
{
    // Does not read the device: a turn shows here once `landscape` has run.
    return fmsdContValues().sdContRememberedOrientation;
}

double SDCont::screenWidth()
{
    return screenWidth(SDCont::shared().landscape());
}

double SDCont::screenHeight()
{
    return screenHeight(SDCont::shared().landscape());
}
