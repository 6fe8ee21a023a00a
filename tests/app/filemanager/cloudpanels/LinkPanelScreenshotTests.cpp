/*
 * Takes screenshots of the panel with a protected link, on two devices, in two themes and on both
 * sides, and compares single pixels with expected colours. A probe turns a point inside a view
 * into a pixel of the image, and near() allows for small differences in drawing. Each picture is
 * stored before its pixels are checked, so a failed comparison leaves an image to look at.
 */
#include "tests/app/filemanager/cloudpanels/LinkPanelStage.h"

#include "app/foundation/FMSDCont.h"
#include "kit/graphics/Image.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <cmath>
#include <cstdlib>

namespace {

using test::cloud::LinkPanelTest;

// Colour channels run from 0 to 1 and are rounded to 0 to 255 before they are compared. White at
// one third becomes 85, so with the default tolerance 71 to 99 pass.
bool near(const test::Pixel& pixel, const kit::Color& color, int tolerance = 14)
{
    const auto channel = [](double value) { return static_cast<int>(std::lround(value * 255)); };
    return std::abs(pixel.red - channel(color.red)) <= tolerance
        && std::abs(pixel.green - channel(color.green)) <= tolerance
        && std::abs(pixel.blue - channel(color.blue)) <= tolerance;
}

class LinkPanelScreenshotTest : public LinkPanelTest {
protected:
    test::Pixel probe(const kit::Image& image, const kit::View& view, kit::Point at) const
    {
        // The image counts pixels and the views count points. An image twice as wide as the screen
        // gives a scale of 2, so the window point (3, 20) is read at pixel (6, 40).
        const double scale = image.pixelWidth() / FMSDCont::shared().screenWidth();
        const kit::Point window = view.convertPointToView(at, nullptr);
        return test::pixelAt(image, static_cast<int>(window.x * scale), static_cast<int>(window.y * scale));
    }
};

} // namespace

TEST_F(LinkPanelScreenshotTest, AProtectedDownloadLinkAndTheReceiveSideOnAPhoneAndATablet)
{
    for (const char* profile : { "iphone-4s", "ipad" }) {
        for (const int theme : { 0, 3 }) {
            for (const bool receiveSide : { false, true }) {
                const std::string name = std::string("link-panel-") + (receiveSide ? "receive-" : "download-")
                    + profile + "-theme" + std::to_string(theme) + ".png";
                SCOPED_TRACE(name);
                useDevice(profile, theme);
                if (receiveSide)
                    open(folder(), { link(true, "https://localhost/s/Rk2fW", true) }, "Local/Walls");
                else
                    open(document(), { link(false, "https://localhost/s/Dq7aP", true) });
                host->advance(0.5);
                auto png = host->screenshot();
                ASSERT_TRUE(png);
                test::keepArtefact(*png, name.c_str());
                const auto image = kit::Image::decode(*png).value();
                const auto& side = receiveSide ? panel->receiveSide() : panel->downloadSide();
                const auto accent = FMSDCont::shared().defaultSelectionColor();
                // The link strip's left end, clear of the centred address.
                EXPECT_TRUE(near(probe(image, *side.linkBg, { 3, 20 }), accent));
                EXPECT_TRUE(near(probe(image, *side.removeButton, { 4, 20 }), kit::Color::rgb255(206, 56, 57)));
                EXPECT_TRUE(near(probe(image, *side.bottomPannel, { 2, 2 }), kit::Color::white(1.0 / 3)));
                // The underline is 1 high, so 0.5 aims at its middle.
                EXPECT_TRUE(near(probe(image, *side.passwordUnderline, { 1, 0.5 }), kit::Color::white()));
                // Half a point from the edge the white may be mixed with the colour beside it,
                // hence the wider tolerance.
                EXPECT_TRUE(near(probe(image, *side.mailButton, { 0.5, 55 }), kit::Color::white(), 60))
                    << "the share button's white border";
                // The receive runs open a folder, and a document has no tab strip to probe.
                if (receiveSide) {
                    const auto& tabs = panel->tabs();
                    EXPECT_TRUE(near(probe(image, *tabs.centerVLine, { 0.5, 20 }), kit::Color::white(), 40));
                }
            }
        }
    }
}
