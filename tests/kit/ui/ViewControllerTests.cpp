/*
 * Drives view controllers through loading, navigation, modal presentation and device rotation, and
 * checks the exact order of their lifecycle callbacks. The screens of one test append to a journal
 * owned by the fixture, which a test can clear between steps so that a comparison covers one
 * action only. A test host supplies the window and a clock moved by hand: unanimated changes show
 * their callbacks at once, while animated ones need the clock advanced past the transition before
 * the closing callbacks arrive.
 */
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"

#include <gtest/gtest.h>

using kit::NavigationController;
using kit::ViewController;

namespace {

// Writes every lifecycle callback into a shared journal as "name callback".
class Screen final : public ViewController {
public:
    // The journal is held by reference, so it must outlive the screen and whatever may still call
    // the screen.
    Screen(std::string name, std::vector<std::string>& journal)
        : name(std::move(name))
        , journal(journal)
    {
        // The parameter of the same name has been moved from by now, so the title must come from
        // the member.
        setTitle(this->name);
    }
    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void willRotateToInterfaceOrientation(int orientation, double) override
    {
        note("willRotate " + std::to_string(orientation));
    }
    void didRotateFromInterfaceOrientation(int from) override { note("didRotate " + std::to_string(from)); }
    bool prefersStatusBarHidden() const override { return hidesStatusBar; }
    unsigned supportedInterfaceOrientations() const override
    {
        // Zero falls through to the base class, so a screen restricts turning only when a test
        // sets a mask.
        return orientations != 0 ? orientations : ViewController::supportedInterfaceOrientations();
    }

    bool hidesStatusBar = false;
    unsigned orientations = 0; // 0: the platform's default

private:
    void note(const std::string& what) { journal.push_back(name + " " + what); }

    std::string name;
    std::vector<std::string>& journal;
};

class ViewControllerTest : public testing::Test {
protected:
    ViewControllerTest() { host.show(std::make_shared<kit::View>()); }
    // A root controller outlives its window until the list of roots is next used, and would still
    // hear the device turn, writing into this test's journal after it is gone.
    ~ViewControllerTest() override { ViewController::setRootViewController(host.window(), nullptr); }

    std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, journal); }

    // Members are destroyed in reverse order, so the journal goes before the host and its window;
    // the fixture's destructor takes the root away while both still exist.
    kit::TestHost host { "iphone-8" };
    std::vector<std::string> journal;
};

} // namespace

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstUse)
{
    auto a = screen("A");
    EXPECT_FALSE(a->isViewLoaded());
    // The first call creates the view and runs viewDidLoad; the later call returns the same view,
    // so the journal keeps a single entry.
    const auto& view = a->view();
    EXPECT_EQ(view->frame(), kit::Device::screenBounds());
    EXPECT_EQ(a->view(), view);
    EXPECT_EQ(journal, std::vector<std::string> { "A didLoad" });
}

TEST_F(ViewControllerTest, NavigationPushAndPopCallAppearanceInOrder)
{
    auto root = screen("Root");
    auto detail = screen("Detail");
    auto navigation = std::make_shared<NavigationController>(root);
    ViewController::setRootViewController(host.window(), navigation);
    EXPECT_EQ(journal, (std::vector<std::string> { "Root didLoad", "Root willAppear", "Root didAppear" }));
    EXPECT_EQ(root->navigationController(), navigation.get());

    journal.clear();
    navigation->pushViewController(detail, true);
    // An animated push runs the two will callbacks before it returns and leaves the did callbacks
    // to the end of the transition, which the extra 0.05 makes sure to pass.
    EXPECT_EQ(journal, (std::vector<std::string> { "Detail didLoad", "Root willDisappear", "Detail willAppear" }));
    host.advance(NavigationController::kTransitionDuration + 0.05);
    EXPECT_EQ(journal,
        (std::vector<std::string> {
            "Detail didLoad", "Root willDisappear", "Detail willAppear", "Root didDisappear", "Detail didAppear" }));
    EXPECT_EQ(navigation->topViewController(), detail);
    EXPECT_EQ(root->view()->superview(), nullptr);
    // The pushed view begins under the status bar and the navigation bar, so its top is the sum of
    // both heights.
    EXPECT_EQ(detail->view()->frame().minY(), kit::Device::statusBarHeight() + NavigationController::kBarHeight);

    journal.clear();
    // Without animation the pop runs all four callbacks before it returns, and it hands back the
    // controller it removed.
    EXPECT_EQ(navigation->popViewController(false), detail);
    EXPECT_EQ(journal,
        (std::vector<std::string> {
            "Detail willDisappear", "Root willAppear", "Detail didDisappear", "Root didAppear" }));
    EXPECT_EQ(navigation->popViewController(false), nullptr);
    EXPECT_EQ(detail->parentViewController(), nullptr);

    // With the bar hidden the content gets the whole of the navigation view, with no room kept for
    // either bar.
    navigation->setNavigationBarHidden(true);
    EXPECT_EQ(root->view()->frame(), navigation->view()->bounds());
}

// A screen kept by another owner (a notification's observer, a timer) outlives the controller that
// held it: it then has neither parent nor presenter, rather than pointing at what is gone.
TEST_F(ViewControllerTest, AScreenOutlivingItsParentAndPresenterNamesNeither)
{
    auto root = screen("Root");
    auto presented = screen("Sheet");
    auto navigation = std::make_shared<NavigationController>(root);
    ViewController::setRootViewController(host.window(), navigation);
    root->presentViewController(presented, false);
    ASSERT_EQ(presented->presentingViewController(), root.get());

    // Both owners of the navigation controller, the window and the local pointer, must let go
    // before it is destroyed; root and the sheet live on through the test's own pointers.
    ViewController::setRootViewController(host.window(), nullptr);
    navigation.reset();
    EXPECT_EQ(root->parentViewController(), nullptr);
    EXPECT_EQ(root->navigationController(), nullptr);
    root.reset();
    EXPECT_EQ(presented->presentingViewController(), nullptr);
}

TEST_F(ViewControllerTest, ModalPresentationAndDismissalRunCallbacksThenCompletion)
{
    auto base = screen("Base");
    auto sheet = screen("Sheet");
    auto over = screen("Over");
    ViewController::setRootViewController(host.window(), base);
    journal.clear();

    // Set before presenting, because the status bar is checked straight after the call, while the
    // sheet is still moving.
    sheet->hidesStatusBar = true;
    base->presentViewController(sheet, true, [this] { journal.push_back("presented"); });
    EXPECT_TRUE(kit::Application::shared().statusBarHidden());
    EXPECT_EQ(base->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), base.get());
    host.advance(0.1);
    EXPECT_GT(sheet->view()->layer().presentation().position.y, sheet->view()->center().y); // still sliding up
    host.advance(0.3);
    EXPECT_EQ(sheet->view()->frame(), kit::Device::screenBounds());
    // 0.1 + 0.3 = 0.4 of clock time covers the whole slide; the completion comes after both did
    // callbacks.
    EXPECT_EQ(journal,
        (std::vector<std::string> { "Sheet didLoad", "Sheet willAppear", "Base willDisappear", "Sheet didAppear",
            "Base didDisappear", "presented" }));

    // A second presentation goes on top of the first; dismissing from the base takes both away.
    base->presentViewController(over, false);
    EXPECT_EQ(sheet->presentedViewController(), over);
    journal.clear();
    bool dismissed = false;
    base->dismissViewController(true, [&dismissed] { dismissed = true; });
    host.advance(0.4);
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(kit::Application::shared().statusBarHidden());
    // Over leaves the screen together with Sheet, but the journal gets no entries for it: only
    // Sheet and Base, the two ends of the dismissal, hear of it.
    EXPECT_EQ(journal,
        (std::vector<std::string> {
            "Sheet willDisappear", "Base willAppear", "Sheet didDisappear", "Base didAppear" }));
    EXPECT_EQ(base->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
    EXPECT_EQ(over->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, TurningTheDeviceTellsTheRootAndWhatItPresents)
{
    auto base = screen("Base");
    auto sheet = screen("Sheet");
    ViewController::setRootViewController(host.window(), base);
    base->presentViewController(sheet, false);
    journal.clear();
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host.advance(0.1);
    const int landscape = kit::Device::interfaceOrientation();
    // Both controllers are told before the turn and then both after it, the presenter first each
    // time; didRotate carries the orientation that was left, here 1.
    EXPECT_EQ(journal,
        (std::vector<std::string> { "Base willRotate " + std::to_string(landscape),
            "Sheet willRotate " + std::to_string(landscape), "Base didRotate 1", "Sheet didRotate 1" }));
    EXPECT_EQ(sheet->view()->frame().size, (kit::Size { 667, 375 }));
}

// A screen pushed on the navigation stack decides, as long as it is on top, whether the interface
// follows the device; popped, the screen below decides again.
TEST_F(ViewControllerTest, ThePushedScreenOnTopDecidesWhetherTheInterfaceTurns)
{
    auto root = screen("Root");
    auto upright = screen("Upright");
    upright->orientations = kit::kInterfaceOrientationMaskPortrait;
    auto navigation = std::make_shared<NavigationController>(root);
    ViewController::setRootViewController(host.window(), navigation);
    const kit::Rect portrait = host.window().bounds();

    navigation->pushViewController(upright, false);
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host.advance(0.1);
    EXPECT_EQ(kit::Device::interfaceOrientation(), kit::kDeviceOrientationPortrait);
    EXPECT_EQ(host.window().bounds(), portrait);

    // Going back to upright first makes the next setOrientation a real change, this time with Root
    // on top.
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    navigation->popViewController(false);
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host.advance(0.1);
    EXPECT_EQ(kit::Device::interfaceOrientation(), kit::kDeviceOrientationLandscapeLeft);
    EXPECT_EQ(host.window().bounds().size, (kit::Size { portrait.height(), portrait.width() }));
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
}
