/*
 * Drives a HintView on a simulated device and checks which taps close it, what its owner hears,
 * where the dimming and the bubble sit, and how the dimming renders. A test builds an
 * OnboardingStage, then showHint lays the hint over a white screen and lets 0.3 seconds pass
 * before frames are read or taps are sent. Geometry is read from the frames of hintPopup(); shades
 * are read from decoded screenshots, after points are scaled to pixels. The two owner classes
 * record the closing messages, and the tests hold them because the hint is handed a weak pointer.
 */
#include "app/filemanager/onboarding/HintView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/onboarding/OnboardingStage.h"
#include "tests/kit/ui/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Answers both messages: only the on-focus one may arrive.
class BothOwner final : public HintViewDelegate {
public:
    // The text keeps the flag readable in a failure: a tap on the focus records "focus", a tap on
    // the shade records "dimmed".
    void hintViewWillCloseOnFocus(HintView&, bool onFocus) override { closes.push_back(onFocus ? "focus" : "dimmed"); }
    // "plain" stands in no expected list, so a plain message sent beside the on-focus one makes
    // the comparison of closes fail.
    void hintViewWillClose(HintView&) override { closes.push_back("plain"); }
    std::vector<std::string> closes;
};

// Answers the plain message only.
class PlainOwner final : public HintViewDelegate {
public:
    // The on-focus message is left to the base class's default, so the count shows that an owner
    // without that override still hears of the close.
    void hintViewWillClose(HintView&) override { ++closed; }
    int closed = 0;
};

// Spans x 100 to 250 and y 300 to 350. The default point of showHint, { 175, 350 }, is the middle
// of its bottom edge: 100 + 150 / 2 = 175.
const kit::Rect kFocus = kit::Rect::make(100, 300, 150, 50);

// The owner goes in as a weak pointer, so the caller has to keep its own shared pointer for as
// long as it expects messages.
std::shared_ptr<HintView> showHint(test::OnboardingStage& stage, std::weak_ptr<HintViewDelegate> owner,
    kit::Point point = { 175, 350 }, const std::string& text = "Tap the title to rename the project.",
    const kit::Rect& focus = kFocus)
{
    auto screen = std::make_shared<kit::View>(kit::Device::screenBounds());
    screen->setBackgroundColor(kit::Color::white());
    auto hint = HintView::create(point, true, focus, kit::Device::screenSize(), text, std::move(owner));
    screen->addSubview(hint);
    stage.show(screen);
    stage.host().advance(0.3);
    return hint;
}

// The four black views and the soft edge of the popover.
std::vector<kit::Rect> dimming(const HintView& hint)
{
    // Picks the shades by exclusion: the bubble and the content panel are skipped by address, and
    // what is left is returned in subview order. A further subview of the popup would therefore
    // change the count the tests expect.
    std::vector<kit::Rect> frames;
    for (const auto& view : hint.hintPopup().subviews())
        if (view.get() != &hint.hintPopup().backgroundPannel() && view.get() != &hint.hintPopup().contentPannel())
            frames.push_back(view->frame());
    return frames;
}

// Compares frames exactly and ignores their order, which suits the whole-point rectangles the
// tests pass in.
bool has(const std::vector<kit::Rect>& frames, const kit::Rect& frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

} // namespace

TEST(HintView, TapsCloseOutsideTheBubbleTellingWhetherTheyHitTheFocus)
{
    struct Case {
        const char* name;
        // The bubble's place comes from layout, so that case taps the view itself instead of a
        // fixed point.
        std::optional<kit::Point> at; // none: the middle of the bubble
        std::vector<std::string> closes;
    };
    // With kFocus at x 100 to 250 and y 300 to 350, { 20, 100 } lies left of and above it, and {
    // 110, 310 } lies 10 points inside its corner.
    const Case cases[] = {
        { "inside the bubble", std::nullopt, {} },
        { "dimmed area", kit::Point { 20, 100 }, { "dimmed" } },
        { "focus rectangle", kit::Point { 110, 310 }, { "focus" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::OnboardingStage stage("iphone-x");
        auto owner = std::make_shared<BothOwner>();
        auto hint = showHint(stage, owner);
        // Watches the hint's lifetime without prolonging it, so that once the local pointer is
        // reset the view tree decides whether the hint survives.
        std::weak_ptr<HintView> weak = hint;
        hint->setObject(std::make_shared<kit::View>());
        if (c.at)
            stage.host().tap(*c.at);
        else
            stage.host().tap(hint->hintPopup().backgroundPannel());
        hint.reset(); // the owner lets go as it is told; the hint lives on through its fade
        stage.host().advance(0.5);
        EXPECT_EQ(owner->closes, c.closes);
        // The hint must be gone exactly when a close was expected. After the tap inside the bubble
        // it is still on the screen, which keeps it alive.
        EXPECT_EQ(weak.expired(), !c.closes.empty());
    }
}

TEST(HintView, AnOwnerOfThePlainMessageHearsOfTheClose)
{
    test::OnboardingStage stage("iphone-x");
    auto owner = std::make_shared<PlainOwner>();
    auto hint = showHint(stage, owner);
    // Left of the focus (20 < 100) and below it (700 > 350), so the tap lands on the dimming.
    stage.host().tap(kit::Point { 20, 700 });
    stage.host().advance(0.5);
    EXPECT_EQ(owner->closed, 1);
    // The test still holds the hint here, so it can see that the closed view has left its parent.
    EXPECT_EQ(hint->superview(), nullptr);
    EXPECT_EQ(hint->object(), nullptr);
}

TEST(HintView, MovingAfterATurnMovesTheDimmingWithoutAddingAny)
{
    test::OnboardingStage stage("ipad");
    auto owner = std::make_shared<BothOwner>();
    auto hint = showHint(stage, owner);
    const auto before = dimming(*hint);
    // Four black views and the soft edge make five. The same count after the move shows that
    // setOrigin reuses or replaces views without piling them up.
    ASSERT_EQ(before.size(), 5u);
    EXPECT_TRUE(has(before, kFocus));

    stage.turn(3);
    // Read after the turn, because setOrigin needs the new size; the assertion below stops the
    // test if the stage did not become landscape.
    const kit::Size turned = kit::Device::screenSize();
    ASSERT_GT(turned.width, turned.height);
    // Spans x 700 to 850 and y 200 to 250, so the point { 775, 250 } passed next is again the
    // middle of the bottom edge.
    const kit::Rect focus = kit::Rect::make(700, 200, 150, 50);
    hint->setOrigin({ 775, 250 }, focus, turned);
    stage.host().advance(0.3);
    const auto after = dimming(*hint);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_TRUE(has(after, focus));
    EXPECT_TRUE(has(after, kit::Rect::make(0, 0, 700, turned.height))); // left of the focus
    EXPECT_TRUE(has(after, kit::Rect::make(850, 0, turned.width - 850, turned.height))); // right of it
    EXPECT_TRUE(has(after, kit::Rect::make(700, 250, 150, turned.height - 250))); // below it
    EXPECT_EQ(hint->frame(), kit::Rect::make(0, 0, turned.width, turned.height));
    const kit::Rect bubble = hint->hintPopup().backgroundPannel().frame();
    // The bubble hangs below the focus, whose bottom is at 250, and its width takes in the
    // pointed-at x of 775.
    EXPECT_GE(bubble.minY(), 250);
    EXPECT_LE(bubble.minX(), 775);
    EXPECT_GE(bubble.maxX(), 775);

    // A tap in the new focus rectangle counts as on focus; the old one is dimmed now.
    stage.host().tap(kit::Point { 110, 310 });
    stage.host().advance(0.5);
    EXPECT_EQ(owner->closes, std::vector<std::string> { "dimmed" });
}

TEST(HintView, BubbleStaysOnScreenNearEitherEdgeAndCutsLongTextAt100Points)
{
    // 40 copies of a 32-character sentence make 1280 characters, far more than 100 points of
    // height can show.
    const std::string longText = [] {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "A long tip that goes on and on. ";
        return text;
    }();
    struct Case {
        const char* name;
        kit::Point point;
        std::string text;
        const char* screenshot;
    };
    // The first two points lie 2 points from either edge of a 375-point screen, so a bubble
    // centred on them would run off it.
    const Case cases[] = {
        { "left edge", { 2, 300 }, "Tap the title to rename the project.", "hint-left.png" },
        { "right edge", { 373, 300 }, "Tap the title to rename the project.", "hint-right.png" },
        { "long text", { 187, 300 }, longText, "hint-long.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::OnboardingStage stage("iphone-x");
        auto owner = std::make_shared<BothOwner>();
        auto hint = showHint(stage, owner, c.point, c.text);
        const double width = kit::Device::screenSize().width;
        const kit::Rect bubble = hint->hintPopup().backgroundPannel().frame();
        EXPECT_GE(bubble.minX(), 0);
        EXPECT_LE(bubble.maxX(), width);
        const kit::Rect pointer = hint->hintPopup().indicator().frame();
        // The pointer's frame is relative to the bubble, so the bubble's left edge is added to get
        // a screen position. On a width of 375 it has to fall between 29 and 347, even for a point
        // at x 2.
        EXPECT_GE(bubble.minX() + pointer.midX(), 29);
        EXPECT_LE(bubble.minX() + pointer.midX(), width - 28);
        EXPECT_LE(hint->hintLabel().frame().size.height, 100);
        EXPECT_LE(hint->hintLabel().frame().size.width, width - 20);
        // The lower bound catches a label that meets the two limits above by having collapsed.
        EXPECT_GT(hint->hintLabel().frame().size.height, 10);
        stage.keepScreenshot(c.screenshot);
    }
}

TEST(HintView, DimsAllButTheFocusInEveryTheme)
{
    for (const int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        test::OnboardingStage stage("iphone-x");
        // Set before showHint, so the hint is created under the theme being tested.
        FMSDCont::shared().setGUITheme(theme);
        auto owner = std::make_shared<BothOwner>();
        auto hint = showHint(stage, owner);
        const auto png = stage.keepScreenshot("hint-theme" + std::to_string(theme) + ".png");
        const auto shot = kit::Image::decode(png).value();
        // Pixels per point. At a scale of 3 the point (20, 100) is read at pixel (60, 300).
        const double scale = shot.pixelWidth() / kit::Device::screenSize().width;
        const auto at = [&](double x, double y) {
            return test::pixelAt(shot, static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        // White is 255, and 255 * (1 - 0.85) is about 38, so 32 to 44 passes.
        EXPECT_NEAR(at(20, 100).red, 38, 6); // white under black at 0.85
        EXPECT_GT(at(kFocus.midX(), kFocus.midY()).red, 200); // the focus stays clear
    }
}

// A focus on part points, as a tile's button in a scrolled pane gives it: the dimming is one even
// shade up to the spotlight, with no lighter column where the shades beside and above it meet.
TEST(HintView, TheDimmingHasNoSeamsBesideTheFocus)
{
    struct Case {
        const char* device;
        kit::Rect focus;
    };
    const Case cases[] = {
        { "iphone-x", kit::Rect::make(100.4, 300, 150.3, 46) },
        { "iphone-8", kit::Rect::make(212.5, 300.5, 50, 46) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        test::OnboardingStage stage(c.device);
        FMSDCont::shared().setGUITheme(3);
        auto owner = std::make_shared<BothOwner>();
        // The hint points at the middle of the focus's bottom edge; for the first case that is x
        // 100.4 + 150.3 / 2 = 175.55 and y 346.
        auto hint
            = showHint(stage, owner, { c.focus.midX(), c.focus.maxY() }, "Tap here to share this folder.", c.focus);
        const auto png = stage.keepScreenshot(std::string("hint-spotlight-") + c.device + ".png");
        const auto shot = kit::Image::decode(png).value();
        const double scale = shot.pixelWidth() / kit::Device::screenSize().width;
        // Rows above the spotlight, across the screen: the shades left, above and right of it.
        for (const double y : { 150.0, c.focus.minY() - 4 }) {
            const int row = static_cast<int>(y * scale);
            // Keeps the lightest red value of the row, since an average would hide a seam one
            // pixel wide.
            int lightest = 0;
            for (int x = 0; x < shot.pixelWidth(); ++x)
                lightest = std::max(lightest, static_cast<int>(test::pixelAt(shot, x, row).red));
            // The same upper bound as in the theme test: about 38 for the shade plus 6.
            EXPECT_LE(lightest, 44) << "at y " << y;
        }
    }
}
