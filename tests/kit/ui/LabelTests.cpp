/*
 * Checks how a label measures, shrinks, cuts and draws its text. Measuring is tested through
 * fittedFont, sizeThatFits and textRect, which need no image. Drawing is tested by taking a
 * snapshot and counting ink in bands of columns or rows, with thresholds and margins instead of
 * exact pixels, so small differences in glyph shapes do not matter.
 */
#include "Pixels.h"
#include "kit/ui/Label.h"

#include <cmath>
#include <gtest/gtest.h>

using kit::Label;
using kit::LineBreakMode;
using kit::Rect;

namespace {

// The 17-point font is the base for the sizes expected below, so changing it here changes the
// shrinking table too.
std::shared_ptr<Label> labelWith(const std::string& text, Rect frame)
{
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(kit::Font::systemFont(17));
    return label;
}

// The piece may be several bytes long, as the block character is, so the string constructor that
// repeats one char would not do.
std::string repeated(const char* piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// The 30 blocks alone are wider than the label. Keeping the start therefore fills both ends with
// blocks, cutting the middle leaves blocks on the left and dots on the right, and keeping the end
// shows dots on both sides.
TEST(Label, TruncationModesKeepTheirEndOfTheText)
{
    // Solid blocks first, dots last: how much ink survives at each end shows where the cut was.
    const std::string text = repeated("\xE2\x96\x88", 30) + repeated(".", 90);
    struct Case {
        const char* name;
        LineBreakMode mode;
        bool leftDense;
        bool rightDense;
    };
    const Case cases[] = {
        { "tail keeps the start", LineBreakMode::truncateTail, true, true },
        { "clip keeps the start", LineBreakMode::clip, true, true },
        { "middle keeps both ends", LineBreakMode::truncateMiddle, true, false },
        { "head keeps the end", LineBreakMode::truncateHead, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = labelWith(text, Rect::make(0, 0, 200, 30));
        label->setLineBreakMode(c.mode);
        const auto image = test::snapshot(*label);
        const double left = test::inkShare(image, 0, 50);
        const double right = test::inkShare(image, 150, 200);
        EXPECT_EQ(left > 0.3, c.leftDense) << "left ink " << left;
        EXPECT_EQ(right > 0.3, c.rightDense) << "right ink " << right;
        // The head row expects little ink at either end, which a blank image would also satisfy.
        EXPECT_GT(left + right, 0.05); // something is drawn at all
    }
}

TEST(Label, ShrinksToFitDownToItsMinimumScale)
{
    struct Case {
        const char* name;
        std::string text;
        int lines;
        double minimumScale;
        double width;
        double height;
        double atMost;
        double atLeast;
    };
    // The limits come from the 17-point base: 17 x 0.5 = 8.5 and 17 x 0.4 = 6.8, while a minimum
    // of 0 still stops at 4 points. An upper limit of 16.5 proves that some shrinking took place,
    // and equal limits demand an exact size.
    const Case cases[] = {
        { "fits already", "Short", 1, 0.5, 200, 30, 17, 17 },
        { "a little too long shrinks", repeated("m", 14), 1, 0.5, 180, 30, 16.5, 8.5 },
        { "far too long stops at the minimum", repeated("m", 60), 1, 0.5, 180, 30, 8.5, 8.5 },
        { "without a minimum shrinks to the floor", repeated("m", 60), 1, 0, 100, 30, 4, 4 },
        { "two lines shrink until both fit", repeated("word ", 12), 2, 0.4, 150, 44, 16.5, 6.8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = labelWith(c.text, Rect::make(0, 0, c.width, c.height));
        label->setNumberOfLines(c.lines);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(c.minimumScale);
        const double size = label->fittedFont().pointSize();
        EXPECT_LE(size, c.atMost);
        EXPECT_GE(size, c.atLeast);
        // At its smallest allowed size a text may still be too wide, so the width is checked only
        // above that limit.
        if (c.lines == 1 && size > c.atLeast) {
            EXPECT_LE(kit::TextLayout::sizeOfText(c.text, label->fittedFont()).width, c.width);
        }
    }
    // This is the text and width of the row that shrank to 4 points, but without the adjusting
    // switched on.
    auto unchanged = labelWith(repeated("m", 60), Rect::make(0, 0, 100, 30));
    EXPECT_DOUBLE_EQ(unchanged->fittedFont().pointSize(), 17); // shrinking is off by default
}

TEST(Label, SizeThatFitsGrowsWithLinesAndNarrowerWidths)
{
    auto label = labelWith("The quick brown fox jumps over the lazy dog", Rect::make(0, 0, 100, 20));
    // An empty size sets no width limit, so the single line is measured at its natural width.
    const kit::Size oneLine = label->sizeThatFits({});
    EXPECT_EQ(oneLine, kit::TextLayout::sizeOfText(label->text(), label->font()));

    // Zero lines means as many as the text needs, so the narrower width has to give the taller
    // result.
    label->setNumberOfLines(0);
    const kit::Size wide = label->sizeThatFits({ 200, 0 });
    const kit::Size narrow = label->sizeThatFits({ 100, 0 });
    EXPECT_LE(wide.width, 200);
    EXPECT_GT(narrow.height, wide.height);
    // A height equal to its own ceiling is a whole number of points.
    EXPECT_EQ(narrow.height, std::ceil(narrow.height));

    label->setNumberOfLines(2);
    // The text needs more than two lines at this width, so the line limit has to hold the height
    // down; the extra point allows for rounding.
    EXPECT_LE(label->sizeThatFits({ 60, 0 }).height, std::ceil(2 * label->font().lineHeight()) + 1);
    EXPECT_EQ(labelWith("", {})->sizeThatFits({ 100, 0 }), kit::Size {});
}

TEST(Label, DrawsCentredVerticallyInItsColourWithAShadow)
{
    auto label = labelWith("HHHH", Rect::make(0, 0, 80, 60));
    label->setTextColor(kit::Color::rgb(1, 0, 0));
    label->setShadowColor(kit::Color::rgb(0, 0, 1));
    label->setShadowOffset({ 3, 3 });
    label->setTextAlignment(kit::TextAlignment::center);
    const Rect text = label->textRect();
    // The label is 60 points high, so centred text has its middle at 30.
    EXPECT_NEAR(text.midY(), 30, 0.5);
    const auto image = test::snapshot(*label);
    bool red = false;
    bool blue = false;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            // The strict limits on alpha and on the opposite colour keep blended edge pixels from
            // counting as letter or shadow.
            const auto pixel = test::pixelAt(image, x, y);
            red = red || (pixel.alpha > 200 && pixel.red > 200 && pixel.blue < 60);
            blue = blue || (pixel.alpha > 200 && pixel.blue > 200 && pixel.red < 60);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    EXPECT_EQ(test::pixelAt(image, 2, 2).alpha, 0); // clear background
}

namespace {

// Pixels of the snapshot whose ink is mostly red.
int redPixels(const kit::Image& image, int fromX, int toX)
{
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = fromX; x < toX; ++x) {
            const auto pixel = test::pixelAt(image, x, y);
            // Dark ink fails the limit on red, so text in the label's usual colour counts as zero.
            if (pixel.alpha > 128 && pixel.red > 180 && pixel.green < 80 && pixel.blue < 80)
                ++count;
        }
    return count;
}

// Inked pixels in the rows [fromY, toY).
int inkedRows(const kit::Image& image, int fromY, int toY)
{
    // The result is a number of pixels, not of rows: a line across the text adds about its own
    // width for each row it covers.
    int count = 0;
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (test::pixelAt(image, x, y).alpha > 64)
                ++count;
    return count;
}

} // namespace

TEST(Label, RunsColourUnderlineAndEnlargeTheirPartOnly)
{
    const std::string text = "MMMM MMMM";
    // Starting at 1 skips the match at the beginning and finds the second word at 5.
    const std::size_t second = text.find("MMMM", 1);
    auto plain = labelWith(text, Rect::make(0, 0, 240, 40));
    auto coloured = labelWith(text, Rect::make(0, 0, 240, 40));
    coloured->setAttributedText(text, { kit::TextRun { second, 4, {}, kit::Color::rgb(1, 0, 0), false } });
    const auto image = test::snapshot(*coloured);
    // The two words are equally wide, so half the width falls in the space between them. The two
    // pixels left out on each side keep soft glyph edges out of the count.
    const double split = coloured->sizeThatFits({}).width / 2;
    EXPECT_EQ(redPixels(image, 0, static_cast<int>(split) - 2), 0) << "the first word keeps the label's colour";
    EXPECT_GT(redPixels(image, static_cast<int>(split) + 2, 240), 20) << "the run is red";
    EXPECT_EQ(redPixels(test::snapshot(*plain), 0, 240), 0);

    // An underline adds a line of ink across the text low in its line box.
    auto underlined = labelWith(text, Rect::make(0, 0, 240, 40));
    underlined->setAttributedText(text, { kit::TextRun { 0, text.size(), {}, {}, true } });
    const Rect box = underlined->textRect();
    const int low = static_cast<int>(box.minY() + box.height() * 0.7);
    const int width = static_cast<int>(underlined->sizeThatFits({}).width);
    // Only the lower part of the line is compared. Half the width is asked for, not all of it,
    // because letters may already have ink where the underline runs.
    EXPECT_GT(inkedRows(test::snapshot(*underlined), low, 40), inkedRows(test::snapshot(*plain), low, 40) + width / 2);

    auto larger = labelWith(text, Rect::make(0, 0, 240, 40));
    larger->setAttributedText(text, { kit::TextRun { second, 4, kit::Font::systemFont(30), {}, false } });
    // One word at 30 points instead of 17 must widen the line clearly, and the tallest run sets
    // the height.
    EXPECT_GT(larger->sizeThatFits({}).width, plain->sizeThatFits({}).width + 20);
    EXPECT_GT(larger->sizeThatFits({}).height, plain->sizeThatFits({}).height);
}

// Setting an equal text must not count as a change, or refreshing a label would lose its styling;
// a different text drops the runs, whose positions belonged to the old one.
TEST(Label, ANewTextDropsTheRunsAndTheSameTextKeepsThem)
{
    auto label = labelWith("read", Rect::make(0, 0, 100, 30));
    label->setAttributedText("read", { kit::TextRun { 0, 4, {}, {}, true } });
    label->setText("read");
    EXPECT_EQ(label->textRuns().size(), 1u);
    label->setText("write");
    EXPECT_TRUE(label->textRuns().empty());
    // A run past the text's end is cut there, and one starting beyond it draws nothing odd.
    label->setAttributedText("ab", { kit::TextRun { 1, 50, {}, {}, true }, kit::TextRun { 9, 2, {}, {}, true } });
    EXPECT_GT(test::inkShare(test::snapshot(*label), 0, 100), 0.0);
}
