/*
 * Checks how fonts are named, measured and drawn by running real text through Pango with the
 * installed fonts, so the results depend on which families fontconfig can open. Measurements come
 * from TextLayout, while drawing is judged by rendering into a bitmap and adding up the alpha of
 * its pixels as "ink". Boxes of 1e7 points stand for no limit, which keeps text on one line where
 * its natural size is wanted.
 */
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/PangoMeasuring.h"
#include "kit/graphics/TextLayout.h"
#include "tests/kit/graphics/ImageTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <string>

using kit::Font;
using kit::LineBreakMode;
using kit::TextLayout;

namespace {

// Long enough that each narrower width in the wrapping test needs more lines than the one before.
const std::string kSentence = "The quick brown fox jumps over the lazy dog while measuring the kitchen wall";

// The family fontconfig really opens for the font, so a missing package cannot hide behind a
// fallback.
std::string loadedFamily(const Font& font)
{
    // The font opened here is a new reference that this function owns, and so is the description
    // made from it; both are released below.
    PangoFont* loaded
        = pango_context_load_font(kit::pango_measuring::contextFor(font.description()), font.description());
    PangoFontDescription* description = pango_font_describe(loaded);
    // The family name belongs to the description, so it is copied into a string before the
    // description is freed.
    std::string family = pango_font_description_get_family(description);
    pango_font_description_free(description);
    g_object_unref(loaded);
    return family;
}

} // namespace

TEST(Font, NamesMapOntoInstalledMetricCompatibleFamilies)
{
    struct Case {
        const char* name;
        const char* family;
    };
    // The light face comes from another family than the regular and bold ones, so a name's style
    // can decide the family as well as the weight.
    const Case cases[] = {
        { "HelveticaNeue", "Liberation Sans" },
        { "HelveticaNeue-Light", "Roboto" },
        { "HelveticaNeue-Bold", "Liberation Sans" },
        { "Georgia", "DejaVu Serif" },
        { "Georgia-BoldItalic", "DejaVu Serif" },
        { "Verdana", "Veranda" },
        { "Verdana-Bold", "Veranda" },
        { "Verdana-Italic", "Veranda" },
        { "Verdana-BoldItalic", "Veranda" },
        { "CourierNewPSMT", "Liberation Mono" },
        { "CourierNewPS-BoldItalicMT", "Liberation Mono" },
        { "AmericanTypewriter", "GNUTypewriter" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto font = Font::named(c.name, 14);
        ASSERT_TRUE(font);
        // The font goes on reporting the name it was asked for, even though another family is
        // drawn.
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(loadedFamily(*font), c.family);
    }
    // A name without a mapping gives no font at all instead of a default one.
    EXPECT_FALSE(Font::named("Zapfino", 14));
    EXPECT_EQ(Font::systemFont(12).withSize(20), Font::systemFont(20));
}

TEST(Font, HelveticaNeueLightIsDrawnInALightFaceWithThinnerStrokes)
{
    const Font light = *Font::named("HelveticaNeue-Light", 40);
    PangoFont* loaded
        = pango_context_load_font(kit::pango_measuring::contextFor(light.description()), light.description());
    PangoFontDescription* description = pango_font_describe(loaded);
    // The weight is read from the face that was opened, not from the request, so a regular face
    // standing in for the light one fails here.
    EXPECT_EQ(pango_font_description_get_weight(description), PANGO_WEIGHT_LIGHT);
    pango_font_description_free(description);
    g_object_unref(loaded);

    // The ink of the same words: the light face covers clearly less than the regular one.
    const auto ink = [](const Font& font) {
        // At scale 1 a point is a pixel, so the loops below visit the whole 400 by 60 image.
        // Untouched pixels must have alpha 0 for the sum to count ink alone.
        kit::BitmapContext bitmap({ 400, 60 }, false, 1);
        kit::TextStyle style;
        style.font = font;
        bitmap.context().drawText("Kitchen 2.45 m", kit::Rect::make(0, 0, 400, 60), style);
        const kit::Image image = bitmap.finishImage();
        double sum = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 400; ++x)
                sum += test::pixelAt(image, x, y).a;
        return sum;
    };
    // The light face must have at least a fifth less ink; a mere "less than" could pass on small
    // differences in shape or smoothing.
    EXPECT_LT(ink(light), 0.8 * ink(*Font::named("HelveticaNeue", 40)));
}

TEST(Font, CourierKeepsItsFixedAdvance)
{
    // Courier New advances 0.6 em per character; its metric twin must too.
    const Font courier = *Font::named("CourierNewPSMT", 10);
    // Ten characters at size 10 and 0.6 em each make 10 * 0.6 * 10 = 60 points. Mixing M and i
    // matters, because a proportional font gives them very different widths.
    const kit::Rect box = TextLayout::boundingRect("MMMMMiiiii", courier, { 1e7, 1e7 });
    EXPECT_NEAR(box.size.width, 60, 0.01);
    EXPECT_GT(courier.lineHeight(), 10);
}

TEST(TextLayout, OneLineSizeIsRoundedUpToWholePoints)
{
    const Font font = *Font::named("HelveticaNeue-Light", 17.5);
    for (const std::string text : { "Kitchen", "Wall 2.45 m", "i" }) {
        SCOPED_TRACE(text);
        const kit::Size rounded = TextLayout::sizeOfText(text, font);
        // The unrounded box of the same text is the reference: sizeOfText must equal its ceiling
        // in both directions, so a label given that size does not cut its text.
        const kit::Rect exact = TextLayout::boundingRect(text, font, { 1e7, 1e7 });
        EXPECT_EQ(rounded.width, std::ceil(exact.size.width));
        EXPECT_EQ(rounded.height, std::ceil(exact.size.height));
        EXPECT_GT(rounded.width, 0);
    }
    // Empty text has no size at all, not the height of an empty line.
    EXPECT_EQ(TextLayout::sizeOfText("", font), (kit::Size {}));
}

TEST(TextLayout, WrappedTextGrowsTallerInNarrowerBoxes)
{
    const Font font = Font::systemFont(16);
    // The height of a single line is the unit for the checks below.
    const double oneLine = TextLayout::boundingRect("x", font, { 1e7, 1e7 }).size.height;
    double previousHeight = 0;
    bool sawFraction = false;
    // The widths must stay in falling order, since every height is compared with the one before
    // it.
    for (const double width : { 2000.0, 300.0, 150.0, 80.0 }) {
        SCOPED_TRACE(width);
        const kit::Rect box = TextLayout::boundingRect(kSentence, font, { width, 1e7 });
        EXPECT_EQ(box.origin, (kit::Point {}));
        EXPECT_LE(box.size.width, width);
        EXPECT_GT(box.size.height, previousHeight);
        EXPECT_NEAR(std::fmod(box.size.height, oneLine), 0, 1e-6); // whole lines
        // One width could be whole by chance, so it is enough that some box in the loop has a
        // fraction.
        sawFraction = sawFraction || box.size.width != std::floor(box.size.width);
        previousHeight = box.size.height;
    }
    EXPECT_TRUE(sawFraction); // not rounded

    // A height for two and a half lines keeps two.
    const kit::Rect capped = TextLayout::boundingRect(kSentence, font, { 80, oneLine * 2.5 });
    EXPECT_NEAR(capped.size.height, oneLine * 2, 1e-6);
}

TEST(TextLayout, TruncationKeepsTheChosenEndsOfTheLine)
{
    // Heavy glyphs first, light ones last: where ink falls shows which part of the text was kept.
    const std::string text = std::string(30, 'M') + std::string(30, '.');
    struct Case {
        LineBreakMode mode;
        bool inkyLeft;
        bool inkyRight;
    };
    // Cutting the tail fills the box with Ms, so both ends are inky. Cutting the middle keeps Ms
    // on the left and dots on the right, and cutting the head leaves dots at the right end and too
    // few Ms to ink the left.
    const Case cases[] = {
        { LineBreakMode::truncateTail, true, true },
        { LineBreakMode::truncateMiddle, true, false },
        { LineBreakMode::truncateHead, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        kit::TextStyle style;
        style.font = Font::systemFont(20);
        style.lineBreakMode = c.mode;
        style.numberOfLines = 1;
        const kit::Size box { 200, 40 };
        EXPECT_LE(TextLayout(text, style, box).size().width, box.width);
        // The measured size is rounded up to whole points while the line height may be fractional,
        // hence the tolerance of one point.
        EXPECT_NEAR(TextLayout(text, style, box).size().height, style.font.lineHeight(), 1);

        kit::BitmapContext bitmap(box, false, 1);
        bitmap.context().drawText(text, kit::Rect { {}, box }, style);
        const kit::Image image = bitmap.finishImage();
        // Averages the alpha over the columns from fromX up to but not including toX, so strips of
        // different widths can share one threshold. For columns 10 to 80 the divisor is 70 * 25 *
        // 255, and a fully covered band gives 1.
        const auto ink = [&](int fromX, int toX) {
            double total = 0;
            for (int y = 0; y < image.pixelHeight(); ++y)
                for (int x = fromX; x < toX; ++x)
                    total += test::pixelAt(image, x, y).a;
            return total / ((toX - fromX) * 25.0 * 255); // per pixel of a 25-point-high band
        };
        // The strips keep away from the edges and the middle of the 200-pixel line, where an
        // ellipsis may stand and blur the difference between Ms and dots.
        EXPECT_EQ(ink(10, 80) > 0.15, c.inkyLeft) << ink(10, 80);
        EXPECT_EQ(ink(120, 175) > 0.15, c.inkyRight) << ink(120, 175);
    }
}

TEST(TextLayout, AlignsWithinTheBoxAndCastsTextShadow)
{
    kit::TextStyle style;
    style.font = Font::boldSystemFont(20);
    style.color = kit::Color::white();
    style.alignment = kit::TextAlignment::right;
    // With no blur the shadow keeps solid black pixels, which the check for opaque black below
    // needs. The offset of 3 points lets it show beside the white glyphs.
    style.shadow = kit::Shadow { { 0, 3 }, 0, kit::Color::black() };
    kit::BitmapContext bitmap({ 200, 40 }, false, 1);
    bitmap.context().drawText("Hi", kit::Rect::make(0, 0, 200, 40), style);
    const kit::Image image = bitmap.finishImage();
    // Starts one past the last column. An image without ink would keep 200 and pass the position
    // check, but the white and black checks would then fail.
    int leftmostInk = 200;
    bool white = false, black = false;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            const auto p = test::pixelAt(image, x, y);
            if (p.a == 0)
                continue;
            leftmostInk = std::min(leftmostInk, x);
            // Only fully opaque pixels are judged by colour, because smoothed edges are neither
            // pure white nor pure black.
            white = white || (p.a == 255 && p.r == 255);
            black = black || (p.a == 255 && p.r == 0);
        }
    }
    EXPECT_GT(leftmostInk, 150);
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);
}

TEST(TextLayout, EverNewSizesClearTheFontCachesWithoutChangingMeasures)
{
    const Font font = *Font::named("HelveticaNeue-Light", 17.5);
    const kit::Size before = TextLayout::sizeOfText(kSentence, font);
    // Read after the first measurement and compared as a difference, since other tests in the
    // process may already have cleared the caches.
    const auto clearsBefore = kit::pango_measuring::fontCacheClears();
    // A label fitted point by point through hundreds of sizes: Pango keeps each size's patterns
    // until its caches are cleared.
    const std::size_t sizes = 2 * kit::pango_measuring::kMostDescriptionsBetweenClears + 1;
    // Steps of a quarter point give 4, 4.25, 4.5 and so on, so no size repeats and every pass
    // brings a new font description. One more than twice the limit must cause at least two clears.
    for (std::size_t index = 0; index < sizes; ++index)
        EXPECT_GT(TextLayout::sizeOfText("Wall", font.withSize(4 + 0.25 * double(index))).width, 0);
    EXPECT_GE(kit::pango_measuring::fontCacheClears(), clearsBefore + 2);
    EXPECT_EQ(TextLayout::sizeOfText(kSentence, font), before);
    // The font made before the clears must still give the same metrics as one named afresh
    // afterwards.
    EXPECT_DOUBLE_EQ(font.ascender(), Font::named("HelveticaNeue-Light", 17.5)->ascender());
}
