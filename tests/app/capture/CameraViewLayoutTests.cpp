// The camera view's pages and controls where each device puts them, and its flash switch.
#include "tests/app/capture/CameraViewFixture.h"
#include "tests/support/RectExpectations.h"

namespace {

using kit::Rect;

// Checks the frames of both camera pages for several devices and orientations, the snapping
// between the pages, the flash button and real screenshots. A LayoutCase holds one device's
// expected frames, each in its parent's coordinates; the table test starts the view for each row,
// lays it out and compares. The other tests change the scroll offset or the shared camera's
// features and read the view, the device and the call record again. The screenshot test goes
// furthest: it renders both pages and samples colours where the test card should lie.
struct LayoutCase {
    const char* profile;
    int orientation;
    // Status bar plus 64: 20 + 64 = 84 on iphone-se, 44 + 64 = 108 on iphone-x.
    Rect topBar;
    // 78 plus the home indicator, measured up from the bottom edge: on iphone-x 78 + 34 = 112, so
    // it starts at 812 − 112 = 700.
    Rect bottomBar;
    Rect picture; // the image view's frame as turned
    kit::AffineTransform turn;
    Rect close;
    Rect flash;
    // 70 points square and centred across the page: (320 − 70) / 2 = 125 on iphone-se.
    Rect shutter;
    // The preview page lies one screen width to the right inside the scroll view, so scrolling by
    // that width brings it into sight.
    Rect page2;
    // Stays 78 high even with a home indicator: on iphone-x it starts at 812 − 78 = 734, where the
    // camera page's bar starts at 700.
    Rect previewBottomBar;
    Rect previewPicture;
};

// Compares with a tolerance because a quarter turn worked out with a cosine gives about 6e-17
// where the constant has 0. The translation is not compared; the frame check covers the position.
void expectTransformNear(const kit::AffineTransform& actual, const kit::AffineTransform& expected)
{
    EXPECT_NEAR(actual.a, expected.a, 1e-9);
    EXPECT_NEAR(actual.b, expected.b, 1e-9);
    EXPECT_NEAR(actual.c, expected.c, 1e-9);
    EXPECT_NEAR(actual.d, expected.d, 1e-9);
}

TEST_F(CameraViewTest, PagesAndControlsSitWhereEachDeviceAndOrientationPutsThem)
{
    // The phone pictures share one shape: iphone-se has 320 × 426, and 375 × 426 / 320 gives the
    // 499.21875 of iphone-x.
    const LayoutCase cases[] = {
        // Screen type 3: 320 × 568, status bar 20, no home indicator.
        { "iphone-se", 1, Rect::make(0, 0, 320, 84), Rect::make(0, 490, 320, 78), Rect::make(0, 84, 320, 426),
            kIdentity, Rect::make(0, 20, 60, 60), Rect::make(260, 20, 60, 60), Rect::make(125, 494, 70, 70),
            Rect::make(320, 0, 320, 568), Rect::make(0, 490, 320, 78), Rect::make(0, 64, 320, 426) },
        // Screen type 6: 375 × 812, status bar 44, home indicator 34.
        { "iphone-x", 1, Rect::make(0, 0, 375, 108), Rect::make(0, 700, 375, 112), Rect::make(0, 108, 375, 499.21875),
            kIdentity, Rect::make(0, 44, 60, 60), Rect::make(315, 44, 60, 60), Rect::make(152.5, 704, 70, 70),
            Rect::make(375, 0, 375, 812), Rect::make(0, 734, 375, 78), Rect::make(0, 64, 375, 499.21875) },
        // The tablet in its four orientations: the picture keeps 768 × 1024 and turns.
        { "ipad", 1, Rect::make(0, 0, 768, 84), Rect::make(0, 946, 768, 78), Rect::make(0, 0, 768, 1024), kIdentity,
            Rect::make(0, 20, 60, 60), Rect::make(708, 20, 60, 60), Rect::make(349, 950, 70, 70),
            Rect::make(768, 0, 768, 1024), Rect::make(0, 946, 768, 78), Rect::make(0, 0, 768, 1024) },
        { "ipad", 2, Rect::make(0, 0, 768, 84), Rect::make(0, 946, 768, 78), Rect::make(0, 0, 768, 1024), kOver,
            Rect::make(0, 20, 60, 60), Rect::make(708, 20, 60, 60), Rect::make(349, 950, 70, 70),
            Rect::make(768, 0, 768, 1024), Rect::make(0, 946, 768, 78), Rect::make(0, 0, 768, 1024) },
        { "ipad", 3, Rect::make(0, 0, 1024, 84), Rect::make(0, 690, 1024, 78), Rect::make(0, 0, 1024, 768), kLeft,
            Rect::make(0, 20, 60, 60), Rect::make(964, 20, 60, 60), Rect::make(477, 694, 70, 70),
            Rect::make(1024, 0, 1024, 768), Rect::make(0, 690, 1024, 78), Rect::make(0, 0, 1024, 768) },
        { "ipad", 4, Rect::make(0, 0, 1024, 84), Rect::make(0, 690, 1024, 78), Rect::make(0, 0, 1024, 768), kRight,
            Rect::make(0, 20, 60, 60), Rect::make(964, 20, 60, 60), Rect::make(477, 694, 70, 70),
            Rect::make(1024, 0, 1024, 768), Rect::make(0, 690, 1024, 78), Rect::make(0, 0, 1024, 768) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.orientation));
        start(c.profile, c.orientation);
        view->setFrame(kit::Device::screenBounds());
        view->layoutIfNeeded();
        // Read after start() has set the orientation, so on the tablet's sides w is 1024 and h is
        // 768.
        const double w = view->bounds().size.width;
        const double h = view->bounds().size.height;
        test::expectRectNear(view->scrollView().frame(), Rect::make(0, 0, w, h));
        EXPECT_EQ(view->scrollView().contentSize(), (kit::Size { 2 * w, h }));
        test::expectRectNear(view->cameraPannel().frame(), Rect::make(0, 0, w, h));
        test::expectRectNear(view->topBarBackground().frame(), c.topBar);
        test::expectRectNear(view->bottomBarBackground().frame(), c.bottomBar);
        test::expectRectNear(view->imageView().frame(), c.picture);
        // The frame can't tell the two sideways turns apart: orientations 3 and 4 of the tablet
        // both give 1024 × 768, and only the transform differs.
        expectTransformNear(view->imageView().transform(), c.turn);
        test::expectRectNear(view->closeButton().frame(), c.close);
        // The button is absent on a camera without a flash, so it is proved before the next line
        // dereferences it.
        ASSERT_TRUE(view->flashButton());
        test::expectRectNear(view->flashButton()->frame(), c.flash);
        test::expectRectNear(view->captureButton().frame(), c.shutter);
        test::expectRectNear(view->previewPannel().frame(), c.page2);
        test::expectRectNear(view->previewBottomBarBackground().frame(), c.previewBottomBar);
        test::expectRectNear(view->previewImageView().frame(), c.previewPicture);
        // These two buttons are checked by their edges, not by fixed widths: one starts 5 points
        // from the left, the other ends 5 points from the right. A top at h − 55 with a height of
        // 35 leaves 20 points beneath the retake button.
        const Rect retake = view->retakeButton().frame();
        const Rect use = view->usePhotoButton().frame();
        EXPECT_EQ(retake.origin, (kit::Point { 5, h - 55 }));
        EXPECT_EQ(retake.size.height, 35);
        EXPECT_EQ(use.origin.y, h - 55);
        EXPECT_DOUBLE_EQ(use.origin.x + use.size.width, w - 5);
        // A button collapsed to no width could still end at w − 5, so the width needs a check of
        // its own.
        EXPECT_GT(use.size.width, 20);
    }
}

TEST_F(CameraViewTest, ALayoutKeepsThePreviewPageOnlyPastFivePoints)
{
    start("iphone-8");
    const double w = view->bounds().size.width;
    // The limit itself falls back to the camera: 5 rests at 0, while 5.5 goes on to the full page
    // width.
    const std::pair<double, double> cases[] = { { 0, 0 }, { 5, 0 }, { 5.5, w }, { 200, w }, { w, w } };
    for (const auto& [offset, rest] : cases) {
        SCOPED_TRACE(offset);
        view->scrollView().setContentOffset(kit::Point { offset, 0 });
        // Marks the view so that layoutIfNeeded() has a pass to run; the offset is settled in that
        // pass.
        view->setNeedsLayout();
        view->layoutIfNeeded();
        EXPECT_EQ(view->scrollView().contentOffset().x, rest);
    }
}

TEST_F(CameraViewTest, ACameraWithoutAFlashShowsNoFlashButton)
{
    start("iphone-8", 1, [](kit::Camera& camera) { camera.setFeatures({ .flash = false }); });
    EXPECT_FALSE(view->flashButton());
    // A null flashButton() doesn't prove that the page is free of one. This looks for any button
    // starting in the last 60 points, where the flash button would sit.
    for (const auto& child : view->cameraPannel().subviews()) {
        if (auto* button = dynamic_cast<kit::Button*>(child.get())) {
            EXPECT_LT(button->frame().origin.x, view->bounds().size.width - 60);
        }
    }
    // Auto is normally set on the device at the start; here the flash mode must not be touched at
    // all.
    EXPECT_EQ(recorded("flashMode 2"), 0u);
}

TEST_F(CameraViewTest, TheFlashCyclesAutoOnOffAutoAndARefusedLockChangesOnlyTheIcon)
{
    start("iphone-8");
    const auto& device = view->device();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->flashMode(), kit::kCaptureFlashModeAuto);
    EXPECT_EQ(recorded("flashMode 2"), 1u);
    auto& sd = SDCont::shared();
    // Fetches the image anew on each call, since a tap replaces it.
    const auto icon = [&] { return view->flashButton()->imageForState(kit::kControlStateNormal); };
    EXPECT_TRUE(sameLook(icon(), sd.imageNamed("qlCamera_flashAutoIcon.png")));
    const std::pair<int, const char*> steps[] = {
        { kit::kCaptureFlashModeOn, "qlCamera_flashOnIcon.png" },
        { kit::kCaptureFlashModeOff, "qlCamera_flashOffIcon.png" },
        { kit::kCaptureFlashModeAuto, "qlCamera_flashAutoIcon.png" },
    };
    for (const auto& [mode, image] : steps) {
        SCOPED_TRACE(image);
        host->tap(*view->flashButton());
        EXPECT_EQ(device->flashMode(), mode);
        EXPECT_TRUE(sameLook(icon(), sd.imageNamed(image)));
        // A change needs the configuration lock, and each tap must give it back.
        EXPECT_FALSE(device->isLockedForConfiguration());
    }
    kit::Camera::shared().setRefusesConfigurationLock(true);
    host->tap(*view->flashButton());
    EXPECT_EQ(device->flashMode(), kit::kCaptureFlashModeAuto);
    // The cycle had come round to auto, so the next icon is on; the device, whose lock was
    // refused, stays at auto.
    EXPECT_TRUE(sameLook(icon(), sd.imageNamed("qlCamera_flashOnIcon.png")));
}

TEST_F(CameraViewTest, CameraPagesAreKeptAsPicturesShowingTheUprightCard)
{
    // B, G, R of a screenshot at a point of the screen.
    const auto colourAt = [&](const kit::Image& shot, kit::Point point) {
        // Pixels per point, so that points of the layout can be looked up in the screenshot.
        const double scale = shot.pixelWidth() / view->bounds().size.width;
        // Row and column are each cut to a whole pixel before they are combined; cutting the
        // finished sum instead could land in another column. Each pixel takes 4 bytes.
        const auto at = (static_cast<std::size_t>(point.y * scale) * static_cast<std::size_t>(shot.pixelWidth())
                            + static_cast<std::size_t>(point.x * scale))
            * 4;
        return std::array<int, 3> { shot.pixels()[at], shot.pixels()[at + 1], shot.pixels()[at + 2] };
    };
    // The card's white bar at the picture's top left, its blue bar at the top right.
    const auto expectCard = [&](const kit::Image& shot, const kit::Rect& shown) {
        // 5% in from the left edge and 20% down from the top, since the middle less 0.3 of the
        // height is 0.2.
        const auto white
            = colourAt(shot, { shown.origin.x + shown.size.width * 0.05, shown.midY() - shown.size.height * 0.3 });
        const auto blue
            = colourAt(shot, { shown.origin.x + shown.size.width * 0.95, shown.midY() - shown.size.height * 0.3 });
        // Index 2 is red and index 0 is blue: white is high in both, the blue bar only in the
        // second.
        EXPECT_GT(white[2], 200);
        EXPECT_GT(white[0], 200);
        EXPECT_LT(blue[2], 80);
        EXPECT_GT(blue[0], 180);
    };
    for (const char* profile : { "iphone-x", "ipad" }) {
        SCOPED_TRACE(profile);
        start(profile);
        host->advance(0.5);
        ASSERT_TRUE(view->session()->latestFrame());
        const std::string name = std::string("camera-page-") + profile + ".png";
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        // Kept before the colours are checked, so a failing run still leaves the picture to look
        // at.
        test::keepArtefact(*png, name.c_str());
        const auto camera = kit::Image::decode(*png);
        ASSERT_TRUE(camera);
        // The live picture is a 3:4 portrait frame fitted in the image view.
        const kit::Rect picture = view->imageView().frame();
        // On iphone-x the image view is 375 × 499.21875 and the width would allow a height of 500,
        // so the height decides and the picture is about 374.4 wide. On the upright tablet 768 ×
        // 1024 fits exactly.
        const double height = std::min(picture.size.height, picture.size.width * 4 / 3);
        const double width = height * 3 / 4;
        expectCard(*camera, kit::Rect::make(picture.midX() - width / 2, picture.midY() - height / 2, width, height));

        ASSERT_TRUE(shoot());
        // Lets the shutter flash end before the screenshot.
        host->advance(0.5);
        const std::string preview = std::string("camera-preview-page-") + profile + ".png";
        png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, preview.c_str());
        const auto taken = kit::Image::decode(*png);
        ASSERT_TRUE(taken);
        // A frame within the preview page can serve as a place on the screen here, because shoot()
        // returned with that page scrolled fully into view.
        const kit::Rect page = view->previewImageView().frame();
        const double shownHeight = std::min(page.size.height, page.size.width * 4 / 3);
        const double shownWidth = shownHeight * 3 / 4;
        expectCard(*taken,
            kit::Rect::make(page.midX() - shownWidth / 2, page.midY() - shownHeight / 2, shownWidth, shownHeight));
    }
}

} // namespace
