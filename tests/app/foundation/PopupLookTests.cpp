#include "app/foundation/QLPopup.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/foundation/PopupFixture.h"
#include "tests/kit/ui/Pixels.h"

#include <cstdlib>
#include <fstream>

namespace {

class PopupLook : public PopupTest {
protected:
    // The screen as a picture; also written to $QUILLON_SCREENSHOT_DIR when set, for a person to look at.
    kit::Image screen(const std::string& name)
    {
        auto png = host->screenshot();
        EXPECT_TRUE(png);
        if (!png)
            return kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
        if (const char* folder = std::getenv("QUILLON_SCREENSHOT_DIR"))
            std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        auto image = kit::Image::decode(*png);
        EXPECT_TRUE(image);
        return image ? *image : kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
    }

    // Pixels of the rectangle (points) whose colour is within 40 of `color` on every channel.
    static int pixelsNear(const kit::Image& image, const kit::Rect& rect, kit::Color color)
    {
        const double scale = static_cast<double>(image.pixelWidth()) / 320;
        int count = 0;
        for (int y = static_cast<int>(rect.minY() * scale); y < static_cast<int>(rect.maxY() * scale); ++y) {
            for (int x = static_cast<int>(rect.minX() * scale); x < static_cast<int>(rect.maxX() * scale); ++x) {
                const auto p = test::pixelAt(image, x, y);
                if (std::abs(p.red - color.red * 255) < 40 && std::abs(p.green - color.green * 255) < 40
                    && std::abs(p.blue - color.blue * 255) < 40 && p.alpha > 200)
                    ++count;
            }
        }
        return count;
    }
};

} // namespace

TEST_F(PopupLook, PopupsShowAPanelWithThemedIconsAndTitles)
{
    struct Theme {
        int theme;
        kit::Color icon;
    };
    const Theme themes[] = { { 0, kit::Color::rgb255(0, 122, 255) }, { 3, kit::Color::rgb255(39, 40, 45) } };
    const kit::Value::Dictionary data { { "selectedObjects", "1 item" },
        { "clipboardObjects", kit::Value::Array { "a" } }, { "openInPossible", true }, { "printPossible", true },
        { "exportToLibraryPossible", true }, { "exportZoomed", true }, { "exportNotes", true } };
    struct Shot {
        const char* name;
        std::function<std::shared_ptr<FMPopup>()> open;
        kit::Rect firstIcon; // screen points
    };
    // Popups anchored at (10, 55) with the panel below: the panel's content starts at (5, 70).
    const Shot shots[] = {
        { "add", [&] { return fmPopup(0, data); }, kit::Rect::make(38, 87, 36, 36) },
        { "clipboard", [&] { return fmPopup(2, data); }, kit::Rect::make(25, 73, 36, 36) },
        { "share", [&] { return fmPopup(1, data); }, kit::Rect::make(38, 87, 36, 36) },
        { "export-selection",
            [&] {
                auto popup = show(QLPopup::create({ 10, 55 }, true, 1, data, owner));
                tapTile(*popup, "printButton");
                host->advance(0.3);
                return popup;
            },
            kit::Rect::make(15, 110, 40, 41) },
    };
    root->setBackgroundColor(kit::Color::rgb255(128, 128, 128));
    for (const auto& theme : themes) {
        FMSDCont::shared().setGUITheme(theme.theme);
        for (const auto& shot : shots) {
            SCOPED_TRACE(std::string(shot.name) + " in theme " + std::to_string(theme.theme));
            auto popup = shot.open();
            host->advance(0.1);
            const auto image = screen(std::string(shot.name) + "-theme" + std::to_string(theme.theme));
            // The panel's body is white where no tile draws.
            EXPECT_GT(pixelsNear(image, kit::Rect::make(8, 72, 4, 4), kit::Color::white()), 0);
            // The first icon is drawn in the theme's colour.
            EXPECT_GT(pixelsNear(image, shot.firstIcon, theme.icon), 20);
            // Outside the popover the screen shows through.
            EXPECT_EQ(pixelsNear(image, kit::Rect::make(100, 450, 20, 20), kit::Color::white()), 0);
            popup->removeFromSuperview();
        }
    }
}

TEST_F(PopupLook, AddPopupWithItsOpenTutorialsDrawer)
{
    root->setBackgroundColor(kit::Color::rgb255(128, 128, 128));
    FMSDCont::shared().setGUITheme(0);
    kit::UserDefaults::standard()->setBool("connectionTutorialsExpanded", true);
    auto popup = fmPopup(0, kit::Value::Dictionary { { "showTutorialButtons", true } });
    host->advance(1);
    const auto image = screen("add-tutorials-open-theme0");
    // The drawer's grey under the tiles, its rows' icons and titles in the theme colour, and the
    // introduction arrow beside the first row.
    EXPECT_GT(pixelsNear(image, kit::Rect::make(8, 72 + 140, 4, 4), kit::Color::white(240.0 / 255)), 0);
    EXPECT_GT(pixelsNear(image, kit::Rect::make(5, 70 + 160, 300, 140), kit::Color::rgb255(0, 122, 255)), 200);
    EXPECT_GT(pixelsNear(image, kit::Rect::make(270, 220, 40, 40), kit::Color::rgb255(0, 122, 255)), 20);
}
