#include "app/capture/PhotoLibSDCont.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"

#include <gtest/gtest.h>

TEST(PhotoLibSDCont, FollowsTheDeviceAndRemembersItsLastOrientation)
{
    kit::TestHost host("iphone-se");
    FMSDCont::resetProcessValuesForTesting();
    auto& sd = PhotoLibSDCont::shared();
    FMSDCont::shared().setSupportedInterfaceOrientations(kit::kInterfaceOrientationMaskPortrait);
    struct Step {
        const char* name;
        int device;
        bool landscape;
        int remembered;
        double width;
    };
    const Step steps[] = {
        { "portrait", 1, false, 1, 320 },
        { "landscape, though the file manager stays in portrait", 3, true, 3, 568 },
        { "face up keeps landscape", 5, true, 3, 568 },
        { "unknown keeps landscape", 0, true, 3, 568 },
        { "upside down", 2, false, 2, 320 },
        { "face down keeps it", 6, false, 2, 320 },
    };
    sd.setLastOrientation(0);
    EXPECT_EQ(sd.orientation(), 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        kit::Device::setOrientation(step.device);
        EXPECT_EQ(sd.landscape(), step.landscape);
        EXPECT_EQ(sd.orientation(), step.remembered);
        EXPECT_EQ(sd.screenWidth(), step.width);
        EXPECT_EQ(sd.screenRect().width(), step.width);
        EXPECT_FALSE(FMSDCont::shared().landscape());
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
    EXPECT_EQ(PhotoLibSDCont::shared().screenSize(), (kit::Size { 1024, 768 }));
}
