#include "app/glview/GLKMatrixSystem.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/FMSDCont.h"
#include "kit/ui/Device.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace {

constexpr int kSide = 400; // 200 pixels per GL unit

struct Frame {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kSide * kSide * 4);

    std::array<std::uint8_t, 3> at(float x, float y) const
    {
        const int column = static_cast<int>((x + 1) * kSide / 2);
        const int row = static_cast<int>((y + 1) * kSide / 2);
        const auto* p = &pixels[static_cast<std::size_t>(4 * (row * kSide + column))];
        return { p[0], p[1], p[2] };
    }
    bool background(float x, float y) const { return at(x, y) == std::array<std::uint8_t, 3> { 0, 0, 255 }; }
    // Pixels other than the blue background in the box.
    int inked(float left, float right, float bottom, float top) const
    {
        int count = 0;
        for (float x = left; x <= right; x += 1.0f / kSide)
            for (float y = bottom; y <= top; y += 1.0f / kSide)
                count += background(x, y) ? 0 : 1;
        return count;
    }
};

// Lines on a 400 × 400 headless canvas at zoom 1, the GL square −1 to 1 filling it.
class LineDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas = test::ModelTestCanvas::make(kSide, kSide);
        DrawObject::setEditingZoomRef(nullptr);
    }
    void TearDown() override
    {
        lines.clear();
        EXPECT_TRUE(canvas->tearDown());
        canvas.reset();
    }

    // A red line across the middle whose label is a blank: it takes room but shows no ink.
    std::shared_ptr<LineDrawObject> line(std::int32_t shape, std::int32_t labelPosition, Vector3f start = { -0.8f, 0, 0 },
        Vector3f end = { 0.8f, 0, 0 })
    {
        auto made = LineDrawObject::makeWithSourcePoint(start, end);
        made->setLineShape(lineShapeFromStored(shape));
        made->setLabelPosition(lineLabelPositionFromStored(labelPosition));
        made->setShapeColor(1);
        made->setPrefixText(" ");
        canvas->addDrawObject(made);
        lines.push_back(made);
        return made;
    }

    Frame draw(const std::shared_ptr<LineDrawObject>& drawn)
    {
        Frame frame;
        EXPECT_TRUE(canvas->cycle(2)); // the label's texture
        EXPECT_TRUE(canvas->onDrawThread([&] {
            glBindFramebuffer(GL_FRAMEBUFFER, canvas->mainFrameBuffer());
            glViewport(0, 0, kSide, kSide);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND); // as the canvas blends its drawing objects
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            matrixSystemLoadIdentity(canvas->projectionMatrix());
            matrixSystemLoadIdentity(canvas->modelMatrix());
            drawn->draw();
            glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
        }));
        return frame;
    }

    std::shared_ptr<test::ModelTestCanvas> canvas;
    std::vector<std::shared_ptr<LineDrawObject>> lines;
};

// Each shape's ends beside the line (above its half width, so the line itself does not count) and
// the middle of the line, where a centred label opens a gap.
TEST_F(LineDrawing, EachShapeShowsItsEndsAndOpensTheLabelGap)
{
    struct Case {
        std::int32_t shape;
        bool startMark;
        bool endMark;
        bool wholeLineCrossesTheMiddle;
    };
    const Case cases[] = {
        { 0, true, true, true },
        { 1, true, true, true },
        { 2, true, true, true },
        { 3, true, true, true },
        { 4, true, false, true },
        { 5, false, false, false }, // dashes may leave the middle open anyway
        { 6, true, true, false },
    };
    const float beside = 0.03f / 2 + 2.0f / kSide;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const Frame gapped = draw(line(c.shape, 0));
        EXPECT_EQ(gapped.inked(-0.95f, -0.66f, beside, 0.1f) > 0, c.startMark);
        EXPECT_EQ(gapped.inked(0.66f, 0.95f, beside, 0.1f) > 0, c.endMark);
        EXPECT_EQ(gapped.inked(-0.004f, 0.004f, -0.004f, 0.004f), 0) << "the label's gap";
        EXPECT_GT(gapped.inked(-0.6f, -0.3f, -0.01f, 0.01f), 0) << "the line's first half";

        const Frame whole = draw(line(c.shape, 1));
        if (c.wholeLineCrossesTheMiddle) {
            EXPECT_GT(whole.inked(-0.004f, 0.004f, -0.004f, 0.004f), 0) << "no gap beside the label";
        }
    }
}

TEST_F(LineDrawing, ArrowheadsTakeTheColoursOfTheColourIndex)
{
    // The start arrowhead, off the line: its body in red, the colour of index 1, its outline dark.
    const auto reddest = [](const Frame& frame) {
        std::array<std::uint8_t, 3> best { 0, 0, 0 };
        for (float x = -0.8f; x <= -0.71f; x += 1.0f / kSide)
            for (float y = 0.017f; y <= 0.04f; y += 1.0f / kSide)
                if (frame.at(x, y)[0] > best[0])
                    best = frame.at(x, y);
        return best;
    };
    const auto body = reddest(draw(line(0, 1)));
    EXPECT_GT(body[0], 200);
    EXPECT_LT(body[1], 60);
    EXPECT_LT(body[2], 60);

    canvas->picked.push_back(LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 1, 0, 0 }));
    const auto dimmed = reddest(draw(lines.back()));
    EXPECT_LT(dimmed[0], 100) << "dimmed to 30 % while other lines are picked";
    EXPECT_GT(dimmed[2], 150) << "the background shows through";
}

TEST_F(LineDrawing, NothingForCoincidingEndsOrUnknownShapes)
{
    const Frame point = draw(line(0, 0, { 0.2f, 0.2f, 0 }, { 0.2f, 0.2f, 0 }));
    EXPECT_EQ(point.inked(-1, 0.99f, -1, 0.99f), 0);

    const auto labelled = line(7, 0);
    labelled->setPrefixText("W");
    labelled->updateTextLabel();
    const Frame unknown = draw(labelled);
    EXPECT_EQ(unknown.inked(-0.95f, -0.3f, -0.1f, 0.1f), 0) << "no line";
    EXPECT_GT(unknown.inked(-0.1f, 0.1f, -0.1f, 0.1f), 0) << "only the label, centred";
}

// Zoomed in three times, a dashed line across the canvas is more dashes than one draw of the
// canvas takes: the dashes past the first draw's still show, to the line's far end.
TEST_F(LineDrawing, DashesBeyondOneDrawsWorthShowToTheFarEnd)
{
    std::atomic<float> zoom { 3 };
    DrawObject::setEditingZoomRef(&zoom);
    const Frame frame = draw(line(5, 1, { -0.95f, 0, 0 }, { 0.95f, 0, 0 }));
    DrawObject::setEditingZoomRef(nullptr);
    const float window = 0.06f; // a little over two dashes
    for (float left = -0.95f; left + window <= 0.95f; left += window)
        EXPECT_GT(frame.inked(left, left + window, -0.01f, 0.01f), 0) << left;
}

// The same line on a phone and on a tablet: the tablet's is thinner on the canvas, and its arrowheads
// shrink with it, as the user sees them.
TEST_F(LineDrawing, LineAndArrowsFollowTheDevicesLineWidth)
{
    struct Seen {
        int line = 0; // pixels across the line's body
        int arrow = 0; // pixels across the start arrowhead at its widest
    };
    const auto seenOn = [this](const char* device) {
        EXPECT_TRUE(kit::Device::select(device));
        FMSDCont::resetProcessValuesForTesting();
        const Frame frame = draw(line(0, 1));
        const auto across = [&](float x) { return frame.inked(x, x, -0.2f, 0.2f); };
        Seen seen { across(-0.4f), 0 };
        for (float x = -0.8f; x <= -0.6f; x += 1.0f / kSide)
            seen.arrow = std::max(seen.arrow, across(x));
        return seen;
    };
    const Seen phone = seenOn("iphone-8");
    const Seen tablet = seenOn("ipad");
    EXPECT_TRUE(kit::Device::select("iphone-8"));
    FMSDCont::resetProcessValuesForTesting();
    // Line widths of 0.03 and 0.014 canvas units: the tablet's line and arrowheads are well under
    // two thirds of the phone's (pixel rounding keeps the ratio from being exact).
    EXPECT_GT(tablet.line, 0);
    EXPECT_GT(tablet.arrow, tablet.line);
    EXPECT_GT(phone.arrow, phone.line);
    EXPECT_GT(static_cast<double>(phone.line) / tablet.line, 1.8) << phone.line << " / " << tablet.line;
    EXPECT_GT(static_cast<double>(phone.arrow) / tablet.arrow, 1.8) << phone.arrow << " / " << tablet.arrow;
}

} // namespace
