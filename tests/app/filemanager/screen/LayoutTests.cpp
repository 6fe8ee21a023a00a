/*
 * Checks where the file manager's screen puts its views: the frames on different devices, content
 * sizes, tile positions, the path in the bar and the result of turning a tablet. A test picks a
 * device, writes a catalogue and opens the screen, then compares frames with sums built from the
 * device's measures. The open folder's slot in the bar drives both the marker and the highlight
 * band, so these are checked together. Device orientation outlives a single case, which is why the
 * turning tests end in portrait.
 */
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

namespace {

class LayoutTest : public ScreenTest {
protected:
    void openWith(const std::string& device, const std::string& catalogue)
    {
        // The device, the preference and the catalogue are all set before open(), so that the
        // screen is built from them.
        useDevice(device);
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        writeCatalogue(catalogue);
        open();
    }
};

TEST_F(LayoutTest, WholeScreenFramesOnEveryScreenType)
{
    struct Case {
        const char* device;
        int screenType;
        double toolbarHeight;
        double barHeight;
    };
    const Case cases[] = {
        { "iphone-4s", 2, 50, 69 },
        { "iphone-se", 3, 50, 69 },
        { "iphone-8", 4, 50, 69 },
        { "iphone-8-plus", 5, 50, 69 },
        { "iphone-x", 6, 50, 69 },
        { "ipad", 1, 54, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        openWith(c.device, catalogueWithDocuments(0));
        auto& sd = FMSDCont::shared();
        ASSERT_EQ(sd.screenType(), c.screenType);
        const double w = sd.screenWidth();
        const double h = sd.screenHeight();
        const double home = sd.homeButtonBarHeight();
        // The bar and the home button strip together are what the pane gives up at the bottom.
        // With a height of 800, a top of 90 and a band of 100, the pane is 610 high.
        const double band = c.barHeight + home;
        EXPECT_EQ(screen->toolbar().frame(), kit::Rect::make(0, sd.statusBarHeight(), w, c.toolbarHeight));
        const double top = sd.statusBarHeight() + c.toolbarHeight;
        EXPECT_EQ(screen->filesView().frame(), kit::Rect::make(0, top, w, h - top - band));
        EXPECT_EQ(screen->foldersView().frame(), kit::Rect::make(0, h - c.barHeight - home, w, c.barHeight));
        EXPECT_DOUBLE_EQ(screen->foldersBackgroundView().frame().origin.y, h - c.barHeight - home);
        // The page control lies over the foot of the pane, not below it: it starts 19 points above
        // the band, or 22 on a tablet, and is 10 high.
        EXPECT_EQ(screen->pageControl().frame(), kit::Rect::make(10, h - band - (sd.iPad() ? 22 : 19), w - 20, 10));
        // Bar centres: half a folder width into each slot.
        EXPECT_EQ(screen->itemsViewCenterForKey(screen->foldersView(), 1),
            (kit::Point { sd.folderWidth() * 1.5, sd.iPad() ? 52.0 : 33.0 }));
        // The open folder's marker sits under its tile.
        EXPECT_EQ(screen->folderIndicator().center(),
            (kit::Point { screen->folderIndicator().frame().size.width / 2, sd.iPad() ? 27.0 : 20.5 }));
        // The band's highlight sits under the open folder: the strip starts one band piece to the left.
        EXPECT_DOUBLE_EQ(screen->foldersBackgroundView().frame().origin.x, sd.iPad() ? -1024 : -480);
        // A second pass without a turn changes nothing.
        const auto before = screen->filesView().frame();
        // A deliberately wrong frame serves as a probe: if the layout pass did its work again
        // without a turn, it would overwrite these values. The real frame is put back afterwards.
        screen->filesView().setFrame(kit::Rect::make(0, 0, 10, 10));
        screen->viewDidLayoutSubviews();
        EXPECT_EQ(screen->filesView().frame(), kit::Rect::make(0, 0, 10, 10));
        screen->filesView().setFrame(before);
        EXPECT_EQ(screen->supportedInterfaceOrientations(),
            sd.iPad()
                ? unsigned(kit::kInterfaceOrientationMaskAll)
                : unsigned(kit::kInterfaceOrientationMaskPortrait | kit::kInterfaceOrientationMaskPortraitUpsideDown));
    }
}

TEST_F(LayoutTest, ContentSizesCountPagesRowsAndTheSettingsPull)
{
    struct Case {
        const char* name;
        int documents;
        int display;
        // Includes the search page, so 7 documents at 6 to a page need two grid pages and make 3.
        // A list counts as a single page, which gives 2.
        double pages; // of the pane's width
        // The value 1 marks a list shorter than the pane and is not itself a height. The long list
        // is 40 * 46 + 23 + 44 = 1907 points.
        double listHeight; // -1: no list
    };
    // iPhone X: a grid page holds 2 x 3 documents.
    const Case cases[] = {
        { "empty grid: the search page and one page", 0, 0, 2, -1 },
        { "exactly one page", 6, 0, 2, -1 },
        { "one more", 7, 0, 3, -1 },
        { "a short list is taller than the pane by the panel and one point", 3, 1, 2, 1 },
        { "a long list: rows, the foot and the panel heading them", 40, 1, 2, 40 * 46 + 23 + 44 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWith("iphone-x", catalogueWithDocuments(c.documents));
        screen->setDisplayType(c.display);
        auto& pane = screen->filesView();
        screen->updateContentSizeOfItemsView(pane);
        const kit::Size size = pane.bounds().size;
        EXPECT_DOUBLE_EQ(pane.contentSize().width, size.width * c.pages);
        // Three rows do not fill the pane, so the height is built from the pane: its own height,
        // the 44-point panel and one point more, which leaves enough room to scroll the panel out
        // of sight.
        if (c.listHeight == 1) {
            EXPECT_DOUBLE_EQ(pane.verticalScrollView().contentSize().height, size.height + 44 + 1);
        } else if (c.listHeight > 0) {
            EXPECT_DOUBLE_EQ(pane.verticalScrollView().contentSize().height, c.listHeight);
        }
    }
    // Two roots and the Settings pull fit one bar page of four.
    EXPECT_DOUBLE_EQ(screen->foldersView().contentSize().width, screen->foldersView().bounds().size.width);
}

TEST_F(LayoutTest, TheMiniatureArrangementMakesATwoByTwoBlock)
{
    openWith("iphone-x", catalogueWithDocuments(4));
    // Centres in reading order, 152 points apart across and 115 down. They lie past the search
    // page: on a 375-point screen, 404 is 29 points into the first page of tiles.
    const kit::Point expected[] = { { 404, 75 }, { 556, 75 }, { 404, 190 }, { 556, 190 } };
    for (std::size_t i = 0; i < 4; ++i) {
        auto& item = *screen->filesView().items()[i];
        screen->itemsViewLayoutItemForSubfolderIcon(screen->filesView(), item);
        EXPECT_EQ(item.center(), expected[i]) << i;
    }
}

TEST_F(LayoutTest, ListRowsSitUnderEachOther)
{
    openWith("iphone-x", catalogueWithDocuments(3));
    screen->setDisplayType(1);
    auto& pane = screen->filesView();
    // The tiles were placed for the grid when the screen opened, so they are laid out again as
    // rows. The third row then starts below the panel and two rows of 46, at 44 + 92 = 136.
    for (const auto& item : pane.items())
        screen->itemsViewLayoutItem(pane, *item);
    // Below the 44-point display panel.
    EXPECT_EQ(pane.items()[2]->frame(), kit::Rect::make(0, 44 + 92, FMSDCont::shared().screenWidth(), 46));
}

TEST_F(LayoutTest, TheFoldersBarShowsThePathToTheOpenedFolder)
{
    struct Case {
        const char* name;
        std::string catalogue;
        int openedKey;
        std::vector<std::string> titles;
        // Marks stand between the steps of the path, not between roots: Local, Kitchen and Walls
        // need two, and none comes before Shared.
        std::size_t separators;
    };
    const std::string nested = R"(<Folder key="3" title="Kitchen"><Folder key="4" title="Walls"></Folder></Folder>)";
    const Case cases[] = {
        { "two levels below Local", catalogueWithDocuments(1, nested), 4, { "Local", "Kitchen", "Walls", "Shared" },
            2 },
        { "the only root", R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES"></Folder></XML>)", 1,
            { "Local" }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWith("iphone-x", c.catalogue);
        // A sub-folder is opened from outside the bar (a search result); a root from the bar.
        auto opened = screen->getLoadedFolderWithKey(c.openedKey);
        // Walls has no tile in the bar yet, so one is made and filled from its catalogue entry, as
        // a search result would supply it. Local is already loaded and skips this.
        if (!opened) {
            opened = FMFolderView::create(std::weak_ptr<ZEBItemViewDelegate>());
            auto item = screen->getFolderWithKey(c.openedKey);
            ASSERT_TRUE(item);
            opened->fill(*item);
        }
        screen->loadSubFolders(opened);
        host->advance(1);
        std::vector<std::string> titles;
        std::vector<std::int64_t> keys;
        for (const auto& tile : screen->foldersView().items()) {
            titles.push_back(tile->title());
            keys.push_back(tile->key());
        }
        EXPECT_EQ(titles, c.titles);
        // key() is the tile's slot in the bar, counted from 0, and differs from xmlKey(), the
        // catalogue's key. The slots must have no gaps, because the marker's position is computed
        // from them.
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(keys[i], static_cast<std::int64_t>(i));
        // The marks are reached through the class, not through one bar, so the second case's 0
        // also shows that the marks of the first are gone.
        EXPECT_EQ(ZEBItemsView::separatorMarks().size(), c.separators);
        ASSERT_TRUE(screen->folder());
        EXPECT_EQ(screen->folder()->xmlKey(), c.openedKey);
        // The marker and the band follow the open folder's slot.
        const double slot = static_cast<double>(screen->folder()->key()) * FMSDCont::shared().folderWidth();
        EXPECT_DOUBLE_EQ(screen->folderIndicator().frame().origin.x, slot);
        // The band moves with the slot but stops at 0, so its left end does not come inside the
        // screen. With folders 100 points wide, slot 2 gives 200 - 480 = -280, and slot 0 gives
        // -480.
        EXPECT_DOUBLE_EQ(screen->foldersBackgroundView().frame().origin.x, std::min(0.0, slot - 480));
        if (c.separators > 0) {
            // Offset 0: the first mark sits at the end of the first slot.
            EXPECT_DOUBLE_EQ(
                ZEBItemsView::separatorMarks().front()->frame().origin.x, FMSDCont::shared().folderWidth() - 5);
        }
    }
}

} // namespace

namespace {

TEST_F(LayoutTest, ATurnedTabletKeepsTheSettingsUnderTheToolBar)
{
    openWith("ipad", catalogueWithDocuments(0));
    screen->openSettings();
    host->advance(1);
    // Landscape comes first, so both steps are real turns, and the last one leaves the device in
    // portrait.
    for (const int orientation : { kit::kDeviceOrientationLandscapeLeft, kit::kDeviceOrientationPortrait }) {
        SCOPED_TRACE(orientation);
        kit::Device::setOrientation(orientation);
        host->advance(1);
        auto& sd = FMSDCont::shared();
        // Read again after the turn, because the settings have to follow the tool bar's new lower
        // edge.
        const double top = screen->toolbar().frame().maxY();
        ASSERT_TRUE(screen->settings());
        EXPECT_EQ(screen->settings()->frame(), kit::Rect::make(0, top, sd.screenWidth(), sd.screenHeight() - top));
        if (sd.landscape()) {
            auto png = host->screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, "settings-turned-tablet.png");
        }
    }
}

TEST_F(LayoutTest, ATurnedTabletKeepsItsPageOrTheLastOne)
{
    struct Case {
        const char* name;
        int documents;
        int from;
        int to;
        // Counted with the search page as 0. With 40 documents page 2 exists both ways, so the
        // offset becomes 2 * 1024. With 16, portrait has page 1 alone, so the offset falls back to
        // 768.
        double pageAfter;
        double width;
    };
    // Portrait pages hold 16 documents, landscape pages 15: 16 documents fill two landscape pages
    // and one portrait page.
    const Case cases[] = {
        { "the page still exists", 40, kit::kDeviceOrientationPortrait, kit::kDeviceOrientationLandscapeLeft, 2, 1024 },
        { "the page is gone: the last one", 16, kit::kDeviceOrientationLandscapeLeft, kit::kDeviceOrientationPortrait,
            1, 768 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWith("ipad", catalogueWithDocuments(c.documents));
        kit::Device::setOrientation(c.from);
        host->advance(1);
        auto& pane = screen->filesView();
        // The offset and the page number are set together, so that they agree before the turn.
        pane.setContentOffset({ pane.bounds().size.width * 2, 0 });
        pane.setPage(2);
        kit::Device::setOrientation(c.to);
        host->advance(1);
        // Confirms that the turn reached the layout before the offset is judged against the new
        // width.
        EXPECT_DOUBLE_EQ(screen->toolbar().frame().size.width, c.width);
        EXPECT_DOUBLE_EQ(pane.contentOffset().x, c.width * c.pageAfter);
        // The next case opens its screen before turning to its own start, so the device is
        // returned to portrait here.
        kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
        host->advance(1);
    }
}

} // namespace
