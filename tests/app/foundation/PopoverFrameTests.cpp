/*
 * Checks where a popover puts its panel, pointer, content and dimming, that its bubble is drawn
 * without seams, and how a tap closes it. The panel is placed from an anchor, a direction and a
 * size and then kept on the screen, while the pointer aims at the anchor within limits near the
 * panel's sides. A tap outside is reported to the delegate, with a flag for the focus rectangle,
 * and starts a fade that runs on the host's clock.
 */
#include "app/foundation/CustomPopupView.h"
#include "kit/ui/Compositor.h"
#include "tests/app/foundation/PopupFixture.h"
#include "tests/support/Artefacts.h"

#include <cmath>

using kit::Rect;

namespace {

class RecordingPopoverDelegate final : public CustomPopupDelegate {
public:
    void customPopupWillCloseOnFocus(CustomPopupView&, bool onFocus) override
    {
        // Reports are kept in order, so a second, unexpected one shows up as well as a missing
        // one.
        closes.push_back(onFocus ? "focus" : "outside");
    }
    std::vector<std::string> closes;
};

// Answers neither question.
class SilentPopoverDelegate final : public CustomPopupDelegate { };

using PopoverFrame = PopupTest;

} // namespace

TEST_F(PopoverFrame, KeepsPanelAndPointerOnTheScreen)
{
    struct Case {
        const char* name;
        kit::Point anchor;
        bool fromTop;
        kit::Size size;
        bool placedAgain; // through setOrigin on the 320 x 568 screen
        Rect panel;
        double pointerX;
        Rect content;
        Rect indicator; // in the panel's coordinates
    };
    // With fromTop the panel hangs below the anchor; otherwise it stands above it, with its top
    // held at 0 or lower on the screen. It is centred on the anchor and then moved inside: anchor
    // 300 with width 310 would start at 145, but 320 - 310 puts it at 10. The pointer would then
    // be at 290 in the panel and is held to 282. The 34-point indicator is centred on it, as 282 -
    // 17 = 265, and is 40 points taller than the panel.
    const Case cases[] = {
        { "anchor near the left edge", { 10, 100 }, true, { 310, 200 }, false, Rect::make(0, 100, 310, 200), 29,
            Rect::make(5, 115, 300, 180), Rect::make(12, -15, 34, 240) },
        { "anchor near the right edge", { 300, 100 }, true, { 310, 200 }, false, Rect::make(10, 100, 310, 200), 282,
            Rect::make(15, 115, 300, 180), Rect::make(265, -15, 34, 240) },
        { "right edge, placed again: one point further in", { 300, 100 }, true, { 310, 200 }, true,
            Rect::make(10, 100, 310, 200), 281, Rect::make(15, 115, 300, 180), Rect::make(264, -15, 34, 240) },
        { "panel wider than the screen", { 160, 300 }, false, { 400, 100 }, false, Rect::make(0, 200, 320, 100), 160,
            Rect::make(5, 202, 310, 80), Rect::make(143, -28, 34, 140) },
        { "pointer down near the top edge", { 160, 50 }, false, { 310, 200 }, true, Rect::make(5, 0, 310, 200), 155,
            Rect::make(10, 2, 300, 180), Rect::make(138, -28, 34, 240) },
        { "pointer up in the middle", { 160, 300 }, true, { 200, 100 }, false, Rect::make(60, 300, 200, 100), 100,
            Rect::make(65, 315, 190, 80), Rect::make(83, -15, 34, 140) },
        { "pointer down at the bottom edge", { 160, 568 }, false, { 320, 136 }, true, Rect::make(0, 432, 320, 136), 160,
            Rect::make(5, 434, 310, 116), Rect::make(143, -28, 34, 176) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A popover that is placed again starts with a different anchor and size, so any value
        // left over from construction would show in the frames.
        auto popover = std::make_shared<CustomPopupView>(c.placedAgain ? kit::Point { 160, 200 } : c.anchor, c.fromTop,
            c.placedAgain ? kit::Size { 100, 100 } : c.size);
        if (c.placedAgain)
            popover->setOrigin(c.anchor, c.size, { 320, 568 });
        popover->layoutIfNeeded();
        // The popover covers the whole screen, which lets it receive taps beside the panel; only
        // the panel inside it moves.
        EXPECT_EQ(popover->frame(), Rect::make(0, 0, 320, 568));
        EXPECT_EQ(popover->backgroundPannel().frame(), c.panel);
        EXPECT_EQ(popover->getPannelSize(), c.panel.size);
        // The pointer's x is measured from the panel's left edge: anchor 160 on a panel at 5 gives
        // 155.
        EXPECT_EQ(popover->originPoint().x, c.pointerX);
        EXPECT_EQ(popover->contentPannel().frame(), c.content);
        EXPECT_EQ(popover->indicator().frame(), c.indicator);
        // The pointer at the bottom is drawn untransformed, and the one at the top is the same
        // view mirrored vertically.
        EXPECT_EQ(popover->indicator().transform(),
            c.fromTop ? kit::AffineTransform::makeScale(1, -1) : kit::AffineTransform::identity());
    }
}

TEST_F(PopoverFrame, BubbleIsWholeWhiteWithoutSeamsAtAnyAnchor)
{
    // On a three-pixel-per-point screen, anchors and text heights between pixels: the bubble's
    // pieces must still meet without a grey line across the white. A window showing 1.5 pixels a
    // point puts every other whole point inside a pixel: the side pieces end on one (a panel at an
    // odd point) or begin on one (at an even point).
    start("iphone-x");
    // Against black, a gap or a partly covered pixel in the white bubble shows up as grey.
    root->setBackgroundColor(kit::Color::black());
    struct Case {
        const char* name;
        kit::Point anchor;
        kit::Size size;
        const char* tag; // of its screenshots
    };
    const Case cases[] = {
        { "whole points", { 175, 300 }, { 200, 60 }, "whole" },
        { "whole points, the panel at an even point", { 176, 300 }, { 200, 60 }, "even" },
        { "half points", { 175.5, 300.5 }, { 201, 61.3 }, "half" },
        { "a third of a point", { 120.33, 200.67 }, { 230, 47.6 }, "third" },
    };
    for (const double scale : { 3.0, 1.5 }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << scale << " pixels a point");
            auto popover = show(std::make_shared<CustomPopupView>(c.anchor, true, c.size));
            popover->layoutIfNeeded();
            // The window is drawn at the scale of this pass, which need not be the device's own.
            // At 1.5 the point 101 falls at 151.5, in the middle of a pixel.
            const kit::Image screen = kit::Compositor::snapshot(host->window(), scale);
            const Rect panel = popover->backgroundPannel().frame();
            const auto bytes = screen.pixels();
            int grey = 0;
            // The white between the panel's rounded corners, across where the side pieces meet the
            // middle ones, 12 points in from either side.
            const auto pixel = [scale](double points) { return static_cast<int>(points * scale); };
            // The margins keep the outline out of the count. In the first case the panel runs from
            // 75 to 275, so at scale 3 the columns go from 79 × 3 = 237 up to, but not including,
            // 271 × 3 = 813.
            for (int y = pixel(panel.minY() + 14); y < pixel(panel.maxY() - 4); ++y) {
                for (int x = pixel(panel.minX() + 4); x < pixel(panel.maxX() - 4); ++x) {
                    const auto at = static_cast<std::size_t>(y * screen.bytesPerRow() + x * 4);
                    // A pixel counts as white while its three colours are at least 250, and counts
                    // once however many of them fall below.
                    grey += bytes[at] < 250 || bytes[at + 1] < 250 || bytes[at + 2] < 250 ? 1 : 0;
                }
            }
            EXPECT_EQ(grey, 0);
            const auto png = screen.pngData();
            ASSERT_TRUE(png);
            if (scale == 1.5)
                test::keepArtefact(*png, (std::string("popover-bubble-window-scale-1.5-") + c.tag + ".png").c_str());
            else if (c.anchor.x != std::round(c.anchor.x))
                test::keepArtefact(*png, "popover-bubble-fractional-anchor.png");
            // The window is used for all passes, so a popover left in it would appear in the next
            // snapshot.
            popover->removeFromSuperview();
        }
    }
}

// The area that keeps the popover open is smaller than the panel's frame. The top 15 points count
// as outside, in line with the content starting at 115, while the bottom edge at 300 still counts
// as inside.
TEST_F(PopoverFrame, TapOutsideThePanelTellsTheDelegateAndFadesOut)
{
    struct Case {
        const char* name;
        kit::Point tap;
        std::vector<std::string> closes;
    };
    // Panel (0, 100, 310, 200) under an anchor at (10, 100); focus rectangle (100, 400, 50, 50).
    const Case cases[] = {
        { "inside the panel", { 150, 200 }, {} },
        { "on the panel's bottom edge", { 150, 300 }, {} },
        { "in the panel's top 15 points", { 150, 110 }, { "outside" } },
        { "beside the panel", { 315, 200 }, { "outside" } },
        { "inside the focus rectangle", { 120, 420 }, { "focus" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingPopoverDelegate>();
        auto popover = std::make_shared<CustomPopupView>(kit::Point { 10, 100 }, true, kit::Size { 310, 200 });
        popover->setDelegate(delegate);
        popover->addFocusShaddowForRect(Rect::make(100, 400, 50, 50), 0.5);
        show(popover);
        host->tap(c.tap);
        EXPECT_EQ(delegate->closes, c.closes);
        // The fade ends between 0.19 and 0.21 seconds after the tap. Just before that the popover
        // is still shown in every case, and afterwards it remains only where no close was
        // reported.
        host->advance(0.19);
        EXPECT_TRUE(shown(*popover));
        host->advance(0.02);
        EXPECT_EQ(shown(*popover), c.closes.empty());
        // A popover that stayed open covers the screen and would take the next case's tap.
        popover->removeFromSuperview();
    }
}

TEST_F(PopoverFrame, GoesWithADelegateThatAnswersNeitherQuestion)
{
    auto delegate = std::make_shared<SilentPopoverDelegate>();
    auto popover = std::make_shared<CustomPopupView>(kit::Point { 10, 100 }, true, kit::Size { 310, 200 });
    popover->setDelegate(delegate);
    show(popover);
    // The tap lies below the panel, which ends at y 300. The delegate overrides nothing, so
    // closing has to work without an answer of its own.
    host->tap({ 160, 500 });
    host->advance(0.21);
    EXPECT_FALSE(shown(*popover));
}

TEST_F(PopoverFrame, FocusDimmingSurroundsTheRectangleBehindThePanel)
{
    auto popover = std::make_shared<CustomPopupView>(kit::Point { 10, 100 }, true, kit::Size { 310, 200 });
    popover->addFocusShaddowForRect(Rect::make(100, 400, 50, 60), 0.4);
    // A second call moves the clear rectangle but keeps the first call's 0.4, so the 0.9 has no
    // effect. The views are reused; a second set would raise the count above seven.
    popover->addFocusShaddowForRect(Rect::make(20, 30, 40, 50), 0.9);
    const auto& views = popover->subviews();
    ASSERT_EQ(views.size(), 7u); // the soft edge, four dimming areas, the panel, the content
    EXPECT_EQ(views[0]->frame(), Rect::make(20, 30, 40, 50));
    // The left and right areas take the full height, and the upper and lower ones fill only the
    // width between them, so no part is dimmed twice. For the rectangle at (20, 30) sized 40 × 50,
    // the right area starts at 60 and is 320 - 60 = 260 wide, and the lower one starts at 80 and
    // is 568 - 80 = 488 high.
    const Rect areas[] = { Rect::make(0, 0, 20, 568), Rect::make(60, 0, 260, 568), Rect::make(20, 0, 40, 30),
        Rect::make(20, 80, 40, 488) };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The areas stand in reverse order among the subviews, the left one at index 4 and the
        // lower one at 1. All four come before the panel at 5, so they are drawn behind it.
        EXPECT_EQ(views[4 - i]->frame(), areas[i]);
        EXPECT_DOUBLE_EQ(views[4 - i]->alpha(), 0.4);
    }
    EXPECT_EQ(views[5].get(), &popover->backgroundPannel());
}
