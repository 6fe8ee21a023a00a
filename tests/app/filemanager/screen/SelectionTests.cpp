/*
 * Checks what the screen derives from its selection and from the pane's position: the tool bar's
 * title and buttons, the page dots, the search state, the shade and the folder band. The selection
 * tests open the library in the edit state, mark tiles by catalogue key in the pane and the bar,
 * and read the results back from the tool bar. The scrolling tests either move the pane for real
 * or call the screen's scroll callbacks with an offset. Offsets are measured in screen widths,
 * with the search page at 0 and the first grid page at one width.
 */
#include "app/foundation/FMSDCont.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

#include <cmath>

namespace {

class SelectionTest : public BrowsingTest {
protected:
    // Opens the folder of the library with the tool bar in its edit state, as edit mode leaves it;
    // on a tablet, whose tool bar shows the edit title.
    void openForEditing(std::int64_t folder = 1)
    {
        // The library leaves "Local" open, so folder 1 needs no further step. The edit state is
        // set last, after any folder has been opened.
        openLibrary("ipad");
        if (folder != 1)
            openFolderByKey(folder);
        screen->toolbar().setState(FMToolbar::kEdit);
        host->advance(1);
    }
    // Adds to whatever is already selected, so cases that share a screen call clearSelection
    // first. The keys must belong to tiles on show: the lookups return null for others, and the
    // result is used directly.
    void select(const std::vector<std::int64_t>& documents, const std::vector<std::int64_t>& paneFolders,
        const std::vector<std::int64_t>& barFolders)
    {
        for (const auto key : documents)
            paneDocument(key)->setSelected(true);
        for (const auto key : paneFolders)
            paneFolder(key)->setSelected(true);
        // Roots and ancestors are parent tiles, which this bar never selects: they are made plain
        // tiles so the counts of the bar can be driven.
        for (const auto key : barFolders) {
            // clearSelection does not undo this, so the tile stays a plain one for the later cases
            // on the same screen.
            barTile(key)->setIsParent(false);
            barTile(key)->setSelected(true);
        }
    }
    void clearSelection()
    {
        // Covers the pane and the bar, and touches only selected tiles, because a deselection is
        // an event the screen reacts to.
        for (auto* container : { &screen->filesView(), &screen->foldersView() })
            for (const auto& item : container->items())
                if (item->selected())
                    item->setSelected(false);
    }
    // One page of the pane is exactly this wide.
    double w() const { return FMSDCont::shared().screenWidth(); }
};

TEST_F(SelectionTest, SelectingTheOpenFolderSelectsItsContentAndOneDeselectionClearsOnlyTheFolder)
{
    openForEditing(3); // "Kitchen": the folder "Drawers" and the document "Sink"
    const auto kitchen = barTile(3);
    kitchen->setSelected(true);
    for (const auto& item : screen->filesView().items())
        EXPECT_TRUE(item->selected());
    // The two are "Kitchen" itself and "Drawers" inside it.
    EXPECT_EQ(screen->getSelectionDescription(), "2 Folders") << "files count as 0 under the selected folder";
    EXPECT_EQ(screen->toolbar().title(), "2 Folders Selected");
    EXPECT_EQ(screen->getNonLocalizedSelectionDescription(), "0 Files, 1 Folders");

    // While a confirmation is up, deselections change nothing.
    screen->setActionState(4);
    paneDocument(1)->setSelected(false);
    EXPECT_TRUE(kitchen->selected());
    EXPECT_EQ(screen->toolbar().title(), "2 Folders Selected");
    // Restores the full selection before the confirmation ends, so the same deselection can be
    // repeated below with its normal effect.
    paneDocument(1)->setSelected(true);
    screen->setActionState(0);

    // Taking one tile out means the folder is no longer wholly selected, so "Kitchen" loses its
    // mark while "Drawers" keeps its own.
    paneDocument(1)->setSelected(false);
    EXPECT_FALSE(kitchen->selected());
    EXPECT_TRUE(paneFolder(5)->selected());
    EXPECT_EQ(screen->toolbar().title(), "1 Folder Selected");
    // This text counts by other rules than the title: "Drawers" is the only tile still selected,
    // yet it appears as one file and no folder.
    EXPECT_EQ(screen->getNonLocalizedSelectionDescription(), "1 Files, 0 Folders");
}

TEST_F(SelectionTest, TheDescriptionCountsFoldersOfBothContainersAndFiles)
{
    openForEditing();
    struct Case {
        std::vector<std::int64_t> documents;
        std::vector<std::int64_t> paneFolders;
        std::vector<std::int64_t> barFolders;
        const char* description;
    };
    // Folders of the pane and the bar are added together: in the last case 3 and 4 in the pane and
    // 2 in the bar make three. The files still count there, because "Shared" is not the open
    // folder.
    const Case cases[] = {
        { {}, {}, {}, "" },
        { {}, { 3 }, {}, "1 Folder" },
        { {}, { 3 }, { 2 }, "2 Folders" },
        { { 1 }, {}, {}, "1 File" },
        { { 1 }, {}, { 2 }, "1 Folder, 1 File" },
        { { 1 }, { 3, 4 }, {}, "2 Folders, 1 File" },
        { { 1, 2, 3 }, {}, {}, "3 Files" },
        { { 1, 2 }, { 4 }, {}, "1 Folder, 2 Files" },
        { { 1, 2 }, { 3, 4 }, { 2 }, "3 Folders, 2 Files" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // All cases run on one screen, so each has to start from an empty selection.
        clearSelection();
        select(c.documents, c.paneFolders, c.barFolders);
        screen->updateToolbarTitle();
        EXPECT_EQ(screen->getSelectionDescription(), c.description);
        EXPECT_EQ(screen->toolbar().title(),
            std::string(c.description).empty() ? "Select a File" : std::string(c.description) + " Selected");
    }
}

TEST_F(SelectionTest, ShareClipboardAndTrashFollowTheSelection)
{
    openForEditing();
    struct Case {
        const char* name;
        std::vector<std::int64_t> documents;
        std::vector<std::int64_t> paneFolders;
        std::vector<std::int64_t> barFolders;
        bool clipboardHolds;
        bool share;
        bool clipboard;
        bool trash;
    };
    // Sharing needs a document or a root with content; a sub-folder alone can be copied or deleted
    // but not shared. The clipboard button is also enabled with nothing selected as long as there
    // is something to paste.
    const Case cases[] = {
        { "nothing", {}, {}, {}, false, false, false, false },
        { "only a sub-folder", {}, { 3 }, {}, false, false, true, true },
        { "a document", { 1 }, {}, {}, false, true, true, true },
        { "a root with children", {}, {}, { 2 }, false, true, true, true },
        { "nothing, something to paste", {}, {}, {}, true, false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearSelection();
        // Emptied for each case, since a leftover entry alone would enable the clipboard button.
        screen->clipboard().clear();
        if (c.clipboardHolds)
            screen->clipboard().push_back(kit::Value(std::string("Plan 1")));
        select(c.documents, c.paneFolders, c.barFolders);
        screen->updateToolbarTitle();
        EXPECT_EQ(screen->toolbar().shareButtonView().enabled(), c.share);
        // The clipboard button comes as a pointer, unlike the other two, so it is checked before
        // use.
        ASSERT_TRUE(screen->toolbar().clipboardButtonView());
        EXPECT_EQ(screen->toolbar().clipboardButtonView()->enabled(), c.clipboard);
        EXPECT_EQ(screen->toolbar().trashButtonView().enabled(), c.trash);
    }
    screen->clipboard().clear();
}

TEST_F(SelectionTest, PageDotsCountTheSearchPageAndEveryGridPage)
{
    // Read while the iphone-x from SetUp is active, the same device the cases open, so the grid
    // size holds for them.
    const int perPage = FMSDCont::shared().numFilesInRow() * FMSDCont::shared().numRows();
    struct Case {
        const char* name;
        int documents;
        std::int64_t folder;
        int displayType;
        std::int64_t dots;
    };
    // "Local" holds three folders besides its documents.
    const Case cases[] = {
        { "no tile", 0, 4, 0, 2 },
        { "one tile", 0, 3, 0, 2 },
        { "one full page", perPage - 3, 1, 0, 2 },
        { "one more", perPage - 2, 1, 0, 3 },
        { "list display", perPage * 2, 1, 1, 2 },
    };
    // The dots are one for the search page plus one for each grid page, and an empty folder still
    // has one grid page. If a page held 12 tiles, 9 documents and 3 folders would fill it and give
    // 2 dots, and a tenth document would give 3. The list display stays at 2 however many
    // documents there are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLibrary("iphone-x", c.documents);
        // Set before the folder is opened, so its tiles are laid out in that display from the
        // start.
        screen->setDisplayType(c.displayType);
        openFolderByKey(c.folder);
        screen->updateNumPages();
        EXPECT_EQ(screen->pageControl().numberOfPages(), c.dots);
    }
}

TEST_F(SelectionTest, ATileLiesOnThePageItsFrameStartsOn)
{
    openLibrary();
    const auto tile = paneDocument(1);
    // Only the left edge decides the page. On a 375 point screen it lies at 937.5 here, which is
    // page 2; below it lies at 374.5, still page 0 although nearly all of the tile reaches into
    // the next page.
    tile->setFrame(kit::Rect::make(2.5 * w(), 10, 90, 90));
    EXPECT_EQ(screen->getPageOfItem(*tile), 2);
    tile->setFrame(kit::Rect::make(w() - 0.5, 10, 90, 90));
    EXPECT_EQ(screen->getPageOfItem(*tile), 0);
    screen->itemsViewPageChanged(screen->filesView(), 0);
    EXPECT_EQ(screen->pageControl().currentPage(), 0);
    screen->itemsViewPageChanged(screen->foldersView(), 1);
    EXPECT_EQ(screen->pageControl().currentPage(), 0) << "the bar's pages have no dots";
}

TEST_F(SelectionTest, TheSearchStateStartsBelowTheThreshold)
{
    struct Case {
        const char* device;
        std::int64_t offset;
        bool search;
    };
    const Case cases[] = {
        { "iphone-x", 4, true },
        { "iphone-x", 5, false },
        { "ipad", 7, true },
        { "ipad", 8, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.offset));
        openLibrary(c.device);
        // Calls the screen's callback directly with the whole number the pane would report, so the
        // threshold is tested apart from the pane's own rounding.
        screen->itemsViewDidScrollTo(screen->filesView(), c.offset);
        host->advance(1);
        EXPECT_EQ(screen->toolbar().state() == FMToolbar::kSearch, c.search);
        // Holds on both sides of the threshold: leaving the search state is not enough, and the
        // add button comes back once the pane is on its first page.
        EXPECT_FALSE(screen->toolbar().addButtonView().userInteractionEnabled());
        screen->itemsViewDidScrollTo(screen->filesView(), static_cast<std::int64_t>(w()));
        host->advance(1);
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
        EXPECT_EQ(screen->toolbar().title(), FMSDCont::shared().mainApplicationTitle());
        EXPECT_TRUE(screen->toolbar().addButtonView().userInteractionEnabled());
    }
}

TEST_F(SelectionTest, EditModeSnapsThePaneBackToItsFirstPage)
{
    openForEditing();
    // Pulls the pane 40 points towards the search page. On the 768 point tablet it would stand at
    // 728, but it is back at 768 without the clock being advanced.
    screen->filesView().setContentOffset({ w() - 40, 0 });
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, w());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
    EXPECT_DOUBLE_EQ(screen->searchShadeView().alpha(), 0);
}

TEST_F(SelectionTest, TheBandAndTheFolderPictureWaitForHalfAPageAndTheShadeFollowsTheOffset)
{
    openLibrary();
    auto& pane = screen->filesView();
    const auto local = screen->folder();
    const auto closed = FMSDCont::shared().imageNamedCached(local->iconName(false));
    const auto opened = FMSDCont::shared().imageNamedCached(local->iconName(true));
    // The marker's width and the band's place are read while the pane rests on its first page,
    // before the scroll below moves the band away.
    const double markerWidth = screen->folderIndicator().frame().size.width;
    const double restingBand = screen->foldersBackgroundView().frame().origin.x;

    pane.setContentOffset({ 0, 0 });
    host->advance(1);
    EXPECT_DOUBLE_EQ(screen->foldersBackgroundView().frame().origin.x, -480 - markerWidth);
    // Only the picture changes to the closed one; the folder itself still counts as open.
    EXPECT_EQ(local->image(), closed);
    EXPECT_TRUE(local->isOpened());
    EXPECT_FLOAT_EQ(static_cast<float>(screen->searchShadeView().alpha()), 0.3f);
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-search-state.png");

    struct Case {
        double x;
        bool returned;
        double shade;
    };
    // The container reports whole points: half of 375 arrives as 187.
    const double half = std::floor(w() / 2);
    // The shade fades in proportion to the distance from the first page: on a 375 point screen,
    // offset 187 gives 0.3 * 188 / 375 = 0.1504. The band and the open picture do not fade but
    // switch, between offsets 187 and 188.
    const Case cases[] = {
        { 5, false, 0.3f * (w() - 5) / w() },
        { half, false, 0.3f * (w() - half) / w() },
        { half + 1, true, 0.3f * (w() - half - 1) / w() },
        { w(), true, 0 },
    };
    // The cases move from the search page towards the first page and the last one ends there, so
    // the second screenshot shows the pane at rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        pane.setContentOffset({ c.x, 0 });
        host->advance(1);
        // Compared exactly, as the band is either fully back or fully away once the clock has
        // advanced.
        EXPECT_EQ(screen->foldersBackgroundView().frame().origin.x, c.returned ? restingBand : -480 - markerWidth);
        EXPECT_EQ(local->image(), c.returned ? opened : closed);
        EXPECT_NEAR(screen->searchShadeView().alpha(), c.shade, 1e-6);
        EXPECT_NE(screen->toolbar().state(), FMToolbar::kSearch);
    }
    auto backPng = host->screenshot();
    ASSERT_TRUE(backPng);
    // The probes: the search page stands where the first tile rests, and the search field across
    // the tool bar.
    const auto searching = kit::Image::decode(*png);
    const auto back = kit::Image::decode(*backPng);
    ASSERT_TRUE(searching && back);
    const double scale = kit::Device::scale();
    const auto pixel = [&](const kit::Image& image, kit::Point point) {
        // The row is cut to a whole number before it is multiplied by the width; a fractional row
        // would otherwise shift the column. At scale 3, y = 10.5 reads row 31.
        const auto offset = (static_cast<std::size_t>(point.y * scale) * static_cast<std::size_t>(image.pixelWidth())
                                + static_cast<std::size_t>(point.x * scale))
            * 4;
        return std::vector<std::uint8_t>(image.pixels().begin() + static_cast<std::ptrdiff_t>(offset),
            image.pixels().begin() + static_cast<std::ptrdiff_t>(offset + 4));
    };
    // Looked up after the pane has returned, so the tile's centre in the window is its resting
    // place, which the search page covered in the first screenshot.
    const auto first = paneFolder(3);
    const kit::Point tile = first->superview()->convertPointToView(first->center(), nullptr);
    EXPECT_NE(pixel(*searching, tile), pixel(*back, tile));
    const kit::Rect bar = screen->toolbar().frame();
    // Samples the bar's middle line every 10 points. One differing sample is enough, because parts
    // of the bar may look alike in both states.
    int differing = 0;
    for (double x = bar.origin.x + 10; x < bar.maxX(); x += 10)
        differing += pixel(*searching, { x, bar.midY() }) == pixel(*back, { x, bar.midY() }) ? 0 : 1;
    EXPECT_GT(differing, 0);
}

TEST_F(SelectionTest, TheListsRestingOffsetShowsTheArrowOnlyOverAnEmptyFolder)
{
    openLibrary();
    openFolderByKey(4);
    auto& list = screen->filesView().verticalScrollView();
    // The arrow starts at the opposite of the expected value in both halves, so the check proves
    // that the callback changed it.
    screen->animatedArrow().setAlpha(0);
    // The callback is invoked directly with the list's resting offset, so no real drag is needed.
    screen->scrollViewWillScrollTo(list, { 0, 45 }); // the display panel just scrolled away
    host->advance(1);
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 1);
    // "Local" has tiles, so the same offset now has to hide the arrow.
    openFolderByKey(1);
    screen->animatedArrow().setAlpha(1);
    screen->scrollViewWillScrollTo(list, { 0, 45 });
    host->advance(1);
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 0);
}

} // namespace
