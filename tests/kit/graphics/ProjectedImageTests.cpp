/*
 * Draws a picture of four coloured quadrants through 3D transforms and compares the bitmap with
 * where the same transform's project() sends single points. One test follows points from the
 * picture to the pixels they land on and looks just past two corners. The other uses transforms
 * that leave nothing to see and expects an empty bitmap.
 */
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/ProjectedImage.h"
#include "tests/kit/graphics/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Four quadrants of distinct colours, so a pixel tells which part of the picture reached it.
test::Argb quadrant(double x, double y)
{
    // The borders at 40 and 30 halve the 80 x 60 picture. The same function paints it and later
    // gives the expected colour, so the two cannot drift apart.
    if (x < 40)
        return y < 30 ? test::Argb { 255, 220, 0, 0 } : test::Argb { 255, 0, 220, 0 };
    return y < 30 ? test::Argb { 255, 0, 0, 220 } : test::Argb { 255, 220, 220, 0 };
}

} // namespace

TEST(ProjectedImage, EveryPixelShowsThePartOfThePictureThePerspectiveCarriesThere)
{
    const kit::Image picture = test::makeImage(80, 60, [](int x, int y) { return quadrant(x, y); });
    const kit::Rect rect = kit::Rect::make(20, 30, 80, 60);
    struct Case {
        const char* name;
        kit::TransformParts turn;
        double scale;
    };
    const Case cases[] = {
        { "a turn about y in perspective", { .rotationY = std::numbers::pi / 5, .m34 = -1.0 / 200 }, 1 },
        { "about x, on a denser screen", { .rotationX = -std::numbers::pi / 6, .m34 = -1.0 / 150 }, 2 },
        { "turned, moved and scaled",
            { .translationX = 10, .scaleX = 0.8, .rotationY = 0.4, .rotationZ = 0.3, .m34 = -1.0 / 300 }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // About the picture's centre, as a layer turns about its anchor.
        const auto centre = kit::Transform3D::makeTranslation(-60, -60);
        // The rectangle's centre is (60, 60): it is moved to the origin, turned there and moved
        // back. In another order the picture would swing about a different point.
        const auto map = kit::Transform3D::concat(
            kit::Transform3D::concat(centre, c.turn.compose()), kit::Transform3D::makeTranslation(60, 60));
        kit::BitmapContext bitmap({ 120, 120 }, false, c.scale);
        kit::drawProjectedImage(bitmap.context(), picture, rect, map);
        const kit::Image drawn = bitmap.finishImage();

        int checked = 0;
        // Points of the picture well inside a quadrant land on pixels of that quadrant's colour.
        for (double y = 33; y < 90; y += 6)
            for (double x = 23; x < 100; x += 6) {
                // Back to the picture's own coordinates; the rectangle is as large as the picture,
                // so one unit is one pixel.
                const double u = x - rect.minX(), v = y - rect.minY();
                // Points within 4 units of a border between quadrants are skipped, as smoothing
                // may mix two colours there.
                if (std::abs(u - 40) < 4 || std::abs(v - 30) < 4)
                    continue;
                const auto landed = map.project({ x, y });
                ASSERT_TRUE(landed);
                // Projected points are in the bitmap's units, so the scale turns them into pixels:
                // 50.3 at scale 2 is pixel 100.
                const int px = static_cast<int>(landed->x * c.scale), py = static_cast<int>(landed->y * c.scale);
                ASSERT_EQ(test::pixelAt(drawn, px, py), quadrant(u, v)) << "from " << x << "," << y;
                ++checked;
            }
        // The grid has 13 x 10 points, of which 12 x 8 = 96 remain after the skips; this catches a
        // loop that tests too little.
        EXPECT_GT(checked, 60);
        // Beyond the carried corners nothing is drawn.
        for (const auto& corner : { kit::Point { 20, 30 }, kit::Point { 100, 90 } }) {
            const auto landed = map.project(corner);
            ASSERT_TRUE(landed);
            // Steps 4 units outward on both axes: up and left from the first corner, down and
            // right from the second.
            const double outX = landed->x + (corner.x < 60 ? -4 : 4), outY = landed->y + (corner.y < 60 ? -4 : 4);
            EXPECT_EQ(test::pixelAt(drawn, int(outX * c.scale), int(outY * c.scale)).a, 0);
        }
    }
}

TEST(ProjectedImage, APictureTurnedAwayOrEdgeOnDrawsNothing)
{
    const kit::Image picture = test::makeImage(80, 60, [](int x, int y) { return quadrant(x, y); });
    // A quarter turn about y leaves the picture without width. In the second case the perspective
    // divisor is 1 - 400 / 200 = -1.
    const kit::Transform3D cases[] = {
        kit::Transform3D::makeRotation(std::numbers::pi / 2, 0, 1, 0),
        // Wholly behind the eye: every point's depth is negative.
        kit::TransformParts { .translationZ = 400, .m34 = -1.0 / 200 }.compose(),
    };
    for (const auto& map : cases) {
        kit::BitmapContext bitmap({ 120, 120 }, false, 1);
        kit::drawProjectedImage(bitmap.context(), picture, kit::Rect::make(20, 30, 80, 60), map);
        const kit::Image drawn = bitmap.finishImage();
        // Looks at every third pixel each way, 1600 in all.
        for (int y = 0; y < 120; y += 3)
            for (int x = 0; x < 120; x += 3)
                ASSERT_EQ(test::pixelAt(drawn, x, y).a, 0) << x << "," << y;
    }
}
