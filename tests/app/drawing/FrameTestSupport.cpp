/*
 * Renders a draw object into the canvas's main framebuffer and hands its pixels to the tests,
 * along with helpers to make test images and compare colours. GL delivers rows from the bottom up
 * as RGBA, while kit images here are built from the top down as BGRA bytes, so png() converts
 * both.
 */
#include "tests/app/drawing/FrameTestSupport.h"

#include "app/drawing/DrawObject.h"
#include "app/glview/GLKMatrixSystem.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace test {

// Only the first three values of the colour are used; the alpha written is 255 whatever the caller
// passes.
kit::Image solidImage(int width, int height, Pixel colour)
{
    std::vector<std::uint8_t> argb;
    for (int i = 0; i < width * height; ++i)
        argb.insert(argb.end(), { colour[2], colour[1], colour[0], 255 }); // ARGB32 words, little-endian
    return kit::Image::fromPixels(width, height, std::move(argb), 1, kit::ImageOrientation::up, true);
}

Pixel RenderedFrame::pixel(int x, int y) const
{
    // Four bytes a pixel: in a frame 64 wide, pixel (8, 32) starts at (32 * 64 + 8) * 4 = 8224.
    // The position is not checked, so it must lie inside the frame.
    const auto at = static_cast<std::size_t>((y * width + x) * 4);
    return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
}

std::vector<std::uint8_t> RenderedFrame::png() const
{
    std::vector<std::uint8_t> argb;
    argb.reserve(rgba.size());
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixel(x, y);
            argb.insert(argb.end(), { p[2], p[1], p[0], 255 }); // ARGB32 words, little-endian
        }
    }
    const auto encoded = kit::Image::fromPixels(width, height, std::move(argb)).pngData();
    EXPECT_TRUE(encoded);
    return encoded ? *encoded : std::vector<std::uint8_t> {};
}

RenderedFrame renderObject(ModelTestCanvas& canvas, DrawObject& object)
{
    RenderedFrame frame;
    // The lambda fills locals by reference and the frame is used right after. If it did not run,
    // the frame stays 0 × 0 and has no pixel to ask for.
    const bool ran = canvas.onDrawThread([&] {
        frame.width = canvas.bufferWidth();
        frame.height = canvas.bufferHeight();
        glBindFramebuffer(GL_FRAMEBUFFER, canvas.mainFrameBuffer());
        glViewport(0, 0, frame.width, frame.height);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        matrixSystemLoadIdentity(canvas.projectionMatrix());
        matrixSystemLoadIdentity(canvas.modelMatrix());
        object.draw();
        // Drawn second, so that the handles lie over the object.
        object.drawControlPoints();
        // Four bytes a pixel make each row a multiple of GL's default pack alignment of 4, so the
        // rows are read without padding.
        frame.rgba.resize(static_cast<std::size_t>(frame.width * frame.height * 4));
        glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    });
    EXPECT_TRUE(ran);
    return frame;
}

bool nearColour(Pixel actual, Pixel expected, int tolerance)
{
    // The tolerance is inclusive: with 3, a red of 188 passes for 191 and 187 does not.
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance)
            return false;
    return true;
}

} // namespace test
