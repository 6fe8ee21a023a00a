/*
 * Opens a small library on the file manager's screen and checks what tapping, zooming, deleting,
 * duplicating and locking do to it. A test finds a tile by its catalogue key in the pane or the
 * bar, hands it to the screen with the container it came from, or taps it through the host, and
 * then compares the open folder, the view tree and the catalogue with what it expects. Zooms run
 * on the host's clock, so checks made before advance() see the start of a zoom and checks after it
 * see the end. Tiles belong to the opened library, so they are looked up after openLibrary().
 */
#include "app/cloud/RefreshTokenStore.h"
#include "app/filemanager/cloudpanels/FMKoofrLoginView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cmath>

namespace {

class ItemTest : public BrowsingTest {
protected:
    kit::View& root() { return *screen->view(); }
    // The views the screen's root view holds that it did not hold before.
    std::vector<std::shared_ptr<kit::View>> addedSince(const std::vector<std::shared_ptr<kit::View>>& before)
    {
        // Both lists hold shared pointers, so a view removed in the meantime stays alive and its
        // address cannot be taken by a new one. Comparing pointers is therefore enough to tell old
        // views from new.
        std::vector<std::shared_ptr<kit::View>> added;
        for (const auto& child : root().subviews())
            if (std::find(before.begin(), before.end(), child) == before.end())
                added.push_back(child);
        return added;
    }
    // The bars stand in front of the view, in this order, under the overlays only.
    void expectBarsInFrontOf(const kit::View& below)
    {
        // A higher index is nearer the front. A view that is not a direct child of the root gets
        // the index children.size(), so a view passed as below while it sits elsewhere in the tree
        // fails the first comparison.
        const auto& children = root().subviews();
        const auto at = [&](const kit::View& view) {
            return std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == &view; })
                - children.begin();
        };
        const auto bar = at(screen->foldersView());
        EXPECT_LT(at(below), at(screen->toolbar()));
        EXPECT_LT(at(screen->toolbar()), at(screen->foldersBackgroundView()));
        EXPECT_LT(at(screen->foldersBackgroundView()), bar);
    }
    int documentsIn(int folderKey)
    {
        // Counts direct children in the catalogue, not tiles on the screen. A key without a folder
        // gives 0, the same as an empty folder, because the loop condition tests the pointer
        // first.
        const auto* folder = screen->getXMLTree().getFolderByKey(folderKey);
        int count = 0;
        for (std::size_t i = 0; folder && i < folder->childCount(); ++i)
            count += folder->child(i).isFolder() ? 0 : 1;
        return count;
    }
    int foldersIn(int folderKey)
    {
        const auto* folder = screen->getXMLTree().getFolderByKey(folderKey);
        int count = 0;
        for (std::size_t i = 0; folder && i < folder->childCount(); ++i)
            count += folder->child(i).isFolder() ? 1 : 0;
        return count;
    }
};

TEST_F(ItemTest, ATapOpensWhatEachKindOfTileStandsFor)
{
    const double w = FMSDCont::shared().screenWidth();
    struct Case {
        const char* name;
        std::int64_t startIn;
        // A function rather than a tile, because the tile can be found only once the library is
        // open and startIn has been reached.
        std::function<std::shared_ptr<ZEBItemView>()> tile;
        bool inBar;
        std::int64_t openAfter;
        const char* opened; // the end of the path handed to the editor
        bool searchState;
        // Offset 0 is the search page, so the first page of tiles starts one screen width to the
        // right. The value w means the pane rests on that page.
        double offsetAfter;
        bool signedIn = true; // the library's stored sign-in kept
        bool signInPanel = false;
    };
    const Case cases[] = {
        { "document", 1,
            [this] {
                // A document opens once its thumbnail has arrived.
                auto tile = paneDocument(2);
                // Four pixels of four bytes make the 16 bytes of this opaque white picture.
                tile->setImage(kit::Image::fromPixels(2, 2, std::vector<std::uint8_t>(16, 255)));
                return tile;
            },
            false, 1, "/Plan 2.qlf", false, w },
        { "package", 1, [this] { return paneFolder(6); }, false, 1, "/Deck.pages", false, w },
        { "sub-folder", 1, [this] { return paneFolder(3); }, false, 3, nullptr, false, w },
        { "locked sub-folder", 1,
            [this] {
                // The same folder as in the row above, which opens. With the lock as the one
                // difference, staying in folder 1 must come from the lock.
                auto tile = paneFolder(3);
                tile->setLocked(true);
                return tile;
            },
            false, 1, nullptr, false, w },
        { "fixed bar tile", 1,
            [this] {
                // This tile is not filled from the catalogue, so it has no folder to lead to: the
                // tap must neither change the open folder nor hand a path to the editor.
                auto tile = FMFolderView::create({});
                tile->setFixedType(2);
                screen->foldersView().addFixedItem(tile);
                return std::static_pointer_cast<ZEBItemView>(tile);
            },
            true, 1, nullptr, false, w },
        { "open folder", 3, [this] { return barTile(3); }, true, 3, nullptr, false, w },
        { "open folder from the search page", 3, [this] { return barTile(3); }, true, 3, nullptr, true, w },
        { "parent", 5, [this] { return barTile(3); }, true, 3, nullptr, false, w },
        { "Shared while signed out", 1, [this] { return barTile(2); }, true, 1, nullptr, false, w, false, true },
        { "Shared signed in", 1, [this] { return barTile(2); }, true, 2, nullptr, false, w },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLibrary();
        // Must follow openLibrary(), which leaves a stored sign-in behind; removing the token
        // earlier would not make this case signed out.
        if (!c.signedIn)
            RefreshTokenStore::remove();
        // Folder 5 lies inside folder 3, so 3 is opened first. That also puts tile 3 into the bar
        // as the parent the case taps.
        if (c.startIn == 5)
            openFolderByKey(3);
        if (c.startIn != 1)
            openFolderByKey(c.startIn);
        ASSERT_EQ(screen->folder()->xmlKey(), c.startIn);
        if (c.searchState) {
            // Scrolling to the search page is what turns the tool bar to its search state. The
            // assertion makes sure the case really starts there, since the tap has to bring the
            // pane back to offset w.
            screen->filesView().setContentOffset({ 0, 0 });
            ASSERT_EQ(screen->toolbar().state(), FMToolbar::kSearch);
        }
        auto tile = c.tile();
        ASSERT_TRUE(tile);
        // Drops paths from earlier steps, so the count below belongs to this tap.
        delegate->openedPaths.clear();
        screen->itemsViewOpenItem(c.inBar ? screen->foldersView() : screen->filesView(), *tile);
        host->advance(1);
        EXPECT_EQ(screen->folder()->xmlKey(), c.openAfter);
        // Has to stop the test on a mismatch, because front() on an empty vector is undefined.
        ASSERT_EQ(delegate->openedPaths.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_TRUE(delegate->openedPaths.front().ends_with(c.opened)) << delegate->openedPaths.front();
        }
        EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, c.offsetAfter);
        EXPECT_EQ(screen->koofrLoginPanel() != nullptr, c.signInPanel);
        // With no panel the pointer is null, the cast gives null and the block is skipped. The
        // email field gives up the focus before the next case opens its library.
        if (auto* panel = dynamic_cast<FMKoofrLoginView*>(screen->koofrLoginPanel().get())) {
            EXPECT_FALSE(panel->createShown()) << "the sign-in page, not the new account's";
            panel->email().resignFirstResponder();
        }
    }
}

TEST_F(ItemTest, AFingerOnASubFolderZoomsIntoItAndTheBarLeadsBack)
{
    openLibrary();
    const auto kitchen = paneFolder(3);
    ASSERT_TRUE(kitchen);
    // A real touch through the host, unlike the direct delegate calls in the other tests, so
    // finding the tile under the finger is covered too.
    host->tap(*kitchen);
    host->advance(1);
    ASSERT_EQ(screen->folder()->xmlKey(), 3);
    EXPECT_EQ(screen->toolbar().title(), "Kitchen");
    // The folder key alone would not show that the pane was refilled; the tile of a folder inside
    // Kitchen does.
    ASSERT_TRUE(paneFolder(5));
    host->tap(*barTile(1));
    host->advance(1);
    EXPECT_EQ(screen->folder()->xmlKey(), 1);
    EXPECT_TRUE(paneFolder(3));
}

TEST_F(ItemTest, TheZoomIntoASubFolderEndsWithThePaneBackInItsFrameOnPhoneAndTablet)
{
    for (const char* device : { "iphone-x", "ipad" }) {
        SCOPED_TRACE(device);
        openLibrary(device);
        // The frame and the root's children are recorded before the zoom moves the pane, as the
        // state it has to return to.
        const kit::Rect paneFrame = screen->filesView().frame();
        const auto kitchen = std::dynamic_pointer_cast<FMFolderView>(paneFolder(3));
        const auto before = root().subviews();
        // Time is not advanced after this call, so the next checks describe the very start of the
        // zoom: root, tile, clipping view, pane, from the outside in.
        screen->itemsViewOpenItem(screen->filesView(), *kitchen);

        // The pane sits in a clipping view inside the tile, which stands on the screen.
        ASSERT_TRUE(screen->filesView().superview());
        EXPECT_EQ(screen->filesView().superview()->superview(), kitchen.get());
        EXPECT_EQ(kitchen->superview(), &root());
        EXPECT_TRUE(kitchen->titleView().hidden() || kitchen->titleView().alpha() == 0);
        EXPECT_FALSE(kitchen->subFolderImage());
        const auto cover = addedSince(before);
        expectBarsInFrontOf(*kitchen);
        // Stops the zoom part of the way. The phone run takes its pictures here; the tablet run
        // goes straight on to the end.
        host->advance(0.2);
        if (std::string(device) == "iphone-x") {
            auto png = host->screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, "filemanager-zoom-in-half-way.png");
            auto halfWay = kit::Image::decode(*png);
            ASSERT_TRUE(halfWay);
            // Finishes the zoom so that the second picture shows the pane at rest. The later
            // advance(1) then matters for the tablet, which skips this block.
            host->advance(1);
            auto endPng = host->screenshot();
            ASSERT_TRUE(endPng);
            auto end = kit::Image::decode(*endPng);
            ASSERT_TRUE(end);
            // Mid-zoom the pane area differs from where it comes to rest; the tool bar does not.
            const double scale = kit::Device::scale();
            // Turns a position in points into a byte offset: rows times the pixel width plus the
            // column, times four bytes. At scale 3 and 1125 pixels across, the point (20, 30) is
            // column 60 of row 90, so the offset is (90 * 1125 + 60) * 4 = 405240.
            const auto pixel = [&](const kit::Image& image, double x, double y) {
                const auto offset = (static_cast<std::size_t>(y * scale) * static_cast<std::size_t>(image.pixelWidth())
                                        + static_cast<std::size_t>(x * scale))
                    * 4;
                return std::vector<std::uint8_t>(image.pixels().begin() + static_cast<std::ptrdiff_t>(offset),
                    image.pixels().begin() + static_cast<std::ptrdiff_t>(offset + 4));
            };
            // Samples a grid of points 40 apart, starting 20 inside the pane; a 375-point width
            // gives 9 columns, from 20 to 340. More than 5 must differ, so a few stray pixels do
            // not pass for a zoom.
            int differing = 0;
            for (double x = 20; x < paneFrame.size.width; x += 40)
                for (double y = paneFrame.origin.y + 20; y < paneFrame.maxY(); y += 40)
                    differing += pixel(*halfWay, x, y) == pixel(*end, x, y) ? 0 : 1;
            EXPECT_GT(differing, 5);
            const double barY = screen->toolbar().frame().origin.y + 5;
            EXPECT_EQ(pixel(*halfWay, 2, barY), pixel(*end, 2, barY));
        }
        host->advance(1);
        EXPECT_EQ(screen->filesView().superview(), &root());
        EXPECT_EQ(screen->filesView().frame(), paneFrame);
        // Checked besides the frame, so that a scale left over from the zoom cannot hide behind a
        // matching rectangle.
        EXPECT_EQ(screen->filesView().transform(), kit::AffineTransform::identity());
        // The local pointer keeps the tile alive, so it can still be asked for its parent after
        // the screen has let it go.
        EXPECT_EQ(kitchen->superview(), nullptr);
        EXPECT_TRUE(addedSince(before).empty()) << "the cover and the clipping view are gone";
        expectBarsInFrontOf(screen->filesView());
        EXPECT_FALSE(cover.empty());
    }
}

TEST_F(ItemTest, APaneDisturbedDuringTheZoomStillComesBack)
{
    struct Case {
        const char* name;
        // Receives the zooming tile as an argument, since that tile is created anew with the
        // library of each case.
        std::function<void(const std::shared_ptr<ZEBItemView>&)> disturb;
    };
    const Case cases[] = {
        { "reload", [this](const auto&) { screen->loadFiles(3); } },
        { "tile taken away", [](const auto& tile) { tile->removeFromSuperview(); } },
        { "another zoom", [this](const auto&) { screen->itemsViewOpenItem(screen->filesView(), *paneFolder(5)); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLibrary();
        const kit::Rect paneFrame = screen->filesView().frame();
        const auto kitchen = paneFolder(3);
        // At this point the pane sits inside the tile. Each disturbance strikes 0.1 seconds later,
        // while it is still there, so reloading or removing the tile could strand the pane outside
        // the root. The second zoom also relies on folder 5 being in the pane by then.
        screen->itemsViewOpenItem(screen->filesView(), *kitchen);
        host->advance(0.1);
        c.disturb(kitchen);
        host->advance(1);
        EXPECT_EQ(screen->filesView().superview(), &root());
        EXPECT_EQ(screen->filesView().frame(), paneFrame);
    }
}

TEST_F(ItemTest, TheZoomOutFromTwoLevelsDeepLandsOnTheFirstLevelFolder)
{
    for (const char* device : { "iphone-x", "ipad" }) {
        SCOPED_TRACE(device);
        openLibrary(device);
        openFolderByKey(3);
        openFolderByKey(5);
        ASSERT_EQ(screen->folder()->xmlKey(), 5);
        const auto before = root().subviews();
        // Jumps over Kitchen straight to Local. The open folder changes within the call, before
        // any time passes; what the animation adds is a single view on the root.
        screen->itemsViewOpenItem(screen->foldersView(), *barTile(1));
        ASSERT_EQ(screen->folder()->xmlKey(), 1);
        const auto added = addedSince(before);
        ASSERT_EQ(added.size(), 1u);
        // Folder 5 has no tile in Local, so the view has to land on the picture of folder 3, the
        // ancestor that is shown there.
        const auto kitchen = paneFolder(3);
        const kit::Rect image = kitchen->pictureView().frame();
        const double w = FMSDCont::shared().screenWidth();
        // The remainder by the screen width removes whole pages from the tile's position: on a
        // 375-point screen a tile at x 390 stands 15 points from the left edge. Vertically the
        // pane, tile and picture origins simply add up.
        const kit::Rect expected = kit::Rect::make(std::fmod(kitchen->frame().origin.x, w) + image.origin.x,
            screen->filesView().frame().origin.y + kitchen->frame().origin.y + image.origin.y, image.size.width,
            image.size.height);
        const kit::Rect shown = added[0]->frame();
        EXPECT_NEAR(shown.origin.x, expected.origin.x, 1e-9);
        EXPECT_NEAR(shown.origin.y, expected.origin.y, 1e-9);
        EXPECT_NEAR(shown.size.width, expected.size.width, 1e-9);
        EXPECT_NEAR(shown.size.height, expected.size.height, 1e-9);
        EXPECT_DOUBLE_EQ(added[0]->alpha(), 0.5);
        host->advance(0.4);
        EXPECT_TRUE(addedSince(before).empty());
    }
}

TEST_F(ItemTest, AZoomOutInTheListKeepsTheSortPanelScrolledAway)
{
    openLibrary("iphone-x", 30);
    // The display type is set on the screen and on the pane separately, so both agree on the list
    // before a folder is opened.
    screen->setDisplayType(1);
    screen->filesView().setDistplayType(1);
    openFolderByKey(3);
    screen->itemsViewOpenItem(screen->foldersView(), *barTile(1));
    host->advance(1);
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, FMSDCont::shared().screenWidth());
    // The panel heads the list at vertical offset 0, so coming back must leave the list at least
    // one point further down.
    EXPECT_GE(screen->filesView().verticalScrollView().contentOffset().y, 1);
}

TEST_F(ItemTest, DeletionFollowsTheContainerAndARefusedDeletionKeepsTheTile)
{
    openLibrary();
    // Of the same kind as the screen's own pane, so a refusal shows that the screen compares the
    // container itself and not its kind.
    const auto other = ZEBItemsView::create({}, ZEBItemsView::kFilesView);
    struct Case {
        const char* name;
        // The lambdas below spell out their reference return type; without it they would deduce a
        // value and try to return a copy of the view.
        std::function<ZEBItemsView&()> container;
        std::function<std::shared_ptr<ZEBItemView>()> tile;
        bool deleted;
        int documentsLeft;
        int foldersLeft;
    };
    const Case cases[] = {
        { "root refused", [this]() -> ZEBItemsView& { return screen->foldersView(); }, [this] { return barTile(2); },
            false, 3, 3 },
        { "unknown container", [&]() -> ZEBItemsView& { return *other; }, [this] { return paneDocument(1); }, false, 3,
            3 },
        { "document", [this]() -> ZEBItemsView& { return screen->filesView(); }, [this] { return paneDocument(1); },
            true, 2, 3 },
        { "sub-folder", [this]() -> ZEBItemsView& { return screen->filesView(); }, [this] { return paneFolder(4); },
            true, 2, 2 },
    };
    // The library is not reopened between cases, so the counts carry over: 3 documents and 3
    // folders survive the two refusals, the document case leaves 2 and 3, the sub-folder case 2
    // and 2. Reordering the table changes the expected numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screen->itemsViewDeleteItem(c.container(), *c.tile()), c.deleted);
        EXPECT_EQ(documentsIn(1), c.documentsLeft);
        EXPECT_EQ(foldersIn(1), c.foldersLeft);
    }

    // The disk refuses: the document stays in the catalogue and its tile in the pane.
    screen->documentStore().fileManager().setFaultInjector(
        [](std::string_view) { return std::make_error_code(std::errc::permission_denied); });
    // Keeping the pointer lets the checks below prove that this same tile stayed in the pane, not
    // a rebuilt one with the same key.
    const auto tile = paneDocument(2);
    screen->filesView().deleteItem(tile);
    host->advance(1);
    EXPECT_EQ(documentsIn(1), 2);
    EXPECT_EQ(paneDocument(2), tile);
    EXPECT_EQ(tile->superview(), &screen->filesView());
    // With the fault removed the same tile is deleted again, which shows that the refused attempt
    // left it usable.
    screen->documentStore().fileManager().setFaultInjector({});
    screen->filesView().deleteItem(tile);
    host->advance(1);
    EXPECT_FALSE(paneDocument(2));
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 0) << "tiles are left";
}

TEST_F(ItemTest, DeletingTheOpenFolderFromTheBarOpensTheNearestKeptNeighbour)
{
    // In "Drawers" the bar reads: Local, Kitchen, Drawers (open), Shared.
    struct Case {
        const char* name;
        // The keys selected besides the open folder. The scan walks left from Drawers past
        // selected tiles, then right: with 3 selected it stops at 1, with 1 and 3 selected it
        // finds none on the left and takes 2.
        std::vector<std::int64_t> selected;
        std::int64_t openAfter;
    };
    const Case cases[] = {
        { "the tile before", {}, 3 },
        { "tile before selected", { 3 }, 1 },
        { "all before selected", { 1, 3 }, 2 },
        { "all selected", { 1, 3, 2 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLibrary();
        openFolderByKey(3);
        openFolderByKey(5);
        // Parent tiles take no selection in this bar, so they are made plain tiles to drive the scan.
        for (const auto key : c.selected) {
            barTile(key)->setIsParent(false);
            barTile(key)->setSelected(true);
        }
        const auto drawers = barTile(5);
        drawers->setSelected(true);
        EXPECT_TRUE(screen->itemsViewDeleteItem(screen->foldersView(), *drawers));
        host->advance(1);
        // With no tile left to open, folder() is null, which the table writes as 0.
        EXPECT_EQ(screen->folder() ? screen->folder()->xmlKey() : 0, c.openAfter);
        EXPECT_FALSE(screen->getXMLTree().getFolderByKey(5));
    }
}

TEST_F(ItemTest, DuplicationCopiesInTheSameFolderAndNeverFromTheBar)
{
    openLibrary();
    // The result is false even though the copy is made, so success has to be read from the
    // catalogue: 3 documents become 4, and below 3 folders become 4.
    EXPECT_FALSE(screen->itemsViewDuplicateItem(screen->filesView(), *paneDocument(1)));
    EXPECT_EQ(documentsIn(1), 4);
    EXPECT_FALSE(screen->itemsViewDuplicateItem(screen->filesView(), *paneFolder(4)));
    EXPECT_EQ(foldersIn(1), 4);
    host->advance(1);
    // Four documents and four folders. Time has to pass first for the copies to arrive in the
    // pane.
    EXPECT_EQ(screen->filesView().items().size(), 8u) << "the copies reach the pane";
    openFolderByKey(3);
    EXPECT_FALSE(screen->itemsViewDuplicateItem(screen->foldersView(), *barTile(3)));
    // A copy of folder 3 would appear beside it in folder 1 or inside it, so both counts are
    // checked.
    EXPECT_EQ(foldersIn(1), 4);
    EXPECT_EQ(foldersIn(3), 1);
}

TEST_F(ItemTest, TheEditingLockFollowsTheOpenFolderAndTheBarOfAMountedFolder)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> path;
        int tilePermissions;
        bool pane;
        // Differs from the pane in one row: inside the mount under Shared the contents can be
        // edited, but the bar stays locked.
        bool bar;
    };
    const Case cases[] = {
        { "Local", { 1 }, 0, false, false },
        { "Shared", { 2 }, 0, true, true },
        { "tile read-only", { 3 }, 1, true, true },
        { "tile not synchronised", { 3 }, 2, true, true },
        { "mount under Shared", { 2, 7 }, 0, false, true },
        { "read-only in the catalogue", { 2, 7, 8 }, 0, true, true },
        { "read-only ancestor", { 9 }, 0, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLibrary();
        for (const auto key : c.path)
            openFolderByKey(key);
        ASSERT_EQ(screen->folder()->xmlKey(), c.path.back());
        // Set after opening, and to 0 as well. The catalogue rows therefore stay locked with no
        // restriction on the tile, which shows that the lock also looks at the catalogue and at
        // ancestors.
        screen->folder()->setPermissions(c.tilePermissions);
        EXPECT_EQ(screen->isEditingLocked(), c.pane);
        EXPECT_EQ(screen->isEditingLockedFor(screen->filesView()), c.pane);
        EXPECT_EQ(screen->isEditingLockedFor(screen->foldersView()), c.bar);
    }
}

TEST_F(ItemTest, TheSettingsPullOfTheBarIsCountedAndSendsTheArrowAway)
{
    openLibrary();
    openFolderByKey(4);
    // The arrow must be visible first, or its alpha of 0 at the end would prove nothing.
    ASSERT_DOUBLE_EQ(screen->animatedArrow().alpha(), 1);
    test::LogCapture log;
    // The same call for the pane must not be counted as opening the settings; the bar is what
    // makes the difference.
    screen->searchItems(screen->filesView());
    EXPECT_FALSE(log.contains("showSettings"));
    screen->searchItems(screen->foldersView());
    host->advance(1);
    EXPECT_TRUE(log.contains(R"(analytics: event "fileManager" "showSettings" "")"));
    EXPECT_TRUE(log.contains(R"(analytics: screen view "settings")"));
    EXPECT_DOUBLE_EQ(screen->animatedArrow().alpha(), 0);
}

} // namespace
