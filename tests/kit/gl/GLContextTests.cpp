/*
 * Exercises the GL context wrapper, render target read-back, error logging and the frame clock.
 * Tests on the fixture get a new context, current on their thread, before the body runs; the first
 * test makes its own because it passes the context between threads. The drawing tests paint known
 * colours with scissored clears and read them into a FrameImage, whose rows run from the top, and
 * one turns that into an image. The clock tests and the in-place image test need no context.
 */
#include "kit/gl/FrameClock.h"
#include "kit/gl/GLContext.h"
#include "kit/gl/GLError.h"
#include "kit/gl/RenderTarget.h"
#include "tests/support/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

using kit::gl::GLContext;

TEST(GLContext, IsCurrentOnOneThreadAtATime)
{
    auto context = GLContext::create();
    ASSERT_TRUE(context) << context.error().message;
    ASSERT_TRUE((*context)->makeCurrent());
    EXPECT_EQ(GLContext::current(), context->get());

    // Both flags start with the wrong answer, so the checks pass only if the thread really set
    // them.
    bool currentElsewhere = true;
    bool madeCurrentElsewhere = true;
    // Joined at once, so the plain bools can be read afterwards without a race.
    std::thread([&] {
        currentElsewhere = (*context)->isCurrent();
        madeCurrentElsewhere = (*context)->makeCurrent();
    }).join();
    EXPECT_FALSE(currentElsewhere);
    EXPECT_FALSE(madeCurrentElsewhere);

    (*context)->clearCurrent();
    EXPECT_EQ(GLContext::current(), nullptr);
    // With the context released here, another thread can take it. That thread must let go of it
    // again before it ends.
    std::thread([&] {
        madeCurrentElsewhere = (*context)->makeCurrent();
        (*context)->clearCurrent();
    }).join();
    EXPECT_TRUE(madeCurrentElsewhere);
}

// A fatal failure in SetUp keeps the test body from running, so the tests can use the context
// without checking it.
class GLContextTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto made = GLContext::create();
        ASSERT_TRUE(made) << made.error().message;
        context = std::move(*made);
        ASSERT_TRUE(context->makeCurrent());
    }

    std::unique_ptr<GLContext> context;
};

TEST_F(GLContextTest, ExtensionsAreWholeNamesOfTheDriversList)
{
    // glGetString needs a current context, so the list is fetched before the test clears it.
    const std::string list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string first = list.substr(0, list.find(' '));
    ASSERT_FALSE(first.empty());
    struct Case {
        std::string name;
        bool offered;
    };
    // A plain substring search in the driver's list would accept the shortened name and the empty
    // one; only whole names may match.
    const Case cases[] = {
        { first, true },
        { first.substr(0, first.size() - 1), false }, // the start of a name is no name
        { first + "X", false },
        { "", false },
        { "GL_QUILLON_no_such_extension", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context->hasExtension(c.name), c.offered);
    }
    // Asked once: the answers stand with no context current.
    context->clearCurrent();
    EXPECT_TRUE(context->hasExtension(first));
}

TEST_F(GLContextTest, RenderTargetReadsBackClearedColourTopRowFirst)
{
    auto target = kit::gl::RenderTarget::create(64, 32);
    ASSERT_EQ(target->status(), static_cast<unsigned>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(target->width(), 64);
    EXPECT_EQ(target->height(), 32);
    target->bind();
    glViewport(0, 0, 64, 32);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Paint the top rows red: GL counts rows from the bottom.
    glEnable(GL_SCISSOR_TEST);
    // GL rows 24 to 31 are rows 0 to 7 counted from the top. Pixel (3, 2) of the frame is
    // therefore GL row 29 and red, and pixel (60, 30) is GL row 1 and still blue.
    glScissor(0, 24, 64, 8);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    kit::gl::FrameImage frame;
    target->readPixels(frame);
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 32);
    EXPECT_EQ(frame.pixel(3, 2), (std::array<std::uint8_t, 4> { 255, 0, 0, 255 }));
    EXPECT_EQ(frame.pixel(60, 30), (std::array<std::uint8_t, 4> { 0, 0, 255, 255 }));

    // The 2 is the scale: 64 by 32 pixels become an image of 32 by 16 points.
    const auto image = kit::gl::imageFromFrame(frame, 2);
    EXPECT_EQ(image.size(), (kit::Size { 32, 16 }));
    std::vector<std::uint8_t> rgba;
    image.copyPremultipliedRGBA(rgba);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<std::uint8_t> { 255, 0, 0, 255 }))
        << "the image's first row is the frame's top row";

    const auto* buffer = frame.pixels.data();
    target->readPixels(frame);
    EXPECT_EQ(frame.pixels.data(), buffer) << "the read-back buffer is reused";

    // A let-go image's buffer, of any size, takes the next frame in place of a new one.
    for (const std::size_t reusedSize : { std::size_t(64 * 32 * 4), std::size_t(16) }) {
        SCOPED_TRACE(reusedSize);
        // The filler differs from both painted colours, so bytes left unwritten would show in the
        // comparison.
        std::vector<std::uint8_t> reused(reusedSize, 0xEE);
        const auto* reusedBuffer = reused.data();
        const auto again = kit::gl::imageFromFrame(frame, 2, std::move(reused));
        EXPECT_EQ(again.pixels().size(), image.pixels().size());
        EXPECT_TRUE(std::equal(again.pixels().begin(), again.pixels().end(), image.pixels().begin()));
        // Only the buffer of 8192 bytes fits exactly. The one of 16 bytes has to grow and may
        // move, so its address is not checked.
        if (reusedSize == image.pixels().size()) {
            EXPECT_EQ(again.pixels().data(), reusedBuffer) << "written in place";
        }
    }
}

TEST(FrameImage, TurnedInPlaceHoldsTheCopysPixelsInTheBufferItWasReadInto)
{
    // Odd and even heights: the middle row of an odd one is turned where it stays.
    for (const int height : { 1, 2, 5, 6 }) {
        SCOPED_TRACE(height);
        kit::gl::FrameImage frame { 3, height, {} };
        // Multiplying by 7 keeps all bytes distinct modulo 256, and the largest frame has just 72
        // of them, so a row or pixel in the wrong place shows.
        for (int index = 0; index < 3 * height * 4; ++index)
            frame.pixels.push_back(static_cast<std::uint8_t>(index * 7 + 1));
        // The copy is made first, as the move below gives the frame's pixels away.
        const auto copied = kit::gl::imageFromFrame(frame, 2);
        const auto* buffer = frame.pixels.data();
        const auto turned = kit::gl::imageFromFrame(std::move(frame), 2);
        EXPECT_EQ(turned.pixels().data(), buffer) << "no second buffer";
        EXPECT_TRUE(std::ranges::equal(turned.pixels(), copied.pixels()));
        EXPECT_EQ(turned.size(), copied.size());
    }
}

TEST_F(GLContextTest, RenderTargetReadsAPartAsTheWholeFrameHoldsIt)
{
    auto target = kit::gl::RenderTarget::create(64, 32);
    ASSERT_EQ(target->status(), static_cast<unsigned>(GL_FRAMEBUFFER_COMPLETE));
    target->bind();
    // Every pixel its own colour, so a part read from the wrong place or turned cannot pass.
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            glScissor(x, y, 1, 1);
            // Red rises with x and green with y, by about 4 and 8 byte steps per pixel, so
            // neighbours stay distinct after rounding to 8 bits.
            glClearColor(x / 63.0f, y / 31.0f, (x + y) % 2 ? 1.0f : 0.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
    kit::gl::FrameImage whole;
    target->readPixels(whole);

    // The whole frame, the top left corner, the bottom right corner (54 + 10 = 64, 27 + 5 = 32),
    // an inner part of odd width, and the last column alone.
    const kit::Rect parts[] = {
        kit::Rect::make(0, 0, 64, 32),
        kit::Rect::make(0, 0, 10, 5),
        kit::Rect::make(54, 27, 10, 5),
        kit::Rect::make(7, 3, 33, 20),
        kit::Rect::make(63, 0, 1, 32),
    };
    // One image serves all parts, so each read must also set the size anew, as when going from 64
    // by 32 to 10 by 5.
    kit::gl::FrameImage part;
    for (const auto& rect : parts) {
        SCOPED_TRACE(
            testing::Message() << rect.minX() << "," << rect.minY() << " " << rect.width() << "x" << rect.height());
        target->readPixels(part, rect);
        ASSERT_EQ(part.width, static_cast<int>(rect.width()));
        ASSERT_EQ(part.height, static_cast<int>(rect.height()));
        ASSERT_EQ(part.pixels.size(), static_cast<std::size_t>(part.width * part.height * 4));
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x)
                ASSERT_EQ(
                    part.pixel(x, y), whole.pixel(static_cast<int>(rect.minX()) + x, static_cast<int>(rect.minY()) + y))
                    << "at " << x << "," << y;
    }
}

TEST_F(GLContextTest, CheckGLErrorReportsOnePendingErrorPerCall)
{
    test::LogCapture log;
    glEnable(0x1234); // GL_INVALID_ENUM
    // The negative count is an error too, but GL holds the first one until it is read. The first
    // check logs 1280, and the other two find nothing to log.
    glDrawArrays(GL_TRIANGLES, 0, -1); // a second error while the first is pending
    kit::gl::checkGLError();
    kit::gl::checkGLError();
    kit::gl::checkGLError();
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("gl error occured! 1280 (GL_INVALID_ENUM)"));
}

TEST(FrameClock, SteppedClockBeatsOnlyWhenTickedAndStopsOnRequest)
{
    auto clock = kit::gl::FrameClock::createStepped();
    // Passed to each wait as the last beat seen and moved on to the newest one, so two ticks
    // before the wait take it from 0 to 2 in a single call.
    std::uint64_t seen = 0;
    std::stop_source stop;
    clock->tick();
    clock->tick();
    EXPECT_TRUE(clock->waitForBeatAfter(seen, stop.get_token()));
    EXPECT_EQ(seen, 2u) << "missed beats count as one";

    bool woke = true;
    // No tick follows, so only the stop can end this wait; if it did not, the join would hang. The
    // stop may come before or after the thread starts waiting, and both must give false.
    std::thread waiter([&] { woke = clock->waitForBeatAfter(seen, stop.get_token()); });
    stop.request_stop();
    waiter.join();
    EXPECT_FALSE(woke);
}

TEST(FrameClock, PacedClockBeatsByItselfAndEachWaitSeesALaterBeat)
{
    auto clock = kit::gl::FrameClock::createPaced(1000);
    std::uint64_t seen = 0;
    std::stop_source stop;
    std::uint64_t previous = 0;
    for (int beat = 0; beat < 3; ++beat) {
        ASSERT_TRUE(clock->waitForBeatAfter(seen, stop.get_token()));
        EXPECT_GT(seen, previous);
        previous = seen;
    }
    stop.request_stop();
    // Once a stop is requested the wait gives false, even if the clock has beaten again in the
    // meantime.
    EXPECT_FALSE(clock->waitForBeatAfter(seen, stop.get_token()));
}

} // namespace
