// A connection tutorial through the whole application: from the settings screen's WiFi page the
// Windows tutorial plays its video over the settings, shows the network name, and closing it
// leaves the settings as they were.
#include "app/filemanager/onboarding/FMConnectionTutorials.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Device.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Patience.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct Rgb {
    int red, green, blue;
};

// The colour at a point (in points) of the screen's PNG picture.
Rgb colourAt(const std::vector<std::uint8_t>& png, kit::Point point)
{
    auto image = kit::Image::decode(png);
    if (!image)
        return { -1, -1, -1 };
    std::vector<std::uint8_t> rgba;
    image->copyPremultipliedRGBA(rgba);
    const double scale = image->pixelWidth() / kit::Device::screenSize().width;
    const auto at = static_cast<std::size_t>(
        (static_cast<int>(point.y * scale) * image->pixelWidth() + static_cast<int>(point.x * scale)) * 4);
    return { rgba[at], rgba[at + 1], rgba[at + 2] };
}

bool near(Rgb seen, Rgb wanted)
{
    constexpr int kTolerance = 45; // a compressed clip, scaled
    return std::abs(seen.red - wanted.red) < kTolerance && std::abs(seen.green - wanted.green) < kTolerance
        && std::abs(seen.blue - wanted.blue) < kTolerance;
}

} // namespace

TEST(TutorialRoad, TheWindowsTutorialPlaysOverTheSettingsAndClosesBackToThem)
{
    test::LaunchedApplication app("iphone-8");
    app.launch();
    app.host().advance(1);
    auto screen = app.fileManager();
    ASSERT_TRUE(screen);
    screen->searchItems(screen->foldersView());
    app.host().advance(0.5);
    auto settings = screen->settings();
    ASSERT_TRUE(settings);
    settings->wifiButtonAction();
    app.host().advance(0.5);
    ASSERT_EQ(settings->shownPage(), FMSettings::kWifi);

    app.host().tap(settings->connectToWindowsRow());
    app.host().advance(0.5);
    auto tutorial = std::dynamic_pointer_cast<FMConnectionTutorials>(screen->connectionTutorialsView());
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(tutorial->type(), FMConnectionTutorials::kTypeWindows);
    ASSERT_TRUE(tutorial->deviceNameLabel());
    EXPECT_NE(tutorial->deviceNameLabel()->text().find("\\\\" + FMSettings::currDeviceNameEdited()), std::string::npos);

    app.host().tap(tutorial->playButton());
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return tutorial->moviePlayer().currentPlaybackTime() > 0.5 && tutorial->moviePlayer().shownFrame(); },
        test::kPatience));
    app.host().advance(0.5);
    auto png = app.host().screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "road-tutorial-windows-playing.png");
    // The card is fitted across the portrait screen's width, centred in its height; its bars are
    // sampled half-way down, left and right of the play button's place.
    const kit::Size screenSize = kit::Device::screenSize();
    const double cardHeight = screenSize.width * 240 / 320;
    const double barY = (screenSize.height - cardHeight) / 2 + cardHeight * 100 / 240;
    struct Bar {
        const char* name;
        double x;
        Rgb colour;
    };
    const Bar bars[] = {
        { "yellow", 68, { 255, 255, 0 } },
        { "cyan", 114, { 0, 255, 255 } },
        { "blue", 297, { 0, 0, 255 } },
    };
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.name);
        const auto seen = colourAt(*png, { bar.x * screenSize.width / 320, barY });
        EXPECT_TRUE(near(seen, bar.colour)) << seen.red << "," << seen.green << "," << seen.blue;
    }

    app.host().tap(tutorial->closeButton());
    app.host().advance(0.5);
    EXPECT_FALSE(screen->connectionTutorialsView());
    EXPECT_EQ(tutorial->superview(), nullptr);
    EXPECT_EQ(screen->settings(), settings);
    EXPECT_EQ(settings->shownPage(), FMSettings::kWifi);
    EXPECT_FALSE(kit::Device::interfaceIsLandscape());
    png = app.host().screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "road-tutorial-closed.png");
}
