/*
 * Checks the two lookups behind a framed label's look: font type and mode to a typeface name, and
 * a frame colour code to border, fill and text settings. Both tests walk a table that includes
 * values outside the known range, which must give no font or no colours. The font test also hands
 * each name found to the kit, so it needs those faces installed.
 */
#include "app/model/LabelFrameStyle.h"

#include "kit/graphics/Font.h"

#include <gtest/gtest.h>

TEST(LabelFrameStyle, FontsByFamilyAndStyleAllInstalled)
{
    struct Case {
        std::int64_t type, mode;
        const char* name; // null: no font
    };
    // The last row would overflow type × 10 + mode in signed 64-bit arithmetic and must still give
    // no font.
    const Case cases[] = {
        { 0, 0, "Georgia" },
        { 0, 3, "Georgia-BoldItalic" },
        { 1, 2, "Verdana-Bold" },
        { 1, 1, "Verdana-Italic" },
        { 2, 0, "CourierNewPSMT" },
        { 2, 1, "CourierNewPS-ItalicMT" },
        { 2, 3, "CourierNewPS-BoldItalicMT" },
        { 0, 12, "Verdana-Bold" }, // the key is type × 10 + mode
        { 3, 0, nullptr },
        { 1, 4, nullptr },
        { -1, 2, nullptr },
        { INT64_MAX, INT64_MIN, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << ", " << c.mode);
        const auto name = LabelFrameStyle::fontName(c.type, c.mode);
        if (!c.name) {
            EXPECT_FALSE(name);
            continue;
        }
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.name);
        // Every name the label can pick is one the kit maps onto an installed face.
        EXPECT_TRUE(kit::Font::named(*name, LabelFrameStyle::kFontSize));
    }
}

TEST(LabelFrameStyle, TextColourReadsOnTheFill)
{
    struct Case {
        std::int32_t code;
        std::int32_t textColor;
        bool outline;
        bool colours;
    };
    // Codes outside 0 to 3 lose border and fill but keep a text colour, 8 without outline.
    const Case cases[] = { { 0, 8, false, true }, { 1, 0, false, true }, { 2, 8, true, true }, { 3, 8, false, true },
        { 4, 8, false, false }, { -1, 8, false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto color = LabelFrameStyle::frameColor(c.code);
        EXPECT_EQ(color.textColor, c.textColor);
        EXPECT_EQ(color.textOutline, c.outline);
        EXPECT_EQ(color.border.has_value(), c.colours);
        EXPECT_EQ(color.fill.has_value(), c.colours);
    }
    EXPECT_EQ(LabelFrameStyle::frameColor(3).border, (std::array<float, 3> { 1, 0.1f, 0.1f }));
    EXPECT_EQ(LabelFrameStyle::frameColor(2).fillOpacity, 0.85f);
}
