/*
 * Checks how a page control lays out its dots, clamps the current page and chooses a picture for
 * each dot. The helpers build a control from pictures of different widths and read those widths
 * back, so a list of numbers tells which picture each dot shows. Tests set the number of pages
 * first, then the current page, and compare the dots with the expected row.
 */
#include "app/foundation/CustomPageControl.h"
#include "kit/ui/ImageView.h"

#include <gtest/gtest.h>

namespace {

// Pictures told apart by their width: the dots take the inactive picture's size, so only its
// width sets the spacing.
kit::Image picture(int width)
{
    // The buffer holds four bytes per pixel, so a picture 7 wide and 7 high takes 196 bytes.
    return kit::Image::fromPixels(width, 7, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * 7 * 4, 0xff));
}

// These widths must differ from each other and from 0, which dotPictures reports for a dot without
// an image.
constexpr int kInactive = 7;
constexpr int kActive = 8;
constexpr int kInactiveSpecial = 9;
constexpr int kActiveSpecial = 10;

std::shared_ptr<CustomPageControl> makeControl(bool special)
{
    // The frame is 100 by 20, which puts the middle of the row at (50, 10).
    return std::make_shared<CustomPageControl>(kit::Rect::make(0, 0, 100, 20), picture(kInactive), picture(kActive),
        special ? std::optional(picture(kInactiveSpecial)) : std::nullopt,
        special ? std::optional(picture(kActiveSpecial)) : std::nullopt);
}

// The picture of each dot, by its width.
std::vector<int> dotPictures(const CustomPageControl& control)
{
    std::vector<int> widths;
    for (const auto& dot : control.points())
        widths.push_back(dot->image() ? dot->image()->pixelWidth() : 0);
    return widths;
}

} // namespace

TEST(CustomPageControl, RowIsCentredSixPointsApart)
{
    struct Case {
        std::int64_t pages;
        std::vector<double> centres;
    };
    // Dots 7 wide with gaps of 6 stand 13 apart, so three of them are centred on 37, 50 and 63.
    // Two dots would fall on 43.5 and 56.5, and the expected places are the whole points just
    // below. The control is reused, so the later cases also shrink the row.
    const Case cases[] = { { 3, { 37, 50, 63 } }, { 2, { 43, 56 } }, { 1, { 50 } } };
    auto control = makeControl(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        control->setNumberOfPages(c.pages);
        std::vector<double> centres;
        for (const auto& dot : control->points()) {
            centres.push_back(dot->center().x);
            EXPECT_EQ(dot->center().y, 10);
            EXPECT_EQ(dot->bounds().size, (kit::Size { kInactive, 7 }));
            EXPECT_EQ(dot->superview(), control.get());
        }
        EXPECT_EQ(centres, c.centres);
    }
}

TEST(CustomPageControl, CurrentPageIsClampedToThePages)
{
    struct Case {
        std::int64_t pages;
        std::int64_t asked;
        std::int64_t current;
        std::vector<int> pictures;
    };
    const Case cases[] = {
        { 3, 1, 1, { kInactive, kActive, kInactive } },
        { 3, 7, 2, { kInactive, kInactive, kActive } },
        { 3, -4, 0, { kActive, kInactive, kInactive } },
        { 0, 5, 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, page " << c.asked);
        auto control = makeControl(false);
        // The page count has to come first because the current page is clamped against it: with 3
        // pages, 7 becomes 2 and -4 becomes 0. With no pages the current page rests at 0.
        control->setNumberOfPages(c.pages);
        control->setCurrentPage(c.asked);
        EXPECT_EQ(control->currentPage(), c.current);
        EXPECT_EQ(dotPictures(*control), c.pictures);
    }
}

TEST(CustomPageControl, FewerPagesDropTheLastDotsAndClampAtOnce)
{
    auto control = makeControl(false);
    control->setNumberOfPages(5);
    control->setCurrentPage(4);
    // This copy of the list still holds five dots after the control has cut its own to two, so the
    // dropped ones can be examined.
    const auto before = control->points();
    control->setNumberOfPages(2);
    EXPECT_EQ(control->numberOfPages(), 2);
    EXPECT_EQ(control->currentPage(), 1);
    ASSERT_EQ(control->points().size(), 2u);
    EXPECT_EQ(control->points()[0], before[0]);
    EXPECT_EQ(control->points()[1], before[1]);
    for (std::size_t i = 2; i < before.size(); ++i)
        EXPECT_EQ(before[i]->superview(), nullptr);
    EXPECT_EQ(control->subviews().size(), 2u);
    EXPECT_EQ(dotPictures(*control), (std::vector<int> { kInactive, kActive }));
}

TEST(CustomPageControl, FirstDotShowsTheSpecialPairCurrentOrNot)
{
    auto control = makeControl(true);
    control->setNumberOfPages(3);
    EXPECT_EQ(dotPictures(*control), (std::vector<int> { kActiveSpecial, kInactive, kInactive }));
    control->setCurrentPage(2);
    EXPECT_EQ(dotPictures(*control), (std::vector<int> { kInactiveSpecial, kInactive, kActive }));

    // A theme change without special pictures gives the first dot the ordinary pair.
    control->setInactivePointImage(picture(kInactive), picture(kActive), std::nullopt, std::nullopt);
    // Page 2 stays current through the change of pictures, so only the first dot looks different.
    EXPECT_EQ(dotPictures(*control), (std::vector<int> { kInactive, kInactive, kActive }));
    control->setCurrentPage(0);
    EXPECT_EQ(dotPictures(*control), (std::vector<int> { kActive, kInactive, kInactive }));
}
