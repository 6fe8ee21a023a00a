/*
 * Tests buttons, image views and the touch glow, partly through the values and frames they report
 * and partly through pixels of what they draw. Layout and drawing tests work on views that stand
 * alone, while the press and glow tests put a view tree in a test host and drive it with a
 * simulated finger, where each touch step builds on the one before. Expected positions are worked
 * out from the frames given in each test, and pictures of one flat colour make a single sampled
 * pixel enough to tell what was drawn there.
 */
#include "Finger.h"
#include "Pixels.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TouchGlow.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using kit::Button;
using kit::Rect;

namespace {

// The bytes go in as blue, green, red, alpha, although the parameters take red first. The scale is
// pixels per point, so 60 by 20 pixels at scale 3 make a picture 20 points wide and 20/3 high.
kit::Image solid(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue, double scale = 1)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), { blue, green, red, 255 });
    return kit::Image::fromPixels(width, height, std::move(pixels), scale);
}

} // namespace

TEST(Button, StateValuesFallBackToNormal)
{
    auto button = std::make_shared<Button>(Rect::make(0, 0, 100, 44));
    button->setTitle("Save", kit::kControlStateNormal);
    button->setTitle("Saving", kit::kControlStateHighlighted);
    button->setTitleColor(kit::Color::black(), kit::kControlStateNormal);
    struct Case {
        const char* name;
        unsigned state;
        const char* title;
    };
    const Case cases[] = {
        { "normal", kit::kControlStateNormal, "Save" },
        { "highlighted has its own", kit::kControlStateHighlighted, "Saving" },
        { "disabled falls back", kit::kControlStateDisabled, "Save" },
        { "selected and highlighted falls back to normal", kit::kControlStateSelected | kit::kControlStateHighlighted,
            "Save" },
    };
    // A colour was set for the normal state alone, so each case must report black, even the
    // highlighted one that has its own title.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(button->titleForState(c.state), c.title);
        EXPECT_EQ(button->titleColorForState(c.state), kit::Color::black());
    }
    // Setting no title removes the highlighted entry rather than storing an empty one, so the
    // lookup falls back to normal again.
    button->setTitle(std::nullopt, kit::kControlStateHighlighted);
    EXPECT_EQ(button->titleForState(kit::kControlStateHighlighted), "Save");
}

TEST(Button, PressShowsTheHighlightedTitleAndTapFiresOnce)
{
    kit::TestHost host("iphone-8");
    auto root = std::make_shared<kit::View>(Rect::make(0, 0, 320, 480));
    auto button = std::make_shared<Button>(Rect::make(50, 50, 120, 44));
    host.show(root);
    root->addSubview(button);
    button->setTitle("Go", kit::kControlStateNormal);
    button->setTitle("Going", kit::kControlStateHighlighted);
    int taps = 0;
    button->addTarget([&taps](kit::Control&) { ++taps; }, kit::kControlEventTouchUpInside);
    test::Finger finger(host);

    finger.down({ 100, 70 });
    EXPECT_EQ(button->titleLabel().text(), "Going");
    // The button spans y 50 to 94, so 300 is far outside and the highlight drops while the finger
    // is still down.
    finger.move({ 100, 300 });
    EXPECT_EQ(button->titleLabel().text(), "Go");
    // Coming back inside highlights the button again, and lifting there counts as one tap despite
    // the detour.
    finger.move({ 100, 80 });
    finger.up({ 100, 80 });
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->titleLabel().text(), "Go");

    button->setEnabled(false);
    host.tap({ 100, 70 });
    EXPECT_EQ(taps, 1);
}

TEST(Button, DrawsStretchedBackgroundAndCentresImageAndTitle)
{
    auto button = std::make_shared<Button>(Rect::make(0, 0, 120, 40));
    button->setBackgroundImage(solid(10, 10, 0, 0, 255).stretchable(4, 4), kit::kControlStateNormal);
    button->setImage(solid(20, 20, 255, 0, 0, 2), kit::kControlStateNormal); // 10 x 10 points at @2x
    button->setTitle("OK", kit::kControlStateNormal);
    // Frames of the image and title are read next, so layout has to run first.
    button->layoutIfNeeded();

    const Rect image = button->imageView().frame();
    const Rect title = button->titleLabel().frame();
    EXPECT_EQ(image.size, (kit::Size { 10, 10 }));
    EXPECT_DOUBLE_EQ(image.maxX(), title.minX());
    // The image and title are centred as a pair: the middle of their joint span is half of the
    // button's 120 points.
    EXPECT_NEAR((image.minX() + title.maxX()) / 2, 60, 0.5);
    EXPECT_NEAR(image.midY(), 20, 0.5);

    const auto picture = test::snapshot(*button);
    const auto corner = test::pixelAt(picture, 1, 1);
    EXPECT_EQ(corner.blue, 255); // the background reaches every corner
    const auto far = test::pixelAt(picture, 118, 38);
    EXPECT_EQ(far.blue, 255);
    const auto icon = test::pixelAt(picture, static_cast<int>(image.midX()), static_cast<int>(image.midY()));
    EXPECT_EQ(icon.red, 255);
    EXPECT_EQ(icon.blue, 0);

    // Pressed, the image darkens where it has ink.
    button->setHighlighted(true);
    const auto pressed = test::snapshot(*button);
    const auto darker = test::pixelAt(pressed, static_cast<int>(image.midX()), static_cast<int>(image.midY()));
    // The limits want a visibly darker red that is still far from black; unpressed, the same pixel
    // was 255.
    EXPECT_LT(darker.red, 220);
    EXPECT_GT(darker.red, 100);
}

TEST(Button, InsetsMoveImageAndTitleByHalfTheirSidesAcrossAndCentreThemDown)
{
    auto button = std::make_shared<Button>(Rect::make(0, 0, 100, 72));
    button->setImage(solid(30, 30, 255, 0, 0), kit::kControlStateNormal);
    button->setTitle("Go", kit::kControlStateNormal);
    // Measured rather than written as a number, so the expected positions follow whatever width
    // and height the font gives the title.
    const kit::Size title = button->titleLabel().sizeThatFits({});
    struct Case {
        const char* name;
        kit::EdgeInsets image;
        kit::EdgeInsets title;
        double imageMidX;
        double titleMidX;
        double imageMidY;
        double titleMidY;
    };
    // For a title 20 wide, the pair is 50 wide and starts at 25, which puts the image's middle at
    // 40 and the title's at 65.
    const double left = 50 - (30 + title.width) / 2; // the pair side by side, centred
    // Insets run top, left, bottom, right, and a middle moves by half of left minus right, or half
    // of top minus bottom. Left 8 and right -8 move the image by 8, from left + 15 to left + 23.
    // In the stacked case the image goes right by half the title's width and up by half its
    // height, while the title goes left by 15, half the image's width, and down by 15, from 36 to
    // 51.
    const Case cases[] = {
        { "none", {}, {}, left + 15, left + 30 + title.width / 2, 36, 36 },
        { "left x, right -x moves by x", { 0, 8, 0, -8 }, { 0, -4, 0, 4 }, left + 23, left + 26 + title.width / 2, 36,
            36 },
        // The image above the title, both centred across.
        { "stacked", { -title.height, 0, 0, -title.width }, { 0, -30, -30, 0 }, 50, 50, 36 - title.height / 2, 51 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        button->setImageEdgeInsets(c.image);
        button->setTitleEdgeInsets(c.title);
        button->layoutIfNeeded();
        EXPECT_NEAR(button->imageView().frame().midX(), c.imageMidX, 1e-9);
        EXPECT_NEAR(button->titleLabel().frame().midX(), c.titleMidX, 1e-9);
        EXPECT_NEAR(button->imageView().frame().midY(), c.imageMidY, 1e-9);
        EXPECT_NEAR(button->titleLabel().frame().midY(), c.titleMidY, 1e-9);
    }
}

TEST(ImageView, ContentModesPlaceTheImage)
{
    const Rect bounds = Rect::make(0, 0, 100, 50);
    const kit::Size image { 20, 20 };
    struct Case {
        kit::ContentMode mode;
        Rect placed;
    };
    // The two aspect modes scale by the smaller or larger of 100/20 = 5 and 50/20 = 2.5. Fit takes
    // 2.5, giving 50 by 50 with 25 free on either side; fill takes 5, giving 100 by 100 with 25
    // hanging over above and below. The last three keep the image's own size and just place it.
    const Case cases[] = {
        { kit::ContentMode::scaleToFill, bounds },
        { kit::ContentMode::scaleAspectFit, Rect::make(25, 0, 50, 50) },
        { kit::ContentMode::scaleAspectFill, Rect::make(0, -25, 100, 100) },
        { kit::ContentMode::center, Rect::make(40, 15, 20, 20) },
        { kit::ContentMode::topRight, Rect::make(80, 0, 20, 20) },
        { kit::ContentMode::bottom, Rect::make(40, 30, 20, 20) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(kit::imageRectForContentMode(c.mode, image, bounds), c.placed);
    }
}

TEST(ImageView, AspectFillIsCutAtTheBoundsAndScaleGivesPointSize)
{
    auto view = kit::ImageView::withImage(solid(60, 20, 0, 255, 0, 3));
    EXPECT_EQ(view->frame().size, (kit::Size { 20, 20.0 / 3 }));

    auto filled = std::make_shared<kit::ImageView>(Rect::make(0, 0, 40, 40));
    // Filling a 40 by 40 view scales this picture by 4 to 160 by 40, so 60 points on each side
    // have to be cut off.
    filled->setImage(solid(40, 10, 0, 255, 0));
    filled->setContentMode(kit::ContentMode::scaleAspectFill);
    const auto picture = test::snapshot(*filled);
    EXPECT_EQ(picture.pixelWidth(), 40);
    EXPECT_EQ(test::pixelAt(picture, 0, 0).green, 255);
    EXPECT_EQ(test::pixelAt(picture, 39, 39).green, 255);

    filled->setContentMode(kit::ContentMode::scaleAspectFit);
    const auto fitted = test::snapshot(*filled);
    // Fitted, the picture keeps its 40 by 10 size and lies between y 15 and 25, so row 2 stays
    // transparent while row 20 is green.
    EXPECT_EQ(test::pixelAt(fitted, 20, 2).alpha, 0);
    EXPECT_EQ(test::pixelAt(fitted, 20, 20).green, 255);
}

TEST(ImageView, StretchedPicturesSideBySideMeetWithoutASeamAtAnyPlace)
{
    // White pictures stretched across, in views side by side over black, 1.5 pixels a point: the
    // first view begins inside a pixel and ends on a pixel's edge, or begins on one and ends inside
    // one. Each pixel between the outer sides is as white as the pictures.
    struct Case {
        const char* name;
        double start;
        double edge;
    };
    // At 1.5 pixels a point, a start of 1 falls at pixel 1.5 and an edge of 26 at 39, while 2
    // falls at 3 and 25 at 37.5. In the second case both pictures share pixel 37; blending two
    // half covers over black in turn would leave it 75 percent white, a visible seam.
    const Case cases[] = {
        { "beginning inside a pixel", 1, 26 },
        { "ending inside a pixel", 2, 25 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<kit::View>(Rect::make(0, 0, 60, 20));
        root->setBackgroundColor(kit::Color::black());
        for (const Rect& frame :
            { Rect::make(c.start, 0, c.edge - c.start, 20), Rect::make(c.edge, 0, 50 - c.edge, 20) }) {
            auto piece = std::make_shared<kit::ImageView>(frame);
            piece->setImage(solid(9, 9, 255, 255, 255).stretchable(0, 4));
            root->addSubview(piece);
        }
        const auto picture = kit::Compositor::snapshot(*root, 1.5);
        // Rounding up skips a first pixel that is only partly covered; the right side, 50 points,
        // falls exactly on pixel 75.
        for (int x = static_cast<int>(std::ceil(c.start * 1.5)); x < 75; ++x)
            EXPECT_EQ(test::pixelAt(picture, x, 15).red, 255) << "pixel " << x;
    }
}

TEST(Button, TouchGlowShowsAtTheCentreOnlyWhileTheFingerHoldsTheButton)
{
    kit::TestHost host("iphone-8");
    auto root = std::make_shared<kit::View>();
    root->setBackgroundColor(kit::Color::black());
    host.show(root);
    auto button = std::make_shared<Button>(Rect::make(100, 200, 120, 24));
    root->addSubview(button);
    kit::TouchGlow::setShowsTouchWhenHighlighted(*button, true);
    test::Finger finger(host);
    // At scale 1 a pixel is a point, and (160, 212) is the centre of the button. The button has no
    // title or picture and the root is black, so brightness there comes from the glow.
    const auto brightness = [&] { return test::pixelAt(kit::Compositor::snapshot(*root, 1), 160, 212).red; };

    struct Step {
        const char* name;
        std::function<void()> act;
        bool glows;
    };
    // The steps depend on their order, since each starts from the finger position the previous one
    // left.
    const Step steps[] = {
        { "untouched", [] {}, false },
        { "finger down",
            [&] {
                finger.down({ 160, 212 });
            },
            true },
        { "dragged far away",
            [&] {
                finger.move({ 160, 400 });
            },
            false },
        { "back over it",
            [&] {
                finger.move({ 150, 210 });
            },
            true },
        { "lifted",
            [&] {
                finger.up({ 150, 210 });
            },
            false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const kit::TouchGlow* glow = kit::TouchGlow::shownOn(*button);
        EXPECT_EQ(glow != nullptr, step.glows);
        EXPECT_EQ(brightness() > 200, step.glows) << brightness();
        if (glow) {
            // In the button's own coordinates. It holds for the touch at (150, 210) too, so the
            // glow sits at the button's centre rather than under the finger.
            EXPECT_EQ(glow->center(), (kit::Point { 60, 12 }));
            // Last among the subviews, so the glow is drawn over the button's other content.
            EXPECT_EQ(button->subviews().back().get(), glow);
        }
    }

    // Switched off, a touch shows nothing.
    kit::TouchGlow::setShowsTouchWhenHighlighted(*button, false);
    finger.down({ 160, 212 });
    // Shows that the touch did reach the button, so the absent glow is down to the switch.
    EXPECT_TRUE(button->highlighted());
    EXPECT_EQ(kit::TouchGlow::shownOn(*button), nullptr);
    EXPECT_LT(brightness(), 50);
    finger.up({ 160, 212 });
}
