#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageRenditions.h"
#include "tests/kit/graphics/ImageTestSupport.h"

#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>
#include <string>

using kit::BitmapContext;
using kit::Color;
using kit::Image;
using kit::ImageOrientation;
using kit::Rect;
using test::Argb;

TEST(BitmapContext, DrawsInPointsAtItsScale)
{
    BitmapContext bitmap({ 10, 5 }, false, 2);
    bitmap.context().setFillColor(Color::rgb(1, 0, 0));
    bitmap.context().fillRect(Rect::make(0, 0, 5, 5));
    const Image image = bitmap.finishImage();
    EXPECT_EQ(image.pixelWidth(), 20);
    EXPECT_EQ(image.pixelHeight(), 10);
    EXPECT_EQ(image.size(), (kit::Size { 10, 5 }));
    EXPECT_EQ(test::pixelAt(image, 9, 9), (Argb { 255, 255, 0, 0 }));
    EXPECT_EQ(test::pixelAt(image, 10, 0), (Argb { 0, 0, 0, 0 }));

    BitmapContext opaque({ 2, 2 }, true, 1);
    EXPECT_EQ(test::pixelAt(opaque.makeImage(), 1, 1), (Argb { 255, 0, 0, 0 }));

    // Degenerate sizes give empty images, never a failure.
    for (const kit::Size size : { kit::Size { 0, 0 }, kit::Size { -3, 5 }, kit::Size { std::nan(""), 1 } }) {
        BitmapContext empty(size, false, 2);
        empty.context().fillRect(Rect::make(0, 0, 10, 10));
        const Image nothing = empty.finishImage();
        EXPECT_EQ(nothing.pixelWidth(), 0);
        EXPECT_EQ(nothing.scaled(4, 4).pixelWidth(), 4);
    }
}


// A side past what Cairo can hold (a row line across a folder of a thousand documents) is drawn
// whole at a lower resolution along that side, keeping the other side's resolution.
TEST(BitmapContext, DrawsAnOverlongSideWholeAtALowerResolution)
{
    BitmapContext bitmap({ 20000, 2 }, false, 3);
    bitmap.context().setFillColor(Color::rgb(0, 0, 1));
    bitmap.context().fillRect(Rect::make(19000, 0, 1000, 1));
    const Image image = bitmap.finishImage();
    EXPECT_EQ(image.pixelWidth(), 32767);
    EXPECT_EQ(image.pixelHeight(), 6);
    EXPECT_EQ(test::pixelAt(image, 32766, 0), (Argb { 255, 0, 0, 255 }));
    EXPECT_EQ(test::pixelAt(image, 32766, 4), (Argb { 0, 0, 0, 0 }));
    EXPECT_EQ(test::pixelAt(image, 30000, 0), (Argb { 0, 0, 0, 0 }));
}
TEST(Context, DrawsImagesAsDisplayedForEveryOrientation)
{
    const Image stored = test::makeImage(2, 3, [](int x, int y) {
        return Argb { 255, std::uint8_t(40 + x * 100), std::uint8_t(20 + y * 80), 9 };
    });
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        const Image oriented = stored.withScaleAndOrientation(1, kit::imageOrientationFromCode(code));
        BitmapContext bitmap(oriented.size(), false, 1);
        bitmap.context().drawImage(oriented, Rect { {}, oriented.size() });
        const Image drawn = bitmap.finishImage();
        const Image upright = oriented.upright();
        ASSERT_EQ(drawn.pixelWidth(), upright.pixelWidth());
        EXPECT_TRUE(std::ranges::equal(drawn.pixels(), upright.pixels()));
    }
}

TEST(Context, NinePatchKeepsCornersUnscaled)
{
    // Caps of 4 pixels around a middle of one point (one pixel at 1x, two at 2x) that stretches;
    // every cap pixel distinct, the middle pixels alike.
    struct Case {
        const char* name;
        double scale;
    };
    const Case cases[] = { { "1x image in 1x context", 1 }, { "2x image in 2x context", 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int middle = static_cast<int>(c.scale);
        const int side = 8 + middle;
        const auto fold = [&](int v) { return v < 4 ? v : v < 4 + middle ? 4 : v - middle + 1; };
        const Image source = test::makeImage(side, side, [&](int x, int y) {
            return Argb { 255, std::uint8_t(fold(x) * 25), std::uint8_t(fold(y) * 25), 100 };
        });
        const Image patch = source.withScaleAndOrientation(c.scale, ImageOrientation::up).stretchable(4 / c.scale, 4 / c.scale);
        BitmapContext bitmap({ 40, 30 }, false, c.scale);
        bitmap.context().drawImage(patch, Rect::make(0, 0, 40, 30));
        const Image drawn = bitmap.finishImage();
        const int w = drawn.pixelWidth(), h = drawn.pixelHeight(), far = side - 4;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(test::pixelAt(drawn, x, y), test::pixelAt(source, x, y));
                EXPECT_EQ(test::pixelAt(drawn, w - 4 + x, y), test::pixelAt(source, far + x, y));
                EXPECT_EQ(test::pixelAt(drawn, x, h - 4 + y), test::pixelAt(source, x, far + y));
                EXPECT_EQ(test::pixelAt(drawn, w - 4 + x, h - 4 + y), test::pixelAt(source, far + x, far + y));
            }
        }
        EXPECT_EQ(test::pixelAt(drawn, w / 2, h / 2), test::pixelAt(source, 4, 4));
        EXPECT_EQ(test::pixelAt(drawn, w / 2, 1), test::pixelAt(source, 4, 1));
    }
}

TEST(Context, NinePatchPiecesMeetWithoutSeamsAtFractionalPlaces)
{
    // An opaque white patch drawn at places that fall between device pixels: every pixel wholly
    // inside the rectangle is as opaque as the patch, with no lighter line where two pieces meet.
    struct Case {
        const char* name;
        double leftCap;
        double topCap;
        Rect rect;
    };
    const Case cases[] = {
        { "caps on both axes", 4, 4, Rect::make(0.5, 0.5, 30.4, 20.7) },
        { "a stretched axis and a capped one", 0, 4, Rect::make(1.3, 0.6, 25.5, 17.35) },
        { "the middle less than a pixel", 4, 4, Rect::make(0.2, 0.2, 8.3, 8.3) },
    };
    const Image white = test::makeImage(9, 9, [](int, int) { return Argb { 255, 255, 255, 255 }; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapContext bitmap({ 40, 30 }, false, 3);
        bitmap.context().drawImage(white.stretchable(c.leftCap, c.topCap), c.rect);
        const Image drawn = bitmap.finishImage();
        int seams = 0;
        for (int y = static_cast<int>(std::ceil(c.rect.minY() * 3)); y < static_cast<int>(c.rect.maxY() * 3); ++y)
            for (int x = static_cast<int>(std::ceil(c.rect.minX() * 3)); x < static_cast<int>(c.rect.maxX() * 3); ++x)
                seams += test::pixelAt(drawn, x, y).a == 255 ? 0 : 1;
        EXPECT_EQ(seams, 0);
    }
}

TEST(Context, PatchesSideBySideMeetWithoutASeamWhereverTheirEdgeFalls)
{
    // Two opaque white patches sharing an edge, 1.5 pixels a point: a whole point falls on a pixel's
    // edge or inside a pixel; either way the pixel there is as opaque as the patches, whether the
    // patches keep side caps or stretch across.
    const Image white = test::makeImage(9, 9, [](int, int) { return Argb { 255, 255, 255, 255 }; });
    for (const double leftCap : { 4.0, 0.0 }) {
        for (const double edge : { 24.0, 25.0, 25.3 }) {
            SCOPED_TRACE(testing::Message() << "side caps " << leftCap << ", the edge at " << edge);
            BitmapContext bitmap({ 40, 20 }, false, 1.5);
            bitmap.context().drawImage(white.stretchable(leftCap, 4), Rect::make(0, 0, edge, 20));
            bitmap.context().drawImage(white.stretchable(leftCap, 4), Rect::make(edge, 0, 40 - edge, 20));
            const Image drawn = bitmap.finishImage();
            for (int x = 0; x < drawn.pixelWidth(); ++x)
                EXPECT_EQ(test::pixelAt(drawn, x, drawn.pixelHeight() / 2).a, 255) << "pixel " << x;
        }
    }
}

TEST(Context, BlurredShadowIsDarkestNearTheShapeAndFadesOutward)
{
    BitmapContext bitmap({ 120, 100 }, false, 1);
    kit::Context& context = bitmap.context();
    context.setShadow({ { 0, 0 }, 12, Color::black() });
    context.setFillColor(Color::rgb(1, 0, 0));
    context.fillRect(Rect::make(40, 40, 20, 20));
    const Image image = bitmap.finishImage();

    EXPECT_EQ(test::pixelAt(image, 50, 50), (Argb { 255, 255, 0, 0 })); // the shape covers its shadow
    int previous = 256;
    for (int x = 60; x < 80; ++x) {
        const Argb p = test::pixelAt(image, x, 50);
        EXPECT_EQ(p.r, 0) << x; // shadow is black
        EXPECT_LE(p.a, previous) << x;
        previous = p.a;
    }
    EXPECT_GT(test::pixelAt(image, 61, 50).a, 80);
    EXPECT_LT(test::pixelAt(image, 75, 50).a, 20);
    EXPECT_EQ(test::pixelAt(image, 100, 50).a, 0);
    // Corners fade sooner than edge middles.
    EXPECT_LT(test::pixelAt(image, 63, 63).a, test::pixelAt(image, 63, 50).a);
}

TEST(Context, ShadowOffsetFallsDownAndIsClippedWithTheDrawing)
{
    BitmapContext bitmap({ 100, 100 }, false, 2);
    kit::Context& context = bitmap.context();
    context.saveGState();
    context.clipToRect(Rect::make(0, 0, 100, 55));
    context.setShadow({ { 0, 10 }, 0, Color::black() });
    context.setFillColor(Color::white());
    context.fillRect(Rect::make(20, 20, 40, 30));
    context.restoreGState();
    context.setFillColor(Color::rgb(0, 0, 1));
    context.fillRect(Rect::make(80, 80, 10, 10)); // restored: no shadow, no clip
    const Image image = bitmap.finishImage();

    EXPECT_EQ(test::pixelAt(image, 80, 60), (Argb { 255, 255, 255, 255 })); // the shape, in points 20 to 50
    EXPECT_EQ(test::pixelAt(image, 80, 105), (Argb { 255, 0, 0, 0 })); // its shadow, 10 points lower
    EXPECT_EQ(test::pixelAt(image, 80, 30).a, 0); // nothing above
    EXPECT_EQ(test::pixelAt(image, 80, 115).a, 0); // past the clip
    EXPECT_EQ(test::pixelAt(image, 170, 170), (Argb { 255, 0, 0, 255 }));
    EXPECT_EQ(test::pixelAt(image, 170, 181).a, 0);
}

TEST(Context, AlphaClipAndGradient)
{
    BitmapContext bitmap({ 20, 100 }, true, 1);
    kit::Context& context = bitmap.context();
    const kit::Gradient gradient { { { 0, Color::black() }, { 1, Color::white() } } };
    context.saveGState();
    context.clipToRect(Rect::make(0, 0, 10, 100));
    context.drawLinearGradient(gradient, { 0, 25 }, { 0, 75 });
    context.restoreGState();
    context.saveGState();
    context.clipToRect(Rect::make(10, 0, 10, 100));
    context.setAlpha(0.5);
    context.drawLinearGradient(gradient, { 0, 25 }, { 0, 75 }, true);
    context.restoreGState();
    const Image image = bitmap.finishImage();

    EXPECT_LT(test::pixelAt(image, 5, 30).r, test::pixelAt(image, 5, 50).r);
    EXPECT_LT(test::pixelAt(image, 5, 50).r, test::pixelAt(image, 5, 70).r);
    EXPECT_EQ(test::pixelAt(image, 5, 90).r, 0); // not extended: the opaque black background shows
    EXPECT_NEAR(test::pixelAt(image, 15, 90).r, 128, 1); // extended white at half alpha
    EXPECT_EQ(test::pixelAt(image, 15, 5).r, 0);
    EXPECT_EQ(test::pixelAt(image, 15, 5).a, 255);
}

TEST(Context, StrokesArcsWithWidthAndDashes)
{
    BitmapContext bitmap({ 100, 100 }, false, 1);
    kit::Context& context = bitmap.context();
    context.setStrokeColor(Color::rgb(0, 1, 0));
    context.setLineWidth(4);
    kit::Path ring;
    ring.addArc({ 50, 50 }, 30, -std::numbers::pi / 2, 0, true); // twelve to three o'clock, clockwise
    context.strokePath(ring);
    context.setLineDash(0, { 10, 10 });
    context.strokeLine({ 0, 95 }, { 100, 95 });
    const Image image = bitmap.finishImage();

    EXPECT_EQ(test::pixelAt(image, 50, 20).g, 255); // twelve o'clock
    EXPECT_EQ(test::pixelAt(image, 80, 49).g, 255); // three o'clock
    EXPECT_EQ(test::pixelAt(image, 71, 29).g, 255); // on the way, right of the top
    EXPECT_EQ(test::pixelAt(image, 29, 29).a, 0); // the other way round is not drawn
    EXPECT_EQ(test::pixelAt(image, 50, 81).a, 0);
    EXPECT_EQ(test::pixelAt(image, 5, 95).g, 255);
    EXPECT_EQ(test::pixelAt(image, 15, 95).a, 0);
}

TEST(Context, PatternColourTilesItsImageFromTheOrigin)
{
    // A 2 x 2 point tile from a 2x picture: red top left, the rest blue.
    const Image tile = test::makeImage(4, 4, [](int x, int y) {
        return x < 2 && y < 2 ? Argb { 255, 255, 0, 0 } : Argb { 255, 0, 0, 255 };
    }).withScaleAndOrientation(2, ImageOrientation::up);
    BitmapContext bitmap({ 8, 6 }, false, 1);
    bitmap.context().setFillColor(Color::pattern(tile));
    bitmap.context().fillRect(Rect::make(1, 1, 7, 5));
    const Image image = bitmap.finishImage();
    for (int y = 1; y < 6; ++y) {
        for (int x = 1; x < 8; ++x) {
            const bool red = x % 2 == 0 && y % 2 == 0;
            EXPECT_EQ(test::pixelAt(image, x, y), red ? (Argb { 255, 255, 0, 0 }) : (Argb { 255, 0, 0, 255 })) << x << "," << y;
        }
    }
    EXPECT_EQ(test::pixelAt(image, 0, 0).a, 0);
}

// A picture squeezed to a sliver thinner than a 32768th of its pixels per device pixel (a view in
// the first step of an animation that grows it from zero width) shows nothing; drawing it leaves
// the surface drawing, where Cairo would stop every later drawing into it.
TEST(Context, APictureSqueezedToNothingLeavesTheSurfaceDrawing)
{
    BitmapContext wide({ 251, 40 }, false, 1);
    wide.context().setFillColor(Color::rgb(0, 0, 1));
    wide.context().fillRect(Rect::make(0, 0, 251, 40));
    const Image across = wide.finishImage();
    BitmapContext tall({ 40, 251 }, false, 1);
    const Image down = tall.finishImage();
    struct Case {
        const char* name;
        Image picture;
        bool alongX;
    };
    const Case cases[] = {
        { "squeezed across", across, true },
        { "squeezed down", down, false },
        { "nine-patch squeezed across", across.stretchable(10, 0), true },
    };
    for (const auto& c : cases) {
        for (const double scale : { 1.0, 3.0 }) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            BitmapContext canvas({ 40, 40 }, true, scale);
            auto& context = canvas.context();
            // 40000 picture pixels a device pixel, the sliver across a pixel's edge.
            const double thin = 251 / 40000.0 / scale;
            context.drawImage(
                c.picture, c.alongX ? Rect::make(20 - thin / 2, 0, thin, 40) : Rect::make(0, 20 - thin / 2, 40, thin));
            EXPECT_EQ(cairo_status(context.cairo()), CAIRO_STATUS_SUCCESS);
            context.setFillColor(Color::rgb(1, 0, 0));
            context.fillRect(Rect::make(0, 0, 40, 40));
            EXPECT_EQ(test::pixelAt(canvas.makeImage(), 3, 3), (Argb { 255, 255, 0, 0 }));
        }
    }
}

// A picture drawn again the same way, as an icon an animation moves or a pattern's tile, is
// filtered once and then copied. It looks the same at every draw, the first included, whether or not
// its copy is kept, wherever on the pixel grid it lands; within a shade of filtering it straight onto
// the surface; and the copy goes with the picture.
TEST(Context, APictureDrawnAgainTheSameWayLooksTheSameAtEveryDraw)
{
    auto& renditions = kit::ImageRenditions::shared();
    const std::size_t before = renditions.bytesHeld();
    std::optional<Image> picture = test::makeImage(
        32, 32,
        [](int x, int y) {
            const auto alpha = static_cast<std::uint8_t>(100 + x * 4);
            return Argb { alpha, static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(alpha / 2), 40 };
        },
        false);
    // Each drawing, through the context or straight with Cairo as the context filters a picture.
    const auto drawImage = [&](Rect rect) {
        return [&picture, rect](kit::Context& c, bool straight) {
            if (!straight)
                return c.drawImage(*picture, rect);
            cairo_t* cairo = c.cairo();
            cairo_translate(cairo, rect.minX(), rect.minY());
            cairo_scale(cairo, rect.width() / picture->pixelWidth(), rect.height() / picture->pixelHeight());
            const kit::CairoSurface surface = kit::cairoSurfaceForImage(*picture);
            cairo_set_source_surface(cairo, surface.get(), 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
            cairo_rectangle(cairo, 0, 0, picture->pixelWidth(), picture->pixelHeight());
            cairo_fill(cairo);
        };
    };
    const struct {
        const char* name;
        double scale;
        std::function<void(kit::Context&, bool straight)> draw;
    } drawings[] = {
        { "on whole pixels", 1, drawImage(Rect::make(3, 4, 25, 16)) },
        { "between pixels", 3, drawImage(Rect::make(7.37, 11.21, 25, 15.5)) },
        { "as a tile, off the pixel grid", 1,
            [&](kit::Context& c, bool straight) {
                // 8 points a tile.
                c.translate(2.5, 1);
                const Image tile = picture->withScaleAndOrientation(4, ImageOrientation::up);
                if (!straight) {
                    c.setFillColor(Color::pattern(tile));
                    return c.fillRect(Rect::make(0, 0, 30, 30));
                }
                cairo_t* cairo = c.cairo();
                const kit::CairoSurface surface = kit::cairoSurfaceForImage(tile);
                cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                cairo_matrix_t toTile;
                cairo_matrix_init_scale(&toTile, 4, 4);
                cairo_pattern_set_matrix(pattern, &toTile);
                cairo_set_source(cairo, pattern);
                cairo_pattern_destroy(pattern);
                cairo_rectangle(cairo, 0, 0, 30, 30);
                cairo_fill(cairo);
            } },
    };
    for (const auto& drawing : drawings) {
        SCOPED_TRACE(drawing.name);
        const auto draw = [&](bool straight) {
            BitmapContext bitmap({ 40, 40 }, false, drawing.scale);
            bitmap.context().setFillColor(Color::rgb(0.2, 0.6, 0.4));
            bitmap.context().fillRect(Rect::make(0, 0, 40, 40));
            drawing.draw(bitmap.context(), straight);
            return bitmap.finishImage();
        };
        const Image first = draw(false);
        const std::size_t copiesBefore = renditions.bytesHeld();
        const Image straight = draw(true);
        for (int again = 0; again < 2; ++again) {
            const Image drawn = draw(false);
            for (int y = 0; y < drawn.pixelHeight(); ++y)
                for (int x = 0; x < drawn.pixelWidth(); ++x) {
                    const Argb pixel = test::pixelAt(drawn, x, y);
                    ASSERT_EQ(pixel, test::pixelAt(first, x, y)) << "pixel " << x << ", " << y;
                    const Argb filtered = test::pixelAt(straight, x, y);
                    for (const auto& [mine, theirs] : { std::pair { pixel.a, filtered.a }, std::pair { pixel.r, filtered.r },
                             std::pair { pixel.g, filtered.g }, std::pair { pixel.b, filtered.b } })
                        ASSERT_LE(std::abs(mine - theirs), 1) << "pixel " << x << ", " << y;
                }
        }
        EXPECT_GT(renditions.bytesHeld(), copiesBefore) << "kept from the second draw";
    }
    // Laid pixel for pixel, a picture needs no copy.
    const std::size_t copiesBefore = renditions.bytesHeld();
    for (int again = 0; again < 2; ++again) {
        BitmapContext bitmap({ 40, 40 }, false, 1);
        bitmap.context().drawImage(*picture, Rect::make(3, 4, 32, 32));
    }
    EXPECT_EQ(renditions.bytesHeld(), copiesBefore);
    picture.reset();
    EXPECT_EQ(renditions.bytesHeld(), before);
}
