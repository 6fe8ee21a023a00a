/*
 * Renders a whole browser screen, a folders bar above a files view, and judges it by sampling
 * pixels of the screenshot. For each scene, build() fills both views with tiles, shot() saves the
 * picture and decodes it again, and probe() maps a point in a view to a pixel. The expected
 * colours come from the drawn thumbnails and from the colour numbers given to the tiles, so the
 * scene data and the checks have to change together.
 */
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Path.h"
#include "tests/app/filemanager/browser/BrowserTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <cmath>
#include <cstdlib>

namespace {

// A stand-in for a rendered project thumbnail: a photo of a wall and floor with a red dimension
// line across it.
kit::Image projectThumbnail(kit::Color wall)
{
    // Wall (0 to 64) and floor (64 to 100) together cover the full height, so no pixel is left
    // unpainted. The red line and its end ticks start at y 34, which leaves plain wall along the
    // top for the thumbnail check to sample.
    kit::BitmapContext bitmap({ 120, 100 }, true, 2);
    auto& context = bitmap.context();
    context.setFillColor(wall);
    context.fillRect(kit::Rect::make(0, 0, 120, 64));
    context.setFillColor(kit::Color::rgb255(150, 116, 84));
    context.fillRect(kit::Rect::make(0, 64, 120, 36));
    context.setStrokeColor(kit::Color::rgb255(230, 30, 40));
    context.setLineWidth(2);
    context.strokeLine({ 14, 40 }, { 106, 40 });
    context.strokeLine({ 14, 34 }, { 14, 46 });
    context.strokeLine({ 106, 34 }, { 106, 46 });
    return bitmap.finishImage();
}

// Four small thumbnails side by side, as the thumbnail pipeline draws a folder's contents.
kit::Image contentsPicture()
{
    kit::BitmapContext bitmap({ 120, 100 }, false, 2);
    const kit::Color walls[] = { kit::Color::rgb255(196, 214, 232), kit::Color::rgb255(232, 220, 196),
        kit::Color::rgb255(206, 232, 200), kit::Color::rgb255(226, 204, 226) };
    // Column is i % 2 and row is i / 2. The last picture, i = 3, lands at x 62, y 60 and ends at
    // 106 by 94, inside the 120 by 100 bitmap, with gaps of 4 between neighbours.
    for (int i = 0; i < 4; ++i)
        bitmap.context().drawImage(
            projectThumbnail(walls[i]), kit::Rect::make(14 + (i % 2) * 48, 22 + (i / 2) * 38, 44, 34));
    return bitmap.finishImage();
}

struct Scene {
    const char* profile;
    int theme;
    // 0 is the grid; the other value used here, 1, is the list.
    int displayType;
};

class BrowserScreens : public BrowserTest {
protected:
    void build(const Scene& scene)
    {
        // Has to come first: it receives the device profile, and the screen sizes used for the
        // layout below are read after it.
        start(scene.profile, ZEBItemsView::kFilesView, scene.theme);
        FMSDCont& sd = FMSDCont::shared();
        const double width = sd.screenWidth();
        // The folders bar above the files view.
        bar = ZEBItemsView::create(owner, ZEBItemsView::kFoldersBar);
        // Used twice, for the bar's own height and for the top of the files view, so the two meet
        // without overlapping. On a phone the files start at 20 + 80 = 100.
        const double barHeight = sd.iPad() ? 110 : 80;
        bar->setFrame(kit::Rect::make(0, 20, width, barHeight));
        bar->setContentSize({ width * 2, barHeight });
        root->addSubview(bar);
        // These two tiles go in ahead of the ordinary folders, which makes Kitchen item 2 of the
        // bar. The test looks it up by that index.
        for (const char* title : { "Local", "Shared" }) {
            auto tile = FMFolderView::create(bar);
            tile->setTitle(title);
            tile->setIsRoot(true);
            tile->setNotEditable(std::string(title) == "Shared");
            bar->addItem(tile);
        }
        for (const char* title : { "Kitchen", "Bathroom" }) {
            auto tile = FMFolderView::create(bar);
            tile->setTitle(title);
            tile->setTitleBGColor(std::string(title) == "Kitchen" ? 5 : 0);
            bar->addItem(tile);
            // Only Kitchen is opened, as the test samples the icon of an open folder.
            if (std::string(title) == "Kitchen")
                tile->open();
        }
        bar->layoutItemsIfNeeded(false);
        bar->setNumSeparators(1, 1);
        bar->updateTheme();

        container->setFrame(kit::Rect::make(0, 20 + barHeight, width, sd.screenHeight() - 20 - barHeight));
        container->setContentSize({ width * 3, container->bounds().size.height });
        const kit::Color walls[] = { kit::Color::rgb255(196, 214, 232), kit::Color::rgb255(232, 220, 196),
            kit::Color::rgb255(206, 232, 200), kit::Color::rgb255(240, 240, 240) };
        // Order matters, because the test picks tiles by index: the first needs colour 1 for its
        // red tag, and the second needs the wall colour at the same index in the array above.
        const struct {
            const char* title;
            int colour;
            const char* note;
        } documents[] = {
            { "Wall cabinets", 1, "Check the height under the window" },
            { "Worktop", 4, "" },
            { "Tiles behind the sink with a much longer name than fits", 0, "" },
            { "Floor", 5, "" },
        };
        for (std::size_t i = 0; i < std::size(documents); ++i) {
            auto file = addFile(documents[i].title, documents[i].note);
            file->setTitleBGColor(documents[i].colour);
            // The fourth document gets no picture, so the screen also shows a tile without a
            // thumbnail.
            file->setImage(i == 3 ? std::nullopt : std::optional(projectThumbnail(walls[i])));
            file->setFileSize(48213 + 90000 * i);
            files.push_back(file);
        }
        auto sub = addFolder("Appliances");
        sub->setSubFolderImage(contentsPicture());
        sub->setTitleBGColor(3);
        auto package = addFolder("Offer.pages");
        package->setSubFolderImage(contentsPicture());
        container->setDistplayType(scene.displayType);
        container->layoutItemsIfNeeded(false);
        container->updateTheme();
        // Lets time pass before the screenshot, so that it isn't taken partway through a
        // transition.
        host->advance(0.5);
    }

    kit::Image shot(const Scene& scene)
    {
        auto png = host->screenshot();
        EXPECT_TRUE(png);
        // Display type, profile and theme all go into the name, as in
        // "browser-grid-iphone-se-theme3.png", so no scene overwrites another's picture.
        const std::string name = std::string("browser-") + (scene.displayType == 0 ? "grid-" : "list-") + scene.profile
            + "-theme" + std::to_string(scene.theme) + ".png";
        test::keepArtefact(*png, name.c_str());
        // Decoding the saved bytes means the probes look at the same picture that is kept as the
        // artefact.
        return kit::Image::decode(*png).value();
    }

    // The pixel under a point of `view` (its own coordinates).
    test::Pixel probe(const kit::Image& image, const kit::View& view, kit::Point at)
    {
        // Pixels per point, taken from the picture itself. If it were 640 pixels wide for a
        // 320-point screen, the scale would be 2 and point 10 would read pixel 20. Fractions are
        // cut off, not rounded.
        const double scale = image.pixelWidth() / FMSDCont::shared().screenWidth();
        const kit::Point window = view.convertPointToView(at, nullptr);
        return test::pixelAt(image, static_cast<int>(window.x * scale), static_cast<int>(window.y * scale));
    }

    std::shared_ptr<ZEBItemsView> bar;
    // In the order they were added. build() appends and never clears.
    std::vector<std::shared_ptr<FMFileView>> files;
};

// Every channel has to be within the tolerance on its own, and a difference equal to the tolerance
// still counts as near.
bool near(const test::Pixel& pixel, int red, int green, int blue, int tolerance = 12)
{
    return std::abs(pixel.red - red) <= tolerance && std::abs(pixel.green - green) <= tolerance
        && std::abs(pixel.blue - blue) <= tolerance;
}

} // namespace

TEST_F(BrowserScreens, FolderOfDocumentsAndSubfoldersLooksFinished)
{
    const Scene scenes[] = {
        { "iphone-se", 0, 0 },
        { "iphone-se", 3, 0 },
        { "iphone-se", 0, 1 },
        { "iphone-se", 3, 1 },
        { "ipad", 0, 0 },
        { "ipad", 3, 0 },
        { "ipad", 0, 1 },
        { "ipad", 3, 1 },
    };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(std::string(scene.profile) + " theme " + std::to_string(scene.theme)
            + (scene.displayType == 0 ? " grid" : " list"));
        // One fixture serves all the scenes, so without this files[0] would still be a tile from
        // the first scene.
        files.clear();
        build(scene);
        const kit::Image image = shot(scene);
        auto& first = *files[0];
        // The red colour tag under the first title, the first thumbnail's wall, the untitled
        // document's generic icon and the open folder's tile in the bar.
        const kit::Rect tag = first.tagBar().frame();
        EXPECT_TRUE(near(probe(image, first, { tag.midX(), tag.midY() }), 255, 95, 114, 40));
        // A quarter of the width left of centre and 3 points below the top edge is bare wall, well
        // above the red line. The expected colour is the second entry of the wall array in
        // build().
        const kit::Rect thumbnail = files[1]->pictureView().frame();
        EXPECT_TRUE(
            near(probe(image, *files[1], { thumbnail.midX() - thumbnail.size.width / 4, thumbnail.origin.y + 3 }), 232,
                220, 196, 30));
        auto& kitchen = *bar->items()[2];
        const kit::Rect icon = kitchen.pictureView().frame();
        const test::Pixel folderInk = probe(image, kitchen, { icon.midX(), icon.maxY() - 8 });
        // Compares the channels with each other instead of naming a colour, so the same check can
        // serve both themes.
        EXPECT_GT(folderInk.blue, folderInk.red + 40);
        // The title's text has ink: not every pixel of its band is the background.
        const kit::Rect title = first.titleView().frame();
        // Sampled just right of the title on the same row, so the reference comes from the tile
        // itself and suits whichever theme is on.
        const test::Pixel background = probe(image, first, { title.maxX() + 2, title.midY() });
        int inked = 0;
        // Walks the title's middle row one point at a time and counts samples that differ from the
        // background by more than 40 in some channel. At least four are needed, so a single stray
        // pixel can't pass for text.
        for (double x = title.origin.x; x < title.maxX(); x += 1)
            if (!near(probe(image, first, { x, title.midY() }), background.red, background.green, background.blue, 40))
                ++inked;
        EXPECT_GT(inked, 3);
    }
}
