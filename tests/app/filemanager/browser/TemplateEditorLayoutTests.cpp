/*
 * Checks the geometry and colours of the template editor, in which literal text pieces and tags
 * alternate in a scrolling band above preset rows and a keyboard bar of unused tags. The tests
 * start the editor with a template, change it by typed keys and compare frames with values worked
 * out from neighbouring frames. The last test renders the whole screen and samples single pixels,
 * so it also covers what frames cannot show. Layout has to be settled before anything is measured.
 */
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/graphics/Image.h"
#include "tests/app/filemanager/browser/TemplateEditorTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Array = kit::Value::Array;

// The cast is made on a pointer so that a tag gives null instead of throwing, as a cast on the
// reference would.
bool isLiteral(const kit::View& piece)
{
    return dynamic_cast<const FileTemplateTextFieldButton*>(&piece) != nullptr;
}

// Colour components run from 0 to 1 and are scaled to 0 to 255 before comparing. Each channel is
// checked by itself: with the default tolerance, a red of 63 accepts 49 to 77. Alpha is ignored.
bool near(const test::Pixel& pixel, const kit::Color& color, int tolerance = 14)
{
    return std::abs(pixel.red - static_cast<int>(std::lround(color.red * 255))) <= tolerance
        && std::abs(pixel.green - static_cast<int>(std::lround(color.green * 255))) <= tolerance
        && std::abs(pixel.blue - static_cast<int>(std::lround(color.blue * 255))) <= tolerance;
}

} // namespace

TEST_F(TemplateEditorTest, PiecesOverlapTheirNeighboursAndTheLastButtonFollows)
{
    for (const char* profile : { "iphone-se", "ipad" }) {
        SCOPED_TRACE(profile);
        // Strings stand for literal pieces and numbers for tags. The empty string between two tags
        // still gets a piece, so seven values give seven pieces and the two kinds alternate.
        start(profile, 3, Array { "Plan ", 30, " ", 50, "", 40, "end" });
        editor->layoutIfNeeded();
        const auto& pieces = editor->components();
        ASSERT_EQ(pieces.size(), 7u);
        // The band has a margin of 5 points, and a literal piece reaches 15 points beyond its
        // place, so the first one starts at -10.
        EXPECT_EQ(pieces.front()->frame().origin.x, 5 - 15);
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            const kit::Rect left = pieces[i]->frame();
            const kit::Rect right = pieces[i + 1]->frame();
            // A literal piece reaches 15 points under each neighbour.
            EXPECT_EQ(right.origin.x, left.maxX() - 15);
            EXPECT_TRUE(isLiteral(*pieces[i]) != isLiteral(*pieces[i + 1]));
            EXPECT_EQ(left.midY(), 25); // centred in the 50-point band
        }
        // Literal pieces lie above the tags they overlap.
        const auto& order = editor->inputPannel().subviews();
        // Subviews are drawn in list order, so a higher index means lying on top.
        const auto at = [&order](const kit::View& view) {
            return std::find_if(order.begin(), order.end(), [&view](const auto& v) { return v.get() == &view; })
                - order.begin();
        };
        EXPECT_GT(at(*pieces[2]), at(*pieces[1]));
        EXPECT_GT(at(*pieces[2]), at(*pieces[3]));
        // This mirrors the left end: the last piece's 15-point overhang is taken off and the
        // 5-point margin added. A piece ending at 400 gives a content width of 390, where the last
        // button begins.
        const double contentWidth = pieces.back()->frame().maxX() - 15 + 5;
        EXPECT_EQ(editor->inputPannel().contentSize().width, contentWidth);
        EXPECT_EQ(editor->lastButton().frame(), kit::Rect::make(contentWidth, 0, 1000, 50));
        const double w = editor->bounds().width();
        EXPECT_EQ(editor->inputPannel().frame(), kit::Rect::make(0, 30, w - 40, 50));
        EXPECT_EQ(editor->clearButton().frame(), kit::Rect::make(w - 40, 30, 40, 50));
    }
}

TEST_F(TemplateEditorTest, PieceWidthFollowsItsText)
{
    start("iphone-se", 3, Array { "" });
    open();
    const auto* piece = dynamic_cast<FileTemplateTextFieldButton*>(editor->components().front().get());
    ASSERT_NE(piece, nullptr);
    const kit::Font font = popup_resources::font("HelveticaNeue-Light", 16);
    for (const char* text : { "", "i", "Kitchen plan of the ground floor in the north wing" }) {
        SCOPED_TRACE(text);
        // The text is read again before each backspace, so the loop works for any earlier text and
        // sends no backspace to an empty piece.
        while (!piece->text().empty())
            host->type("\b");
        host->type(text);
        // The text counts as at least 10 points wide, and 18 points on each side make up the 36. A
        // text narrower than 10 therefore gives a piece of 46 points.
        const double textWidth = std::max(FMSDCont::shared().sizeOfString(text, font).width, 10.0);
        EXPECT_EQ(piece->frame().size.width, std::max(textWidth + 36, 30.0));
        EXPECT_EQ(piece->frame().size.height, 40);
        EXPECT_EQ(piece->label()->frame(), kit::Rect::make(18, 5, textWidth, 30));
        EXPECT_EQ(piece->label()->text(), text);
        const kit::Rect cursor = piece->cursor()->frame();
        // With text the cursor stands at the label's right edge. In an empty piece it stands in
        // the middle of the 10-point label, at 18 + 5 = 23.
        EXPECT_EQ(cursor.origin.x, *text ? piece->label()->frame().maxX() : piece->label()->frame().midX());
        EXPECT_EQ(cursor.size, (kit::Size { 1.5, 25 }));
    }
    // A piece longer than the band is scrolled to its end, as far as the content goes, so the
    // text's end and the cursor stay in view.
    settle();
    const auto& band = editor->inputPannel();
    // Offset plus visible width equals the content width only when the band is scrolled as far
    // right as it can go.
    EXPECT_EQ(band.contentOffset().x + band.bounds().width(), band.contentSize().width);
    // The cursor's frame is relative to its piece, so the piece's origin is added to compare it
    // with the band's content.
    EXPECT_LT(piece->frame().origin.x + piece->cursor()->frame().maxX(), band.contentSize().width);
}

TEST_F(TemplateEditorTest, TagBarSortsItsTagsAndSlidesThemIntoPlace)
{
    start("iphone-se", 3, Array { "", 40, "" });
    open();
    auto& bar = editor->keyboardToolbar();
    EXPECT_EQ(bar.frame().size.height, 50);
    // Walks the buttons from left to right with a 10-point gap before, between and after them, and
    // requires strictly rising tag numbers. Buttons 60 and 80 wide start at 10 and 80 and give a
    // content width of 170.
    const auto checkPlaces = [&bar] {
        const auto& shown = bar.tagButtons();
        double x = 10;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(shown[i]->tag());
            if (i > 0) {
                EXPECT_LT(shown[i - 1]->tag(), shown[i]->tag());
            }
            EXPECT_EQ(shown[i]->frame().origin.x, x);
            EXPECT_EQ(shown[i]->frame().midY(), 25);
            EXPECT_EQ(shown[i]->frame().size.height, 35);
            x = shown[i]->frame().maxX() + 10;
        }
        EXPECT_EQ(bar.scrollView().contentSize().width, x);
    };
    checkPlaces();
    host->type("\b"); // Folder goes back to the bar, after Project
    // The frames must already be the final ones here, although the buttons are still sliding:
    // frame is the layer's target, while its presentation shows the moving position.
    checkPlaces();
    auto folder = editor->getTagButtonForType(40);
    ASSERT_EQ(folder->superview(), &bar.scrollView());
    auto date = editor->getTagButtonForType(50);
    EXPECT_TRUE(date->layer().isAnimating());
    // The two steps enclose the duration of the slide: still running after 0.19 seconds, finished
    // by 0.21.
    host->advance(0.19);
    EXPECT_TRUE(date->layer().isAnimating());
    host->advance(0.02);
    EXPECT_FALSE(date->layer().isAnimating());
    EXPECT_EQ(date->layer().presentation().position, date->layer().position());
}

TEST_F(TemplateEditorTest, PresetRowsFormOneGroupUnderThePreview)
{
    for (const char* profile : { "iphone-se", "ipad" }) {
        SCOPED_TRACE(profile);
        start(profile, 0, Array { "", 40, "" });
        editor->layoutIfNeeded();
        const bool iPad = std::string(profile) == "ipad";
        const double w = editor->bounds().width();
        EXPECT_EQ(editor->previewLabel().frame(), kit::Rect::make(55, 87.5, w - 60, 30));
        FMSettingsButton* rows[] = { &editor->template1(), &editor->template2(), &editor->template3() };
        const int positions[]
            = { FMSettingsButton::kPositionFirst, FMSettingsButton::kPositionMiddle, FMSettingsButton::kPositionLast };
        // The rows follow without gaps, at 142.5, 186.5 and 230.5. On the iPad they form a rounded
        // group inset by 30 points on both sides; on the phone they fill the width with square
        // corners.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i]->type(), 0);
            EXPECT_EQ(rows[i]->position(), positions[i]);
            EXPECT_EQ(rows[i]->rounded(), iPad);
            EXPECT_EQ(rows[i]->frame(),
                iPad ? kit::Rect::make(30, 142.5 + 44 * i, w - 60, 44) : kit::Rect::make(0, 142.5 + 44 * i, w, 44));
        }
    }
}

// The editor as the user sees it on the name-template page: two tags in the band, the preview
// filled, the keyboard up with the unused tags above it.
TEST_F(TemplateEditorTest, EditorWithKeyboardLooksFinished)
{
    struct Scene {
        const char* profile;
        int theme;
    };
    const Scene scenes[] = { { "iphone-se", 0 }, { "iphone-se", 3 }, { "ipad", 0 }, { "ipad", 3 } };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(std::string(scene.profile) + " theme " + std::to_string(scene.theme));
        start(scene.profile, scene.theme, Array { "Plan ", 40, " ", 50, "" });
        open();
        // The typed text goes into the empty last piece, after the date tag, which is why the
        // expected preview ends in "2024v2" without a space.
        host->type("v2");
        settle();
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        const std::string name
            = std::string("template-editor-") + scene.profile + "-theme" + std::to_string(scene.theme) + ".png";
        test::keepArtefact(*png, name.c_str());
        const kit::Image image = kit::Image::decode(*png).value();
        // Frames are in points and the screenshot is in pixels; this is the number of pixels per
        // point, so the same probes work on each device.
        const double scale = image.pixelWidth() / FMSDCont::shared().screenWidth();
        // Takes a point in a view's own coordinates, converts it to the window and then to a
        // screenshot pixel.
        const auto probe = [&](const kit::View& view, kit::Point at) {
            const kit::Point window = view.convertPointToView(at, nullptr);
            return test::pixelAt(image, static_cast<int>(window.x * scale), static_cast<int>(window.y * scale));
        };
        const kit::Color selection = FMSDCont::shared().defaultSelectionColor();
        // The dark band after the pieces, the Folder tag's colour, the bar's dark strip between its
        // first two tags, the white clear button's disc.
        const double w = editor->bounds().width();
        // The point lies 4 points left of the 40-point clear button and 2 points below the band's
        // top edge at 30, away from the pieces.
        EXPECT_TRUE(near(probe(*editor, { w - 44, 32 }), kit::Color::rgb255(63, 62, 68)));
        const auto folder = editor->getTagButtonForType(40);
        EXPECT_TRUE(near(probe(*folder, { 17, 3 }), selection, 30));
        auto& bar = editor->keyboardToolbar();
        const auto& offered = bar.tagButtons();
        ASSERT_GE(offered.size(), 2u);
        // Neighbouring tags are 10 points apart, so 5 points past the first one is the middle of
        // the gap.
        EXPECT_TRUE(near(probe(bar, { offered[0]->frame().maxX() + 5, 25 }), kit::Color::rgb255(40, 40, 43)));
        EXPECT_TRUE(near(probe(*offered[0], { 3, 17 }), selection, 30));
        // The clear button's centre is at w - 20 and 55; the probe is 7 points above it.
        EXPECT_TRUE(near(probe(*editor, { w - 20, 55 - 7 }), kit::Color::white(), 40));
        // The preview's text has ink.
        const kit::Rect preview = editor->previewLabel().frame();
        // The background is sampled close to the label's right end, away from the text that starts
        // on the left, so the test needs no fixed colour for each theme.
        const test::Pixel background = probe(*editor, { preview.maxX() - 2, preview.midY() });
        int inked = 0;
        for (double x = preview.origin.x; x < preview.origin.x + 120; x += 1) {
            const test::Pixel p = probe(*editor, { x, preview.midY() });
            // One sample per point is taken along the middle line over 120 points. It counts as
            // ink when red and green together differ from the background by more than 60, which
            // works for dark text on light and light on dark.
            if (std::abs(p.red - background.red) + std::abs(p.green - background.green) > 60)
                ++inked;
        }
        EXPECT_GT(inked, 10);
        EXPECT_EQ(editor->previewLabel().text(), "Plan <Folder> Mar 7, 2024v2");
    }
}
