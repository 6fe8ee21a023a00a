/*
 * Checks the vertex buffers that GeometryMisc builds for arcs, ellipses and rectangles, plain or
 * rounded. Borders come as strips with pairs of vertices, fills as fans around a centre vertex,
 * and the tests check the counts, the closing vertices and the limits for extreme sizes. Expected
 * counts of rounded rectangles are put together from the arc builders, so a change to the arc step
 * moves both sides alike, while the table of fixed counts would notice it.
 */
#include "app/drawing/GeometryMisc.h"

#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

constexpr float kQuarter = std::numbers::pi_v<float> / 2;

TEST(GeometryMisc, VertexCountsFollowTheConstantStep)
{
    struct Case {
        const char* name;
        std::function<GeometryMiscRawBuffer()> build;
        std::uint32_t count;
        std::uint32_t mode;
    };
    // Wraps the builders that fill a buffer passed to them, so that they fit the table beside
    // those that return one.
    const auto into = [](auto builder) {
        GeometryMiscRawBuffer buffer;
        builder(buffer);
        return buffer;
    };
    // A strip has two vertices a step and a fan one plus its centre: 50 steps give 100 and 51, 494
    // steps give 988 and 495. The step is constant along the arc, about 0.0032, so ten times the
    // radius needs about ten times the steps. An empty range leaves a strip nothing and a fan just
    // its centre.
    const Case cases[] = {
        { "quarter strip r 0.1", [] { return GeometryMisc::arcBufferFromAngle(0, kQuarter, 0.1f, 0.01f); }, 100, 5 },
        { "quarter fan r 0.1", [] { return GeometryMisc::arcFillBufferFromAngle(0, kQuarter, 0.1f); }, 51, 6 },
        { "quarter strip r 1", [] { return GeometryMisc::arcBufferFromAngle(0, kQuarter, 1, 0.01f); }, 988, 5 },
        { "quarter fan r 1", [] { return GeometryMisc::arcFillBufferFromAngle(0, kQuarter, 1); }, 495, 6 },
        { "empty angle range strip", [] { return GeometryMisc::arcBufferFromAngle(1, 1, 1, 0.1f); }, 0, 5 },
        { "empty angle range fan", [] { return GeometryMisc::arcFillBufferFromAngle(2, 1, 1); }, 1, 6 },
        { "ellipse 2 x 1 border",
            [&] { return into([](auto& b) { GeometryMisc::elipseBufferWithWidth(2, 1, 0.1f, b); }); }, 3950, 5 },
        { "ellipse 2 x 1 fill", [&] { return into([](auto& b) { GeometryMisc::elipseFillBufferWithWidth(2, 1, b); }); },
            1976, 6 },
        { "rectangle border", [&] { return into([](auto& b) { GeometryMisc::rectBufferWithWidth(2, 1, 0.1f, b); }); },
            10, 5 },
        { "rectangle fill", [&] { return into([](auto& b) { GeometryMisc::rectFillBufferWithWidth(2, 1, b); }); }, 6,
            6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto buffer = c.build();
        EXPECT_EQ(buffer.count, c.count);
        EXPECT_EQ(buffer.vertices.size(), c.count);
        EXPECT_EQ(buffer.mode, c.mode);
    }
}

TEST(GeometryMisc, RectanglesRepeatTheirFirstVertices)
{
    GeometryMiscRawBuffer border;
    GeometryMisc::rectBufferWithWidth(2, 1, 0.2f, border);
    // Four corners make eight vertices; the first pair comes again to close the ring.
    EXPECT_EQ(border.vertices[8], border.vertices[0]);
    EXPECT_EQ(border.vertices[9], border.vertices[1]);
    // The border is centred on the edge: 2 / 2 + 0.2 / 2 = 1.1 and 1 / 2 + 0.2 / 2 = 0.6. Even
    // vertices such as this one lie outside.
    EXPECT_EQ(border.vertices[0], (Vector3f { 1.1f, 0.6f, 0 }));
    EXPECT_EQ(border.textureCoordinates[0], (Vector3f { 0.5f, 1, 0 }));
    EXPECT_EQ(border.textureCoordinates[1], (Vector3f { 0.5f, 0, 0 }));
    GeometryMiscRawBuffer fill;
    GeometryMisc::rectFillBufferWithWidth(2, 1, fill);
    // Vertex 0 is the centre, so the rim closes by repeating vertex 1.
    EXPECT_EQ(fill.vertices[5], fill.vertices[1]);
    EXPECT_EQ(fill.vertices[0], (Vector3f {}));
}

TEST(GeometryMisc, RoundedRectangleHalvesRadiusAndBorderUntilTheyFit)
{
    struct Case {
        float radius;
        float border;
        float builtRadius; // as built: the corner strips of that radius and border
        float builtBorder;
    };
    // On a height of 1 the radius may be at most 0.5: 0.8 is halved to 0.4 and the border goes
    // with it from 0.1 to 0.05, while 0.5 just fits and stays.
    const Case cases[] = { { 0.8f, 0.1f, 0.4f, 0.05f }, { 0.5f, 0.1f, 0.5f, 0.1f }, { 0.2f, 0.1f, 0.2f, 0.1f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        GeometryMiscRawBuffer strip;
        GeometryMisc::roundedRectBufferWithWidth(2, 1, c.border, c.radius, strip);
        std::uint32_t corners = 0;
        std::uint32_t fans = 0;
        for (int i = 0; i < 4; ++i) {
            // Each quarter is counted for itself, because rounding while the angle advances may
            // give quarters different counts.
            corners += GeometryMisc::arcBufferFromAngle(i * kQuarter, (i + 1) * kQuarter, c.builtRadius, c.builtBorder)
                           .count;
            fans += GeometryMisc::arcFillBufferFromAngle(i * kQuarter, (i + 1) * kQuarter, c.builtRadius).count;
        }
        EXPECT_EQ(strip.count, corners + 16);
        // The top edge starts at (X - r, Y + e): the built radius and half the built border.
        const std::size_t topEdge = GeometryMisc::arcBufferFromAngle(0, kQuarter, c.builtRadius, c.builtBorder).count;
        EXPECT_EQ(strip.vertices[topEdge], (Vector3f { 1 - c.builtRadius, 0.5f + c.builtBorder / 2, 0 }));

        GeometryMiscRawBuffer fan;
        GeometryMisc::roundedRectFillBufferWithWidth(2, 1, c.radius, fan);
        EXPECT_EQ(fan.count, fans + 1);
        EXPECT_EQ(fan.mode, 6u);
    }
}

// For radius 1e9 the step in angle is about 3e-12, while neighbouring floats near 1 are about 1e-7
// apart, so adding it would change nothing. The fan then has its centre and one rim vertex.
TEST(GeometryMisc, ZeroSizesEndAndHugeRadiiDoNotHang)
{
    GeometryMiscRawBuffer buffer;
    GeometryMisc::roundedRectBufferWithWidth(0, 1, 0.1f, 0.5f, buffer);
    EXPECT_EQ(buffer.vertices.size(), buffer.count);
    GeometryMisc::elipseBufferWithWidth(0, 0, 0.1f, buffer);
    EXPECT_EQ(buffer.vertices.size(), buffer.count);
    // A step far below the angle's precision would never advance it: the arc ends at once.
    EXPECT_EQ(GeometryMisc::arcFillBufferFromAngle(1, 1.5f, 1e9f).count, 2u);
}

TEST(GeometryMisc, PlanarCrossProduct)
{
    // Positive when the second vector lies counterclockwise from the first; swapping the two flips
    // the sign.
    EXPECT_EQ(GeometryMisc::crossProductZComponent({ 1, 0, 0 }, { 0, 1, 0 }), 1);
    EXPECT_EQ(GeometryMisc::crossProductZComponent({ 0, 1, 0 }, { 1, 0, 0 }), -1);
}

TEST(GeometryMisc, ClearKeepsCountAndMode)
{
    GeometryMiscRawBuffer buffer;
    GeometryMisc::elipseFillBufferWithWidth(1, 1, buffer);
    const auto count = buffer.count;
    buffer.clear();
    EXPECT_TRUE(buffer.vertices.empty());
    // After clear() the count no longer matches vertices.size(), so code that walks the vertices
    // must not rely on it.
    EXPECT_EQ(buffer.count, count);
    EXPECT_EQ(buffer.mode, 6u);
}

} // namespace
