/*
 * Opens the photo picker under a phone and a tablet profile, ticks some cells and checks that the
 * drawn screen shows a blue tick on those cells and on no other visible one. The one test takes
 * the cells' positions from the picker, turns them into pixels of a decoded screenshot and samples
 * one pixel for each cell. Each screenshot is also kept as an artefact.
 */
#include "tests/app/capture/PickerFixture.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <string>

namespace {

using PhotoLibraryPickerLook = PickerTest;

// The screen as a decoded image at the device's scale.
kit::Image screen(kit::TestHost& host, const char* artefact)
{
    // A failed screenshot or decode records a test failure and still returns a 1 by 1 image of
    // zero bytes.
    auto png = host.screenshot();
    EXPECT_TRUE(png);
    if (!png)
        return kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
    test::keepArtefact(*png, artefact);
    auto image = kit::Image::decode(*png);
    EXPECT_TRUE(image);
    return image ? *image : kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
}

bool isTickBlue(const test::Pixel& p)
{
    return p.blue > 180 && p.red < 60 && p.green > 100 && p.green < 160;
}

} // namespace

TEST_F(PhotoLibraryPickerLook, TickedCellsShowTheOverlay)
{
    struct Case {
        const char* profile;
        int pictures;
        std::vector<std::size_t> ticked;
        const char* artefact;
    };
    const Case cases[] = {
        { "iphone-se", 14, { 9, 12, 13 }, "photo-library-picker-phone.png" },
        { "ipad", 18, { 0, 6, 17 }, "photo-library-picker-tablet.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // The fixture outlives a loop pass, so the old picker, the picture files and the counter
        // go before the next case adds its own.
        picker.reset();
        start(c.profile);
        std::filesystem::remove_all(folder);
        pictureCount = 0;
        addPictures(c.pictures);
        open();
        for (std::size_t index : c.ticked)
            tapCell(index);
        host->advance(0.5);
        const kit::Image shot = screen(*host, c.artefact);
        const double scale = kit::Device::scale();
        for (std::size_t i = 0; i < picker->cells().size(); ++i) {
            const auto& cell = *picker->cells()[i];
            const kit::Rect onScreen = cell.convertRectToView(cell.bounds(), nullptr);
            if (onScreen.minY() < 100 || onScreen.maxY() > kit::Device::screenSize().height)
                continue; // hidden under the title bar or below the screen
            // The tick's disc sits in the cell's lower right corner.
            const kit::Point disc { onScreen.maxX() - onScreen.width() * 15 / 75,
                onScreen.maxY() - onScreen.height() * 15 / 75 };
            // Layout is in points and the shot in pixels: in a 75 point wide cell ending at x 150
            // the disc lies at 135, which is pixel 270 at scale 2.
            const auto pixel = test::pixelAt(shot, int(disc.x * scale), int(disc.y * scale));
            const bool ticked = std::find(c.ticked.begin(), c.ticked.end(), i) != c.ticked.end();
            EXPECT_EQ(isTickBlue(pixel), ticked) << "cell " << i;
        }
        // The count also covers ticked cells that the loop skipped as hidden.
        EXPECT_EQ(picker->selectedCount(), std::int64_t(c.ticked.size()));
        picker->close(false);
    }
}
