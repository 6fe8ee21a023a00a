#include "app/drawing/ArcDrawing.h"

#include "app/glview/ShaderLinker.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

constexpr RGBAColor kRedInk { 1, 0, 0, 1 };
constexpr RGBAColor kGreen { 0, 1, 0, 1 };

using test::clockwise;

struct Arc {
    Vector3f center;
    Vector3f origin;
    Vector3f end;
};

// An arc after its full refresh, with a label of (w, h) that is to sit on the arc when it fits.
ArcDrawing::Input inputFor(const Arc& arc, std::int32_t shape, float labelWidth, float labelHeight)
{
    ArcDrawing::Input input;
    ArcGeometry& g = input.geometry;
    g.center = arc.center;
    g.origin = arc.origin;
    g.end = arc.end;
    g.getAngle();
    g.getRadius();
    g.getCentralRotation();
    g.updateDerivedPoints();
    g.checkTextPosition(labelWidth, labelHeight, ArcGeometry::kLabelOnArc);
    input.arcShape = arcShapeFromStored(shape);
    input.labelWidth = labelWidth;
    input.labelHeight = labelHeight;
    input.labelOnArc = labelHeight > 0 && g.internalLabelPosition == ArcGeometry::kLabelOnArc;
    input.foreground = kRedInk;
    input.background = kGreen;
    return input;
}

Arc legsAt(double degrees, float legLength)
{
    return { { 0, 0, 0 }, clockwise(0) * legLength, clockwise(degrees) * legLength };
}

const ArcDrawing::Pass* passNamed(const ArcDrawing& drawing, const std::string& part)
{
    const auto& passes = drawing.passes();
    const auto found = std::find_if(passes.begin(), passes.end(), [&](const auto& p) { return p.part == part; });
    return found == passes.end() ? nullptr : &*found;
}

Vector3f vertexAt(const ArcDrawing::Pass& pass, int index)
{
    const auto i = static_cast<std::size_t>(4 * index);
    return { pass.vertices[i], pass.vertices[i + 1], 0 };
}

// The smallest angle between the bisector and any vertex of the band, seen from the centre.
double closestBandAngleToBisector(const ArcDrawing& drawing, const ArcDrawing::Input& input)
{
    const ArcDrawing::Pass& band = *passNamed(drawing, "band");
    double closest = std::numbers::pi;
    for (int i = 0; i < band.vertexCount(); ++i) {
        const Vector3f direction = normalized(vertexAt(band, i) - input.geometry.center);
        closest = std::min(
            closest, double(std::acos(std::clamp(dot(direction, input.geometry.centralRotation), -1.0f, 1.0f))));
    }
    return closest;
}

} // namespace

// The end pieces turn inward on an acute arc whose chord is too short, for shapes 1 and 2 only, and
// the band then runs to the legs; shape 2 draws its legs translucent and without a gap.
TEST(ArcDrawing, SwitchesEndPiecesOutwardOrInverted)
{
    using Mode = ArcDrawing::EndPieceMode;
    struct Case {
        const char* name;
        std::int32_t shape;
        double degrees;
        float legs;
        Mode mode;
        int texture;
        bool bandShortened;
        float legAlpha;
        bool legGap;
    };
    const Case cases[] = {
        { "shape 1, short chord", 1, 30, 1, Mode::inverted, 11, false, 1, true },
        { "shape 1, long chord", 1, 30, 2, Mode::outward, 10, true, 1, true },
        { "shape 2, short chord", 2, 30, 1, Mode::inverted, 5, false, 0.3f, false },
        { "shape 2, long chord", 2, 30, 2, Mode::outward, 12, true, 0.3f, false },
        { "shape 0 never switches", 0, 30, 1, Mode::plain, 9, false, 1, true },
        { "reflex never switches", 1, 200, 0.2f, Mode::outward, 10, true, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = inputFor(legsAt(c.degrees, c.legs), c.shape, 0.1f, 0.05f);
        const ArcDrawing drawing(input);
        EXPECT_EQ(drawing.endPieceMode(), c.mode);
        for (const char* part : { "end piece outline", "end piece fill" }) {
            ASSERT_NE(passNamed(drawing, part), nullptr);
            EXPECT_EQ(passNamed(drawing, part)->textureSlot, c.texture);
        }
        // The band's first outer vertex lies on the origin leg unless the band is shortened there.
        const Vector3f first = normalized(vertexAt(*passNamed(drawing, "band"), 0) - input.geometry.center);
        EXPECT_EQ(dot(first, normalized(input.geometry.origin)) < 0.9999f, c.bandShortened);

        const ArcDrawing::Pass& leg = *passNamed(drawing, "end leg");
        EXPECT_EQ(leg.blendAlpha, c.legAlpha);
        EXPECT_EQ(passNamed(drawing, "band")->blendAlpha, 1);
        EXPECT_EQ(leg.strips, (std::vector<int> { 5, 4 }));
        EXPECT_EQ(vertexAt(leg, 3) != vertexAt(leg, 5), c.legGap);
    }
}

// A label on the arc opens the band around the bisector and closes both sides with caps; a label
// elsewhere, or no text, leaves the band in one piece through the bisector.
TEST(ArcDrawing, OpensTheBandAroundALabelOnTheArc)
{
    struct Case {
        const char* name;
        float width;
        float height;
        bool opened;
    };
    const Case cases[] = {
        { "label on the arc", 0.3f, 0.2f, true },
        { "label too wide falls back to the leg", 3.0f, 0.2f, false },
        { "empty text", 0, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = inputFor(legsAt(90, 2), 0, c.width, c.height);
        const ArcDrawing drawing(input);
        EXPECT_EQ(passNamed(drawing, "band caps") != nullptr, c.opened);
        const double gap = closestBandAngleToBisector(drawing, input);
        if (c.opened) // about 1.2 label heights across the bisector, at the radius
            EXPECT_GT(gap, 0.9 * std::atan(0.6 * c.height / input.geometry.currentRadius));
        else
            EXPECT_LT(gap, 0.01);
        // Quads follow one another about 0.01 × u along the arc.
        const auto& band = *passNamed(drawing, "band");
        EXPECT_GT(band.strips.size(),
            static_cast<std::size_t>(0.9 * (std::numbers::pi / 2) * 1 / 0.01 * (c.opened ? 0.8 : 1)));
    }
}

TEST(ArcDrawing, PlacesTheLabelBesideItsLegOrAlongTheBisector)
{
    auto input = inputFor(legsAt(90, 2), 1, 0.3f, 0.2f);
    const ArcDrawing onArc(input);
    EXPECT_EQ(onArc.label().origin, input.geometry.labelPosition);
    EXPECT_NEAR(dot(onArc.label().xAxis, input.geometry.centralRotation), 1, 1e-6);

    input.geometry.checkTextPosition(0.3f, 0.2f, ArcGeometry::kLabelAtOriginLeg);
    input.geometry.flipText = true;
    const ArcDrawing atLeg(input);
    const auto& label = atLeg.label();
    // Beside the middle of the origin leg (+x, length 2), 0.6 × h off it, not along it.
    EXPECT_NEAR(label.origin.x, 1, 1e-6);
    EXPECT_NEAR(label.origin.y, -0.12f, 1e-6);
    EXPECT_EQ(label.xAxis, (Vector3f { -1, 0, 0 }));
    EXPECT_EQ(label.yAxis, (Vector3f { 0, -1, 0 }));
}

// One frame drawn headless with every segment texture a plain white: the foreground shows on the
// band and the legs, and the gap for the label on the arc stays clear.
TEST(ArcDrawing, DrawsAFrameWithTheBandOpenAtTheLabel)
{
    auto canvas = test::ModelTestCanvas::make(256, 256);
    const Arc arc { { -0.6f, -0.6f, 0 }, { -0.6f, 0.8f, 0 }, { 0.8f, -0.6f, 0 } }; // 90°, radius 0.7
    auto pixel = [](Vector3f gl) {
        std::array<std::uint8_t, 4> rgba {};
        glReadPixels(static_cast<int>((gl.x + 1) * 128), static_cast<int>((gl.y + 1) * 128), 1, 1, GL_RGBA,
            GL_UNSIGNED_BYTE, rgba.data());
        return std::array<int, 4> { rgba[0], rgba[1], rgba[2], rgba[3] };
    };
    const Vector3f onBand = arc.center + Vector3f { 0.342f, 0.940f, 0 } * 0.7f; // 20° from the origin leg
    const Vector3f atBisector = arc.center + Vector3f { 0.7071f, 0.7071f, 0 } * 0.7f;
    const Vector3f onLeg = arc.center + Vector3f { 0.35f, 0, 0 };
    const std::array red { 255, 0, 0, 255 };
    const std::array clear { 0, 0, 0, 255 };

    ASSERT_TRUE(canvas->onDrawThread([&] {
        GLuint white = 0;
        const std::array<std::uint8_t, 4> texel { 255, 255, 255, 255 };
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        auto frame = [&](float labelHeight) {
            glBindFramebuffer(GL_FRAMEBUFFER, canvas->mainFrameBuffer());
            glViewport(0, 0, 256, 256);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            ArcDrawing(inputFor(arc, 0, 0.3f, labelHeight))
                .perform(*canvas->shaderLinkercolorMapTexture(), Matrix4::identity(), [&](int) { return white; });
        };

        frame(0.2f);
        EXPECT_EQ(pixel(onBand), red);
        EXPECT_EQ(pixel(onLeg), red);
        EXPECT_EQ(pixel(atBisector), clear);

        frame(0); // no text: the band runs through
        EXPECT_EQ(pixel(atBisector), red);
        glDeleteTextures(1, &white);
    }));
    ASSERT_TRUE(canvas->tearDown());
}

namespace {

// The passes drawn the plain way, each strip or fan a draw call of its own.
void drawStripByStrip(ColorMapTextureShaderLinker& program, const ArcDrawing& drawing, GLuint texture)
{
    constexpr int kStride = 4 * sizeof(float);
    for (const ArcDrawing::Pass& pass : drawing.passes()) {
        const float blend[4] = { 1, 1, 1, pass.blendAlpha };
        program.setBlendColor(blend);
        program.useProgram();
        program.setForegroundColorArr4(pass.foreground.data());
        program.setBackgroundColorArr4(pass.background.data());
        program.setTexture(texture);
        program.setSceneMatrix(Matrix4::identity().m.data());
        program.pushPositionCoordinates(2, kStride, pass.vertices.data());
        program.pushTextureCoordinates(kStride, pass.vertices.data() + 2);
        int first = 0;
        for (const int count : pass.strips) {
            glDrawArrays(pass.fan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP, first, count);
            first += count;
        }
    }
}

} // namespace

// Drawing a pass's strips together must not move a pixel: every arc shape, with and without the
// band opened for a label, acute, right and reflex, blended over a textured ramp so that a stray
// triangle, a turned one or a shifted texture coordinate would show.
TEST(ArcDrawing, DrawsThePixelsOfItsStripsDrawnOneByOne)
{
    struct Case {
        const char* name;
        std::int32_t shape;
        double degrees;
        float labelWidth;
        float labelHeight;
    };
    const Case cases[] = {
        { "shape 0, label on the arc", 0, 90, 0.3f, 0.2f },
        { "shape 1, no text", 1, 90, 0, 0 },
        { "shape 1, acute with inverted end pieces", 1, 30, 0.1f, 0.05f },
        { "shape 2, translucent legs", 2, 60, 0.3f, 0.1f },
        { "shape 1, reflex", 1, 250, 0.1f, 0.05f },
    };
    constexpr int kSide = 256;
    auto canvas = test::ModelTestCanvas::make(kSide, kSide);
    ASSERT_TRUE(canvas->onDrawThread([&] {
        // Red and alpha run across the texture, linearly filtered, so every texture coordinate counts.
        constexpr int kRamp = 8;
        std::array<std::uint8_t, 4 * kRamp * kRamp> ramp {};
        for (int i = 0; i < kRamp * kRamp; ++i) {
            const auto x = static_cast<std::uint8_t>(i % kRamp * 32);
            const auto y = static_cast<std::uint8_t>(i / kRamp * 32);
            std::copy_n(std::array<std::uint8_t, 4> { x, 0, 0, static_cast<std::uint8_t>(255 - y) }.begin(), 4,
                ramp.begin() + 4 * i);
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kRamp, kRamp, 0, GL_RGBA, GL_UNSIGNED_BYTE, ramp.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        auto frame = [&](const std::function<void()>& draw) {
            glBindFramebuffer(GL_FRAMEBUFFER, canvas->mainFrameBuffer());
            glViewport(0, 0, kSide, kSide);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            draw();
            std::vector<std::uint8_t> pixels(4 * kSide * kSide);
            glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            return pixels;
        };
        const auto cleared = frame([] {});
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const ArcDrawing drawing(inputFor(legsAt(c.degrees, 0.9f), c.shape, c.labelWidth, c.labelHeight));
            auto& program = *canvas->shaderLinkercolorMapTexture();
            const auto oneByOne = frame([&] { drawStripByStrip(program, drawing, texture); });
            const auto together
                = frame([&] { drawing.perform(program, Matrix4::identity(), [&](int) { return texture; }); });
            EXPECT_NE(oneByOne, cleared);
            EXPECT_TRUE(oneByOne == together);
        }
        glDisable(GL_BLEND);
        glDeleteTextures(1, &texture);
    }));
    ASSERT_TRUE(canvas->tearDown());
}
