/*
 * Checks turning, scaling and cropping of images down to single pixels, and the measuring of text.
 * Small bitmaps carry a different red level in each pixel. One helper works out the order those
 * levels should have after a turn, another reads the order from the image, and the tests compare
 * the two. Turned and scaled images have to come back upright at scale 1, whatever orientation the
 * input had.
 */
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/ImageExtensions.h"

#include <gtest/gtest.h>

namespace {

using Orientation = kit::ImageOrientation;

// A bitmap whose every pixel has its own red level, so a turn shows where each pixel went.
kit::Image numberedBitmap(int width, int height, Orientation orientation = Orientation::up)
{
    std::vector<std::uint8_t> pixels;
    // Levels run 10, 20, 30 and so on, and stay distinct up to 25 pixels, where they reach 250.
    // The large bitmaps of the scaling test wrap around, but only their sizes are compared.
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), { 0, 0, std::uint8_t(10 + 10 * i), 255 }); // B, G, R, A
    // The bitmap has scale 2 while results are expected at 1, so a function that merely passed the
    // scale on would be noticed.
    return kit::Image::fromPixels(width, height, std::move(pixels), 2, orientation);
}

int redAt(const kit::Image& image, int x, int y)
{
    // A pixel is four bytes with red third, hence the offset of 2. The index takes the rows as
    // packed without padding.
    return image.pixels()[(y * image.pixelWidth() + x) * 4 + 2];
}

// The red levels of the numbered bitmap turned clockwise by `quarterTurns` quarter turns, row by row.
std::vector<int> turnedNumbers(int width, int height, int quarterTurns)
{
    // Goes through the output and looks up where each pixel came from; odd turns swap the sides.
    // One turn of a 2 × 3 bitmap gives 3 × 2. Its first pixel comes from x 0, y 2, which is index
    // 4 and level 50, and the whole result reads 50, 30, 10, 60, 40, 20.
    const bool swapped = quarterTurns % 2 == 1;
    const int outWidth = swapped ? height : width;
    const int outHeight = swapped ? width : height;
    std::vector<int> levels;
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            int sourceX = x, sourceY = y;
            switch (quarterTurns) {
            case 1:
                sourceX = y, sourceY = height - 1 - x;
                break;
            case 2:
                sourceX = width - 1 - x, sourceY = height - 1 - y;
                break;
            case 3:
                sourceX = width - 1 - y, sourceY = x;
                break;
            }
            levels.push_back(10 + 10 * (sourceY * width + sourceX));
        }
    }
    return levels;
}

std::vector<int> levelsOf(const kit::Image& image)
{
    std::vector<int> levels;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            levels.push_back(redAt(image, x, y));
    return levels;
}

} // namespace

TEST(ImageHelpers, RotatesTheStoredBitmapByAngleAndOrientation)
{
    struct Case {
        Orientation orientation;
        int angle;
        int quarterTurns;
    };
    // The turn held in the orientation and the angle add up: right is one quarter, so right with
    // 90 makes two. Negative angles count back from a full turn, which makes -270 equal to 90. An
    // angle between quarters, such as 45, turns nothing.
    const Case cases[] = {
        { Orientation::up, 0, 0 }, { Orientation::up, 90, 1 }, { Orientation::up, -270, 1 },
        { Orientation::up, 180, 2 }, { Orientation::up, -180, 2 }, { Orientation::up, 270, 3 },
        { Orientation::up, -90, 3 }, { Orientation::up, 45, 0 }, { Orientation::up, 360, 0 },
        { Orientation::right, 90, 2 }, { Orientation::right, 270, 0 }, // a total of 360 leaves the bitmap as stored
        { Orientation::down, 0, 2 }, { Orientation::left, 0, 3 },
        { Orientation::upMirrored, 90, 1 }, // mirrored orientations add no turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << int(c.orientation) << ", angle " << c.angle);
        auto turned = HelperFunctions::rotateImage(numberedBitmap(2, 3, c.orientation), c.angle);
        EXPECT_EQ(turned.orientation(), Orientation::up);
        EXPECT_EQ(turned.scale(), 1);
        EXPECT_EQ(levelsOf(turned), turnedNumbers(2, 3, c.quarterTurns));
    }
}

TEST(ImageHelpers, ScalesAndTurnsUpright)
{
    struct Case {
        int width;
        int height;
        Orientation orientation;
        int maxResolution;
        int outWidth;
        int outHeight;
    };
    // The longer side is brought down to the limit and the other follows, with a part of a pixel
    // counted as a whole one. An image already within the limit keeps its size, and 0 means no
    // limit. For the right orientation the sides also swap, giving 13 × 17.
    const Case cases[] = {
        { 400, 300, Orientation::up, 17, 17, 13 }, // 17 × 12.75, the last row partly covered
        { 300, 400, Orientation::up, 17, 13, 17 },
        { 100, 80, Orientation::up, 170, 100, 80 },
        { 400, 300, Orientation::up, 0, 400, 300 },
        { 400, 300, Orientation::right, 17, 13, 17 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " max " << c.maxResolution);
        auto scaled = HelperFunctions::scaleAndRotateImageToUpOrinetation(
            numberedBitmap(c.width, c.height, c.orientation), c.maxResolution);
        EXPECT_EQ(scaled.pixelWidth(), c.outWidth);
        EXPECT_EQ(scaled.pixelHeight(), c.outHeight);
        EXPECT_EQ(scaled.scale(), 1);
        EXPECT_EQ(scaled.orientation(), Orientation::up);
    }

    struct Turn {
        Orientation orientation;
        int quarterTurns;
    };
    // With no size limit the pixels are moved but not blended, so their levels can still be
    // compared one by one.
    for (const auto& turn : { Turn { Orientation::up, 0 }, Turn { Orientation::right, 1 },
             Turn { Orientation::down, 2 }, Turn { Orientation::left, 3 } }) {
        SCOPED_TRACE(int(turn.orientation));
        auto upright = HelperFunctions::scaleAndRotateImageToUpOrinetation(numberedBitmap(2, 3, turn.orientation), 0);
        EXPECT_EQ(levelsOf(upright), turnedNumbers(2, 3, turn.quarterTurns));
    }
}

TEST(ImageHelpers, CropsTheMiddleForAnAspectRatio)
{
    auto wide = kit::Image::fromPixels(8, 2, std::vector<std::uint8_t>(8 * 2 * 4, 255), 1);
    // At scale 1 points and pixels agree, so ratio 1 keeps the height of 2 and cuts the width from
    // 8 to 2.
    auto square = croppedForAspectRatio(wide, 1);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->pixelWidth(), 2);
    EXPECT_EQ(square->pixelHeight(), 2);

    // 4 × 1 pixels at scale 2 are 2 × 0.5 points, taken as pixels: (0.75, 0, 0.5, 0.5) made integral
    // keeps the first two pixels, where the pixel size would have kept the middle two.
    auto middle = croppedForAspectRatio(numberedBitmap(4, 1), 1);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->scale(), 1);
    EXPECT_EQ(levelsOf(*middle), (std::vector<int> { 10, 20 }));
}

TEST(ImageHelpers, MeasuresTextBounds)
{
    const auto font = kit::Font::named("HelveticaNeue", 14);
    const std::string text = "A note written over several lines of the file manager";
    // Without a font the answer is an empty rectangle, not a measurement in some default font.
    EXPECT_EQ(HelperFunctions::sizeOfText(text, std::nullopt, { 100, 100 }), kit::Rect {});
    auto wide = HelperFunctions::sizeOfText(text, font, { 1000, 1000 });
    // Exact sizes depend on the font in use, so only relations are tested: the narrower box forces
    // more lines, which makes the text taller but keeps it within 120.
    auto narrow = HelperFunctions::sizeOfText(text, font, { 120, 1000 });
    EXPECT_EQ(wide.origin, (kit::Point {}));
    EXPECT_GT(narrow.size.height, wide.size.height);
    EXPECT_LE(narrow.size.width, 120);
}
