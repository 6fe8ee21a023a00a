/*
 * Exercises a text label in three respects: the byte segment it is written to and read from, the
 * font size its layout settles on, and the picture and texture made from it. The texture tests
 * share one sequence: change the label, call controlPointTargetEdit to request a texture, run
 * canvas cycles so that the draw thread makes it, then read back pixels, frames or the live
 * texture count. LabelPictureCache::shared() outlives the single label, so a picture made for one
 * label can serve another with the same content.
 */
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LabelPictureCache.h"
#include "app/foundation/FMSDCont.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/glview/TextureHelpers.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Label.h"
#include "tests/support/Patience.h"
#include "tests/support/drawing/ModelTestCanvas.h"
#include "tests/support/glview/CanvasTestSupport.h"
#include "tests/support/model/SegmentTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>

namespace {

// Sets content and colour only; no texture is requested until a test calls controlPointTargetEdit.
// The label is shared because prerenderTexturePictures takes shared owners, and because some tests
// end its life early with reset.
std::shared_ptr<LabelDrawObject> labelWith(const std::string& text, std::int32_t color = 1)
{
    auto label = std::make_shared<LabelDrawObject>();
    label->setText(text);
    label->setShapeColor(color);
    return label;
}

// These 43 bytes come before the nested text part: 3 flags, two 4-byte floats and two rectangles
// of 16 bytes each. That puts the scale factor at offset 3 and the font size at offset 7, the
// offsets that the test of hostile values overwrites.
const std::vector<std::uint8_t> kFixedFields = test::bytes({
    0x00, 0x01, 0x00, // multiline, stroke, inverted
    0x00, 0x00, 0x00, 0x40, // scale factor 2
    0x00, 0x00, 0xF0, 0x41, // font size 30
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x28, 0x41, 0x00, 0x00, 0xA0, 0x41, // frame
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x28, 0x41, 0x00, 0x00, 0xA0, 0x41, // bounds
});

// Joins the parts in the order given, with nothing between them, so any length or marker has to be
// in the parts themselves.
std::vector<std::uint8_t> payloadOf(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> payload;
    for (const auto& part : parts)
        payload.insert(payload.end(), part.begin(), part.end());
    return payload;
}

TEST(LabelDrawObject, NewLabelDefaults)
{
    LabelDrawObject label;
    EXPECT_EQ(label.labelScaleFactor(), 2.0);
    EXPECT_EQ(label.fontSize(), 30);
    EXPECT_TRUE(label.useStroke());
    EXPECT_FALSE(label.multiline());
    EXPECT_FALSE(label.inverted());
    // The font's point size is the nominal size times the scale factor: 30 * 2 = 60.
    EXPECT_EQ(label.systemFont().pointSize(), 60);
    EXPECT_FALSE(label.text());
    EXPECT_FALSE(label.imageFromLayer()) << "nothing to render without text";
}

// Comparing against literal bytes pins the stored format itself. A round trip alone would still
// pass if writing and reading changed together, and segments stored earlier would then no longer
// load.
TEST(LabelSegment, GoldenBytesBothWays)
{
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::vector<std::uint8_t> nested;
    };
    const Case cases[] = {
        { "abc", "abc",
            test::bytes({ 0x04, 0x14, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x61, 0x00,
                0x00, 0x00, 0x62, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00 }) },
        { "no text", std::nullopt, test::bytes({ 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelDrawObject label;
        label.setText(c.text);
        // Only the normal frame is set, yet the expected bytes hold the same rectangle for the
        // bounds: setting the normal frame moves the bounds along with it.
        label.setLabelNormalFrame(kit::Rect::make(0, 1, 10.5, 20));
        const auto segment = label.createRawDataSegment();
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->type(), 3);
        const auto expected = payloadOf({ kFixedFields, c.nested });
        // 43 fixed bytes plus 25 nested ones for "abc" make 68; without text the nested part is 9
        // bytes long, which makes 52.
        EXPECT_EQ(segment->length(), c.text ? 68u : 52u);
        EXPECT_EQ(std::vector<std::uint8_t>(segment->data().begin(), segment->data().end()), expected);

        LabelDrawObject read;
        ASSERT_TRUE(read.loadFromRawDataSegment(RawDataSegment(3, expected)));
        EXPECT_EQ(read.text(), c.text);
        EXPECT_EQ(read.labelNormalFrame(), kit::Rect::make(0, 1, 10.5, 20));
        EXPECT_EQ(read.bounds(), kit::Rect::make(0, 1, 10.5, 20));
        EXPECT_EQ(read.fontSize(), 30);
        EXPECT_EQ(read.labelScaleFactor(), 2);
        EXPECT_TRUE(read.useStroke());
        EXPECT_FALSE(read.multiline());
    }
}

// Every flag, number and rectangle here differs from a new label's default or from its neighbour,
// so a field that is skipped or swapped with another shows up. The numbers are exact in a 4-byte
// float, which is why plain equality works after the round trip.
TEST(LabelSegment, RoundTripsEveryField)
{
    LabelDrawObject label;
    label.setMultiline(true);
    label.setUseStroke(false);
    label.setInverted(true);
    label.setLabelScaleFactor(3);
    label.setFontSize(12.25);
    label.setText("two\nlines");
    label.setLabelNormalFrame(kit::Rect::make(1, 2, 3, 4));
    // Has to follow setLabelNormalFrame, which would otherwise overwrite the bounds with the
    // normal frame.
    label.setBounds(kit::Rect::make(5, 6, 7, 8));
    const auto segment = label.createRawDataSegment();
    ASSERT_TRUE(segment);

    LabelDrawObject read;
    ASSERT_TRUE(read.loadFromRawDataSegment(*segment));
    EXPECT_TRUE(read.multiline());
    EXPECT_FALSE(read.useStroke());
    EXPECT_TRUE(read.inverted());
    EXPECT_EQ(read.labelScaleFactor(), 3);
    EXPECT_EQ(read.fontSize(), 12.25);
    EXPECT_EQ(read.text(), "two\nlines");
    EXPECT_EQ(read.labelNormalFrame(), kit::Rect::make(1, 2, 3, 4));
    EXPECT_EQ(read.bounds(), kit::Rect::make(5, 6, 7, 8)) << "read on the main thread";
    // Writing the loaded label again also covers what the getters above might hide, since the
    // whole segment has to match.
    EXPECT_EQ(read.createRawDataSegment(), segment);
}

TEST(LabelSegment, ReadOffTheMainThreadLeavesBoundsAtTheNormalFrame)
{
    LabelDrawObject label;
    label.setText("x");
    label.setLabelNormalFrame(kit::Rect::make(1, 2, 3, 4));
    label.setBounds(kit::Rect::make(5, 6, 7, 8));
    const auto segment = label.createRawDataSegment();
    auto read = std::make_shared<LabelDrawObject>();
    // The bounds stored in the segment are 5, 6, 7, 8, but a label loaded on another thread keeps
    // 1, 2, 3, 4 from the normal frame. The inner ASSERT_TRUE can only leave the lambda, not the
    // test.
    ASSERT_TRUE(test::runOffMain([&] { ASSERT_TRUE(read->loadFromRawDataSegment(*segment)); }));
    EXPECT_EQ(read->labelNormalFrame(), kit::Rect::make(1, 2, 3, 4));
    EXPECT_EQ(read->bounds(), kit::Rect::make(1, 2, 3, 4));
}

// Two kinds of bad input get different answers. A complete segment with an unusable number loads,
// and that number falls back to its default; a segment that ends too early is refused as a whole,
// leaving the label as it was.
TEST(LabelSegment, HostileValuesTakeDefaultsAndDamageChangesNothing)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::vector<std::uint8_t> value;
    };
    const Case cases[] = {
        { "NaN font size", 7, test::bytes({ 0x00, 0x00, 0xC0, 0x7F }) },
        { "infinite font size", 7, test::bytes({ 0x00, 0x00, 0x80, 0x7F }) },
        { "absurd font size", 7, test::bytes({ 0xCA, 0xF2, 0x49, 0x71 }) },
        { "NaN scale factor", 3, test::bytes({ 0x00, 0x00, 0xC0, 0x7F }) },
        { "zero scale factor", 3, test::bytes({ 0x00, 0x00, 0x00, 0x00 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto payload
            = payloadOf({ kFixedFields, test::bytes({ 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }) });
        // Overwrites four bytes in place, so the payload keeps its length and only the one number
        // is bad.
        std::copy(c.value.begin(), c.value.end(), payload.begin() + static_cast<std::ptrdiff_t>(c.offset));
        auto label = labelWith("fits");
        label->setMultiline(true);
        ASSERT_TRUE(label->loadFromRawDataSegment(RawDataSegment(3, payload)));
        EXPECT_EQ(label->fontSize(), 30);
        EXPECT_EQ(label->labelScaleFactor(), 2);
        label->setText("a text that has to be fitted");
        // Fitting steps down a point at a time, so a bad size must not reach it: NaN fails every
        // ordered comparison, and infinity or a huge float does not change when 1 is subtracted.
        // The lower limit is 4 times the factor of 2, hence 8.
        EXPECT_GE(label->fontSizeToFitMultilineFrame(), 8) << "the fitting ends";
    }

    auto label = labelWith("kept");
    label->setFontSize(12);
    const auto whole
        = payloadOf({ kFixedFields, test::bytes({ 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }) });
    // The cuts fall at four depths of the 52 bytes: nothing at all, inside the bounds (27 to 42),
    // inside the nested part that starts at 43, and one byte short of the end.
    for (std::size_t cut : { std::size_t { 0 }, std::size_t { 40 }, std::size_t { 47 }, whole.size() - 1 }) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(label->loadFromRawDataSegment(RawDataSegment(
            3, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)))));
        // Text and size keep their values from before the call, so a failed load must not leave
        // the fields it had already read in the label.
        EXPECT_EQ(label->text(), "kept");
        EXPECT_EQ(label->fontSize(), 12);
    }
}

TEST(LabelLayout, MultilineFontShrinksByPointsDownToFourTimesTheFactor)
{
    LabelDrawObject label;
    label.setFontSize(25);
    label.setText("several words that wrap over lines");
    struct Case {
        const char* name;
        kit::Rect bounds;
        double size;
    };
    // The search starts at 25 * 2 = 50 and stops at 4 * 2 = 8. The bounds are scaled by the factor
    // too, so the second case offers a box of 10 by 2, too low even for the smallest size, and 8
    // is returned although the text does not fit.
    const Case cases[] = {
        { "fits at once", kit::Rect::make(0, 0, 1000, 1000), 50 },
        { "never fits", kit::Rect::make(0, 0, 5, 1), 8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        label.setBounds(c.bounds);
        EXPECT_EQ(label.fontSizeToFitMultilineFrame(), c.size);
    }
    label.setBounds(kit::Rect::make(0, 0, 200, 40));
    const double fitted = label.fontSizeToFitMultilineFrame();
    EXPECT_LT(fitted, 50);
    EXPECT_GT(fitted, 8);
    EXPECT_EQ(fitted, std::floor(fitted)) << "whole steps from 50";
}

TEST(LabelLayout, MultilineFontIsTheFirstStepDownThatFits)
{
    LabelDrawObject label;
    label.setFontSize(25);
    const std::string text = "several words that wrap over lines";
    label.setText(text);
    const double factor = label.labelScaleFactor();
    // Measures as the fitting has to: the width is limited so that the text wraps, while the
    // height is left practically open so that the result is the height the text really needs.
    const auto height = [&](double size, double width) {
        return FMSDCont::shared().sizeOfString(text, label.systemFont().withSize(size), { width, 100000 }).height;
    };
    // Above the minimum the answer fits; below the nominal size one point larger does not.
    int between = 0;
    for (const double boundsHeight : { 20.0, 30.0, 45.0, 60.0, 90.0, 130.0, 400.0 }) {
        SCOPED_TRACE(boundsHeight);
        const kit::Rect bounds = kit::Rect::make(0, 0, 150, boundsHeight);
        label.setBounds(bounds);
        const double fitted = label.fontSizeToFitMultilineFrame();
        const double width = bounds.width() * factor;
        // At 8 the text may still be too tall, because the search ends there whether it fits or
        // not; only a larger answer promises a fit.
        if (fitted > 8) {
            EXPECT_LE(height(fitted, width), boundsHeight * factor);
        }
        // At 50 no larger size was ever tried, so there is no failed step to check. For an answer
        // of 30, say, size 31 must overflow the box.
        if (fitted < 50) {
            EXPECT_GT(height(fitted + 1, width), boundsHeight * factor);
        }
        between += fitted > 8 && fitted < 50 ? 1 : 0;
    }
    // Guards the loop itself: if all answers were 8 or 50, one of the two checks above would be
    // skipped each time and the test would prove little.
    EXPECT_GE(between, 3) << "most bounds shrink the font part of the way";
}

// A 100 × 100 headless canvas, registered, whose view width is the GL length base.
class LabelTexture : public ::testing::Test {
protected:
    void SetUp() override { canvas = test::ModelTestCanvas::make(100, 100); }
    void TearDown() override
    {
        // Torn down explicitly before the last reference goes, so that a failing teardown is
        // reported by the test.
        EXPECT_TRUE(canvas->tearDown());
        canvas.reset();
    }

    // The label drawn over blue, canvas units straight onto the 100 × 100 frame: R, G, B, A rows
    // from the bottom.
    std::vector<std::uint8_t> drawn(LabelDrawObject& label)
    {
        std::vector<std::uint8_t> pixels(100 * 100 * 4);
        // The lambda fills pixels by reference and the vector is returned straight afterwards, so
        // this relies on the call coming back only once the lambda has run.
        EXPECT_TRUE(canvas->onDrawThread([&] {
            glBindFramebuffer(GL_FRAMEBUFFER, canvas->mainFrameBuffer());
            glViewport(0, 0, 100, 100);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            // Blending for premultiplied colour: the source is added as it is and the frame keeps
            // 1 - alpha of its own. A stroke of 0.1 grey at alpha 0.85 gives about 22 in red and
            // 22 + 255 * 0.15 = 60 in blue.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            matrixSystemLoadIdentity(canvas->projectionMatrix());
            matrixSystemLoadIdentity(canvas->modelMatrix());
            label.draw();
            // A row is 400 bytes, a multiple of GL's default pack alignment of 4, so no padding
            // gets between the rows and the buffer size is exact.
            glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }));
        return pixels;
    }

    std::shared_ptr<test::ModelTestCanvas> canvas;
};

// Pixels whose red, green and blue are each within 60 of `colour`'s.
int pixelsNear(const std::vector<std::uint8_t>& pixels, std::array<int, 3> colour)
{
    int count = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap. The limit is strict: against 255, a value of 196 counts and 195 does not.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        count += std::abs(pixels[i] - colour[0]) < 60 && std::abs(pixels[i + 1] - colour[1]) < 60
            && std::abs(pixels[i + 2] - colour[2]) < 60;
    return count;
}

TEST_F(LabelTexture, TwoRequestsBeforeACycleMakeOneTexture)
{
    // Lets the canvas settle first, so that the count taken next is a baseline the label's
    // textures can be measured against.
    ASSERT_TRUE(canvas->cycle(2));
    const int before = liveTextureCount();
    auto label = labelWith("abc");
    label->controlPointTargetEdit();
    label->setText("abcdef");
    // Replaces the request made for "abc" before a cycle has served it; serving both and keeping
    // both would leave the count at two above the baseline.
    label->controlPointTargetEdit();
    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_EQ(liveTextureCount(), before + 1);
    const double width = label->labelNormalFrame().size.width;
    EXPECT_GT(width, 0);

    // A label that only ever had the final text serves as reference: equal frames show that the
    // texture above came from "abcdef" and not from "abc".
    auto single = labelWith("abcdef");
    single->controlPointTargetEdit();
    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_EQ(single->labelNormalFrame(), label->labelNormalFrame()) << "made from the latest request";
    EXPECT_EQ(liveTextureCount(), before + 2);

    label->setText(std::nullopt);
    label->controlPointTargetEdit();
    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_EQ(liveTextureCount(), before + 1) << "no text clears the texture";

    label.reset(); // a texture of none: nothing queued
    single.reset(); // queues the deletion to the draw thread
    // The deletion waits for the draw thread, so the count can only return to the baseline after
    // further cycles.
    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_EQ(liveTextureCount(), before);
}

TEST_F(LabelTexture, DrawnQuadShowsTextAndStrokeColours)
{
    auto label = labelWith("WWW", 1); // red on a dark stroke
    ASSERT_TRUE(canvas->cycle(2));
    label->controlPointTargetEdit();
    ASSERT_TRUE(canvas->cycle(2));
    const kit::Size glSize = label->getGLFrameSize();
    // GL's visible range from -1 to 1 is 2 units wide and the view is 100 wide, so a label width
    // of 50 becomes a GL width of 1.
    EXPECT_NEAR(glSize.width, 2 * label->labelNormalFrame().size.width / 100, 1e-5);

    const auto pixels = drawn(*label);
    int text = 0;
    int stroke = 0;
    int outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const auto* p = &pixels[static_cast<std::size_t>(4 * (y * 100 + x))];
            if (p[0] > 200 && p[1] < 60 && p[2] < 60)
                ++text;
            // The upper limit on blue keeps out the plain background at 255, the lower one keeps
            // out pure black; the stroke over blue lands near 60.
            if (p[0] < 60 && p[1] < 60 && p[2] > 20 && p[2] < 120)
                ++stroke;
            // The first five columns and the twenty rows at bottom and top must still hold exactly
            // the clear colour; a single touched pixel fails the test.
            if ((x < 5 || y < 20 || y >= 80) && !(p[0] == 0 && p[1] == 0 && p[2] == 255))
                ++outside;
        }
    EXPECT_GT(text, 30) << "text colour";
    EXPECT_GT(stroke, 10) << "dark stroke colour over the blue";
    EXPECT_EQ(outside, 0) << "the quad stays within the label's size";
}

TEST_F(LabelTexture, EveryChangeOfWhatALabelShowsDrawsItsNewPicture)
{
    constexpr std::array<int, 3> red { 255, 0, 0 };
    constexpr std::array<int, 3> green { 0, 255, 0 };
    constexpr std::array<int, 3> darkStroke { 22, 22, 60 }; // 0.1 grey at 0.85 over the blue
    auto label = labelWith("WWW", 1);
    ASSERT_TRUE(canvas->cycle(2));
    struct Step {
        const char* name;
        std::function<void()> change;
        std::array<int, 3> shown, gone;
        bool stroked;
    };
    // Each step draws the label as changed; a picture made before for the same look comes back.
    const Step steps[] = {
        { "red", [] {}, red, green, true },
        { "green", [&] { label->setShapeColor(4); }, green, red, true },
        { "red again", [&] { label->setShapeColor(1); }, red, green, true },
        { "without stroke", [&] { label->setUseStroke(false); }, red, green, false },
        { "other text", [&] { label->setText("-"); }, red, green, false },
    };
    std::vector<int> textPixels;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Requests a texture for the changed look; the picture is drawn only after the cycles that
        // follow.
        label->controlPointTargetEdit();
        ASSERT_TRUE(canvas->cycle(2));
        const auto pixels = drawn(*label);
        textPixels.push_back(pixelsNear(pixels, step.shown));
        EXPECT_GT(textPixels.back(), 10);
        EXPECT_EQ(pixelsNear(pixels, step.gone), 0);
        EXPECT_EQ(pixelsNear(pixels, darkStroke) > 10, step.stroked);
    }
    // Index 3 is "WWW" without stroke. Only the text differs between that step and the last, so
    // the two counts can be compared directly.
    EXPECT_LT(textPixels.back(), textPixels[3] / 2) << "a dash shows less than three W";
}

TEST_F(LabelTexture, StrokeIsLightForBlackTextAndDarkOtherwise)
{
    struct Case {
        std::int32_t color;
        int strokeLevel; // the stroke copy's grey, premultiplied by its alpha
    };
    // The product truncates to 195 for the light stroke and 21 for the dark one, with an alpha of
    // 216. The tolerance of 2 below absorbs differences in rounding.
    const Case cases[] = { { 0, int(0.9 * 0.85 * 255) }, { 5, int(0.1 * 0.85 * 255) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        auto label = labelWith("H", c.color);
        label->controlPointTargetEdit(); // lays the text out
        const auto image = label->strokedTextImage();
        ASSERT_TRUE(image);
        int grey = 0;
        const auto pixels = image->pixels(); // premultiplied B, G, R, A
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            const int blue = pixels[i], green = pixels[i + 1], red = pixels[i + 2], alpha = pixels[i + 3];
            // Requiring equal channels and the stroke's own alpha leaves out the opaque text and
            // the partly covered edge pixels, so only the solid stroke is counted.
            if (std::abs(red - c.strokeLevel) <= 2 && red == green && green == blue
                && std::abs(alpha - int(0.85 * 255)) <= 2)
                ++grey;
        }
        EXPECT_GT(grey, 10);
    }
}

// A picture rendered ahead on the shared pool's workers draws as the one the draw thread renders.
TEST_F(LabelTexture, PictureRenderedAheadDrawsAsTheDrawThreadsOwn)
{
    ASSERT_TRUE(canvas->cycle(2));
    auto own = labelWith("12.5 m", 1);
    own->controlPointTargetEdit();
    ASSERT_TRUE(canvas->cycle(2));
    const auto ownPixels = drawn(*own);
    LabelPictureCache::shared().clear(); // the same content would otherwise find the picture just made

    auto ahead = labelWith("12.5 m", 1);
    ahead->controlPointTargetEdit();
    // Taken before the call, because the list passed to it holds a reference of its own for a
    // while. Once the statement is over, a higher count would mean that something still keeps the
    // label.
    const long held = ahead.use_count();
    std::promise<void> rendered;
    LabelDrawObject::prerenderTexturePictures({ ahead }, [&] { rendered.set_value(); });
    // The workers take what the picture is made from, never the label: were one of them its last
    // owner, the label's end would briefly own its canvas there, away from the canvas's threads.
    EXPECT_EQ(ahead.use_count(), held);
    // Cycling starts only when the picture is reported ready, so the texture step can find it
    // instead of rendering its own. The time limit turns a lost callback into a failure rather
    // than a hang.
    ASSERT_EQ(rendered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(canvas->cycle(2));
    // Compared inside EXPECT_TRUE so that a mismatch does not try to print two vectors of 40,000
    // bytes.
    EXPECT_TRUE(drawn(*ahead) == ownPixels);
}

} // namespace

// The texture step runs on the draw thread while the main thread blocks without serving its run
// loop: nothing of the label's layout or rendering waits for the main thread.
TEST_F(LabelTexture, RendersOnTheDrawThreadWhileTheMainThreadIsBusy)
{
    ASSERT_TRUE(canvas->cycle(2));
    const int before = liveTextureCount();
    auto label = labelWith("12.5 m");
    label->controlPointTargetEdit();
    // The cycles are driven from another thread so that this one is free to block in wait_for,
    // which does not serve the main run loop.
    auto cycles = std::async(std::launch::async, [this] { return canvas->cycle(2); });
    const bool doneWhileBusy = cycles.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Both get and the destructor of a std::async future block until the task ends. If the draw
    // thread is waiting for the main thread, the run loop has to be served here first, or neither
    // would ever return.
    if (!doneWhileBusy) // let a waiting draw thread finish, so the test ends either way
        test::serveMainUntil(
            [&] { return cycles.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience);
    EXPECT_TRUE(doneWhileBusy) << "the draw thread waited for the main thread";
    EXPECT_TRUE(cycles.get());
    EXPECT_EQ(liveTextureCount(), before + 1);
    EXPECT_GT(label->labelNormalFrame().size.width, 0);
}

// The label's own rendering gives the same pixels as a label view of the same text, font, size,
// colour and line settings drawn on the main thread.
TEST(LabelRendering, SamePixelsAsALabelView)
{
    struct Case {
        const char* text;
        bool multiline;
    };
    const Case cases[] = { { "12.5 m", false }, { "a note that wraps over several lines", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = labelWith(c.text, 5);
        label->setMultiline(c.multiline);
        label->setBounds(kit::Rect::make(0, 0, 120, 200));
        label->controlPointTargetEdit(); // no canvas: lays the text out only
        // The stroke is on by default, yet the picture must equal a plain label view:
        // imageFromLayer renders the text alone.
        const auto rendered = label->imageFromLayer();
        ASSERT_TRUE(rendered);

        const double factor = label->labelScaleFactor();
        const kit::Font font = label->systemFont().withSize(
            c.multiline ? label->fontSizeToFitMultilineFrame() : label->fontSize() * factor);
        // Wrapped text is measured within the scaled bounds, 120 * 2 = 240 wide; a single line
        // gets a width it will not reach. The view takes exactly this size, so both pictures
        // should cover the same area.
        const kit::Size size
            = FMSDCont::shared().sizeOfString(c.text, font, { c.multiline ? 120 * factor : 100000, 100000 });
        kit::Label view;
        view.setText(c.text);
        view.setFont(font);
        view.setTextAlignment(kit::TextAlignment::center);
        view.setTextColor(kit::Color::rgb(0, 0.5, 1, 1));
        view.setLineBreakMode(c.multiline ? kit::LineBreakMode::wordWrap : kit::LineBreakMode::clip);
        view.setNumberOfLines(c.multiline ? 0 : 1);
        view.setFrame(kit::Rect::make(0, 0, size.width, size.height));
        kit::BitmapContext bitmap(size, false, 1.0);
        view.drawRect(bitmap.context(), view.bounds());
        const kit::Image expected = bitmap.finishImage();

        // The dimensions are checked first, because pixel data of equal length could also come
        // from a picture of another shape.
        ASSERT_EQ(rendered->pixelWidth(), expected.pixelWidth());
        ASSERT_EQ(rendered->pixelHeight(), expected.pixelHeight());
        EXPECT_TRUE(std::ranges::equal(rendered->pixels(), expected.pixels()));
        int inked = 0;
        // Starts at 3 to visit the alpha byte of each pixel. Two blank pictures would be equal as
        // well, so some of it has to be non-zero.
        for (std::size_t i = 3; i < expected.pixels().size(); i += 4)
            inked += expected.pixels()[i] != 0;
        EXPECT_GT(inked, 50) << "the text shows";
    }
}
