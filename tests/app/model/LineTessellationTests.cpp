/*
 * Checks how a line is broken into quads and where its label goes. Each test builds a line input,
 * runs the tessellation into a sink that records the quads, and compares their slots or geometry
 * with the placement returned. The central choice is whether the label fits into a gap in the
 * line; if not, the line stays whole and the label moves beside it. Label position, flipped text,
 * an empty label and the zoom scale each change part of that result.
 */
#include "app/model/LineTessellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The phone's drawing proportions: line width 0.03, arrows in 218ths of it.
LineProportions phoneProportions()
{
    const auto part = [](float numerator) { return 0.03f * (numerator / 218); };
    return { 0.03f, part(743), part(476), part(673), part(219), part(606), part(109), part(432), part(606), part(109),
        part(216) };
}

// Keeps the quads in the order they arrive. The tests compare whole sequences, so the order in
// which pieces are emitted counts as well as their number.
class RecordingSink final : public LineQuadSink {
public:
    void quad(const LineQuad& quad) override { quads.push_back(quad); }

    std::vector<std::int32_t> slots() const
    {
        std::vector<std::int32_t> result;
        for (const auto& quad : quads)
            result.push_back(quad.slot);
        return result;
    }

    std::vector<LineQuad> quads;
};

// A line along +x from the origin with a label 0.3 × 0.1 ("x") at zoom 1 (P = 1) on a phone.
LineDrawInput lineAlongX(float length, std::int32_t shape, std::int32_t labelPosition = 0)
{
    LineDrawInput input;
    input.startPoint = { 0, 0, 0 };
    input.endPoint = { length, 0, 0 };
    input.lineShape = lineShapeFromStored(shape);
    input.labelPosition = lineLabelPositionFromStored(labelPosition);
    input.labelWidth = 0.3f;
    input.labelHeight = 0.1f;
    input.proportions = phoneProportions();
    return input;
}

// A quad is an origin with a length vector and a width vector. The sign of each vector matters,
// because mirrored pieces cover their area from the opposite side.
void expectQuad(const LineQuad& actual, const LineQuad& expected)
{
    EXPECT_EQ(actual.slot, expected.slot);
    for (const auto& [a, e] : { std::pair { actual.origin, expected.origin }, std::pair { actual.length, expected.length },
             std::pair { actual.width, expected.width } }) {
        EXPECT_NEAR(a.x, e.x, 1e-5);
        EXPECT_NEAR(a.y, e.y, 1e-5);
        EXPECT_EQ(a.z, e.z);
    }
}

// Half the label's height plus a margin: 0.05 + 0.0425 = 0.0925 from the line to the label's
// centre.
constexpr float kLabelShift = 0.5f * 0.1f + 0.025f * 1.7f;

} // namespace

TEST(LineTessellation, PiecesOfEachShape)
{
    using Slots = std::vector<std::int32_t>;
    // Slot 8 is a dash, 1 a stretch of solid line and 0 a cap; 4 to 7 are the marks at the ends.
    // Twelve whole dashes fit on a line of length 1.
    const Slots dashes12(12, 8);
    Slots segmentedWhole { 4, 4, 1, 1, 0, 0 };
    segmentedWhole.insert(segmentedWhole.end(), 9, 8);
    Slots segmentedGapped { 4, 4, 1, 1, 0, 0 };
    segmentedGapped.insert(segmentedGapped.end(), 4, 8);
    struct Case {
        const char* what;
        LineDrawInput input;
        Slots slots;
        float labelShift;
    };
    // Shape 0 shows the steps as a line gets shorter. At 1 it has a gap; at 0.3 it is whole with
    // the label beside it; at 0.2 two arrowheads of 0.10225 no longer fit, so slot 5 replaces slot
    // 4. Shapes that draw nothing still return a placement, so their label can be shown.
    const Case cases[] = {
        { "Normal, gapped", lineAlongX(1, 0), { 4, 4, 1, 1, 0, 0 }, 0 },
        { "Normal, label up", lineAlongX(1, 0, 1), { 4, 4, 1 }, kLabelShift },
        { "Normal, label down", lineAlongX(1, 0, 2), { 4, 4, 1 }, -kLabelShift },
        { "Normal, no room for the label", lineAlongX(0.3f, 0), { 4, 4, 1 }, kLabelShift },
        { "Normal, shorter than two arrowheads", lineAlongX(0.2f, 0), { 5, 5, 1 }, kLabelShift },
        { "FlippedArrows, gapped", lineAlongX(1, 1), { 5, 5, 1, 1, 0, 0 }, 0 },
        { "LineArrows, gapped", lineAlongX(1, 2), { 6, 6, 1, 1, 0, 0 }, 0 },
        { "LineArrows, halves shorter than the marks", lineAlongX(0.405f, 2), { 6, 6 }, 0 },
        { "PlusArrows, gapped", lineAlongX(1, 3), { 7, 7, 1, 1, 0, 0 }, 0 },
        { "PlusArrows, whole", lineAlongX(1, 3, 1), { 7, 7, 1 }, kLabelShift },
        { "Vector, gapped", lineAlongX(1, 4), { 4, 1, 1, 0, 0, 0 }, 0 },
        { "Vector, whole", lineAlongX(1, 4, 2), { 4, 1, 0 }, -kLabelShift },
        { "Vector, shorter than the arrow offset", lineAlongX(0.05f, 4, 1), { 4, 0 }, kLabelShift },
        { "Segmented, whole", lineAlongX(1, 5, 1), dashes12, kLabelShift },
        { "Segmented, gapped", lineAlongX(1, 5), Slots(8, 8), 0 },
        { "Segmented, below one dash", lineAlongX(0.07f, 5, 1), {}, kLabelShift },
        { "SegmentedArrows, whole", lineAlongX(1, 6, 1), segmentedWhole, kLabelShift },
        { "SegmentedArrows, gapped", lineAlongX(1, 6), segmentedGapped, 0 },
        { "unknown shape", lineAlongX(0.01f, 7), {}, 0 },
        { "negative shape", lineAlongX(1, -1, 2), {}, -kLabelShift },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        const auto placement = LineTessellation::tessellate(c.input, sink);
        EXPECT_EQ(sink.slots(), c.slots);
        // Even with no quads a placement is required here; only a line without a direction has
        // none.
        ASSERT_TRUE(placement);
        EXPECT_NEAR(placement->offset, c.labelShift, 1e-6);
    }
}

TEST(LineTessellation, NothingForALineWhoseEndsCoincide)
{
    // With equal ends there is no direction to lay pieces along, so each shape must emit nothing
    // and return no placement.
    for (std::int32_t shape = 0; shape <= 7; ++shape) {
        LineDrawInput input = lineAlongX(0, shape);
        input.startPoint = input.endPoint = { 0.4f, -2, 0 };
        RecordingSink sink;
        EXPECT_FALSE(LineTessellation::tessellate(input, sink)) << shape;
        EXPECT_TRUE(sink.quads.empty()) << shape;
    }
}

// Just above its threshold a line makes room for a centred label; just below, the label moves beside
// it and the line is whole. An empty label never breaks the line and stays centred.
TEST(LineTessellation, ThresholdsDecideTheGap)
{
    struct Case {
        std::int32_t shape;
        double threshold; // (label room + the shape's ends) × 1.11 for a 0.3 wide label
        std::int32_t capsWhenGapped;
    };
    // For shape 0 the room is 0.32 and the ends are two parts of 0.10225: (0.32 + 0.2045) × 1.11 ≈
    // 0.58219. Shape 1 counts one such part and shape 6 three, giving 0.46869 and 0.69568.
    const Case cases[] = {
        { 0, 0.58219, 2 },
        { 1, 0.46869, 2 },
        { 2, 0.40203, 0 }, // halves too short for the marks: only the marks
        { 3, 0.44758, 2 },
        { 4, 0.58219, 3 },
        { 6, 0.69568, 2 },
    };
    // Counting caps tells a broken line from a whole one, because each side of the gap gets its
    // own.
    const auto caps = [](const RecordingSink& sink) {
        return std::count_if(sink.quads.begin(), sink.quads.end(), [](const LineQuad& q) { return q.slot == 0; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // A factor of 1.0002 or 0.9998 stays close to the threshold while leaving room for float
        // rounding.
        RecordingSink above;
        const auto gapped = LineTessellation::tessellate(lineAlongX(float(c.threshold * 1.0002), c.shape), above);
        ASSERT_TRUE(gapped);
        EXPECT_EQ(gapped->offset, 0);
        EXPECT_EQ(caps(above), c.capsWhenGapped);

        RecordingSink below;
        const auto beside = LineTessellation::tessellate(lineAlongX(float(c.threshold * 0.9998), c.shape), below);
        ASSERT_TRUE(beside);
        EXPECT_NEAR(beside->offset, kLabelShift, 1e-6);
        // Shape 4 keeps one cap and shape 6 two even when the line is whole; the rest have caps
        // only at a gap.
        EXPECT_EQ(caps(below), c.shape == 4 ? 1 : c.shape == 6 ? 2 : 0);

        // Long enough for a gap, but with nothing to put in it. The pieces must match the whole
        // line just below the threshold, while the label keeps offset 0 instead of moving aside.
        LineDrawInput empty = lineAlongX(float(c.threshold * 1.0002), c.shape);
        empty.labelEmpty = true;
        RecordingSink whole;
        const auto centred = LineTessellation::tessellate(empty, whole);
        ASSERT_TRUE(centred);
        EXPECT_EQ(centred->offset, 0);
        EXPECT_EQ(whole.slots(), below.slots());
    }
}

TEST(LineTessellation, NormalLineGeometry)
{
    const LineProportions k = phoneProportions();
    const float al = k.arrowLength, ah = k.arrowHeight, ao = k.arrow1Offset, lw = k.lineWidth;
    const Vector3f u { 1, 0, 0 };
    const Vector3f n { 0, -1, 0 }; // the direction turned by −90°
    const Vector3f S { 0, 0, 0 };
    const Vector3f E { 1, 0, 0 };

    RecordingSink gapped;
    ASSERT_TRUE(LineTessellation::tessellate(lineAlongX(1, 0), gapped));
    // Distance from either end to the gap: the gap takes 1.1 × 0.32 = 0.352 of the length 1,
    // leaving 0.324 on each side.
    const float g = (1 - 1.1f * 0.32f) / 2;
    // The pieces at the end mirror those at the start by negating their length vectors. Each solid
    // stretch begins ao inside its end and stops at g; a cap half a line width long then reaches
    // from there into the gap.
    const LineQuad expected[] = {
        { 4, S + u * ao, u * -al, n * ah },
        { 4, E - u * ao, u * al, n * ah },
        { 1, S + u * ao, u * (g - ao), n * lw },
        { 1, E - u * ao, u * (ao - g), n * lw },
        { 0, S + u * g, u * (lw / 2), n * lw },
        { 0, E - u * g, u * (-lw / 2), n * lw },
    };
    ASSERT_EQ(gapped.quads.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        expectQuad(gapped.quads[i], expected[i]);
    }

    // Too short for its arrowheads inside: they point outward from the very ends.
    RecordingSink flipped;
    ASSERT_TRUE(LineTessellation::tessellate(lineAlongX(0.2f, 0), flipped));
    ASSERT_EQ(flipped.quads.size(), 3u);
    expectQuad(flipped.quads[0], { 5, S, u * -al, n * ah });
    expectQuad(flipped.quads[1], { 5, { 0.2f, 0, 0 }, u * al, n * ah });
    // The solid line is one quad over the full length, since outward arrowheads take nothing from
    // it.
    expectQuad(flipped.quads[2], { 1, S, { 0.2f, 0, 0 }, n * lw });
}

TEST(LineTessellation, DashesMirrorAroundTheGapAndScaleWithZoom)
{
    const LineProportions k = phoneProportions();
    // Length of one dash at zoom 1. Dashes are at least 1.3 × s apart, which leaves a space of 0.3
    // × s or more between them.
    const float s = 2 * k.lineCloseSegmentLength;
    RecordingSink gapped;
    ASSERT_TRUE(LineTessellation::tessellate(lineAlongX(1, 5), gapped));
    ASSERT_EQ(gapped.quads.size(), 8u);
    const float g = (1 - 1.1f * 0.32f) / 2;
    // Each half holds four dashes spread evenly. The extra 0.3 × s is there because the space
    // after the fourth dash may fall into the gap, so only three spaces have to fit within g.
    const float step = (g + 0.3f * s) / 4;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Dashes are emitted in pairs, one from the start and its mirror image from the end, so
        // even indices belong to the first half.
        expectQuad(gapped.quads[2 * i], { 8, { step * i, 0, 0 }, { s, 0, 0 }, { 0, -k.lineWidth, 0 } });
        expectQuad(gapped.quads[2 * i + 1], { 8, { 1 - step * i, 0, 0 }, { -s, 0, 0 }, { 0, -k.lineWidth, 0 } });
    }

    // At zoom 2 (P = 0.5) every piece is half as large, so twice as many dashes fit.
    LineDrawInput zoomed = lineAlongX(1, 5, 1);
    zoomed.scale = 0.5f;
    RecordingSink half;
    ASSERT_TRUE(LineTessellation::tessellate(zoomed, half));
    // This is one more than twice the 12 dashes at zoom 1, because both counts are rounded down:
    // the exact numbers lie between 12.5 and 13, and between 25 and 26.
    EXPECT_EQ(half.quads.size(), 25u); // 1 / (1.3 × s / 2)
    EXPECT_NEAR(half.quads.front().length.x, s / 2, 1e-7);
    EXPECT_NEAR(half.quads.front().width.y, -k.lineWidth / 2, 1e-7);
}

// "Up" and "Down" keep their side of the line and the text its reading direction, whichever end the
// line was drawn from: the offset's sign and the half turn both follow the flip.
TEST(LineTessellation, LabelPlacementFollowsTheFlip)
{
    struct Case {
        std::int32_t labelPosition;
        bool flipText;
        float shift;
    };
    // Flipping changes the sign of the offset, so position 1 gives 0.0925 unflipped and −0.0925
    // flipped. Position 9 is unknown and behaves like 0, centred.
    const Case cases[] = {
        { 0, false, 0 },
        { 0, true, 0 },
        { 1, false, kLabelShift },
        { 1, true, -kLabelShift },
        { 2, false, -kLabelShift },
        { 2, true, kLabelShift },
        { 9, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.labelPosition << " flipped " << c.flipText);
        LineDrawInput input = lineAlongX(1, 0, c.labelPosition);
        // A vertical line away from the origin shows that the placement uses the midpoint (1, 2)
        // and a unit axis: the line is 2 long, yet the axis is (0, 1).
        input.startPoint = { 1, 1, 0 };
        input.endPoint = { 1, 3, 0 };
        input.flipText = c.flipText;
        RecordingSink sink;
        const auto placement = LineTessellation::tessellate(input, sink);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->origin, (Vector3f { 1, 2, 0 }));
        EXPECT_EQ(placement->axis, (Vector3f { 0, 1, 0 }));
        EXPECT_NEAR(placement->offset, c.shift, 1e-6);
        // The axis keeps running from start to end even when flipped; only this flag and the
        // offset's sign carry the flip.
        EXPECT_EQ(placement->rotated, c.flipText);
    }
}
