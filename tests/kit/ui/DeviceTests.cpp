/*
 * Checks the device state behind the static functions of kit::Device. A profile picks the machine
 * name, idiom, screen size, scale and system version. The device orientation then passes through
 * what the profile supports and what the application allows, and the resulting interface
 * orientation decides screen size, bars, insets and keyboard height. That state is shared by the
 * whole process, so tests select the profile they need first, and the fixture goes back to the
 * default afterwards.
 */
#include "kit/ui/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class DeviceTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Later calls to configure in this process would read a value left here by a test.
        unsetenv("QUILLON_DEVICE");
        // Only the profile is chosen again here; orientation and application mask get no reset
        // call of their own.
        ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
    }
};

TEST_F(DeviceTest, ProfilesCoverEveryScreenKind)
{
    struct Case {
        const char* name;
        // Only the start of the machine name is compared, so a row does not depend on the exact
        // model.
        const char* machinePrefix;
        kit::UserInterfaceIdiom idiom;
        kit::Size portrait;
        double scale;
    };
    // Machine name and idiom are separate facts: ipad-phone-ui has an iPad machine name but the
    // phone idiom and a 320 x 480 screen.
    const Case cases[] = {
        { "ipad", "iPad", kit::UserInterfaceIdiom::pad, { 768, 1024 }, 2 },
        { "iphone-3gs", "iPhone", kit::UserInterfaceIdiom::phone, { 320, 480 }, 1 },
        { "iphone-4s", "iPhone", kit::UserInterfaceIdiom::phone, { 320, 480 }, 2 },
        { "iphone-se", "iPhone", kit::UserInterfaceIdiom::phone, { 320, 568 }, 2 },
        { "iphone-8", "iPhone", kit::UserInterfaceIdiom::phone, { 375, 667 }, 2 },
        { "iphone-8-plus", "iPhone", kit::UserInterfaceIdiom::phone, { 414, 736 }, 3 },
        { "iphone-x", "iPhone", kit::UserInterfaceIdiom::phone, { 375, 812 }, 3 },
        { "iphone-xr", "iPhone", kit::UserInterfaceIdiom::phone, { 414, 896 }, 2 },
        { "ipad-phone-ui", "iPad", kit::UserInterfaceIdiom::phone, { 320, 480 }, 2 },
        { "simulator", "x86_64", kit::UserInterfaceIdiom::phone, { 375, 667 }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kit::Device::select(c.name));
        // Searching backwards from position 0 can match only at the very start, so 0 means the
        // prefix is there and npos means it is not.
        EXPECT_EQ(kit::Device::machine().rfind(c.machinePrefix, 0), 0u);
        EXPECT_EQ(kit::Device::idiom(), c.idiom);
        // screenSize swaps its sides in landscape, so this comparison also needs the interface to
        // be upright after select.
        EXPECT_EQ(kit::Device::screenSize(), c.portrait);
        EXPECT_EQ(kit::Device::scale(), c.scale);
    }
}

TEST_F(DeviceTest, ScreenAndBarsFollowTheInterfaceOrientation)
{
    ASSERT_TRUE(kit::Device::select("iphone-x"));
    struct Step {
        int deviceOrientation;
        int interfaceOrientation;
        kit::Size screen;
        double statusBar;
        double homeBar;
        // The order is top, left, bottom, right. Upright, the 44 and 34 equal the status and home
        // bars; in landscape the top is 0 and both sides get 44.
        kit::EdgeInsets safeArea;
        double keyboard;
    };
    // The steps share one device and must stay in this order. Orientations 5 and 2 give interface
    // 3 only because 3 was shown before them, and 0 gives 4 because it follows 4.
    const Step steps[] = {
        { 1, 1, { 375, 812 }, 44, 34, { 44, 0, 34, 0 }, 291 },
        { 3, 3, { 812, 375 }, 0, 21, { 0, 44, 21, 44 }, 171 },
        // Laid flat, the interface keeps the last orientation it showed.
        { 5, 3, { 812, 375 }, 0, 21, { 0, 44, 21, 44 }, 171 },
        // Phones do not show upside down.
        { 2, 3, { 812, 375 }, 0, 21, { 0, 44, 21, 44 }, 171 },
        { 4, 4, { 812, 375 }, 0, 21, { 0, 44, 21, 44 }, 171 },
        { 0, 4, { 812, 375 }, 0, 21, { 0, 44, 21, 44 }, 171 },
        { 1, 1, { 375, 812 }, 44, 34, { 44, 0, 34, 0 }, 291 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.deviceOrientation);
        kit::Device::setOrientation(s.deviceOrientation);
        EXPECT_EQ(kit::Device::orientation(), s.deviceOrientation);
        EXPECT_EQ(kit::Device::interfaceOrientation(), s.interfaceOrientation);
        EXPECT_EQ(kit::Device::screenSize(), s.screen);
        EXPECT_EQ(kit::Device::statusBarHeight(), s.statusBar);
        EXPECT_EQ(kit::Device::homeBarHeight(), s.homeBar);
        EXPECT_EQ(kit::Device::safeAreaInsets(), s.safeArea);
        EXPECT_EQ(kit::Device::keyboardHeight(), s.keyboard);
    }
}

// Unlike the phone above, the tablet does show orientation 2, and its status bar stays at 20 in
// landscape instead of going to 0.
TEST_F(DeviceTest, TabletTurnsEveryWayAndKeepsItsStatusBar)
{
    ASSERT_TRUE(kit::Device::select("ipad"));
    kit::Device::setOrientation(2);
    EXPECT_EQ(kit::Device::interfaceOrientation(), 2);
    kit::Device::setOrientation(4);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // value at its comma.
    EXPECT_EQ(kit::Device::screenSize(), (kit::Size { 1024, 768 }));
    EXPECT_EQ(kit::Device::statusBarHeight(), 20);
    EXPECT_EQ(kit::Device::keyboardHeight(), 352);
}

TEST_F(DeviceTest, ApplicationMaskHoldsTheInterfaceWhileTheDeviceTurns)
{
    ASSERT_TRUE(kit::Device::select("iphone-8"));
    kit::Device::setOrientation(3);
    // The rest means something only if the interface really starts in landscape, so the test stops
    // here otherwise.
    ASSERT_EQ(kit::Device::interfaceOrientation(), 3);

    // Portrait only: the interface turns back at once although the device stays in landscape.
    kit::Device::setApplicationOrientations(kit::kInterfaceOrientationMaskPortrait);
    EXPECT_EQ(kit::Device::interfaceOrientation(), 1);
    EXPECT_EQ(kit::Device::orientation(), 3);
    // The interface stays at 1, but the device remembers this 4. That is why the last check
    // expects 4 and not the earlier 3.
    kit::Device::setOrientation(4);
    EXPECT_EQ(kit::Device::interfaceOrientation(), 1);
    EXPECT_FALSE(kit::Device::interfaceIsLandscape());

    // A mask the device cannot show is ignored.
    kit::Device::setApplicationOrientations(kit::kInterfaceOrientationMaskPortraitUpsideDown);
    // The rejected mask must leave the previous one in force, not clear it. The cast gives both
    // sides of the comparison the same unsigned type.
    EXPECT_EQ(kit::Device::supportedOrientations(), unsigned(kit::kInterfaceOrientationMaskPortrait));

    // Allowing landscape again follows the device where it already is.
    kit::Device::setApplicationOrientations(kit::kInterfaceOrientationMaskLandscape);
    EXPECT_EQ(kit::Device::interfaceOrientation(), 4);
}

// The first 3 is heard and its repeat is not, since nothing changed. 7 and -1 are dropped as out
// of range, 6 is accepted, and the final 1 comes after the observer has gone, which leaves 3 and
// 6.
TEST_F(DeviceTest, ObserversHearEachTurnOnce)
{
    std::vector<int> heard;
    // The callback writes to a local vector, so it has to be removed before the test body ends;
    // the fixture's teardown runs after that vector is destroyed.
    const int token = kit::Device::addOrientationObserver([&](int o) { heard.push_back(o); });
    kit::Device::setOrientation(3);
    kit::Device::setOrientation(3);
    kit::Device::setOrientation(7);
    kit::Device::setOrientation(-1);
    kit::Device::setOrientation(6);
    kit::Device::removeOrientationObserver(token);
    kit::Device::setOrientation(1);
    EXPECT_EQ(heard, (std::vector<int> { 3, 6 }));
}

// Both phones have a 20-point status bar, but only the newer system reports it as a top inset.
// Code that needs the bar's height on system 9 cannot take it from the insets.
TEST_F(DeviceTest, SafeAreaIsZeroBeforeSystemEleven)
{
    ASSERT_TRUE(kit::Device::select("iphone-4s"));
    EXPECT_EQ(kit::Device::systemMajorVersion(), 9);
    EXPECT_EQ(kit::Device::statusBarHeight(), 20);
    EXPECT_EQ(kit::Device::safeAreaInsets(), kit::EdgeInsets {});
    ASSERT_TRUE(kit::Device::select("iphone-8"));
    EXPECT_EQ(kit::Device::safeAreaInsets(), (kit::EdgeInsets { 20, 0, 0, 0 }));
}

TEST_F(DeviceTest, ConfigureTakesArgumentOverEnvironmentOverDefault)
{
    struct Case {
        const char* name;
        const char* environment;
        std::vector<std::string> arguments;
        bool succeeds;
        const char* profile;
    };
    // The first argument stands for the program name. A flag without a value falls through to the
    // environment, while an unknown name is an error and leaves the selected profile as it was.
    const Case cases[] = {
        { "default", nullptr, { "quillon" }, true, kit::Device::kDefaultProfile },
        { "environment", "ipad", { "quillon" }, true, "ipad" },
        { "argument wins", "ipad", { "quillon", "--device", "iphone-se" }, true, "iphone-se" },
        { "dangling flag ignored", "ipad", { "quillon", "--device" }, true, "ipad" },
        { "unknown name", nullptr, { "quillon", "--device", "iphone-99" }, false, "iphone-8" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same profile, which is also the one the failing row expects to
        // find unchanged.
        ASSERT_TRUE(kit::Device::select("iphone-8"));
        // Both branches are needed, because the variable would otherwise carry over from the row
        // before.
        if (c.environment)
            setenv("QUILLON_DEVICE", c.environment, 1);
        else
            unsetenv("QUILLON_DEVICE");
        auto result = kit::Device::configure(c.arguments);
        EXPECT_EQ(result.has_value(), c.succeeds);
        if (!result) {
            // The name is written out because just one row fails; another failing row would need
            // its own expected name.
            EXPECT_NE(result.error().message.find("iphone-99"), std::string::npos);
        }
        EXPECT_EQ(kit::Device::profile().name, c.profile);
    }
}

} // namespace
