/*
 * Feeds made-up device facts to classifyDevice and compares the outcome with the expected class,
 * so no real device or host is needed.
 */
#include "app/foundation/DeviceProbe.h"

#include <gtest/gtest.h>

TEST(DeviceProbe, SortsDevicesIntoScreenTypes)
{
    // Rows fill DeviceFacts and DeviceClass by position, so reordering the members of either
    // struct would change what the rows mean.
    struct Case {
        const char* name;
        DeviceFacts facts;
        DeviceClass expected;
    };
    // The last number is the screen type: 1 for a tablet, then 2 to 6 for phones 480, 568, 667,
    // 736 and 812 points long, whichever way they are turned. A size without a match falls back to
    // 2, and 667.0001 is already too far from 667. An iPad identifier with the phone interface
    // gives 3, even at 480 points. For x86_64 the name becomes iPad or iPhone, following the
    // interface flag.
    const Case cases[] = {
        { "tablet", { "iPad8,1", false, { 768, 1024 } }, { "iPad8,1", true, false, 1 } },
        { "tablet running the phone interface", { "iPad8,1", true, { 320, 480 } }, { "iPad8,1", false, false, 3 } },
        { "480-point phone", { "iPhone3,1", true, { 320, 480 } }, { "iPhone3,1", false, false, 2 } },
        { "568-point phone", { "iPhone6,1", true, { 320, 568 } }, { "iPhone6,1", false, true, 3 } },
        { "568-point phone in landscape", { "iPhone6,1", true, { 568, 320 } }, { "iPhone6,1", false, true, 3 } },
        { "667-point phone", { "iPhone8,1", true, { 375, 667 } }, { "iPhone8,1", false, false, 4 } },
        { "667-point phone in landscape", { "iPhone8,1", true, { 667, 375 } }, { "iPhone8,1", false, false, 4 } },
        { "736-point phone", { "iPhone9,2", true, { 414, 736 } }, { "iPhone9,2", false, false, 5 } },
        { "736-point phone in landscape", { "iPhone9,2", true, { 736, 414 } }, { "iPhone9,2", false, false, 5 } },
        { "812-point phone", { "iPhone10,3", true, { 375, 812 } }, { "iPhone10,3", false, false, 6 } },
        { "812-point phone in landscape", { "iPhone10,3", true, { 812, 375 } }, { "iPhone10,3", false, false, 6 } },
        { "896-point phone matches no row", { "iPhone11,8", true, { 414, 896 } }, { "iPhone11,8", false, false, 2 } },
        { "length off by more than an epsilon", { "iPhone8,1", true, { 375, 667.0001 } },
            { "iPhone8,1", false, false, 2 } },
        { "simulated tablet", { "x86_64", false, { 768, 1024 } }, { "iPad", true, false, 1 } },
        { "simulated phone", { "x86_64", true, { 375, 667 } }, { "iPhone", false, false, 4 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classifyDevice(c.facts), c.expected);
    }
}
