/*
 * Exercises the shader programs and texture helpers with real GL drawing, then checks pixels,
 * texture counts and log messages. A small canvas subclass owns the three programs and runs a
 * scene supplied by the test; renderFrame() drives it off the main thread through setup, one frame
 * and teardown, and returns what was presented. GL calls in a scene rely on the canvas's context
 * being current, so textures made there are also deleted there. The live texture count is global,
 * so tests compare it with the value they read at the start.
 */
#include "app/glview/GLView.h"
#include "app/glview/ShaderLinker.h"
#include "app/glview/TextureHelpers.h"
#include "app/glview/TextureObject.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/glview/CanvasTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// A 1-pixel-high image from RGBA pixels (premultiplied), for textures of known colours.
kit::Image imageOf(int width, int height, const std::function<Pixel(int x, int y)>& colour)
{
    std::vector<std::uint8_t> argb;
    // Rows form the outer loop, so the pixels lie row by row from the image's first row.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto [r, g, b, a] = colour(x, y);
            argb.insert(argb.end(), { b, g, r, a }); // ARGB32 words, little-endian
        }
    return kit::Image::fromPixels(width, height, std::move(argb));
}

// Vertices (x, y) of a rectangle in clip space, as a triangle strip, with texture coordinates.
struct Quad {
    std::array<float, 8> positions;
    // Matches the corner order bottom left, bottom right, top left, top right. The upper corners
    // take v = 0, where GL keeps the first uploaded row, so an image appears upright.
    std::array<float, 8> textureCoordinates { 0, 1, 1, 1, 0, 0, 1, 0 };

    // This corner order makes a strip of two triangles that share the diagonal and fill the
    // rectangle.
    Quad(float left, float bottom, float right, float top)
        : positions { left, bottom, right, bottom, left, top, right, top }
    {
    }
};

// An off-screen canvas with the three programs, drawing what the test gives it.
class ProgramCanvas final : public GLView {
public:
    using GLView::GLView;

    std::function<void(ProgramCanvas&)> scene;
    std::unique_ptr<SingleTextureShaderLinker> texture;
    std::unique_ptr<ColorMapTextureShaderLinker> colorMap;
    std::unique_ptr<SingleColorShaderLinker> singleColor;

    // The caller selects the program with useProgram() first. A Quad written directly in the call
    // lives until draw() returns, so its arrays still exist when the vertices are read.
    void draw(ShaderLinker& program, const Quad& quad)
    {
        const auto identity = Matrix4::identity();
        program.setSceneMatrix(identity.m.data());
        // Two floats per vertex with stride 0, meaning tightly packed pairs.
        program.pushPositionCoordinates(2, 0, quad.positions.data());
        // Linkers that are not of this type, such as the plain colour one, have no texture
        // coordinates to receive.
        if (auto* textured = dynamic_cast<SingleTextureShaderLinker*>(&program))
            textured->pushTextureCoordinates(0, quad.textureCoordinates.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

protected:
    bool loadShaders() override
    {
        texture = take(ShaderLinker::create<SingleTextureShaderLinker>("singleTextureShader"));
        colorMap = take(ShaderLinker::create<ColorMapTextureShaderLinker>("colorMapTextureShader"));
        singleColor = take(ShaderLinker::create<SingleColorShaderLinker>("singleColorShader"));
        // Only the first program decides the result. The other two may still be null, which is why
        // renderFrame() checks all three before it draws.
        return texture != nullptr;
    }
    void unloadShaders() override
    {
        texture.reset();
        colorMap.reset();
        singleColor.reset();
    }
    void drawScene() override
    {
        // The canvas can be asked to draw before a test has given it a scene; it then draws
        // nothing of its own.
        if (scene)
            scene(*this);
    }

private:
    // Turns a failed creation into a null pointer and drops the error, so callers test the pointer
    // instead.
    template <typename T> static std::unique_ptr<T> take(kit::Expected<std::unique_ptr<T>> made)
    {
        return made ? std::move(*made) : nullptr;
    }
};

// Runs `scene` in one frame of a 64 × 64 off-screen canvas and answers the presented frame.
kit::gl::FrameImage renderFrame(const std::function<void(ProgramCanvas&)>& scene)
{
    auto canvas = std::make_shared<ProgramCanvas>(kit::Rect::make(0, 0, 64, 64));
    kit::gl::FrameImage presented;
    // Writes to a local variable by reference, so the function waits below for the frame before it
    // returns.
    canvas->framePresented = [&](const kit::Image& image) { presented = test::frameOf(image); };
    EXPECT_TRUE(test::runOffMain([&] {
        // Work queued on a canvas runs in the second cycle after its push, and making the context
        // is such work. The programs therefore exist only after two cycles.
        canvas->performThreadCycle();
        canvas->performThreadCycle();
        // A failed assertion leaves just this lambda; the wait below then reports the absent frame
        // too.
        ASSERT_TRUE(canvas->texture && canvas->colorMap && canvas->singleColor);
        canvas->scene = scene;
        canvas->drawView();
        canvas->performThreadDestruction();
    }));
    EXPECT_TRUE(test::serveMainUntil([&] { return presented.width != 0; })) << "the frame reaches the main thread";
    return presented;
}

TEST(CanvasPrograms, EachProgramDrawsIntoTheClearedFrame)
{
    // Quads use clip space with y pointing up, while the frame's rows count down from the top. A
    // clip point (x, y) lands at pixel ((x + 1) * 32, (1 - y) * 32), so the quad (-1, 0, 0, 1)
    // covers pixels 0 to 32 both ways, the top left quarter.
    const auto frame = renderFrame([](ProgramCanvas& canvas) {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        canvas.singleColor->useProgram();
        canvas.singleColor->setColorWithRed(1, 0, 0, 1);
        canvas.draw(*canvas.singleColor, Quad(-1, 0, 0, 1)); // top left

        auto green = imageOf(1, 1, [](int, int) { return Pixel { 0, 255, 0, 255 }; });
        unsigned greenTexture = 0;
        ASSERT_TRUE(loadTextureFromImage(greenTexture, &green));
        canvas.texture->useProgram(); // commits the initial opaque white
        const float black[] = { 0, 0, 0, 1 };
        canvas.texture->setBlendColor(black); // held back until the next useProgram
        canvas.texture->setTexture(greenTexture);
        canvas.draw(*canvas.texture, Quad(0, 0, 1, 1)); // top right

        auto white = imageOf(1, 1, [](int, int) { return Pixel { 255, 255, 255, 255 }; });
        unsigned whiteTexture = 0;
        ASSERT_TRUE(loadTextureFromImage(whiteTexture, &white));
        canvas.colorMap->useProgram();
        // The white texel selects the foreground, so this quarter comes out yellow; cyan would
        // mean that the two colours were swapped.
        canvas.colorMap->setForegroundColor(1, 1, 0);
        canvas.colorMap->setBackgroundColor(0, 1, 1);
        canvas.colorMap->setTexture(whiteTexture);
        canvas.draw(*canvas.colorMap, Quad(-1, -1, 0, 0)); // bottom left

        canvas.texture->useProgram(); // now the black blend colour applies
        canvas.texture->setTexture(greenTexture);
        // Covers pixels 48 to 64 both ways. Pixel (60, 60) falls inside it, while (40, 40) in the
        // same quarter keeps the blue of the clear.
        canvas.draw(*canvas.texture, Quad(0.5f, -1, 1, -0.5f)); // bottom right corner
        deleteCountedTexture(greenTexture);
        deleteCountedTexture(whiteTexture);
    });
    // The size is asserted before pixels are read, since the positions below assume a frame of 64
    // by 64.
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 64);
    EXPECT_EQ(frame.pixel(16, 16), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(frame.pixel(48, 16), (Pixel { 0, 255, 0, 255 }));
    EXPECT_EQ(frame.pixel(16, 48), (Pixel { 255, 255, 0, 255 }));
    EXPECT_EQ(frame.pixel(40, 40), (Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(frame.pixel(60, 60), (Pixel { 0, 0, 0, 255 }));
}

// Each side grows to the next power of two, 300 to 512 and 200 to 256, and the image must fill the
// whole texture. Merely padded, it would cover 300 / 512 of the width, about 37 of the 64 pixels,
// and pixel 56 would not be green.
TEST(CanvasTextures, NonPowerOfTwoImageIsStretchedOverItsTexture)
{
    const int before = liveTextureCount();
    kit::Size size;
    const auto frame = renderFrame([&](ProgramCanvas& canvas) {
        // Left half red, right half green, 300 × 200 pixels.
        auto image = imageOf(300, 200, [](int x, int) {
            return x < 150 ? Pixel { 255, 0, 0, 255 } : Pixel { 0, 255, 0, 255 };
        });
        auto texture = TextureObject::create(image);
        ASSERT_NE(texture->textureID(), 0u);
        EXPECT_EQ(liveTextureCount(), before + 1);
        unsigned again = 0;
        // A second upload of the same image, made to learn the texture's sides; it is deleted at
        // once so that the count comes out even.
        ASSERT_TRUE(loadTextureFromImage(again, &image, &size));
        deleteCountedTexture(again);
        canvas.texture->useProgram();
        canvas.texture->setTexture(texture->textureID());
        canvas.draw(*canvas.texture, Quad(-1, -1, 1, 1));
    });
    EXPECT_EQ(size, (kit::Size { 512, 256 }));
    EXPECT_EQ(frame.pixel(8, 32), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(frame.pixel(56, 32), (Pixel { 0, 255, 0, 255 }));
    // The texture object goes out of scope at the end of the scene, while the context is still
    // current, so its texture is already gone here.
    EXPECT_EQ(liveTextureCount(), before);
}

TEST(CanvasTextures, PhotoTextureKeepsThePhotosSidesAndTakesTheNextOfThoseSidesIntoItsStorage)
{
    constexpr Pixel red { 255, 0, 0, 255 };
    constexpr Pixel green { 0, 255, 0, 255 };
    struct Step {
        const char* name;
        int width, height;
        Pixel left, right;
        int sideLimit;
        kit::Size sides;
        bool sameTexture;
    };
    // One after another into the same texture name, as a canvas loads photos.
    const Step steps[] = {
        { "first photo", 300, 200, red, green, 2048, { 300, 200 }, false },
        { "another of the same sides", 300, 200, green, red, 2048, { 300, 200 }, true },
        { "larger than the limit", 600, 200, red, green, 256, { 256, 85 }, false },
        { "smaller again", 30, 20, green, red, 256, { 30, 20 }, false },
    };
    const int before = liveTextureCount();
    renderFrame([&](ProgramCanvas& canvas) {
        unsigned texture = 0;
        kit::Size sides;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const auto photo = imageOf(
                step.width, step.height, [&](int x, int) { return x < step.width / 2 ? step.left : step.right; });
            const unsigned previous = texture;
            ASSERT_TRUE(loadPhotoTexture(texture, sides, &photo, step.sideLimit));
            EXPECT_NE(texture, 0u);
            EXPECT_EQ(sides, step.sides);
            // Only reuse is checked. When a texture is replaced, GL may hand out the freed name
            // again, so a different name cannot be demanded.
            if (step.sameTexture) {
                EXPECT_EQ(texture, previous);
            }
            // Stays one above the start at every step, which shows that a replaced texture is
            // deleted and not left behind.
            EXPECT_EQ(liveTextureCount(), before + 1);
            // Blue occurs in none of the photos, so a draw that did nothing cannot pass on the
            // pixels of an earlier step.
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            canvas.texture->useProgram();
            canvas.texture->setTexture(texture);
            canvas.draw(*canvas.texture, Quad(-1, -1, 1, 1));
            Pixel left {};
            Pixel right {};
            // GL counts rows from the bottom, but the colours change only along x, so the
            // direction does not matter here.
            glReadPixels(8, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left.data());
            glReadPixels(56, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right.data());
            EXPECT_EQ(left, step.left);
            EXPECT_EQ(right, step.right);
        }
        deleteCountedTexture(texture);
    });
    EXPECT_EQ(liveTextureCount(), before);
}

TEST(CanvasTextures, TextureSidesArePowersOfTwoCappedAt2048)
{
    struct Case {
        int pixelSide;
        int textureSide;
    };
    // Rounds up to a power of two, with 1 as the smallest result: 200 gives 256 and 256 stays.
    // 3000 would need 4096 and is held at 2048.
    const Case cases[]
        = { { 0, 1 }, { 1, 1 }, { 200, 256 }, { 256, 256 }, { 300, 512 }, { 2048, 2048 }, { 3000, 2048 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelSide);
        EXPECT_EQ(textureSideForPixelSide(c.pixelSide), c.textureSide);
    }
}

TEST(CanvasTextures, DeletingNameZeroChangesNoCount)
{
    test::LogCapture log;
    const int before = liveTextureCount();
    unsigned none = 0;
    // Zero is GL's name for no texture. The call still logs the absent context, but the count must
    // not fall below what is really alive.
    deleteCountedTexture(none);
    EXPECT_EQ(liveTextureCount(), before);
    EXPECT_TRUE(log.contains("released on wrong context")) << "no context is current here";
}

TEST(CanvasTextures, TextureReleasedOffTheDrawThreadIsDeletedThere)
{
    auto canvas = std::make_shared<ProgramCanvas>(kit::Rect::make(0, 0, 8, 8));
    const int before = liveTextureCount();
    std::unique_ptr<TextureObject> texture;
    test::LogCapture log;
    ASSERT_TRUE(test::runOffMain([&] {
        canvas->performThreadCycle();
        canvas->performThreadCycle();
        texture = TextureObject::create(imageOf(4, 4, [](int, int) { return Pixel { 1, 2, 3, 255 }; }));
        // A context can be current on only one thread at a time, so it is let go here for the
        // later run to take up.
        test::leaveContext();
    }));
    EXPECT_EQ(liveTextureCount(), before + 1);
    texture.reset(); // on the main thread, where no context is current
    EXPECT_EQ(liveTextureCount(), before + 1) << "not deleted in a foreign context";
    ASSERT_TRUE(test::runOffMain([&] {
        // Two cycles give queued work its turn before teardown, which discards whatever still
        // waits.
        canvas->performThreadCycle();
        canvas->performThreadCycle();
        canvas->performThreadDestruction();
    }));
    EXPECT_EQ(liveTextureCount(), before);
    EXPECT_FALSE(log.contains("wrong context"));
}

TEST(CanvasPrograms, MissingOrBrokenSourcesFailWithoutAProgram)
{
    auto context = kit::gl::GLContext::create();
    ASSERT_TRUE(context);
    // GL shader calls need a current context, and no canvas provides one in this test.
    ASSERT_TRUE((*context)->makeCurrent());
    test::LogCapture log;
    auto missing = ShaderLinker::create<SingleColorShaderLinker>("noSuchShader");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(log.contains("Failed to load shader string"));
    EXPECT_TRUE(log.contains("Failed to compile vertex shader"));

    // A folder of this test's own: other test programs, of this tree or another, run beside it.
    const test::TempHome home;
    const auto path = home.path() / "broken.fsh";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // compiler reads it. The undeclared name makes compilation fail although the file itself can
    // be read.
    std::ofstream(path) << "void main() { gl_FragColor = undefinedThing; }\n";
    unsigned shader = 0;
    EXPECT_FALSE(ShaderLinker::compileShader(shader, GL_FRAGMENT_SHADER, path.string()));
    // Zero tells the caller that there is no shader object left to use or delete.
    EXPECT_EQ(shader, 0u);
    EXPECT_TRUE(log.contains("Shader compile log:\n"));
    (*context)->clearCurrent();
}

} // namespace
