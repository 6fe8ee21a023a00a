/*
 * Checks how text is measured and how a font size is chosen to make text fit. Measuring rounds up
 * to whole points, and the two fitting routines are tested against those same measurements. A
 * chosen size is tried for fit and then again one point larger, which must no longer fit, so the
 * result is known to be the largest whole size and not just a small enough one.
 */
#include "app/foundation/FMSDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/graphics/TextLayout.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

kit::Font helvetica(double size)
{
    return *kit::Font::named("HelveticaNeue", size);
}

double oneLineWidth(const std::string& text, double size)
{
    return FMSDCont::shared().sizeOfString(text, helvetica(size)).width;
}

} // namespace

TEST(TextMeasuring, OneLineSizeIsRoundedUpAndNoFontMeasuresNothing)
{
    auto& library = FMSDCont::shared();
    const std::string text = "Kitchen wall, left";
    // A box this large never forces a line break, so the result is the size of one line before
    // rounding.
    const auto exact = kit::TextLayout::boundingRect(text, helvetica(13), { 1e7, 1e7 }).size;
    const auto rounded = library.sizeOfString(text, helvetica(13));
    EXPECT_EQ(rounded.width, std::ceil(exact.width));
    EXPECT_EQ(rounded.height, std::ceil(exact.height));
    EXPECT_EQ(library.sizeOfString(text, std::nullopt), (kit::Size {}));
    EXPECT_EQ(library.sizeOfString(text, std::nullopt, { 100, 100 }), (kit::Size {}));

    // Half the one-line width forces a wrap, so the text has to become taller.
    const auto wrapped = library.sizeOfString(text, helvetica(13), { rounded.width / 2, 1000 });
    EXPECT_GT(wrapped.height, exact.height);
    EXPECT_LE(wrapped.width, rounded.width / 2);
}

TEST(TextMeasuring, AdjustsFontDownUntilTheTextFitsTheBox)
{
    auto& library = FMSDCont::shared();
    const std::string text = "A label that needs a few lines in a narrow box";

    // The text fits easily at 17.5, yet 17 is expected: the result is a whole size even when
    // nothing has to shrink.
    auto fitting = library.adjustFont(helvetica(17.5), { 1000, 1000 }, text);
    EXPECT_EQ(fitting.fontName(), "HelveticaNeue");
    EXPECT_EQ(fitting.pointSize(), 17);

    const kit::Size box { 120, 60 };
    auto adjusted = library.adjustFont(helvetica(30), box, text);
    EXPECT_EQ(adjusted.fontName(), "HelveticaNeue");
    EXPECT_LT(adjusted.pointSize(), 30);
    // The largest float value leaves the height unlimited while the width still wraps the text, so
    // the full wrapped height can be compared with the box.
    const kit::Size lines { box.width, 3.4028234663852886e38 };
    EXPECT_LE(library.sizeOfString(text, adjusted, lines).height, box.height);
    EXPECT_GT(library.sizeOfString(text, adjusted.withSize(adjusted.pointSize() + 1), lines).height, box.height);

    // No size fits a height of 0.5, so the search ends at its lower limit of 1.
    EXPECT_EQ(library.adjustFont(helvetica(12), { 10, 0.5 }, text).pointSize(), 1);
}

TEST(TextMeasuring, GroupFontSizeFitsTheWidestText)
{
    auto& container = StaticDataContainer::shared();
    const std::vector<std::string> titles = { "Sum", "Area", "Volume", "Hypotenuse" };
    const double widestAtCap = oneLineWidth("Hypotenuse", 11);

    // The cap of 11 wins over the font's own 14 when the widest title has room to spare. An empty
    // group has nothing to limit it and also gets the cap.
    EXPECT_EQ(container.maximumFontSizeForStringGroup(titles, helvetica(14), 11, { widestAtCap + 1, 20 }), 11);
    EXPECT_EQ(container.maximumFontSizeForStringGroup({}, helvetica(14), 11, { 5, 20 }), 11);

    // Exactly as wide as the box at the cap is not kept at the cap.
    const double exact = container.maximumFontSizeForStringGroup(titles, helvetica(14), 11, { widestAtCap, 20 });
    EXPECT_EQ(exact, 10);

    // Only the widest title matters here; the shorter ones fit whenever it does.
    const double narrow = container.maximumFontSizeForStringGroup(titles, helvetica(14), 11, { 40, 20 });
    EXPECT_LE(oneLineWidth("Hypotenuse", narrow), 40);
    EXPECT_GT(oneLineWidth("Hypotenuse", narrow + 1), 40);
}
