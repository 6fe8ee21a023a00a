/*
 * Checks that the navigation controller reports the same orientation mask and autorotation answer
 * as the screen shown last, whether pushed or presented. One controller goes through the steps in
 * order, so each step starts from the screens the previous one left.
 */
#include "app/shell/CustomNavigationController.h"
#include "kit/host/TestHost.h"

#include <gtest/gtest.h>

namespace {

class Screen final : public kit::ViewController {
public:
    Screen(unsigned orientations, bool rotates)
        : orientations(orientations)
        , rotates(rotates)
    {
    }
    unsigned supportedInterfaceOrientations() const override { return orientations; }
    bool shouldAutorotate() const override { return rotates; }

private:
    unsigned orientations;
    bool rotates;
};

TEST(CustomNavigationController, RotatesAsTheScreenTheUserSeesAllows)
{
    kit::TestHost host;
    auto root = std::make_shared<Screen>(kit::kInterfaceOrientationMaskAll, true);
    auto navigation = std::make_shared<CustomNavigationController>(root);
    host.show(std::make_shared<kit::View>());
    kit::ViewController::setRootViewController(host.window(), navigation);

    struct Step {
        const char* name;
        std::shared_ptr<Screen> shown;
        bool presented;
    };
    // Neighbouring steps differ in both mask and flag (true, false, true), so an answer taken from
    // the screen underneath fails. The order matters: the landscape screen is presented from the
    // portrait one pushed before it.
    const Step steps[] = {
        { "root", nullptr, false },
        { "pushed portrait screen", std::make_shared<Screen>(kit::kInterfaceOrientationMaskPortrait, false), false },
        { "presented landscape screen", std::make_shared<Screen>(kit::kInterfaceOrientationMaskLandscape, true), true },
    };
    std::shared_ptr<Screen> visible = root;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.shown && step.presented)
            navigation->topViewController()->presentViewController(step.shown, false);
        else if (step.shown)
            navigation->pushViewController(step.shown, false);
        // The first step has no screen of its own, so the root stays the expected one.
        if (step.shown)
            visible = step.shown;
        EXPECT_EQ(navigation->supportedInterfaceOrientations(), visible->supportedInterfaceOrientations());
        EXPECT_EQ(navigation->shouldAutorotate(), visible->shouldAutorotate());
    }
}

} // namespace
