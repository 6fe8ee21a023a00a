/*
 * Checks small controls by their exact geometry, colours and state: the two buttons, the page dots
 * and the info panel. The buttons go on screen through the popup fixture and react to its host's
 * clock and touches, while the dots and the panel are built on their own and read directly.
 * Expected positions are worked out from the frame passed in. Dot pictures are filled with one
 * byte value each, so reading a single byte tells which picture a dot is showing.
 */
#include "app/foundation/ActivityButton.h"
#include "app/foundation/CustomButton.h"
#include "app/foundation/CustomPageControl.h"
#include "app/foundation/FMInfoView.h"
#include "tests/app/foundation/PopupFixture.h"

using kit::Rect;

namespace {

using SmallControls = PopupTest;

// A square picture with four bytes per pixel, each set to the same shade. The first byte is
// therefore enough to recognise it later.
kit::Image dot(int width, std::uint8_t shade)
{
    return kit::Image::fromPixels(width, width, std::vector<std::uint8_t>(width * width * 4, shade));
}

} // namespace

TEST_F(SmallControls, ActivityButtonSwapsTitleAndSpinner)
{
    auto button = show(std::make_shared<ActivityButton>());
    button->setFrame(Rect::make(20, 20, 200, 44));
    button->setTitleString("Sign In");
    button->layoutIfNeeded();
    EXPECT_EQ(button->titleLabel().frame(), Rect::make(5, 0, 190, 44));
    EXPECT_EQ(button->activityIndicator().center(), (kit::Point { 100, 22 }));
    struct Step {
        const char* name;
        std::function<void()> action;
        bool enabled;
        double alpha;
        double titleAlpha;
        bool spinning;
    };
    // The steps run in order on one button. The last one stops a spinner that has already stopped,
    // which must change nothing.
    const Step steps[] = {
        { "idle", [] {}, true, 1, 1, false },
        { "busy", [&] { button->startActivityIndicator(); }, false, 0.5, 0, true },
        { "idle again", [&] { button->stopActivityIndicator(); }, true, 1, 1, false },
        { "stopped while idle", [&] { button->stopActivityIndicator(); }, true, 1, 1, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        // Exactly the length of the title's fade, so the opacity has to have arrived at its end
        // value by now.
        host->advance(0.2);
        EXPECT_EQ(button->enabled(), step.enabled);
        EXPECT_DOUBLE_EQ(button->alpha(), step.alpha);
        EXPECT_DOUBLE_EQ(button->titleLabel().layer().presentation().opacity, step.titleAlpha);
        EXPECT_EQ(button->activityIndicator().isAnimating(), step.spinning);
        EXPECT_EQ(button->titleLabel().text(), "Sign In");
    }
}

TEST_F(SmallControls, CustomButtonDarkensWhileTheFingerIsInside)
{
    auto content = std::make_shared<kit::View>(Rect::make(0, 0, 60, 20));
    auto button = show(std::make_shared<CustomButton>(content));
    button->setFrame(Rect::make(100, 100, 100, 40));
    button->layoutIfNeeded();
    EXPECT_FALSE(content->userInteractionEnabled());
    // Centred without resizing: (100 - 60) / 2 = 20 and (40 - 20) / 2 = 10.
    EXPECT_EQ(content->frame(), Rect::make(20, 10, 60, 20));
    int taps = 0;
    button->addTarget([&](kit::Control&) { ++taps; }, kit::kControlEventTouchUpInside);
    struct Step {
        kit::TouchPhase phase;
        kit::Point at;
        double shade;
    };
    // The button spans 100 to 200 across and 100 to 140 down, so y 120 and y 125 are inside and y
    // 400 is far below. The shade must follow the finger both ways during one touch.
    const Step steps[] = {
        { kit::TouchPhase::began, { 150, 120 }, 0.3 },
        { kit::TouchPhase::moved, { 150, 400 }, 0 },
        { kit::TouchPhase::moved, { 150, 125 }, 0.3 },
        { kit::TouchPhase::moved, { 150, 400 }, 0 },
        { kit::TouchPhase::ended, { 150, 400 }, 0 },
    };
    for (const auto& step : steps) {
        host->touch({ { 1, step.phase, step.at } });
        EXPECT_DOUBLE_EQ(button->shade().alpha(), step.shade);
    }
    EXPECT_EQ(taps, 0);
    host->tap(*button);
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(button->shade().alpha(), 0);
}

TEST_F(SmallControls, PageDotsAreCentredAndTheCurrentPageClamped)
{
    // The two empty pictures mean that the first dot has no look of its own and is drawn like the
    // others.
    auto control = std::make_shared<CustomPageControl>(
        Rect::make(0, 0, 100, 20), dot(7, 0x40), dot(7, 0xff), std::nullopt, std::nullopt);
    struct Case {
        std::int64_t pages;
        std::int64_t requested;
        std::int64_t current;
        std::vector<double> centres;
    };
    // Centres are 13 apart around the middle at 50: three dots give 37, 50 and 63. An even count
    // would land on halves, 43.5 and 56.5 for two dots, and the half is dropped. A page past the
    // end becomes the last one, a negative page becomes 0, and with no pages the current page is
    // 0.
    const Case cases[] = {
        { 3, 1, 1, { 37, 50, 63 } },
        { 2, 0, 0, { 43, 56 } },
        { 3, 7, 2, { 37, 50, 63 } },
        { 3, -4, 0, { 37, 50, 63 } },
        { 5, 4, 4, { 24, 37, 50, 63, 76 } },
        { 2, 4, 1, { 43, 56 } }, // from five pages: the last three dots go
        { 0, 3, 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, page " + std::to_string(c.requested));
        // The page is set before and after the count changes. In the step from five pages to two,
        // page 4 is still valid here, then the count shrinks beneath it, and the second call has
        // to clamp it to 1.
        control->setCurrentPage(c.requested);
        control->setNumberOfPages(c.pages);
        control->setCurrentPage(c.requested);
        EXPECT_EQ(control->currentPage(), c.current);
        // Stops the test on a mismatch, because the loop below indexes the dots by the expected
        // count.
        ASSERT_EQ(control->points().size(), c.centres.size());
        EXPECT_EQ(control->subviews().size(), c.centres.size());
        for (size_t i = 0; i < c.centres.size(); ++i) {
            EXPECT_EQ(control->points()[i]->center(), (kit::Point { c.centres[i], 10 }));
            const bool active = static_cast<std::int64_t>(i) == c.current;
            EXPECT_EQ(control->points()[i]->image()->pixels()[0], active ? 0xff : 0x40);
        }
    }
}

TEST_F(SmallControls, SpecialPairStandsForTheFirstDot)
{
    // The last two pictures replace the usual pair for the first dot: 0x10 while another page is
    // current, 0x20 while the first page is.
    auto control = std::make_shared<CustomPageControl>(
        Rect::make(0, 0, 100, 20), dot(7, 0x40), dot(7, 0xff), dot(7, 0x10), dot(7, 0x20));
    control->setNumberOfPages(3);
    struct Case {
        std::int64_t page;
        std::vector<int> shades;
    };
    // On page 0 the first dot takes its own active picture and the others stay plain. On page 2
    // the first dot falls back to its own inactive picture, and the last one gets the common
    // active picture.
    const Case cases[] = { { 0, { 0x20, 0x40, 0x40 } }, { 2, { 0x10, 0x40, 0xff } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        control->setCurrentPage(c.page);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(control->points()[i]->image()->pixels()[0], c.shades[i]);
    }
}

TEST_F(SmallControls, InfoPanelPutsTheValueAfterItsHead)
{
    auto info = std::make_shared<FMInfoView>(Rect::make(0, 0, 200, 50));
    info->setTitleText("Writing");
    info->setValueHeadText("file:");
    info->setValueText("a very long file name that cannot fit in the panel.qlf");
    info->layoutIfNeeded();
    // Measured with the label's own font, so the expected frames follow the real text width and
    // need no fixed number.
    const double head = FMSDCont::shared().sizeOfString("file:", info->valueHead().font()).width;
    // Guards the frame checks below: if the text measured as nothing, they could agree with each
    // other and prove little.
    EXPECT_GT(head, 20);
    EXPECT_EQ(info->title().frame(), Rect::make(5, 5, 190, 20));
    EXPECT_EQ(info->valueHead().frame(), Rect::make(5, 25, head, 20));
    // The value starts 3 after the head and ends 5 before the right edge, at 195. With a head 30
    // wide it would start at 38 and be 157 wide, so a long value is confined to the panel and does
    // not widen it.
    EXPECT_EQ(info->value().frame(), Rect::make(5 + head + 3, 25, 195 - (8 + head), 20));
    EXPECT_EQ(info->title().textColor(), kit::Color::white(93.0 / 255));
    EXPECT_EQ(info->valueHead().textColor(), kit::Color::white(73.0 / 255));
    EXPECT_EQ(info->value().textColor(), FMSDCont::shared().defaultThemeColor());
    for (const kit::Label* label : { &info->title(), &info->valueHead(), &info->value() }) {
        EXPECT_EQ(label->font().fontName(), "HelveticaNeue-Light");
        EXPECT_EQ(label->font().pointSize(), 15);
    }
}
