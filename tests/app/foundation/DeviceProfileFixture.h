#pragma once

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"

#include <gtest/gtest.h>
#include <string>

// Runs the device probe afresh on a named device profile, in portrait.
inline void useDeviceProfile(const std::string& name)
{
    ASSERT_TRUE(kit::Device::select(name)) << name;
    FMSDCont::resetProcessValuesForTesting();
}
