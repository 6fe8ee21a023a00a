/*
 * Checks that a view's safe area is the part of the screen's insets that its frame overlaps, and
 * that a view in no window has none. The cases switch the simulated device, put one view in a new
 * window and ask the shared `FMSDCont`.
 */
#include "app/foundation/FMSDCont.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "tests/app/foundation/DeviceProfileFixture.h"

#include <gtest/gtest.h>

TEST(SafeArea, IsWhatTheScreensInsetsCoverOfTheView)
{
    struct Case {
        const char* profile;
        kit::Rect frame;
        kit::EdgeInsets insets;
    };
    // Insets are top, left, bottom, right. On "iphone-x" a view starting at y = 20 has 44 - 20 =
    // 24 points covered, and a view 10 points high cannot have more than 10.
    const Case cases[] = {
        { "iphone-x", kit::Rect::make(0, 0, 375, 812), { 44, 0, 34, 0 } },
        { "iphone-x", kit::Rect::make(0, 0, 375, 100), { 44, 0, 0, 0 } },
        { "iphone-x", kit::Rect::make(0, 20, 375, 100), { 24, 0, 0, 0 } },
        { "iphone-x", kit::Rect::make(0, 300, 375, 100), {} },
        { "iphone-x", kit::Rect::make(0, 0, 375, 10), { 10, 0, 0, 0 } },
        { "iphone-8", kit::Rect::make(0, 0, 375, 667), { 20, 0, 0, 0 } },
        { "iphone-4s", kit::Rect::make(0, 0, 320, 480), {} }, // safe areas came with system version 11
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useDeviceProfile(c.profile);
        auto window = std::make_shared<kit::Window>(kit::Device::screenBounds());
        auto view = std::make_shared<kit::View>(c.frame);
        window->addSubview(view);
        EXPECT_EQ(FMSDCont::shared().safeAreaForView(*view), c.insets);
    }
    useDeviceProfile(kit::Device::kDefaultProfile);
}

TEST(SafeArea, ViewOutsideAnyWindowHasNone)
{
    useDeviceProfile("iphone-x");
    kit::View view(kit::Rect::make(0, 0, 375, 812));
    EXPECT_EQ(FMSDCont::shared().safeAreaForView(view), kit::EdgeInsets {});
}
