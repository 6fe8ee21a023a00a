/*
 * Renders a curled 120 x 100 page with a green and blue front and a red back, then reads single
 * pixels to tell which side, or nothing, ended up where. Both tests take their cylinder from the
 * same helper, so only the angle changes its geometry. The first render runs on the thread pool
 * and is waited for; the ones at two angles run on the test's own thread.
 */
#include "kit/foundation/Completion.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/graphics/PageCurl.h"
#include "tests/kit/graphics/ImageTestSupport.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Front: green on the left half, blue on the right; back: red all over.
kit::Image front()
{
    return test::makeImage(120, 100, [](int x, int) {
        return x < 60 ? test::Argb { 255, 0, 200, 0 } : test::Argb { 255, 0, 0, 200 };
    });
}

kit::Image back()
{
    return test::makeImage(120, 100, [](int, int) { return test::Argb { 255, 200, 0, 0 }; });
}

// The curl the file manager gives thumbnails: axis at (W / 1.25, H / 6), radius W / 17.
kit::PageCurl::Cylinder thumbnailCylinder(double degrees)
{
    // For this page the axis goes through (96, 16.67) and the radius is about 7.06; the angle
    // comes in degrees and leaves in radians.
    return { { 120 / 1.25, 100.0 / 6 }, degrees * std::numbers::pi / 180, 120.0 / 17 };
}

} // namespace

TEST(PageCurl, KeepsThePageBeforeTheAxisLiftsTheCornerAndShowsTheBackOnTheFold)
{
    const kit::PageCurl curl({ 120, 100 }, 25, 30, true);
    // Rendered off the main thread, as the thumbnail worker does.
    std::optional<kit::Image> image;
    kit::Completion done;
    // The closure holds image by reference and signals only after storing it, so nothing may read
    // image before the wait below succeeds.
    kit::globalQueue().dispatch([&] {
        image = curl.render(front(), back(), thumbnailCylinder(20), 2);
        done.signal();
    });
    ASSERT_TRUE(done.waitFor(30));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 240);
    EXPECT_EQ(image->pixelHeight(), 200);
    if (const auto png = image->pngData())
        test::keepArtefact(*png, "page-curl.png");

    struct Probe {
        const char* name;
        int x, y; // pixels
        test::Argb expected;
    };
    // Positions are pixels at scale 2: (238, 198) is the page point (119, 99), just inside the
    // lower right corner.
    const Probe probes[] = {
        { "upper left unchanged", 10, 10, { 255, 0, 200, 0 } },
        { "lower left unchanged", 4, 194, { 255, 0, 200, 0 } },
        { "upper right unchanged", 230, 10, { 255, 0, 0, 200 } },
        { "lifted corner transparent", 238, 198, { 0, 0, 0, 0 } },
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        EXPECT_EQ(test::pixelAt(*image, probe.x, probe.y), probe.expected);
    }
    // Somewhere on the fold the back shows: red, which the front never has.
    int backPixels = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 240; ++x) {
            const auto p = test::pixelAt(*image, x, y);
            // Adds one for an opaque pixel with red above 150, so a fold shaded darker than the
            // back's 200 still counts.
            backPixels += p.a == 255 && p.r > 150 && p.g < 30 && p.b < 30;
        }
    EXPECT_GT(backPixels, 20);
}

TEST(PageCurl, TheFoldMovesWithTheAngle)
{
    const kit::PageCurl curl({ 120, 100 }, 25, 30, true);
    struct Case {
        double degrees;
    };
    const Case cases[] = { { 15 }, { 34 } };
    std::optional<int> previousTransparent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const auto image = curl.render(front(), back(), thumbnailCylinder(c.degrees), 1);
        int transparent = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                transparent += test::pixelAt(image, x, y).a == 0;
        EXPECT_GT(transparent, 0);
        // At scale 1 the page has 12000 pixels, so fewer than 3000 may be cleared.
        EXPECT_LT(transparent, 120 * 100 / 4);
        // The first angle has nothing to compare with; the count at 34 degrees is held against the
        // one at 15.
        if (previousTransparent) {
            EXPECT_NE(transparent, *previousTransparent);
        }
        previousTransparent = transparent;
    }
}
