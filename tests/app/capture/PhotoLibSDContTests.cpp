/*
 * Checks the screen measures that the shared PhotoLibSDCont object gives as a simulated device
 * turns. The object outlives a single test, so each test starts its own host and resets the
 * process values before reading anything. The phone test walks one sequence of turns in which the
 * remembered orientation carries over from step to step, and the tablet test reads the larger
 * measures once.
 */
#include "app/capture/PhotoLibSDCont.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"

#include <gtest/gtest.h>

TEST(PhotoLibSDCont, FollowsTheWindowAndRemembersItsLastOrientation)
{
    kit::TestHost host("iphone-se");
    FMSDCont::resetProcessValuesForTesting();
    auto& sd = PhotoLibSDCont::shared();
    constexpr unsigned upright
        = kit::kInterfaceOrientationMaskPortrait | kit::kInterfaceOrientationMaskPortraitUpsideDown;
    struct Step {
        const char* name;
        unsigned allowed;
        int device;
        bool landscape;
        int remembered;
        double width;
    };
    // The order matters. Device orientation 3 changes nothing while the window may only stand
    // upright, and 5 and 0 name no side, so they keep the 4 and the width of 568 left by the step
    // before.
    const Step steps[] = {
        { "portrait", upright, 1, false, 1, 320 },
        { "turned while the window stays upright", upright, 3, false, 1, 320 },
        { "turned where the window may turn", kit::kInterfaceOrientationMaskAll, 4, true, 4, 568 },
        { "face up keeps landscape", kit::kInterfaceOrientationMaskAll, 5, true, 4, 568 },
        { "unknown keeps landscape", kit::kInterfaceOrientationMaskAll, 0, true, 4, 568 },
        { "back upright", kit::kInterfaceOrientationMaskAll, 1, false, 1, 320 },
    };
    sd.setLastOrientation(0);
    EXPECT_EQ(sd.orientation(), 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        kit::Device::setApplicationOrientations(step.allowed);
        kit::Device::setOrientation(step.device);
        EXPECT_EQ(sd.landscape(), step.landscape);
        EXPECT_EQ(sd.orientation(), step.remembered);
        EXPECT_EQ(sd.screenWidth(), step.width);
        EXPECT_EQ(sd.screenRect().width(), step.width);
    }
    EXPECT_EQ(sd.keyboardHeight(), 216);
    EXPECT_EQ(sd.topToolbarHeight(), 50);
}

TEST(PhotoLibSDCont, TabletTitleBarIsTaller)
{
    kit::TestHost host("ipad");
    FMSDCont::resetProcessValuesForTesting();
    kit::Device::setOrientation(4);
    EXPECT_EQ(PhotoLibSDCont::shared().topToolbarHeight(), 54);
    EXPECT_EQ(PhotoLibSDCont::shared().keyboardHeight(), 352);
    // Orientation 4 is landscape, so the longer side becomes the width.
    EXPECT_EQ(PhotoLibSDCont::shared().screenSize(), (kit::Size { 1024, 768 }));
}
