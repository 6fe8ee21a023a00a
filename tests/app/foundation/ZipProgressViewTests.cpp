/*
 * Checks the overlay shown while an archive is unpacked: its colours for each theme, its layout at
 * several screen sizes, the ring's progress and the pixels it finally draws. The fixture builds an
 * overlay on the shared root view, and the tests then either read its subviews or sample points
 * from a rendered image. Sampling helpers take positions in points and multiply them by the
 * image's scale, so the same positions hold at different pixel densities. Tests that loop over
 * themes remove each overlay before building the next.
 */
#include "app/foundation/ZipProgressView.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Device.h"
#include "tests/app/foundation/PopupFixture.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RectExpectations.h"

#include <algorithm>
#include <cmath>

using kit::Color;
using kit::Rect;

namespace {

// The overlay over a 320 x 568 phone screen, with the document archive's picture (120 x 120).
class ZipProgress : public PopupTest {
protected:
    std::shared_ptr<ZipProgressView> overlay(int theme, Rect frame = Rect::make(0, 0, 320, 568))
    {
        // The theme is set before the view is built, so the view and its picture are made under
        // the theme being tested.
        FMSDCont::shared().setGUITheme(theme);
        auto view = std::make_shared<ZipProgressView>(frame, FMSDCont::shared().imageNamed("fm_zipProgress.png"));
        root->addSubview(view);
        // Runs the work already posted to the host, so the overlay is in its settled state when
        // the caller gets it.
        host->runPostedWork();
        return view;
    }

    // The ring's colour where it starts, at twelve o'clock, once it shows `percent`.
    test::Pixel ringTop(ZipProgressView& view, double percent)
    {
        view.setProgress(percent);
        // The shown progress follows the requested value over time; one second on the host's clock
        // lets it arrive before the snapshot.
        host->advance(1);
        const auto image = test::snapshot(const_cast<CircleProgressView&>(view.circleProgressView()));
        // The ring is 120 points wide, so this is the number of pixels per point in the snapshot.
        const double scale = image.pixelWidth() / 120.0;
        // One point right of the middle and two below the top edge, which is on the ring's stroke.
        // At two pixels a point this reads pixel (122, 4).
        return test::pixelAt(image, static_cast<int>(61 * scale), static_cast<int>(2 * scale));
    }
};

// Compares a rendered pixel with a colour whose components run from 0 to 1. The tolerance of 8
// levels in 255 allows for smoothing and rounding in the rendering; alpha is not compared.
void expectPixelNear(const test::Pixel& pixel, const Color& color)
{
    EXPECT_NEAR(pixel.red, color.red * 255, 8);
    EXPECT_NEAR(pixel.green, color.green * 255, 8);
    EXPECT_NEAR(pixel.blue, color.blue * 255, 8);
}

} // namespace

TEST_F(ZipProgress, ColoursFollowTheTheme)
{
    struct Case {
        int theme;
        Color shade;
        double shadeAlpha;
        std::optional<Color> text; // none: the selection colour of the theme
        std::optional<Color> ring;
    };
    const auto blue = Color::rgb255(10, 96, 255);
    const auto teal = Color::rgb255(44, 144, 199);
    const auto dark = Color::rgb255(14, 14, 10);
    // Themes 2 and 3 leave text and ring empty and so fall back to the selection colour. Theme 7
    // has the white shade and blue ring of theme 0, but its text keeps the colour a fresh label
    // has.
    const Case cases[] = {
        { 0, Color::white(), 0.85, blue, blue },
        { 1, Color::white(), 0.85, teal, teal },
        { 2, dark, 0.94, std::nullopt, std::nullopt },
        { 3, dark, 0.94, std::nullopt, std::nullopt },
        { 7, Color::white(), 0.85, kit::Label().textColor(), blue },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        auto view = overlay(c.theme);
        EXPECT_EQ(view->shade().backgroundColor(), c.shade);
        EXPECT_EQ(view->shade().alpha(), c.shadeAlpha);
        // Read only after overlay() has set the theme, because the selection colour depends on the
        // theme in force.
        const auto selection = FMSDCont::shared().defaultSelectionColor();
        EXPECT_EQ(view->textLabel().textColor(), c.text.value_or(selection));
        expectPixelNear(ringTop(*view, 100), c.ring.value_or(selection));
        // All cases share one root, so an overlay left behind would lie beneath the next one and
        // tint what its shade lets through.
        view->removeFromSuperview();
    }
}

TEST_F(ZipProgress, FramesSurroundThePictureAgainAfterASizeChange)
{
    struct Expected {
        const char* name;
        Rect frame;
        Rect picture, label, ring;
    };
    // The picture is centred and its origin rounded down to whole points: (375 - 120) / 2 = 127.5
    // becomes 127. The label spans the full width, 20 points below the picture: 224 + 120 + 20 =
    // 364 in portrait.
    const Expected sizes[] = {
        { "portrait", Rect::make(0, 0, 320, 568), Rect::make(100, 224, 120, 120), Rect::make(0, 364, 320, 25),
            Rect::make(100, 224, 120, 120) },
        { "landscape", Rect::make(0, 0, 568, 320), Rect::make(224, 100, 120, 120), Rect::make(0, 240, 568, 25),
            Rect::make(224, 100, 120, 120) },
        { "an odd width", Rect::make(0, 0, 375, 812), Rect::make(127, 346, 120, 120), Rect::make(0, 486, 375, 25),
            Rect::make(127, 346, 120, 120) },
    };
    auto view = overlay(1);
    EXPECT_EQ(view->textLabel().font().pointSize(), 14);
    EXPECT_EQ(view->textLabel().textAlignment(), kit::TextAlignment::center);
    // The same view goes through all sizes, so each step also shows that nothing from the previous
    // layout is left over.
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        view->setFrame(size.frame);
        view->layoutIfNeeded();
        test::expectRectNear(view->zipProgressImage().frame(), size.picture);
        // The shade covers everything, the picture's square too, under the picture.
        test::expectRectNear(view->shade().frame(), Rect { {}, size.frame.size });
        EXPECT_EQ(view->subviews().front().get(), &view->shade());
        test::expectRectNear(view->textLabel().frame(), size.label);
        test::expectRectNear(view->circleProgressView().frame(), size.ring);
        // One point lies over the bare shade and one over the picture; both touches must end
        // inside the overlay.
        for (const kit::Point point : { kit::Point { 5, 5 }, view->zipProgressImage().center() }) {
            const auto* hit = root->hitTest(point, nullptr);
            ASSERT_TRUE(hit);
            EXPECT_TRUE(hit->isDescendantOf(*view)); // nothing below takes the touch
        }
    }
}

TEST_F(ZipProgress, CurrentFileMovesTheRingToItsShareOfTheFiles)
{
    struct Case {
        const char* name;
        int numFiles;
        int currentFile;
        double percent;
    };
    // Three of four files is 3 / 4 = 75 percent. With no files the share must be 0, not the
    // undefined result of 0 / 0.
    const Case cases[] = {
        { "three of four", 4, 3, 75 },
        { "an empty archive", 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = overlay(1);
        view->setNumFiles(c.numFiles);
        view->setCurrentFile(c.currentFile);
        EXPECT_EQ(view->currentFile(), c.currentFile);
        EXPECT_EQ(view->numFiles(), c.numFiles);
        // The requested progress changes at once, while the displayed one is checked only after
        // the clock has moved on.
        EXPECT_EQ(view->circleProgressView().progress(), c.percent);
        host->advance(1);
        EXPECT_EQ(view->circleProgressView().displayedProgress(), c.percent);
        view->removeFromSuperview();
    }
}

TEST_F(ZipProgress, ScreenshotsShowTheShadeRingAndText)
{
    struct Case {
        int theme;
        const char* artefact;
        int shadeLevel; // the shade over the white screen
    };
    // Theme 0 lays white over white, which stays 255. Theme 3 lays a dark shade of red level 14 at
    // alpha 0.94 over white: 0.94 * 14 + 0.06 * 255 is about 28.
    const Case cases[] = { { 0, "zip-progress-theme0.png", 255 }, { 3, "zip-progress-theme3.png", 28 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        root->setBackgroundColor(Color::white());
        auto view = overlay(c.theme);
        view->setText("Expanding 75%");
        // Also moves the ring to 75 percent, so it has to come before the screenshot that is
        // compared with it.
        const auto ring = ringTop(*view, 75);
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, c.artefact);
        const auto image = kit::Image::decode(*png);
        ASSERT_TRUE(image);
        const double scale = image->pixelWidth() / 320.0;
        const auto at = [&](double x, double y) {
            return test::pixelAt(*image, static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        EXPECT_NEAR(at(10, 10).red, c.shadeLevel, 6);
        // The point ringTop() samples, moved to the screen: the picture starts at (100, 224), and
        // adding (61, 2) gives (161, 226).
        expectPixelNear(at(161, 226), Color::rgb(ring.red / 255.0, ring.green / 255.0, ring.blue / 255.0));
        // Row 377 runs through the middle of the label, which spans 364 to 389. At x = 10 the
        // centred text is far away, so this is plain shade.
        const auto shade = at(10, 377);
        int inked = 0; // the text's pixels differ from the shade behind them
        for (double x = 100; x < 220; x += 0.5) {
            const auto pixel = at(x, 377);
            const int distance = std::abs(pixel.red - shade.red) + std::abs(pixel.green - shade.green)
                + std::abs(pixel.blue - shade.blue);
            // The difference is summed over three channels; more than 90 rules out faint smoothing
            // and compression-like noise, so only clear strokes count.
            inked += distance > 90 ? 1 : 0;
        }
        EXPECT_GT(inked, 10);
        view->removeFromSuperview();
    }
}

TEST_F(ZipProgress, TheSquareAroundTheRingIsShadedAsTheRestIs)
{
    for (const int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        // A strong red lets a missing or doubled shade show, which white would hide under the
        // white theme. Its green level is about 26: one white shade at 0.85 lifts that to about
        // 221, two would give about 250, far outside the tolerance of 3.
        root->setBackgroundColor(Color::rgb(0.8, 0.1, 0.1));
        auto view = overlay(theme);
        const auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("zip-progress-square-theme" + std::to_string(theme) + ".png").c_str());
        const auto image = kit::Image::decode(*png);
        ASSERT_TRUE(image);
        const double scale = image->pixelWidth() / 320.0;
        const auto at = [&](double x, double y) {
            return test::pixelAt(*image, static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        // The picture (100, 224, 120, 120) draws nothing in its corner, outside the ring; the left
        // shade lies just beside it.
        const auto square = at(104, 228);
        const auto shade = at(96, 228);
        EXPECT_NEAR(square.red, shade.red, 3);
        EXPECT_NEAR(square.green, shade.green, 3);
        EXPECT_NEAR(square.blue, shade.blue, 3);
        view->removeFromSuperview();
    }
}

TEST_F(ZipProgress, ThePictureShowsItsOwnPixelsOnAScreenOfOddWidth)
{
    // 375 points wide: centred, the picture and the ring would stand half a point in, between the
    // screen's pixels, and each of their pixels would show as a blend of two.
    start("iphone-x");
    root->setBackgroundColor(Color::white());
    auto view = overlay(1, Rect::make(0, 0, 375, 812));
    const double scale = kit::Device::scale();
    const kit::Image screen = kit::Compositor::wholeFrame(host->window(), scale);
    auto& picture = const_cast<kit::ImageView&>(view->zipProgressImage());
    // The picture rendered by itself at the same scale is the reference; the loop below looks for
    // the same pixels in the full window.
    const kit::Image alone = kit::Compositor::snapshot(picture, scale);
    const Rect place = picture.convertRectToView(picture.bounds(), nullptr);
    // Rounds to the nearest pixel, since a product a hair below a whole number would be cut down
    // by a plain cast and shift the comparison by one pixel.
    const auto left = static_cast<int>(std::lround(place.minX() * scale));
    const auto top = static_cast<int>(std::lround(place.minY() * scale));
    int largest = 0;
    for (int y = 0; y < alone.pixelHeight(); ++y) {
        for (int x = 0; x < alone.pixelWidth(); ++x) {
            const auto own = test::pixelAt(alone, x, y);
            if (own.alpha < 255)
                continue; // the shade shows through there
            const auto shown = test::pixelAt(screen, left + x, top + y);
            // Keeps the worst channel difference over all opaque pixels, so a single blended pixel
            // is enough to fail the check.
            largest = std::max({ largest, std::abs(own.red - shown.red), std::abs(own.green - shown.green),
                std::abs(own.blue - shown.blue) });
        }
    }
    EXPECT_LE(largest, 3);
}

TEST_F(ZipProgress, TheSquaresEdgesAreShadedAsTheRestOnAScreenOfOddWidth)
{
    // 375 points wide: the square's sides fall on half a point, inside a pixel. A window showing
    // 1.5 pixels a point puts a whole point inside a pixel as well.
    start("iphone-x");
    const Rect screen = Rect::make(0, 0, 375, 812);
    struct Case {
        double scale;
        const char* artefactSuffix;
    };
    // At 1.5 pixels a point, a side at 127 points lands at 190.5 pixels. The suffix keeps the two
    // scales from writing to the same artefact name.
    const Case cases[] = { { kit::Device::scale(), "" }, { 1.5, "-window-scale-1.5" } };
    for (const auto& c : cases) {
        for (const int theme : { 0, 3 }) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", theme " << theme);
            root->setBackgroundColor(Color::rgb(0.8, 0.1, 0.1));
            auto view = overlay(theme, screen);
            const auto image = kit::Compositor::wholeFrame(host->window(), c.scale);
            // The encoded image serves only as an artefact; the checks below read the rendered
            // image directly, so a failed encoding does not affect them.
            if (const auto png = image.pngData())
                test::keepArtefact(
                    *png, ("zip-progress-odd-width-theme" + std::to_string(theme) + c.artefactSuffix + ".png").c_str());
            const auto at = [&](double x, double y) {
                return test::pixelAt(image, static_cast<int>(x * c.scale), static_cast<int>(y * c.scale));
            };
            // The pixels each side of the square crosses, near its corner where the picture draws nothing.
            const Rect square = view->zipProgressImage().frame();
            // The reference lies four points left of the square, on the same row as the left and
            // right samples.
            const auto shade = at(square.minX() - 4, square.minY() + 4);
            // Each sample is the pixel that contains the side itself. A gap between shaded areas
            // would show there as too much red, an overlap as too much shade.
            const std::pair<const char*, test::Pixel> edges[] = {
                { "left", at(square.minX(), square.minY() + 4) },
                { "right", at(square.maxX(), square.minY() + 4) },
                { "top", at(square.minX() + 4, square.minY()) },
                { "bottom", at(square.minX() + 4, square.maxY()) },
            };
            for (const auto& [side, edge] : edges) {
                SCOPED_TRACE(side);
                EXPECT_NEAR(edge.red, shade.red, 3);
                EXPECT_NEAR(edge.green, shade.green, 3);
                EXPECT_NEAR(edge.blue, shade.blue, 3);
            }
            view->removeFromSuperview();
        }
    }
}
