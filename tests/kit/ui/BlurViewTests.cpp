/*
 * Checks the blurring glass by drawing a page of writing and a red block beneath it and then
 * reading pixels back. Sharpness is measured as the largest difference between neighbouring
 * pixels, so legible writing gives a high number and well blurred writing a low one. The tests
 * compare the page with and without glass, an incremental redraw with a full one, and the glass at
 * falling opacity. A compositor draws the view tree as it stands, so views must be added or
 * changed before the redraw that is measured.
 */
#include "kit/ui/BlurView.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using kit::BlurView;
using kit::Color;
using kit::Rect;

constexpr double kScale = 2;

// A page of black writing on white beside a red block, as a library screen would show names and a
// thumbnail.
struct Page {
    // The writing and the block both end at y 110, which leaves a strip of plain white paper down
    // to 120 for sampling.
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>(Rect::make(0, 0, 240, 120));
    std::shared_ptr<kit::Label> writing = std::make_shared<kit::Label>(Rect::make(10, 10, 150, 100));
    std::shared_ptr<kit::View> block = std::make_shared<kit::View>(Rect::make(170, 10, 60, 100));

    Page()
    {
        root->setBackgroundColor(Color::white());
        writing->setFont(kit::Font::boldSystemFont(22));
        writing->setTextColor(Color::black());
        writing->setNumberOfLines(0);
        writing->setText("Kitchen plan\nRoom 12 B");
        root->addSubview(writing);
        block->setBackgroundColor(Color::rgb(1, 0, 0));
        root->addSubview(block);
    }
};

// The largest step between neighbouring pixels inside the rectangle (in points): what makes
// edges, and so writing, visible.
int sharpestStep(const kit::Image& image, const Rect& area)
{
    int sharpest = 0;
    const int fromX = static_cast<int>(area.minX() * kScale);
    // One pixel short of the area's end, since the loop also reads the neighbour at x + 1. For the
    // writing, x from 10 to 160 points gives pixels 20 to 319; the last x visited is 318 and its
    // neighbour 319 is still inside.
    const int toX = static_cast<int>(area.maxX() * kScale) - 1;
    const int fromY = static_cast<int>(area.minY() * kScale);
    const int toY = static_cast<int>(area.maxY() * kScale) - 1;
    for (int y = fromY; y < toY; ++y)
        for (int x = fromX; x < toX; ++x) {
            const auto here = test::pixelAt(image, x, y);
            for (const auto next : { test::pixelAt(image, x + 1, y), test::pixelAt(image, x, y + 1) })
                sharpest = std::max({ sharpest, std::abs(here.red - next.red), std::abs(here.green - next.green),
                    std::abs(here.blue - next.blue) });
        }
    return sharpest;
}

TEST(BlurView, NothingBeneathCanBeReadOnlyItsColoursShowThrough)
{
    struct Case {
        BlurView::Style style;
        const char* artefact;
        bool dark;
    };
    const Case cases[] = {
        { BlurView::Style::light, "blur-view-light.png", false },
        { BlurView::Style::dark, "blur-view-dark.png", true },
    };
    Page page;
    kit::Compositor bare(page.root, kScale);
    bare.redraw();
    const Rect writingArea = page.writing->frame();
    // Proves the measure sees the writing at all. Without it, a page that drew no text would pass
    // the low limit below for the wrong reason.
    ASSERT_GT(sharpestStep(bare.surface(), writingArea), 200) << "the writing shows without the glass";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artefact);
        auto glass = std::make_shared<BlurView>(page.root->bounds(), c.style);
        page.root->addSubview(glass);
        kit::Compositor window(page.root, kScale);
        window.redraw();
        const kit::Image& shown = window.surface();
        const auto png = shown.pngData();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, c.artefact);

        EXPECT_LT(sharpestStep(shown, writingArea), 6);
        // The point (200, 60) is the middle of the block, pixel (400, 120) at two pixels a point.
        const auto overBlock = test::pixelAt(shown, static_cast<int>(200 * kScale), static_cast<int>(60 * kScale));
        EXPECT_GT(overBlock.red, overBlock.green + 10) << "the red block tints the glass";
        const auto overPaper = test::pixelAt(shown, static_cast<int>(20 * kScale), static_cast<int>(115 * kScale));
        EXPECT_EQ(overPaper.red < 128, c.dark);
        // The page is shared by both cases, so the glass has to go before the next style is laid
        // over it.
        glass->removeFromSuperview();
    }
}

TEST(BlurView, AChangeBeneathRedrawsTheWholeGlassAsAFullRedrawWould)
{
    Page page;
    auto glass = std::make_shared<BlurView>(page.root->bounds(), BlurView::Style::light);
    page.root->addSubview(glass);
    kit::Compositor window(page.root, kScale);
    // The first update brings the surface up to date, so that the second has just the moved block
    // to deal with.
    ASSERT_TRUE(window.update());
    // A small change beneath: drawn alone, the glass's edge around it would blur the old frame.
    page.block->setFrame(Rect::make(150, 30, 20, 20));
    ASSERT_TRUE(window.update());

    kit::Compositor fresh(page.root, kScale);
    fresh.redraw();
    const auto incremental = window.surface().pixels();
    const auto whole = fresh.surface().pixels();
    ASSERT_EQ(incremental.size(), whole.size());
    int largest = 0;
    // Compares byte by byte, so a stale patch anywhere on the surface shows up; a difference of
    // one is allowed for rounding.
    for (std::size_t i = 0; i < whole.size(); ++i)
        largest = std::max(largest, std::abs(int(incremental[i]) - int(whole[i])));
    EXPECT_LE(largest, 1);
}

TEST(BlurView, FadingOutShowsTheBackdropSharperAsItGoes)
{
    Page page;
    auto glass = std::make_shared<BlurView>(page.root->bounds(), BlurView::Style::light);
    page.root->addSubview(glass);
    const Rect writingArea = page.writing->frame();
    // Below the smallest possible step, so the first opacity passes even if the glass leaves no
    // edges at all.
    int previous = -1;
    for (const double alpha : { 1.0, 0.5, 0.0 }) {
        SCOPED_TRACE(alpha);
        glass->setAlpha(alpha);
        kit::Compositor window(page.root, kScale);
        window.redraw();
        const int step = sharpestStep(window.surface(), writingArea);
        EXPECT_GT(step, previous);
        previous = step;
    }
}

} // namespace
