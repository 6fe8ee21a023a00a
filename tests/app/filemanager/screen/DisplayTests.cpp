/*
 * Drives the file browser on simulated devices and checks how its pane shows a folder, as a grid
 * or as a list. The tests share the fixture's screen and host: a library is opened first, the
 * screen is then changed by direct calls, taps or swipes, and the host's clock is advanced
 * wherever an animation must end before the result is read. Outcomes are read from view geometry,
 * from the stored user defaults and, in the last test, from pixels of a screenshot.
 */
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

namespace {

// Takes a point in window coordinates and scales it by the ratio of image width to window width.
// At a scale of 3, the point (5, 30) is column 15 of row 90, and its index is multiplied by 4 for
// the RGBA bytes. The point must lie inside the window, as the index is not checked. A picture
// that doesn't decode gives four zeros.
std::array<int, 4> colourAt(const std::vector<std::uint8_t>& png, kit::Size window, kit::Point point)
{
    auto image = kit::Image::decode(png);
    if (!image)
        return {};
    std::vector<std::uint8_t> rgba;
    image->copyPremultipliedRGBA(rgba);
    const double scale = image->pixelWidth() / window.width;
    const auto at = static_cast<std::size_t>(
        (static_cast<int>(point.y * scale) * image->pixelWidth() + static_cast<int>(point.x * scale)) * 4);
    return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
}

class DisplayTest : public BrowsingTest {
protected:
    std::vector<std::string> paneTitles()
    {
        std::vector<std::string> titles;
        for (const auto& item : screen->filesView().items())
            titles.push_back(item->title());
        return titles;
    }
};

TEST_F(DisplayTest, SwitchingToTheListFromAGridPageKeepsItsFirstItemsInView)
{
    openLibrary("ipad", 60);
    auto& files = screen->filesView();
    const double w = sd().screenWidth();
    files.setContentOffset({ 3 * w, 0 }); // page 3, counted from the search page
    screen->changeDisplayTo(1, 0, 0, true);
    host->advance(1);
    // Two full pages of 4 by 4 tiles precede page 3, so 32 rows of 46 points lie above its first
    // item. Taking off 92 leaves two rows of context above it, and 51 is the panel's height on the
    // iPad: 1472 - 92 + 51 = 1431.
    EXPECT_DOUBLE_EQ(files.verticalScrollView().contentOffset().y, 2 * 4 * 4 * 46 - 92 + 51);
    // The list takes a single page, the one after the search page, and scrolls vertically inside
    // it.
    EXPECT_DOUBLE_EQ(files.contentOffset().x, w);
    ASSERT_TRUE(screen->displayView());
    EXPECT_EQ(screen->displayView()->superview(), &files.verticalScrollView()) << "the panel heads the list";
    EXPECT_EQ(kit::UserDefaults::standard()->integerForKey("fm_displayType"), 1);
    const auto first = files.items().front();
    EXPECT_DOUBLE_EQ(first->frame().origin.y, 51);
}

TEST_F(DisplayTest, ListRowsAreTintedByKeyAndTheme)
{
    struct Case {
        int theme;
        kit::Color tint;
    };
    const Case cases[] = { { 0, kit::Color::rgb255(244, 244, 244) }, { 1, kit::Color::white().withAlpha(0.15) },
        { 2, kit::Color::white().withAlpha(0.05) }, { 3, kit::Color::white().withAlpha(0.05) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        openLibrary("iphone-x", 3);
        // The theme is set before the switch, because no updateTheme() follows to recolour the
        // rows.
        sd().setGUITheme(c.theme);
        screen->changeDisplayTo(1, 0, 0, false);
        for (const auto& item : screen->filesView().items()) {
            ASSERT_TRUE(item->subviews().size() > 0);
            const auto backdrop = item->subviews().front()->backgroundColor();
            // Rows alternate by key: 0 and 2 carry the tint, 1 stays clear.
            EXPECT_EQ(backdrop, item->key() % 2 == 0 ? c.tint : kit::Color::clear()) << item->title();
        }
        screen->changeDisplayTo(0, 0, 0, false);
        for (const auto& item : screen->filesView().items())
            EXPECT_EQ(item->subviews().front()->backgroundColor(), kit::Color::clear());
        // A new screen reads this setting, so the next theme's library opens as a grid.
        kit::UserDefaults::standard()->setInteger("fm_displayType", 0);
    }
}

TEST_F(DisplayTest, TheWobbleRunsAgainAfterASwitch)
{
    openLibrary("iphone-x", 3);
    screen->enterEditMode();
    screen->changeDisplayTo(1, 0, 0, true);
    // The animated switch stops the wobble at first; it is back within the half second advanced
    // below.
    EXPECT_FALSE(screen->filesWobbling());
    host->advance(0.5);
    EXPECT_TRUE(screen->filesWobbling());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
    EXPECT_NE(screen->filesView().items().back()->wobbling(), 0);
}

TEST_F(DisplayTest, TheChoiceIsStoredAndReadByTheNextScreen)
{
    openLibrary("iphone-x", 3);
    screen->changeDisplayTo(1, 2, 1, false);
    const auto defaults = kit::UserDefaults::standard();
    EXPECT_EQ(defaults->integerForKey("fm_displayType"), 1);
    EXPECT_EQ(defaults->integerForKey("fm_orderBy"), 2);
    EXPECT_EQ(defaults->integerForKey("fm_orderDirection"), 1);
    // Taken while the old screen still exists, since paneTitles() reads the live pane.
    const auto sorted = paneTitles();
    finishThumbnails();
    screen.reset();
    open();
    EXPECT_EQ(screen->getDisplayType(), 1);
    EXPECT_EQ(screen->getOrderBy(), 2);
    EXPECT_EQ(screen->getOrderDirection(), 1);
    EXPECT_EQ(paneTitles(), sorted);
    EXPECT_EQ(screen->filesView().getDistplayType(), 1) << "the loaded folder shows as a list";
}

TEST_F(DisplayTest, SwipesShowAndHideThePanelOverTheGridButNotWhileSearching)
{
    openLibrary("iphone-x", 3);
    auto& files = screen->filesView();
    const double top = files.frame().origin.y;
    screen->toolbar().setState(FMToolbar::kSearch);
    screen->showDisplayControlls();
    EXPECT_FALSE(screen->displayView());
    screen->toolbar().setState(FMToolbar::kNormal);
    // The centre is in the superview's coordinates, while swipes need window coordinates, which a
    // null target view stands for.
    const kit::Point middle = files.superview()->convertPointToView(files.center(), nullptr);
    host->swipe({ middle.x, middle.y - 60 }, { middle.x, middle.y + 60 });
    host->advance(0.5);
    ASSERT_TRUE(screen->displayView());
    EXPECT_TRUE(screen->displayView()->isShown());
    EXPECT_DOUBLE_EQ(files.frame().origin.y, top + 44);
    host->swipe({ middle.x, middle.y + 60 }, { middle.x, middle.y - 60 });
    host->advance(0.5);
    // Hiding keeps the panel object, so displayView() can still be dereferenced here.
    EXPECT_FALSE(screen->displayView()->isShown());
    EXPECT_DOUBLE_EQ(files.frame().origin.y, top);
}

TEST_F(DisplayTest, TheOpenSortStripAndTheListWithItsPanelLookRight)
{
    openLibrary("iphone-x", 6);
    sd().setGUITheme(0);
    screen->updateTheme();
    screen->showDisplayControlls();
    host->advance(0.5);
    auto& panel = *screen->displayView();
    host->tap(panel.customOrderButton());
    host->advance(0.5);
    // The custom order button gives up its full size once the strip is open.
    ASSERT_FALSE(panel.customOrderButton().fullSize());
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-sort-strip-open.png");
    const auto window = host->window().bounds().size;
    // The strip's light band under the tool bar.
    const kit::Point strip = panel.convertPointToView({ 5, 30 }, nullptr);
    const auto band = colourAt(*png, window, strip);
    EXPECT_GT(band[0], 200);
    host->tap(panel.nameOrderButton());
    host->advance(0.5);
    EXPECT_EQ(paneTitles().front(), "Deck.pages");

    for (const int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        sd().setGUITheme(theme);
        screen->updateTheme();
        screen->changeDisplayTo(1, 1, 0, false);
        screen->changeDisplayTo(1, 1, 0, false); // rows tinted for the theme
        host->advance(1);
        png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("filemanager-list-with-panel-theme" + std::to_string(theme) + ".png").c_str());
        const auto& first = *screen->filesView().items().front();
        const auto row
            = colourAt(*png, window, first.convertPointToView({ first.bounds().size.width - 4, 4 }, nullptr));
        // Comparing both sides makes each theme check both limits: a red of 244 passes for theme
        // 0, while 150 fails for either theme.
        EXPECT_EQ(row[0] > 230, theme == 0) << row[0];
        EXPECT_EQ(row[0] < 90, theme == 3) << row[0];
        screen->changeDisplayTo(0, 1, 0, false);
    }
}

} // namespace
