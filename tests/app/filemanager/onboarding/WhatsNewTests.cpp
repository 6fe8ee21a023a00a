/*
 * Tests the paged "what's new" panel: its buttons, page dots, arrow animation, swipes and closing.
 * showPager() builds the pager from pagesOf(), lays it over a white screen and waits until it has
 * faded in, so each test that uses it starts from a fully visible first page. From there a test
 * acts by tap, swipe or direct call, advances the stage's clock and compares button alphas, the
 * current dot and the delegate's counters.
 */
#include "app/filemanager/onboarding/FMWhatsNew.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"
#include "tests/kit/ui/Pixels.h"

#include <gtest/gtest.h>

namespace {

class ClosingDelegate final : public FMWhatsNewDelegate {
public:
    void whatsNewDidClose(FMWhatsNew& pager) override
    {
        ++closed;
        // The opacity is read from the presentation layer, which holds what is on screen at this
        // moment, and before the pager leaves its superview. A value of 0 proves that the call
        // came after the fade had ended.
        shownAlphaAtClose = pager.layer().presentation().opacity;
        pager.removeFromSuperview();
    }
    int closed = 0;
    // No opacity can be -1, so a delegate that was never called cannot be mistaken for one called
    // at alpha 0.
    double shownAlphaAtClose = -1;
};

// Titles count from 1 and the two pictures alternate: pagesOf(3) gives "Page 1" and "Page 3" the
// first picture and "Page 2" the second. A count of 0 gives an empty array.
kit::Value::Array pagesOf(int count)
{
    const char* pictures[] = { "whatsnew_cameraMeasure.png", "whatsnew_nameTemplate.png" };
    kit::Value::Array pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(kit::Value::Dictionary {
            { "title", "Page " + std::to_string(i + 1) }, { "image", pictures[i % 2] }, { "description", "" } });
    return pages;
}

// Holds shared ownership of both objects, so the pager and its delegate stay alive for the checks
// made after the pager has left the screen.
struct ShownPager {
    std::shared_ptr<FMWhatsNew> pager;
    std::shared_ptr<ClosingDelegate> delegate = std::make_shared<ClosingDelegate>();
};

// The pager over a screen holding one button, as its owner shows it (faded in).
ShownPager showPager(test::OnboardingStage& stage, int pages, const std::shared_ptr<kit::Button>& underneath = {})
{
    ShownPager shown;
    shown.pager = FMWhatsNew::create(kit::Device::screenBounds(), shown.delegate, pagesOf(pages));
    auto screen = std::make_shared<kit::View>(kit::Device::screenBounds());
    screen->setBackgroundColor(kit::Color::white());
    if (underneath)
        screen->addSubview(underneath);
    // The pager is added last and so lies over the button, which the test of taps outside the
    // panel depends on.
    screen->addSubview(shown.pager);
    // The alpha must be 0 before the animation starts, or there would be nothing to fade. The 0.3
    // advanced below outlasts the 0.2 fade.
    shown.pager->setAlpha(0);
    kit::View::animate(0.2, [pager = shown.pager] { pager->setAlpha(1); });
    stage.show(screen);
    stage.host().advance(0.3);
    return shown;
}

// The comparison is exact, with no tolerance, so a button caught in the middle of a fade fails the
// check. Callers advance the clock first.
struct Alphas {
    double previous, next, finish;
    bool operator==(const Alphas&) const = default;
};

Alphas alphas(FMWhatsNew& pager)
{
    return { pager.previousButton().alpha(), pager.nextButton().alpha(), pager.finishButton().alpha() };
}

// Reads where the arrow is seen during an animation, which can differ from the position set on the
// layer itself.
double arrowX(const FMWhatsNew& pager)
{
    return pager.nextButtonIcon().layer().presentation().position.x;
}

} // namespace

TEST(FMWhatsNew, OnlyTheLastPageShowsTheCloseButton)
{
    struct Step {
        const char* name;
        void (FMWhatsNew::*action)();
        std::int64_t dot;
        Alphas shown;
    };
    // Each step starts from the page the step before it left. At either end a further call changes
    // nothing: "next on the last page" keeps dot 2 and the same buttons.
    const Step steps[] = {
        { "first page", nullptr, 0, { 0, 1, 0 } },
        { "next", &FMWhatsNew::nextButtonAction, 1, { 1, 1, 0 } },
        { "next again", &FMWhatsNew::nextButtonAction, 2, { 1, 0, 1 } },
        { "next on the last page", &FMWhatsNew::nextButtonAction, 2, { 1, 0, 1 } },
        { "previous", &FMWhatsNew::previousButtonAction, 1, { 1, 1, 0 } },
        { "previous again", &FMWhatsNew::previousButtonAction, 0, { 0, 1, 0 } },
        { "previous on the first page", &FMWhatsNew::previousButtonAction, 0, { 0, 1, 0 } },
    };
    test::OnboardingStage stage("iphone-x");
    auto shown = showPager(stage, 3);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.action)
            ((*shown.pager).*step.action)();
        stage.host().advance(0.3);
        EXPECT_EQ(shown.pager->pageControl().currentPage(), step.dot);
        EXPECT_EQ(alphas(*shown.pager), step.shown);
        const double width = shown.pager->pagesScrollView().bounds().size.width;
        // The dot and the strip must agree: dot 2 means an offset of two page widths.
        EXPECT_DOUBLE_EQ(shown.pager->pagesScrollView().contentOffset().x, static_cast<double>(step.dot) * width);
    }
}

TEST(FMWhatsNew, TwoPagesTappedThroughAndClosedOnceAfterTheFade)
{
    for (const int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        test::OnboardingStage stage("iphone-x");
        // The theme is set after the stage is built, because the stage's constructor resets the
        // process values, and before the pager is created.
        FMSDCont::shared().setGUITheme(theme);
        auto shown = showPager(stage, 2);
        EXPECT_EQ(alphas(*shown.pager), (Alphas { 0, 1, 0 }));
        stage.keepScreenshot("whatsnew-first-theme" + std::to_string(theme) + ".png");
        stage.host().tap(shown.pager->nextButton());
        stage.host().advance(0.3);
        EXPECT_EQ(alphas(*shown.pager), (Alphas { 1, 0, 1 }));
        EXPECT_EQ(shown.pager->pageControl().currentPage(), 1);
        const auto png = stage.keepScreenshot("whatsnew-last-theme" + std::to_string(theme) + ".png");

        // The dimmed layer darkens the white screen; the panel's bar and the close title show.
        const auto shot = kit::Image::decode(png).value();
        // Pixels per point: a shot 1125 pixels wide of a screen 375 points wide gives 3, so the
        // point 5, 5 is read at pixel 15, 15.
        const double scale = shot.pixelWidth() / kit::Device::screenSize().width;
        const auto at = [&](const kit::View& view, kit::Point point) {
            const kit::Point window = view.convertPointToView(point, nullptr);
            return test::pixelAt(shot, static_cast<int>(window.x * scale), static_cast<int>(window.y * scale));
        };
        const auto dimmed = at(*shown.pager, { 5, 5 });
        // White keeps 0.3 of its 255, which is 76.5 and rounds to 77.
        EXPECT_NEAR(dimmed.red, 77, 6); // white under black at 0.7
        const auto title = shown.pager->pannel().frame();
        // The panel's frame is in the pager's coordinates, so the point is converted from the
        // pager: 3 in from the panel's left edge and 45 below its top.
        const auto panelEdge = at(*shown.pager, { title.origin.x + 3, title.origin.y + 45 });
        EXPECT_NEAR(panelEdge.red, 115, 8);
        EXPECT_NEAR(panelEdge.green, 116, 8);

        stage.host().tap(shown.pager->finishButton());
        // The tap only starts the fade; the delegate hears of it when the fade is over. The second
        // close() must not lead to a second call, even after a further wait.
        EXPECT_EQ(shown.delegate->closed, 0);
        shown.pager->close(); // a second tap while it fades
        stage.host().advance(0.3);
        EXPECT_EQ(shown.delegate->closed, 1);
        EXPECT_DOUBLE_EQ(shown.delegate->shownAlphaAtClose, 0);
        stage.host().advance(1);
        EXPECT_EQ(shown.delegate->closed, 1);
        EXPECT_EQ(shown.pager->superview(), nullptr);
    }
}

TEST(FMWhatsNew, OnePageCanBeClosedAtOnceAndNoPagesMakeNoPager)
{
    // An empty page list gives a null pager instead of an empty panel, so a caller has to check
    // the result.
    EXPECT_EQ(FMWhatsNew::create(kit::Rect::make(0, 0, 375, 812), {}, {}), nullptr);
    test::OnboardingStage stage("iphone-x");
    auto shown = showPager(stage, 1);
    // A single page is the first and the last at once: neither arrow button shows, and the close
    // button does.
    EXPECT_EQ(alphas(*shown.pager), (Alphas { 0, 0, 1 }));
    stage.host().tap(shown.pager->finishButton());
    stage.host().advance(0.3);
    EXPECT_EQ(shown.delegate->closed, 1);
}

TEST(FMWhatsNew, TheNextArrowStopsForGoodAfterTheFirstMove)
{
    test::OnboardingStage stage("iphone-x");
    auto shown = showPager(stage, 2);
    ASSERT_TRUE(shown.pager->isAnimatingNextButton());
    // The arrow swings between 35 and 15 around its rest at 25.
    double low = 100;
    double high = 0;
    for (int step = 0; step < 24; ++step) {
        stage.host().advance(0.05);
        low = std::min(low, arrowX(*shown.pager));
        high = std::max(high, arrowX(*shown.pager));
    }
    EXPECT_NEAR(low, 15, 1);
    EXPECT_NEAR(high, 35, 1);
    stage.host().advance(0.2);
    const double shownX = arrowX(*shown.pager);
    // If the arrow were at its rest here, the check that it goes on from where it was seen would
    // prove nothing.
    ASSERT_GT(std::abs(shownX - 25), 2) << "a moment when the arrow is off its rest";

    shown.pager->nextButtonAction();
    EXPECT_FALSE(shown.pager->isAnimatingNextButton());
    EXPECT_NEAR(arrowX(*shown.pager), shownX, 0.01); // it goes on from where it was seen
    // The swing is gone and a single animation, "complete", carries the arrow back to 25. It has
    // ended after 0.31, and no key is left.
    EXPECT_EQ(shown.pager->nextButtonIcon().layer().animationKeys(), std::vector<std::string> { "complete" });
    stage.host().advance(0.31);
    EXPECT_DOUBLE_EQ(arrowX(*shown.pager), 25);
    EXPECT_TRUE(shown.pager->nextButtonIcon().layer().animationKeys().empty());

    // Back on the first page the next button shows again, but the arrow must stay still.
    shown.pager->previousButtonAction();
    stage.host().advance(1);
    EXPECT_FALSE(shown.pager->isAnimatingNextButton());
    EXPECT_TRUE(shown.pager->nextButtonIcon().layer().animationKeys().empty());
    EXPECT_DOUBLE_EQ(arrowX(*shown.pager), 25);
}

TEST(FMWhatsNew, TapsOutsideThePanelDoNothingAndNeverReachTheScreen)
{
    test::OnboardingStage stage("iphone-x");
    auto button = std::make_shared<kit::Button>(kit::Rect::make(0, 0, 100, 100));
    int tapped = 0;
    button->addTarget([&tapped](kit::Control&) { ++tapped; }, kit::kControlEventTouchUpInside);
    auto shown = showPager(stage, 2, button);
    // The first tap falls on the button's area under the pager, the second near the bottom right
    // corner of the screen. Advancing by 1 gives a fade time to end, had a tap started one.
    stage.host().tap(kit::Point { 50, 50 });
    stage.host().tap(kit::Point { 370, 800 });
    stage.host().advance(1);
    EXPECT_EQ(tapped, 0);
    EXPECT_EQ(shown.delegate->closed, 0);
    EXPECT_EQ(shown.pager->superview() != nullptr, true);
    EXPECT_DOUBLE_EQ(shown.pager->alpha(), 1);
}

TEST(FMWhatsNew, ASwipeChangesThePageWhenTheScrollComesToRest)
{
    test::OnboardingStage stage("iphone-x");
    auto shown = showPager(stage, 2);
    const kit::Rect pages = shown.pager->pagesScrollView().frame();
    // The scroll view's frame is in the panel's coordinates, so its middle is converted from the
    // panel to the window, where swipes are given.
    const kit::Point middle = shown.pager->pannel().convertPointToView({ pages.midX(), pages.midY() }, nullptr);
    stage.host().swipe(middle, { middle.x - 200, middle.y });
    // The dot still shows the old page right after the swipe and changes once the scroll has
    // settled.
    EXPECT_EQ(shown.pager->pageControl().currentPage(), 0);
    stage.host().advance(2);
    EXPECT_EQ(shown.pager->pageControl().currentPage(), 1);
    EXPECT_EQ(alphas(*shown.pager), (Alphas { 1, 0, 1 }));
}
