#include "app/foundation/FMSDCont.h"
#include "app/library/LibraryListener.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Stage.h"

#include <algorithm>
#include <fstream>

namespace {

// "Local" (1) holds the folders "Kitchen" (3, with "Drawers" (5) and "Sink", its composed picture
// "k.png") and "Walls" (4), the package "Deck.pages" (6) and `documents` documents "Plan n";
// "Shared" (2) holds "Team" (7).
class DragAndDropTest : public BrowsingTest {
protected:
    void openLibrary(const std::string& device = "iphone-x", int documents = 3)
    {
        useDevice(device);
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        std::string xml
            = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
              R"(<Folder key="3" title="Kitchen" thumbnail="k.png">)"
              R"(<Folder key="5" title="Drawers" thumbnail="d.png"><File key="9" title="Knob" file="Knob.qlf"></File></Folder>)"
              R"(<File key="1" title="Sink" file="Sink.qlf"></File></Folder>)"
              R"(<Folder key="4" title="Walls"></Folder><Folder key="6" title="Deck.pages"></Folder>)";
        for (int key = 1; key <= documents; ++key)
            xml += kit::format(R"(<File key="%d" title="Plan %d" file="Plan %d.qlf"></File>)", key, key, key);
        xml += R"(</Folder><Folder key="2" title="Shared" isRoot="YES"><Folder key="7" title="Team"></Folder>)"
               R"(</Folder></XML>)";
        writeCatalogue(xml);
        const auto documentsFolder = userData() / "Documents";
        std::filesystem::create_directories(documentsFolder / "Local/Kitchen/Drawers");
        std::filesystem::create_directories(documentsFolder / "Local/Walls");
        std::filesystem::create_directories(documentsFolder / "Local/Deck.pages");
        std::filesystem::create_directories(documentsFolder / "Shared/Team");
        std::ofstream(documentsFolder / "Local/Kitchen/Sink.qlf") << "sink";
        std::ofstream(documentsFolder / "Local/Kitchen/Drawers/Knob.qlf") << "knob";
        writePicture(drawersPicture());
        for (int key = 1; key <= documents; ++key)
            std::ofstream(documentsFolder / kit::format("Local/Plan %d.qlf", key)) << key;
        writePicture(kitchenPicture());
        open();
        host->advance(1);
    }
    std::filesystem::path kitchenPicture() const { return userData() / "Thumbnails/Local/k.png"; }
    std::filesystem::path drawersPicture() const { return userData() / "Thumbnails/Local/Kitchen/d.png"; }
    // Moves the finger below the pane, over the middle of the bar's slot i.
    void overBarSlot(int i)
    {
        const kit::Point slot = onScreen(screen->foldersView(), { sd().folderWidth() * (i + 0.5), 30 });
        moveTo(slot);
    }

    std::shared_ptr<ZEBItemView> pane(const std::string& title)
    {
        for (const auto& item : screen->filesView().items())
            if (item->title() == title)
                return item;
        return nullptr;
    }
    std::shared_ptr<ZEBItemView> bar(const std::string& title)
    {
        for (const auto& item : screen->foldersView().items())
            if (item->title() == title)
                return item;
        return nullptr;
    }
    std::vector<std::string> children(int folderKey)
    {
        std::vector<std::string> titles;
        const auto* folder = screen->getXMLTree().getFolderByKey(folderKey);
        for (std::size_t n = 0; folder && n < folder->childCount(); ++n)
            titles.push_back(folder->child(n).attribute("title"));
        return titles;
    }
    std::vector<std::string> paneTitles()
    {
        std::vector<std::string> titles;
        for (const auto& item : screen->filesView().items())
            titles.push_back(item->title());
        return titles;
    }
    kit::Point onScreen(const kit::View& view, kit::Point local) { return view.convertPointToView(local, nullptr); }
    kit::Point centreOnScreen(const kit::View& tile) { return onScreen(*tile.superview(), tile.center()); }

    // A finger that long-presses `tile` and then moves so that the tile's centre lands on `target`
    // (window coordinates), in small steps.
    void pickUp(const ZEBItemView& tile)
    {
        finger = centreOnScreen(tile);
        host->touch({ { 1, kit::TouchPhase::began, finger } });
        host->advance(0.5);
    }
    void moveTo(kit::Point target, int steps = 6)
    {
        const kit::Point from = finger;
        for (int n = 1; n <= steps; ++n) {
            finger = { from.x + (target.x - from.x) * n / steps, from.y + (target.y - from.y) * n / steps };
            host->touch({ { 1, kit::TouchPhase::moved, finger } });
            host->advance(1.0 / 60);
        }
    }
    void lift()
    {
        host->touch({ { 1, kit::TouchPhase::ended, finger } });
        host->advance(1);
    }
    // Where the finger must go for the touched tile's centre to rest at `tileCentre`.
    kit::Point fingerFor(const ZEBItemView& touched, kit::Point tileCentre)
    {
        const kit::Point now = centreOnScreen(touched);
        return { finger.x + tileCentre.x - now.x, finger.y + tileCentre.y - now.y };
    }
    // Hovers the touched tile 10 points below the folder's centre until the hover holds.
    void hoverOver(const ZEBItemView& touched, const ZEBItemView& folder)
    {
        const kit::Point target = centreOnScreen(folder);
        moveTo(fingerFor(touched, { target.x, target.y + 10 }));
        host->advance(0.2);
        moveTo({ finger.x + 1, finger.y }, 1);
    }

    kit::Point finger;
};

TEST_F(DragAndDropTest, KeyUnderTheFingerFollowsSlotsRowsAndTheFoldersBar)
{
    for (const std::string device : { "iphone-x", "ipad" }) {
        SCOPED_TRACE(device);
        openLibrary(device, 40);
        auto& files = screen->filesView();
        const std::int64_t perPage = sd().numFilesInRow() * sd().numRows();
        const auto count = static_cast<std::int64_t>(files.items().size());
        // Grid: the centre of every slot of pages 1 and 3 gives its key.
        for (const std::int64_t key :
            { std::int64_t { 0 }, perPage - 1, 2 * perPage, 2 * perPage + sd().numFilesInRow() + 1 }) {
            const kit::Point centre = screen->itemsViewCenterForKey(files, key);
            EXPECT_EQ(screen->itemsViewGetCenterKey(files, centre), std::min(key, count)) << key;
        }
        // Below the pane over the bar's tiles 0 and 2 (the bar holds "Local" and "Shared" here).
        const double below = files.bounds().size.height + 20;
        const double folderWidth = sd().folderWidth();
        const auto overBar = [&](double barX) {
            const kit::Point inPane = screen->foldersView().convertPointToView({ barX, 10 }, &files);
            return screen->itemsViewGetCenterKey(files, { inPane.x, below });
        };
        EXPECT_EQ(overBar(folderWidth * 0.5), -1);
        EXPECT_EQ(overBar(folderWidth * 1.5), -2);
        EXPECT_EQ(overBar(folderWidth * 2.5), -3) << "just past the last tile";
        EXPECT_GE(overBar(folderWidth * 3.5), 0) << "further on, the pane's last row";
        // The folders bar: one slot per folder width.
        EXPECT_EQ(screen->itemsViewGetCenterKey(screen->foldersView(), { folderWidth * 1.2, 30 }), 1);
        // The list: rows below the panel, a row's key changing at its middle.
        screen->changeDisplayTo(1, 0, 0, false);
        const double panel = sd().iPad() ? 51 : 44;
        for (const std::int64_t row : { 0, 1, 7 })
            EXPECT_EQ(screen->itemsViewGetCenterKey(files, { 100, panel + 46.0 * static_cast<double>(row) + 24 }), row);
        screen->changeDisplayTo(0, 0, 0, false);
    }
}

TEST_F(DragAndDropTest, KeysStopAtTheLastSlotTheStackCanTake)
{
    openLibrary("iphone-x", 3);
    auto& files = screen->filesView();
    pane("Plan 1")->setSelected(true);
    pickUp(*pane("Plan 2"));
    ASSERT_EQ(files.draggingItems().size(), 2u);
    // Six tiles, two dragged, the touched one second: the last key is 6 − 2 + 1.
    const kit::Point farRight = screen->itemsViewCenterForKey(files, 40);
    EXPECT_EQ(screen->itemsViewGetCenterKey(files, farRight), 5);
    lift();
}

TEST_F(DragAndDropTest, ADragEntersEditModeAndReordersTheCatalogueInTheUsersOrder)
{
    openLibrary("iphone-x", 3);
    auto plan3 = pane("Plan 3");
    pickUp(*plan3);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
    EXPECT_TRUE(screen->filesWobbling());
    EXPECT_FALSE(screen->swipeDownRecognizer()->enabled());
    // To the first slot, left of "Kitchen".
    const kit::Point first = onScreen(screen->filesView(), screen->itemsViewCenterForKey(screen->filesView(), 0));
    moveTo(fingerFor(*plan3, { first.x - 30, first.y }));
    host->advance(0.3); // past the folder tiles' hover wait
    lift();
    EXPECT_EQ(
        paneTitles(), (std::vector<std::string> { "Plan 3", "Kitchen", "Walls", "Deck.pages", "Plan 1", "Plan 2" }));
    EXPECT_EQ(children(1), paneTitles());
    EXPECT_TRUE(screen->swipeDownRecognizer()->enabled());
    EXPECT_FALSE(plan3->selected());
    // Written: a fresh screen reads the new order.
    finishThumbnails();
    screen.reset();
    open();
    EXPECT_EQ(children(1).front(), "Plan 3");
}

TEST_F(DragAndDropTest, ACancelledTouchPutsTheStackDownAndLeavesNoGapForLaterTiles)
{
    openLibrary("iphone-x", 3);
    auto& files = screen->filesView();
    auto plan3 = pane("Plan 3");
    pickUp(*plan3);
    const kit::Point first = onScreen(files, screen->itemsViewCenterForKey(files, 0));
    moveTo(fingerFor(*plan3, { first.x - 30, first.y }));
    host->advance(0.3);
    ASSERT_EQ(plan3->key(), 0);
    host->touch({ { 1, kit::TouchPhase::cancelled, finger } });
    host->advance(1);
    EXPECT_TRUE(files.draggingItems().empty());
    EXPECT_FALSE(plan3->dragging());
    // A tile put first afterwards, as a paste puts one, stands in the first slot.
    auto pasted = FMFileView::create(std::weak_ptr<ZEBItemViewDelegate>());
    FileItem item;
    item.title = "Pasted";
    pasted->fill(item);
    pasted->setKey(0);
    files.insertItem(pasted, false);
    EXPECT_EQ(pasted->center(), screen->itemsViewCenterForKey(files, 0));
    for (const auto& tile : files.items())
        EXPECT_EQ(tile->center(), screen->itemsViewCenterForKey(files, tile->key())) << tile->title();
}

TEST_F(DragAndDropTest, ReorderingTheOpenFoldersDocumentsDropsItsComposedPicture)
{
    openLibrary("iphone-x", 1);
    openFolderByKey(3);
    ASSERT_TRUE(std::filesystem::exists(kitchenPicture()));
    screen->itemsViewMoveItem(screen->filesView(), *pane("Sink"), 1, 0);
    EXPECT_EQ(children(3), (std::vector<std::string> { "Sink", "Drawers" }));
    EXPECT_FALSE(std::filesystem::exists(kitchenPicture()));
    EXPECT_TRUE(screen->folder()->thumbnailPath().empty());
    // The bar's order is not kept: the catalogue stays as it is.
    const auto before = children(1);
    screen->itemsViewMoveItem(screen->foldersView(), *bar("Local"), 0, 1);
    EXPECT_EQ(children(1), before);
}

TEST_F(DragAndDropTest, SortedPaneKeepsItsOrderAndTheCatalogue)
{
    openLibrary("iphone-x", 3);
    screen->orderBy(1, 1);
    const auto sorted = paneTitles();
    const auto catalogue = children(1);
    auto plan1 = pane("Plan 1");
    pickUp(*plan1);
    EXPECT_FALSE(screen->canMoveItems(screen->filesView()));
    const kit::Point first = onScreen(screen->filesView(), screen->itemsViewCenterForKey(screen->filesView(), 0));
    moveTo(fingerFor(*plan1, { first.x - 30, first.y }));
    for (std::size_t n = 0; n < sorted.size(); ++n) {
        EXPECT_TRUE(sorted[n] == "Plan 1" || pane(sorted[n])->key() == static_cast<std::int64_t>(n)) << sorted[n];
    }
    lift();
    EXPECT_EQ(paneTitles(), sorted);
    EXPECT_EQ(children(1), catalogue);
}

TEST_F(DragAndDropTest, ThreeDocumentsDroppedOnASubFolderMoveLastFirstWithOneNewPicture)
{
    openLibrary("iphone-x", 3);
    pane("Plan 1")->setSelected(true);
    pane("Plan 2")->setSelected(true);
    auto plan3 = pane("Plan 3");
    auto walls = pane("Walls");
    finishThumbnails();
    const auto renderedBefore = delegate->rendered().size();
    pickUp(*plan3);
    hoverOver(*plan3, *walls);
    EXPECT_EQ(plan3->moveToSubFolder().lock(), walls);
    EXPECT_NE(plan3->oldTransform(), kit::AffineTransform::identity()) << "shrunk";
    host->advance(0.3);
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-drag-stack-over-subfolder.png");
    lift();
    // Inserted first one by one, last first: the folder lists them in the stack's order.
    EXPECT_EQ(children(4), (std::vector<std::string> { "Plan 1", "Plan 2", "Plan 3" }));
    EXPECT_EQ(paneTitles(), (std::vector<std::string> { "Kitchen", "Walls", "Deck.pages" }));
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(std::filesystem::exists(userData() / kit::format("Documents/Local/Walls/Plan %d.qlf", n)));
    // The folder's composed picture is asked for once: its new documents are each drawn once.
    finishThumbnails();
    auto drawn = delegate->rendered();
    drawn.erase(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(renderedBefore));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string> { "Plan 1.qlf", "Plan 2.qlf", "Plan 3.qlf" }));
}

// As a mouse drives it: press, a stream of small moves that stops on the folder, and a release
// there with no further move.
TEST_F(DragAndDropTest, AMouseDragThatStopsOnAFolderDropsTheProjectIntoIt)
{
    for (const bool editing : { false, true }) {
        SCOPED_TRACE(editing ? "in edit mode" : "from a long press");
        std::filesystem::remove_all(userData()); // each case starts afresh
        openLibrary("iphone-x", 3);
        if (editing) {
            screen->enterEditMode();
            host->advance(1);
        }
        auto plan3 = pane("Plan 3");
        pickUp(*plan3);
        const kit::Point folder = centreOnScreen(*pane("Walls"));
        moveTo(folder, 60);
        host->advance(0.5);
        lift();
        EXPECT_EQ(children(4), (std::vector<std::string> { "Plan 3" }));
        EXPECT_EQ(paneTitles(), (std::vector<std::string> { "Kitchen", "Walls", "Deck.pages", "Plan 1", "Plan 2" }));
        EXPECT_TRUE(std::filesystem::exists(userData() / "Documents/Local/Walls/Plan 3.qlf"));
        if (editing) {
            auto png = host->screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, "filemanager-project-dropped-into-folder.png");
        }
    }
}

TEST_F(DragAndDropTest, DroppedOnABarFolderTheDocumentMovesAndBothComposedPicturesGo)
{
    openLibrary("iphone-x", 1);
    openFolderByKey(5);
    ASSERT_EQ(screen->folder()->xmlKey(), 5);
    auto knob = pane("Knob");
    ASSERT_TRUE(knob);
    pickUp(*knob);
    overBarSlot(1); // "Kitchen", the open folder's parent
    EXPECT_TRUE(std::dynamic_pointer_cast<FMFolderView>(bar("Kitchen"))->isOpened()) << "shown as the target";
    lift();
    EXPECT_EQ(children(3), (std::vector<std::string> { "Knob", "Drawers", "Sink" }));
    EXPECT_TRUE(children(5).empty());
    EXPECT_TRUE(std::filesystem::exists(userData() / "Documents/Local/Kitchen/Knob.qlf"));
    EXPECT_FALSE(std::filesystem::exists(kitchenPicture()));
    EXPECT_FALSE(std::filesystem::exists(drawersPicture()));
    EXPECT_TRUE(paneTitles().empty());
}

TEST_F(DragAndDropTest, DropsOnTheOpenFolderSharedOrPastTheBarAreRefusedAndTheTileReturns)
{
    struct Case {
        const char* where;
        int slot;
    };
    const Case cases[] = { { "the open folder", 1 }, { "Shared", 2 }, { "past the last tile", 3 } };
    openLibrary("iphone-x", 1);
    openFolderByKey(3); // the bar: Local, Kitchen (open), Shared
    const auto before = children(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto sink = pane("Sink");
        ASSERT_TRUE(sink);
        pickUp(*sink);
        overBarSlot(c.slot);
        lift();
        EXPECT_EQ(children(3), before);
        EXPECT_EQ(paneTitles(), (std::vector<std::string> { "Drawers", "Sink" }));
        EXPECT_EQ(sink->superview(), &screen->filesView());
        EXPECT_FALSE(sink->dragging());
        EXPECT_EQ(sink->oldTransform(), kit::AffineTransform::identity()) << "not shrunk";
        for (const auto& tile : screen->foldersView().items())
            EXPECT_EQ(tile->center(), screen->itemsViewCenterForKey(screen->foldersView(), tile->key()))
                << tile->title();
    }
}

TEST_F(DragAndDropTest, ATileTheStoreCannotMoveStaysWithItsEntryAndTheOthersMove)
{
    openLibrary("iphone-x", 3);
    // "Plan 2" has gone from the disk behind the catalogue's back: its move fails.
    std::filesystem::remove(userData() / "Documents/Local/Plan 2.qlf");
    pane("Plan 1")->setSelected(true);
    pane("Plan 2")->setSelected(true);
    auto plan3 = pane("Plan 3");
    pickUp(*plan3);
    hoverOver(*plan3, *pane("Walls"));
    lift();
    EXPECT_EQ(children(4), (std::vector<std::string> { "Plan 1", "Plan 3" }));
    EXPECT_EQ(children(1), (std::vector<std::string> { "Kitchen", "Walls", "Deck.pages", "Plan 2" }));
    EXPECT_EQ(paneTitles(), children(1));
    auto plan2 = pane("Plan 2");
    EXPECT_EQ(plan2->oldTransform(), kit::AffineTransform::identity());
    EXPECT_FALSE(plan2->dragging());
    EXPECT_EQ(plan2->center(), screen->itemsViewCenterForKey(screen->filesView(), 3));
    // A folder into its own sub-folder: the store refuses, the tile comes back unchanged.
    auto kitchen = std::dynamic_pointer_cast<FMFolderView>(pane("Kitchen"));
    const auto drawersItem = screen->getFolderWithKey(5);
    ASSERT_TRUE(drawersItem);
    auto drawers = FMFolderView::create(std::weak_ptr<ZEBItemViewDelegate>());
    drawers->fill(*drawersItem);
    const auto kitchenKey = kitchen->key();
    kitchen->setOriginalKey(kitchenKey);
    kitchen->setMoveToSubFolder(drawers);
    const auto before = children(1);
    screen->filesView().removeItem(kitchen, false); // as the container takes the stack out
    screen->itemsViewStoppedDraggingItems(screen->filesView(), { kitchen }, kitchenKey);
    host->advance(1);
    EXPECT_EQ(children(1), before);
    EXPECT_EQ(children(3), (std::vector<std::string> { "Drawers", "Sink" }));
    EXPECT_EQ(kitchen->superview(), &screen->filesView());
    EXPECT_EQ(kitchen->title(), "Kitchen");
    EXPECT_EQ(kitchen->oldTransform(), kit::AffineTransform::identity());
    EXPECT_FALSE(kitchen->dragging());
}

// Hears each ask before a move changes the disk, with the documents and folders it names and what
// the destination held then, and refuses it while `refuses` holds (as the cloud does while the
// settings its records go to refuse writes).
class DropAsksRecorder final : public LibraryListener {
public:
    struct Ask {
        std::vector<PlannedMove> documents;
        std::vector<PlannedFolderMove> folders;
        std::vector<std::string> destinationHeld;
        friend bool operator==(const Ask&, const Ask&) = default;
    };

    explicit DropAsksRecorder(std::function<std::vector<std::string>()> destination)
        : destination(std::move(destination))
    {
    }
    kit::Expected<void> moveWillChangeTheDisk(
        ChangeOrigin, std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders) override
    {
        asks.push_back({ { documents.begin(), documents.end() }, { folders.begin(), folders.end() }, destination() });
        if (refuses)
            return kit::Unexpected(kit::Error { "test", 1, "the move's records cannot be stored" });
        return {};
    }

    bool refuses = false;
    std::vector<Ask> asks;

private:
    std::function<std::vector<std::string>()> destination;
};

TEST_F(DragAndDropTest, ADroppedSelectionIsAskedOnceBeforeAnyOfItMovesAndRefusedMovesNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> stack; // the last is picked up, the others selected
        bool refuses;
        DropAsksRecorder::Ask asked; // what Walls held then is empty
        std::vector<std::string> wallsAfter;
    };
    const PlannedMove plan2 { 2, 1, 4, "Plan 2.qlf" };
    // The folder's own move asks no more than the documents': it is in the selection's one ask.
    const DropAsksRecorder::Ask folderAndDocument { { plan2 }, { { 6, 4, "Deck.pages" } }, {} };
    const std::vector<std::string> localBefore { "Kitchen", "Walls", "Deck.pages", "Plan 1", "Plan 2" };
    const Case cases[] = {
        { "two documents, refused", { "Plan 1", "Plan 2" }, true, { { plan2, { 1, 1, 4, "Plan 1.qlf" } }, {}, {} },
            {} },
        { "two documents", { "Plan 1", "Plan 2" }, false, { { plan2, { 1, 1, 4, "Plan 1.qlf" } }, {}, {} },
            { "Plan 1", "Plan 2" } },
        { "a folder and a document, refused", { "Deck.pages", "Plan 2" }, true, folderAndDocument, {} },
        { "a folder and a document", { "Deck.pages", "Plan 2" }, false, folderAndDocument, { "Deck.pages", "Plan 2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(userData()); // each case starts afresh
        openLibrary("iphone-x", 2);
        DropAsksRecorder cloud([&] { return children(4); });
        cloud.refuses = c.refuses;
        const auto subscribed = screen->documentLibrary().feed().subscribe(cloud);
        for (const auto& title : c.stack)
            pane(title)->setSelected(true);
        auto touched = pane(c.stack.back());
        pickUp(*touched);
        hoverOver(*touched, *pane("Walls"));
        lift();

        EXPECT_EQ(cloud.asks, std::vector<DropAsksRecorder::Ask> { c.asked });
        EXPECT_EQ(children(4), c.wallsAfter);
        const auto alerts = test::shownAlerts();
        EXPECT_EQ(alerts.size(), c.refuses ? 1u : 0u);
        for (const auto& alert : alerts)
            alert->dismissWithClickedButtonIndex(0, false);
        if (!c.refuses)
            continue;
        EXPECT_EQ(children(1), localBefore);
        EXPECT_EQ(paneTitles(), localBefore);
        for (const char* kept : { "Local/Plan 1.qlf", "Local/Plan 2.qlf", "Local/Deck.pages" })
            EXPECT_TRUE(std::filesystem::exists(userData() / "Documents" / kept)) << kept;
    }
}

// The tiles that stay close up under the lifted stack: a folder that moves into the slot a selected
// tile left is the one hovered, not that tile, and the drop goes into it.
TEST_F(DragAndDropTest, ASelectionHeldFromBeforeTheFolderDropsIntoItAfterItMovedUp)
{
    openLibrary("iphone-x", 2);
    pane("Kitchen")->setSelected(true);
    auto touched = pane("Plan 2");
    const auto walls = pane("Walls");
    pickUp(*touched);
    // As the finger starts, "Walls" closes up into the slot "Kitchen" left; the finger goes there.
    moveTo({ finger.x + 1, finger.y }, 1);
    hoverOver(*touched, *walls);
    lift();

    EXPECT_EQ(children(4), (std::vector<std::string> { "Kitchen", "Plan 2" }));
    EXPECT_EQ(paneTitles(), (std::vector<std::string> { "Walls", "Deck.pages", "Plan 1" }));
}

TEST_F(DragAndDropTest, ANewNetworkDocumentTakesItsPlaceInTheSortedPane)
{
    struct Case {
        int order;
        int direction;
        bool first;
    };
    const Case cases[] = { { 2, 1, true }, { 2, 0, false }, { 0, 0, true } };
    openLibrary("iphone-x", 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << " " << c.direction);
        screen->orderBy(c.order, c.direction);
        auto file = FMFileView::create(std::weak_ptr<ZEBItemViewDelegate>());
        FileItem item;
        item.title = "Arrived";
        item.modifiedDate = "2031-01-01 10:00";
        file->fill(item);
        const auto count = static_cast<std::int64_t>(screen->filesView().items().size());
        EXPECT_EQ(screen->getSortedItemPosition(*file), c.first ? 0 : count);
    }
}

} // namespace
