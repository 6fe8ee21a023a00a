/*
 * Checks the screen measurements that three shared objects, `FMSDCont`, `SDCont` and
 * `StaticDataContainer`, give for simulated devices. The tests pick a profile, turn the device
 * where needed and compare sizes, bar heights and grid counts with fixed expectations. On phones
 * `FMSDCont` reports landscape only when its own orientation mask allows it, while `SDCont`
 * follows the device alone, so the two can disagree at the same moment. The screen type is probed
 * once and kept, whereas sizes follow the orientation.
 */
#include "app/foundation/FMSDCont.h"
#include "app/foundation/SDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "tests/app/foundation/DeviceProfileFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned kPortraitOnly = 2;
// Orientation n has the bit 1 << n, so this mask admits 1, 3 and 4 and leaves out 2, whose bit is
// 4.
constexpr unsigned kAllButUpsideDown = 2 | 8 | 16;

class ScreenMetrics : public testing::Test {
protected:
    // Runs even when a test stops early, so a profile chosen here does not leak into the next
    // test.
    void TearDown() override { useDeviceProfile(kit::Device::kDefaultProfile); }
};

} // namespace

TEST_F(ScreenMetrics, ProbesEveryScreenTypeInPortrait)
{
    struct Case {
        const char* profile;
        int type;
        bool iPad;
        bool iPhone5;
        bool retina;
        kit::Size size;
        int statusBar;
        int homeBar;
        double keyboard;
        int filesInRow;
        int rows;
        int foldersPerPage;
        // Compared with exact equality, so expected values that are not round need all their
        // digits.
        double thumbnailWidth;
    };
    const Case cases[] = {
        { "ipad", 1, true, false, true, { 768, 1024 }, 20, 0, 264, 4, 4, 6, 120 },
        { "ipad-2", 1, true, false, false, { 768, 1024 }, 20, 0, 264, 4, 4, 6, 120 },
        { "iphone-3gs", 2, false, false, false, { 320, 480 }, 20, 0, 216, 2, 2, 4, 120 },
        { "iphone-4s", 2, false, false, true, { 320, 480 }, 20, 0, 216, 2, 2, 4, 120 },
        { "iphone-xr", 2, false, false, true, { 320, 480 }, 44, 0, 216, 2, 2, 4, 120 },
        { "iphone-se", 3, false, true, true, { 320, 568 }, 20, 0, 216, 2, 3, 4, 107.99999713897705 },
        { "ipad-phone-ui", 3, false, false, true, { 320, 568 }, 20, 0, 216, 2, 3, 4, 107.99999713897705 },
        { "iphone-8", 4, false, false, true, { 375, 667 }, 20, 0, 216, 2, 3, 4, 120 },
        { "simulator", 4, false, false, true, { 375, 667 }, 20, 0, 216, 2, 3, 4, 120 },
        { "iphone-8-plus", 5, false, false, true, { 414, 736 }, 20, 0, 216, 3, 4, 5, 120 },
        { "iphone-x", 6, false, false, true, { 375, 812 }, 44, 34, 216, 2, 3, 4, 120 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useDeviceProfile(c.profile);
        auto& fm = FMSDCont::shared();
        EXPECT_EQ(fm.screenType(), c.type);
        EXPECT_EQ(fm.iPad(), c.iPad);
        EXPECT_EQ(fm.iPhone5(), c.iPhone5);
        EXPECT_EQ(fm.retinaDisplay(), c.retina);
        EXPECT_EQ(fm.screenSize(), c.size);
        EXPECT_EQ(fm.screenCenter(), (kit::Point { c.size.width / 2, c.size.height / 2 }));
        EXPECT_EQ(fm.statusBarHeight(), c.statusBar);
        // The rectangle starts below the status bar and loses its height: on "iphone-x" it begins
        // at 44 and is 812 - 44 = 768 high.
        EXPECT_EQ(
            fm.statusBarOffsetScreenRect(), kit::Rect::make(0, c.statusBar, c.size.width, c.size.height - c.statusBar));
        EXPECT_EQ(fm.toolbarHeight(), 44);
        EXPECT_EQ(fm.homeButtonBarHeight(), c.homeBar);
        EXPECT_EQ(fm.keyboardHeight(), c.keyboard);
        EXPECT_EQ(fm.numFilesInRow(), c.filesInRow);
        EXPECT_EQ(fm.numRows(), c.rows);
        EXPECT_EQ(fm.numFoldersPerPage(), c.foldersPerPage);
        // One page of folders spans the screen's width, for example 768 / 6 = 128 on "ipad" and
        // 320 / 4 = 80 on "iphone-4s".
        EXPECT_EQ(fm.folderWidth(), c.size.width / c.foldersPerPage);
        EXPECT_EQ(fm.fmThumbnailDisplayWidth(), c.thumbnailWidth);
    }
}

TEST_F(ScreenMetrics, ProbeInLandscapeGivesThePortraitType)
{
    struct Case {
        const char* profile;
        int type;
    };
    const Case cases[] = { { "iphone-8-plus", 5 }, { "iphone-8", 4 }, { "iphone-se", 3 }, { "iphone-x", 6 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useDeviceProfile(c.profile);
        kit::Device::setOrientation(3);
        // The type is kept once probed, so the reset has to come after the turn for the next probe
        // to meet a landscape screen.
        FMSDCont::resetProcessValuesForTesting();
        EXPECT_EQ(FMSDCont::shared().screenType(), c.type);
        // Fixed once probed: turning back does not probe again.
        kit::Device::setOrientation(1);
        EXPECT_EQ(FMSDCont::shared().screenType(), c.type);
    }
}

TEST_F(ScreenMetrics, PhoneLandscapeNeedsTheFileManagersLandscapeMask)
{
    useDeviceProfile("iphone-8");
    auto& fm = FMSDCont::shared();
    auto& sd = SDCont::shared();
    kit::Device::setOrientation(3);

    // Until the file manager screen says which orientations it supports, phones stay in portrait.
    EXPECT_FALSE(fm.landscape());
    fm.setSupportedInterfaceOrientations(kPortraitOnly);
    EXPECT_FALSE(fm.landscape());
    EXPECT_EQ(fm.screenSize(), (kit::Size { 375, 667 }));
    EXPECT_EQ(fm.keyboardHeight(), 216);
    // The camera's rule follows the device whatever the mask.
    EXPECT_TRUE(sd.landscape());
    EXPECT_EQ(sd.screenSize(), (kit::Size { 667, 375 }));
    EXPECT_EQ(sd.orientation(), 3);

    fm.setSupportedInterfaceOrientations(kAllButUpsideDown);
    EXPECT_TRUE(fm.landscape());
    // With landscape in the mask, width and height swap; under the portrait mask the same device
    // position gave 375 by 667.
    EXPECT_EQ(fm.screenSize(), (kit::Size { 667, 375 }));
    EXPECT_EQ(fm.keyboardHeight(), 162);
    EXPECT_EQ(StaticDataContainer::shared().screenSize(), (kit::Size { 667, 375 }));
}

TEST_F(ScreenMetrics, LyingFlatKeepsTheLastOrientation)
{
    useDeviceProfile("iphone-8");
    auto& fm = FMSDCont::shared();
    fm.setSupportedInterfaceOrientations(kAllButUpsideDown);
    struct Step {
        int deviceOrientation;
        bool landscape;
        int remembered;
    };
    // Orientations 5, 6 and 0 say nothing about portrait or landscape, so the last of 1 to 4
    // stands: after 4 they mean landscape, after 1 portrait.
    const Step steps[] = { { 4, true, 4 }, { 5, true, 4 }, { 6, true, 4 }, { 1, false, 1 }, { 5, false, 1 },
        { 0, false, 1 }, { 3, true, 3 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.deviceOrientation);
        kit::Device::setOrientation(step.deviceOrientation);
        EXPECT_EQ(fm.landscape(), step.landscape);
        EXPECT_EQ(fm.orientation(), step.remembered);
        EXPECT_EQ(SDCont::shared().landscape(), step.landscape);
    }
    // The remembered value can also be set from outside; with the device then flat, `FMSDCont`
    // answers from this 4 and not from the 3 of the last step.
    fm.setLastOrientation(4);
    kit::Device::setOrientation(5);
    EXPECT_TRUE(fm.landscape());
    // `SDCont` remembers on its own: the last orientation it saw was 3.
    EXPECT_EQ(SDCont::shared().orientation(), 3);
}

TEST_F(ScreenMetrics, TabletLandscapeRules)
{
    useDeviceProfile("ipad");
    auto& fm = FMSDCont::shared();
    kit::Device::setOrientation(4);
    // A tablet turns without any mask set.
    EXPECT_TRUE(fm.landscape());
    EXPECT_EQ(fm.screenSize(), (kit::Size { 1024, 768 }));
    EXPECT_EQ(fm.keyboardHeight(), 352);
    EXPECT_EQ(fm.numFilesInRow(), 5);
    EXPECT_EQ(fm.numRows(), 3);
    EXPECT_EQ(fm.numFoldersPerPage(), 8);
    // Eight folders across 1024 points are as wide as six across 768, so a folder keeps its width
    // when the tablet turns.
    EXPECT_EQ(fm.folderWidth(), 128);
    // The editor keeps its portrait canvas on a tablet.
    auto& editor = StaticDataContainer::shared();
    EXPECT_EQ(editor.screenSize(), (kit::Size { 768, 1024 }));
    EXPECT_EQ(editor.screenRect(), kit::Rect::make(0, 0, 768, 1024));
    EXPECT_EQ(editor.screenCenter(), (kit::Point { 384, 512 }));
    // The canvas keeps the full width but is 1024 - 967 = 57 points lower than the screen; on
    // "iphone-8" the difference is 667 - 624 = 43.
    EXPECT_EQ(editor.glViewSize(), (kit::Size { 768, 967 }));
}

TEST_F(ScreenMetrics, HomeBarFollowsTheReceiversOrientation)
{
    useDeviceProfile("iphone-x");
    FMSDCont::shared().setSupportedInterfaceOrientations(kPortraitOnly);
    kit::Device::setOrientation(3);
    // The device lies in landscape, but the mask holds `FMSDCont` to portrait, so it gives the
    // portrait height while `SDCont` gives the landscape one.
    EXPECT_EQ(FMSDCont::shared().homeButtonBarHeight(), 34);
    EXPECT_EQ(SDCont::shared().homeButtonBarHeight(), 21);
}

TEST_F(ScreenMetrics, CanvasSizeOnAPhone)
{
    useDeviceProfile("iphone-8");
    EXPECT_EQ(StaticDataContainer::shared().glViewSize(), (kit::Size { 375, 624 }));
}

TEST_F(ScreenMetrics, CurlAngleStaysWithinItsRange)
{
    // Both starting values lie outside the expected range on the far side, so the first angle
    // replaces them.
    int lowest = 100;
    int highest = 0;
    // The angle varies from call to call and both ends must turn up. If the 20 whole angles from
    // 15 to 34 are equally likely, 2000 calls practically never miss one.
    for (int i = 0; i < 2000; ++i) {
        int angle = FMSDCont::shared().fmThumbnailCurlAngle();
        lowest = std::min(lowest, angle);
        highest = std::max(highest, angle);
    }
    EXPECT_EQ(lowest, 15);
    EXPECT_EQ(highest, 34);
}

TEST_F(ScreenMetrics, MajorSystemVersion)
{
    useDeviceProfile("iphone-4s");
    EXPECT_EQ(FMSDCont::shared().mainIOSVersion(), 9);
    EXPECT_EQ(StaticDataContainer::shared().mainIOSVersion(), 9);
}
