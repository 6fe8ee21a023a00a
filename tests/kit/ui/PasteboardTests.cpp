/*
 * Puts text, pictures and raw bytes on the shared pasteboard and checks that each new kind
 * displaces the one before it. Both tests work on the single instance from general() and end by
 * clearing it, so neither leaves content behind for whatever runs next.
 */
#include "kit/ui/Pasteboard.h"

#include <gtest/gtest.h>

using kit::Pasteboard;

TEST(Pasteboard, HoldsOneKindAtATime)
{
    Pasteboard& board = Pasteboard::general();
    board.setString("measure 12.5 cm");
    EXPECT_EQ(board.string(), "measure 12.5 cm");
    EXPECT_EQ(board.types(), std::vector<std::string> { "public.utf8-plain-text" });

    // Two pixels of four bytes each account for the 8 bytes.
    const auto image = kit::Image::fromPixels(2, 1, std::vector<std::uint8_t>(8, 0xff), 2);
    board.setImage(image);
    EXPECT_FALSE(board.string());
    ASSERT_TRUE(board.image());
    EXPECT_EQ(*board.image(), image);

    board.setData({ '%', 'P', 'D', 'F' }, "com.adobe.pdf");
    EXPECT_FALSE(board.image());
    EXPECT_EQ(board.dataForType("com.adobe.pdf"), (std::vector<std::uint8_t> { '%', 'P', 'D', 'F' }));
    EXPECT_FALSE(board.dataForType("public.jpeg"));

    board.clear();
    EXPECT_TRUE(board.types().empty());
}

TEST(Pasteboard, KeepsSeveralPicturesInOrder)
{
    Pasteboard& board = Pasteboard::general();
    const auto white = kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4, 0xff), 1);
    const auto black = kit::Image::fromPixels(2, 1, std::vector<std::uint8_t>(8, 0), 1);
    board.setImages({ white, black });
    EXPECT_EQ(board.images(), (std::vector<kit::Image> { white, black }));
    // With several pictures held, image() gives the first one.
    EXPECT_EQ(board.image(), white);
    EXPECT_EQ(board.types(), std::vector<std::string> { "public.image" });

    board.setString("text");
    EXPECT_TRUE(board.images().empty());
    // A single picture reads back through images() as a list of one.
    board.setImage(black);
    EXPECT_EQ(board.images(), std::vector<kit::Image> { black });
    board.clear();
}
