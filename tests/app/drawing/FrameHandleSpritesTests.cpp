/*
 * Checks the fading of the frame handles and the placing of their sprites. advanceHandleFade takes
 * the strength by reference, returns the opacity for this frame and lowers a positive strength for
 * the next one, so it has to be called once per drawn frame. frameHandleSprites turns corners,
 * zoom and device kind into sprites in a fixed order, which the test reads by index.
 */
#include "app/drawing/FrameHandleSprites.h"

#include <gtest/gtest.h>

TEST(FrameHandleSprites, FadeFrameCounts)
{
    struct Case {
        float strength;
        int drawnFrames; // -1: steady
        float firstOpacity;
    };
    // A positive strength drops by 0.035 a frame: from 1, frame 29 still has 1 - 28 * 0.035 = 0.02
    // and frame 30 has nothing. The opacity is 0.7 times the size of the strength, capped at 1, so
    // 0.5 and -0.5 both start at 0.35.
    const Case cases[] = {
        { 1, 29, 0.7f },
        { 2, 58, 0.7f },
        { 0.5f, 15, 0.35f },
        { -1, -1, 0.7f },
        { -0.5f, -1, 0.35f },
        { 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        float strength = c.strength;
        EXPECT_FLOAT_EQ(advanceHandleFade(strength), c.firstOpacity);
        int drawn = c.firstOpacity > 0 ? 1 : 0;
        for (int frame = 0; frame < 200; ++frame) {
            if (advanceHandleFade(strength) > 0)
                ++drawn;
        }
        if (c.drawnFrames < 0) {
            EXPECT_EQ(strength, c.strength);
            // The call before the loop and the 200 in it each drew.
            EXPECT_EQ(drawn, 201);
        } else {
            EXPECT_EQ(strength, 0);
            EXPECT_EQ(drawn, c.drawnFrames);
        }
    }
}

TEST(FrameHandleSprites, StrengthTwoHoldsFullOpacityWhileAtLeastOne)
{
    float strength = 2;
    while (strength >= 1) {
        const float before = strength;
        EXPECT_FLOAT_EQ(advanceHandleFade(strength), 0.7f) << before;
    }
    // The loop ends after 29 calls, the last at 2 - 28 * 0.035 = 1.02; the strength is then 0.985
    // and the opacity about 0.69.
    EXPECT_NEAR(advanceHandleFade(strength), 0.7f * (2 - 29 * 0.035f), 1e-5f);
}

TEST(FrameHandleSprites, SpritesKeepTheirScreenSize)
{
    const auto corners = FrameCorners::fromRect(kit::Rect::make(-1, 0.5, 2, 1), 1);
    const Vector3f outwards = normalized(corners.lu - corners.center);
    struct Case {
        float zoom;
        bool iPad;
        float turnOffset, turnHalfSide;
    };
    // Zoom 2 halves both lengths, which keeps the size on screen. The phone's lengths are 1.45
    // times the iPad's: 0.0375 * 1.45 = 0.054375.
    const Case cases[]
        = { { 1, false, 0.0145f, 0.054375f }, { 2, false, 0.00725f, 0.0271875f }, { 1, true, 0.01f, 0.0375f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << (c.iPad ? " iPad" : " phone"));
        const auto sprites = frameHandleSprites(corners, c.zoom, c.iPad);
        const auto& turn = sprites[0];
        EXPECT_EQ(turn.textureType, HandleKind::rotate);
        EXPECT_NEAR(length(turn.center - corners.lu), c.turnOffset, 1e-6f);
        EXPECT_NEAR(dot(normalized(turn.center - corners.lu), outwards), 1, 1e-5f);
        EXPECT_NEAR(length(turn.xAxis), c.turnHalfSide, 1e-6f);
        EXPECT_NEAR(length(turn.yAxis), c.turnHalfSide, 1e-6f);
        // The left side's sprite sits inside the side and points outwards; 7/12 as long along it.
        const auto& left = sprites[1];
        EXPECT_EQ(left.textureType, HandleKind::sideMove);
        EXPECT_GT(left.center.x, corners.lu.x);
        EXPECT_LT(left.xAxis.x, 0);
        EXPECT_NEAR(length(left.yAxis) / length(left.xAxis), 7.0f / 12, 1e-6f);
        EXPECT_EQ(sprites[5].textureType, HandleKind::sizeChange);
        EXPECT_GT(sprites[5].center.x, corners.rd.x);
        // A basis turned clockwise would draw every grip mirrored.
        for (const auto& sprite : sprites)
            EXPECT_GT(cross(sprite.xAxis, sprite.yAxis).z, 0);
    }
}
