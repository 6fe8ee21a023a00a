#include "app/drawing/LoupeDrawObject.h"

#include "app/glview/TextureHelpers.h"
#include "kit/ui/Device.h"
#include "tests/app/foundation/DeviceProfileFixture.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <GLES2/gl2.h>
#include <array>
#include <gtest/gtest.h>

namespace {

// The colour of one pixel of the bound framebuffer.
std::array<int, 4> pixelAt(int x, int y)
{
    std::array<std::uint8_t, 4> rgba {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return { rgba[0], rgba[1], rgba[2], rgba[3] };
}

void clearTo(float red, float green, float blue)
{
    glClearColor(red, green, blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Binds the canvas's own framebuffer over its whole size, cleared to blue.
void bindScreen(test::ModelTestCanvas& canvas)
{
    glBindFramebuffer(GL_FRAMEBUFFER, canvas.mainFrameBuffer());
    glViewport(0, 0, canvas.bufferWidth(), canvas.bufferHeight());
    clearTo(0, 0, 1);
}

} // namespace

TEST(LoupeDrawObject, GlidesToANewPlaceInFourFrames)
{
    LoupeDrawObject loupe(8);
    EXPECT_EQ(loupe.loupePosition(), LoupeDrawObject::kNoPlace);
    EXPECT_EQ(loupe.interpolationFactor(), 1);
    loupe.setCurrentPosition({ 4, 8, 0 }, true); // no place yet: ignored
    loupe.move();
    EXPECT_EQ(loupe.getCurrentPosition(), (Vector3f {}));

    loupe.setLoupePosition(1);
    loupe.setCurrentPosition({ 4, 8, 0 }, true);
    const Vector3f steps[] = { { 1, 2, 0 }, { 2, 4, 0 }, { 3, 6, 0 }, { 4, 8, 0 }, { 4, 8, 0 } };
    for (const Vector3f& expected : steps) {
        loupe.move();
        EXPECT_EQ(loupe.getCurrentPosition(), expected);
    }

    // A jump in the middle of a glide, which then goes on towards its old end.
    loupe.setCurrentPosition({ 0, 0, 0 }, true);
    loupe.move();
    loupe.move();
    loupe.setCurrentPosition({ 10, 10, 0 }, false);
    EXPECT_EQ(loupe.getCurrentPosition(), (Vector3f { 10, 10, 0 }));
    loupe.move();
    EXPECT_EQ(loupe.getCurrentPosition(), (Vector3f { 2.5f, 2.5f, 0 }));
}

TEST(LoupeDrawObject, TextureSideFollowsTheScreensPixelDensity)
{
    struct Case {
        const char* profile;
        std::int32_t side;
    };
    const Case cases[] = { { "iphone-3gs", 256 }, { "iphone-8", 512 }, { "ipad-2", 512 }, { "ipad", 1024 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useDeviceProfile(c.profile);
        EXPECT_EQ(LoupeDrawObject().resolution(), c.side);
    }
    useDeviceProfile(kit::Device::kDefaultProfile);
}

// The canvas's calling order: buffers, the picture rendered into the loupe, then the loupe drawn on
// the screen's framebuffer; the masks outlive the loupe until the GL-bound objects are flushed.
TEST(LoupeDrawObject, RendersIntoItsTextureAndDrawsIt)
{
    auto canvas = test::ModelTestCanvas::make(64, 64);
    ASSERT_TRUE(canvas->onDrawThread([&] {
        auto loupe = std::make_shared<LoupeDrawObject>(32);
        ASSERT_TRUE(loupe->createBuffers());
        EXPECT_TRUE(loupe->buffersCreated());
        EXPECT_TRUE(LoupeDrawObject::masksLoaded());

        loupe->bind();
        loupe->setupViewport();
        loupe->clear();
        clearTo(1, 0, 0); // the magnified scene
        loupe->setLoupePosition(0);
        loupe->setCurrentPosition({ 1, 0, 0 }, true);

        bindScreen(*canvas);
        loupe->draw();
        EXPECT_EQ(pixelAt(32, 32), (std::array { 255, 0, 0, 255 }));
        EXPECT_EQ(loupe->getCurrentPosition(), (Vector3f { 0.25f, 0, 0 }));

        loupe->appendMask(); // binds the loupe's framebuffer
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), loupe->framebuffer());
    }));
    ASSERT_TRUE(canvas->tearDown());
    EXPECT_FALSE(LoupeDrawObject::masksLoaded());

    auto next = test::ModelTestCanvas::make(64, 64);
    ASSERT_TRUE(next->onDrawThread([&] {
        auto loupe = std::make_shared<LoupeDrawObject>(32);
        ASSERT_TRUE(loupe->createBuffers());
        EXPECT_TRUE(LoupeDrawObject::masksLoaded());
    }));
    ASSERT_TRUE(next->tearDown());
}

// A texture side the driver cannot attach leaves the loupe without buffers, with nothing kept, and
// drawing it changes no pixel.
TEST(LoupeDrawObject, IncompleteFramebufferKeepsNothingAndDrawsNothing)
{
    auto canvas = test::ModelTestCanvas::make(64, 64);
    ASSERT_TRUE(canvas->onDrawThread([&] {
        auto loupe = std::make_shared<LoupeDrawObject>(0);
        bindScreen(*canvas);
        EXPECT_FALSE(loupe->createBuffers()); // makes the shared masks on the way
        const int texturesBefore = liveTextureCount();
        EXPECT_FALSE(loupe->createBuffers()); // the canvas asks again next frame
        EXPECT_FALSE(loupe->buffersCreated());
        EXPECT_EQ(loupe->framebuffer(), 0u);
        EXPECT_EQ(loupe->texture(), 0u);
        EXPECT_EQ(liveTextureCount(), texturesBefore);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), canvas->mainFrameBuffer());

        loupe->setLoupePosition(0);
        loupe->setCurrentPosition({ 1, 0, 0 }, true);
        loupe->draw();
        loupe->seperateAlphaMask();
        loupe->appendMask();
        EXPECT_EQ(pixelAt(32, 32), (std::array { 0, 0, 255, 255 }));
        EXPECT_EQ(loupe->interpolationFactor(), 0);
    }));
    ASSERT_TRUE(canvas->tearDown());
}
