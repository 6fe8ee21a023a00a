/*
 * Drives long-press drags through an items view and checks reordering, hovering over folders, page
 * turns and the hand-over of a drop. DragFinger sends the touches, while the owner's centerKey
 * function decides which slot counts as being under the finger, whatever the real coordinates are.
 * The tests then compare the container's items with the owner's recorded calls and hover reports.
 * Waits run on the manual clock, so a test must advance it for a long press, a hover or a turn to
 * happen.
 */
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/browser/BrowserTestSupport.h"

#include <algorithm>
#include <cmath>

namespace {

// A finger on the test host that long-presses an item, moves and lifts.
class DragFinger {
public:
    // Keeps a reference to the host, so a finger must not be used after start() has replaced it.
    // Fingers that are down together need different ids.
    DragFinger(kit::TestHost& host, int id = 1)
        : host(host)
        , id(id)
    {
    }
    // Down on the item's centre and held until its long press fired.
    void pressAndHold(const kit::View& item, double seconds = 0.5)
    {
        // An item's centre is given in its superview's coordinates, so the conversion starts from
        // there and not from the item.
        at = item.superview()->convertPointToView(item.center(), nullptr);
        host.touch({ { id, kit::TouchPhase::began, at } });
        host.advance(seconds);
    }
    void moveBy(double dx, double dy)
    {
        at = { at.x + dx, at.y + dy };
        host.touch({ { id, kit::TouchPhase::moved, at } });
    }
    void moveTo(kit::Point to)
    {
        at = to;
        host.touch({ { id, kit::TouchPhase::moved, at } });
    }
    void lift() { host.touch({ { id, kit::TouchPhase::ended, at } }); }
    kit::Point at;

private:
    kit::TestHost& host;
    int id;
};

class Dragging : public BrowserTest {
protected:
    std::vector<std::string> titles() const
    {
        std::vector<std::string> shown;
        for (const auto& item : container->items())
            shown.push_back(item->title());
        return shown;
    }
    // Picks the calls that start with the prefix and leaves the record as it is, unlike take(), so
    // one test can ask for several kinds.
    std::vector<std::string> calls(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const auto& call : owner->calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }
    ItemViews files(const std::vector<std::string>& names)
    {
        ItemViews made;
        for (const auto& name : names)
            made.push_back(addFile(name));
        // Forgets what adding the files reported, so that later checks see the drag alone.
        owner->take();
        return made;
    }
};

// B is held while D is selected, so both travel as one stack and land side by side. Moves are
// reported from the back: "D 3 4" turns A B C D E into A B C E D, then "B 1 3" gives A C E B D.
// The other way round, B's move would put B itself at index 3 and the second report would shift
// the wrong tile.
TEST_F(Dragging, ReorderingDropReportsEachMoveSoThatTheCatalogueFollowsOneMoveAtATime)
{
    const auto items = files({ "A", "B", "C", "D", "E" });
    items[3]->setSelected(true);
    owner->centerKey = [](kit::Point) { return 3; };
    DragFinger finger(*host);
    finger.pressAndHold(*items[1]);
    ASSERT_EQ(container->draggingItems().size(), 2u);
    // The index of the touched tile within the stack; B comes before D.
    EXPECT_EQ(container->draggingIndex(), 0);
    finger.moveBy(20, 0);
    host->advance(0.3);
    finger.lift();
    host->advance(0.3);

    EXPECT_EQ(titles(), (std::vector<std::string> { "A", "C", "E", "B", "D" }));
    EXPECT_EQ(calls("move"), (std::vector<std::string> { "move D 3 4", "move B 1 3" }));
    // The catalogue changed one move at a time, as the owner applies the reports.
    std::vector<std::string> catalogue { "A", "B", "C", "D", "E" };
    for (const auto& [from, to] : { std::pair { 3, 4 }, std::pair { 1, 3 } }) {
        const auto moved = catalogue[static_cast<std::size_t>(from)];
        catalogue.erase(catalogue.begin() + from);
        catalogue.insert(catalogue.begin() + to, moved);
    }
    EXPECT_EQ(catalogue, titles());
    const auto& all = owner->calls;
    // The catalogue is written after the last move has been reported, so the file holds the
    // finished order.
    EXPECT_LT(std::find(all.begin(), all.end(), "move B 1 3"), std::find(all.begin(), all.end(), "writeXmlFile"));
    EXPECT_FALSE(items[1]->selected());
    EXPECT_FALSE(items[3]->selected());
    // After the drop the tiles must be ordinary children of the container again, with no drag
    // state left on them.
    for (const auto& item : container->items()) {
        EXPECT_FALSE(item->dragging());
        EXPECT_EQ(item->superview(), container.get());
    }
    EXPECT_TRUE(container->draggingItems().empty());
}

// A drop without effect still reports its move, as 1 to 1, and writes the catalogue once. The
// selection survives here, whereas a drop that really reorders clears it.
TEST_F(Dragging, DropInItsOwnSlotReportsEqualIndicesAndKeepsTheSelection)
{
    const auto items = files({ "A", "B", "C" });
    owner->centerKey = [](kit::Point) { return 1; };
    DragFinger finger(*host);
    finger.pressAndHold(*items[1]);
    finger.moveBy(4, 4);
    finger.lift();
    host->advance(0.3);
    EXPECT_EQ(calls("move"), (std::vector<std::string> { "move B 1 1" }));
    EXPECT_EQ(calls("writeXmlFile").size(), 1u);
    EXPECT_TRUE(items[1]->selected());
    EXPECT_EQ(titles(), (std::vector<std::string> { "A", "B", "C" }));
}

// With reordering refused no gap opens, and the touched tile takes either its own slot or a
// negative key. The owner declines the drop at -2, so the tile returns to its place: no move is
// reported, but the catalogue is written once.
TEST_F(Dragging, SortedContainerKeepsEveryTileInPlaceAndStillWritesTheCatalogue)
{
    const auto items = files({ "A", "B", "C", "D" });
    owner->mayReorder = false;
    owner->centerKey = [](kit::Point) { return 3; };
    DragFinger finger(*host);
    finger.pressAndHold(*items[0]);
    finger.moveBy(60, 30);
    host->advance(0.3);
    // Starts at 1 because the touched tile is in the finger's hands; the others must keep their
    // original keys.
    for (std::size_t n = 1; n < items.size(); ++n)
        EXPECT_EQ(items[n]->key(), static_cast<std::int64_t>(n)) << items[n]->title();
    // Over the folders bar and back: the touched tile takes its own slot again.
    owner->centerKey = [](kit::Point) { return -2; };
    finger.moveBy(0, 10);
    EXPECT_EQ(items[0]->key(), -2);
    owner->centerKey = [](kit::Point) { return 2; };
    finger.moveBy(0, -10);
    // The owner answered slot 2, yet the tile goes back to 0, the slot it came from.
    EXPECT_EQ(items[0]->key(), 0);
    owner->centerKey = [](kit::Point) { return -2; };
    finger.moveBy(0, 10);
    finger.lift();
    host->advance(0.3);
    EXPECT_EQ(titles(), (std::vector<std::string> { "A", "B", "C", "D" }));
    EXPECT_TRUE(calls("move").empty());
    EXPECT_EQ(calls("writeXmlFile").size(), 1u);
    EXPECT_EQ(calls("stoppedDragging"), (std::vector<std::string> { "stoppedDragging 1 -2" }));
}

TEST_F(Dragging, HoverWaitsThenHoldsOverTheFolderAndReordersAgainPastIt)
{
    const auto a = addFile("A");
    const auto folder = addFolder("Walls");
    addFile("C");
    owner->take();
    // The folder's key is asked for at each call and not stored, because the folder itself changes
    // slot once reordering resumes.
    owner->centerKey = [&](kit::Point) { return folder->key(); };
    DragFinger finger(*host);
    finger.pressAndHold(*a);
    // Towards the folder, level with it.
    const kit::Point folderOnScreen = folder->superview()->convertPointToView(folder->center(), nullptr);
    finger.moveTo({ folderOnScreen.x - 10, folderOnScreen.y - 15 });
    EXPECT_TRUE(container->moveToSubfolderTimer());
    EXPECT_EQ(owner->hoverReports.back(), "1 -");
    EXPECT_EQ(a->key(), 0) << "the gap does not move onto the folder while waiting";
    // 0.1 s is too short and 0.16 s is enough, which brackets the hover delay. After it the report
    // names the folder, while the gap stays where it was.
    host->advance(0.1);
    EXPECT_TRUE(container->moveToSubfolderTimer());
    host->advance(0.06);
    EXPECT_FALSE(container->moveToSubfolderTimer());
    EXPECT_EQ(owner->hoverReports.back(), "1 Walls");
    EXPECT_EQ(a->key(), 0);
    // More than 20 points past the folder's centre: reordering again, and a return waits anew.
    finger.moveTo({ folderOnScreen.x + 25, folderOnScreen.y - 15 });
    EXPECT_EQ(owner->hoverReports.back(), "1 -");
    // Past the folder the dragged tile takes slot 1, and the folder is no longer the drop target.
    EXPECT_EQ(a->key(), 1);
    EXPECT_EQ(container->moveToSubfolder(), nullptr);
    finger.lift();
    host->advance(0.3);
}

// The package is refused for what it is. The other folder is selected, so it belongs to the
// dragged stack and cannot be dropped into itself.
TEST_F(Dragging, PackagesAndStackedFoldersAreNeverDropTargets)
{
    const auto a = addFile("A");
    const auto package = addFolder("Deck.pages");
    const auto stacked = addFolder("Walls");
    owner->take();
    ASSERT_TRUE(package->isPackage());
    stacked->setSelected(true);
    for (const auto& target : { std::static_pointer_cast<ZEBItemView>(package), std::static_pointer_cast<ZEBItemView>(stacked) }) {
        SCOPED_TRACE(target->title());
        // Captures the pointer by value, since the owner keeps this function after the loop
        // variable is gone.
        owner->centerKey = [target](kit::Point) { return target->key(); };
        DragFinger finger(*host);
        finger.pressAndHold(*a);
        finger.moveBy(3, 0);
        // Longer than the hover delay, so a valid folder would have become the target by now.
        host->advance(0.3);
        finger.moveBy(3, 0);
        EXPECT_FALSE(container->moveToSubfolderTimer());
        EXPECT_EQ(container->moveToSubfolder(), nullptr);
        // A report is "<key> <title or ->". Cutting at the first space compares the folder part
        // alone, whichever key was reported.
        EXPECT_EQ(owner->hoverReports.back().substr(owner->hoverReports.back().find(' ')), " -");
        finger.lift();
        host->advance(0.3);
        // A drop may clear the selection or keep it, depending on whether anything moved, so both
        // states are set by hand for the next round.
        a->setSelected(false);
        stacked->setSelected(true);
    }
}

TEST_F(Dragging, Resting30PointsFromTheRightEdgeTurnsAPageEvery300ms)
{
    const auto items = files({ "A", "B" });
    owner->centerKey = [](kit::Point) { return 0; };
    const double w = container->bounds().size.width;
    // Four pages instead of the fixture's three: the view starts on page 1, which leaves room for
    // two turns before the last page, at 3 * w.
    container->setContentSize({ w * 4, container->bounds().size.height });
    DragFinger finger(*host);
    finger.pressAndHold(*items[0]);
    const double y = finger.at.y;
    finger.moveTo({ w - 20, y });
    EXPECT_TRUE(container->pageTurnPending());
    host->advance(0.29);
    EXPECT_DOUBLE_EQ(container->contentOffset().x, w);
    host->advance(0.02);
    EXPECT_TRUE(container->isScrollingAnimated());
    // Steps frame by frame and stops as soon as the scroll ends, so the next pending turn can be
    // seen before it fires.
    while (container->isScrollingAnimated())
        host->advance(1.0 / 60);
    EXPECT_DOUBLE_EQ(container->contentOffset().x, 2 * w);
    EXPECT_TRUE(container->pageTurnPending()) << "the finger still rests at the edge";
    // The stack stays under the finger while the page moves beneath it.
    EXPECT_NEAR(items[0]->center().x - container->contentOffset().x, w - 20, 1);
    // Time enough for several more turns, though just one page is left.
    host->advance(3);
    EXPECT_DOUBLE_EQ(container->contentOffset().x, 3 * w) << "no page past the last";
    finger.lift();
    host->advance(0.3);
}

// Nothing lies to the left of page 0, so no turn may be pending and the offset stays at 0, even
// after a second, more than three times the 300 ms wait.
TEST_F(Dragging, LeftEdgeOfTheFirstPageTurnsNothing)
{
    const auto items = files({ "A" });
    owner->centerKey = [](kit::Point) { return 0; };
    container->setContentOffset({ 0, 0 });
    DragFinger finger(*host);
    finger.pressAndHold(*items[0]);
    finger.moveTo({ 20, finger.at.y });
    host->advance(1);
    EXPECT_FALSE(container->pageTurnPending());
    EXPECT_DOUBLE_EQ(container->contentOffset().x, 0);
    finger.lift();
    host->advance(0.3);
}

// The list scrolls in steps and not in pages. Its top limit is the panel's height, 44 or 51
// points, not 0.
TEST_F(Dragging, ListTurnsBySixtyPercentOfTheHeightAndNeverAboveThePanel)
{
    struct Case {
        std::string device;
        double panel;
    };
    for (const Case& c : { Case { "iphone-se", 44 }, Case { "ipad", 51 } }) {
        SCOPED_TRACE(c.device);
        start(c.device);
        std::vector<std::string> names;
        for (int n = 0; n < 40; ++n)
            names.push_back("F" + std::to_string(n));
        const auto items = files(names);
        container->setDistplayType(1);
        // Rows have to be in their list places before the finger aims at one of them.
        container->layoutItemsIfNeeded(false);
        auto& list = container->verticalScrollView();
        const double h = container->bounds().size.height;
        // 40 rows of 46 points, half a row and the panel: 1840 + 23 + 44 = 1907 on a phone.
        list.setContentSize({ container->bounds().size.width, 40 * 46 + 23 + c.panel });
        list.setContentOffset({ 0, 300 });
        owner->centerKey = [](kit::Point) { return 0; };
        // On a phone row 8 is centred at 44 + 368 + 23 = 435, which is 135 points below the
        // visible top at offset 300, so the press reaches it.
        const auto& touched = items[8];
        DragFinger finger(*host);
        finger.pressAndHold(*touched);
        // Near the top: up, one step, clamped to the panel's height.
        const kit::Point listTop = list.convertPointToView({ 0, 300 }, nullptr);
        // Content y 300 is the visible top, so this point lies 40 points inside it. A full step up
        // from 300 would pass the panel's height once h exceeds 427, hence the clamp.
        finger.moveTo({ finger.at.x, listTop.y + 40 });
        // Just past the 300 ms wait; the following second lets the scroll finish.
        host->advance(0.31);
        host->advance(1);
        EXPECT_DOUBLE_EQ(list.contentOffset().y, c.panel);
        // Near the bottom: down by 60 % of the height.
        const kit::Point listBottom = list.convertPointToView({ 0, list.contentOffset().y + h - 40 }, nullptr);
        finger.moveTo({ finger.at.x, listBottom.y });
        host->advance(0.31);
        host->advance(1);
        // One step, cut to whole points: a height of 461 would give 276.6 and so 276.
        EXPECT_DOUBLE_EQ(list.contentOffset().y, c.panel + std::trunc(h * 0.6));
        finger.lift();
        host->advance(0.3);
    }
}

// The stack keeps the order of the tiles, not of the taps: D, tapped first, joins behind C, and A
// goes in front of it.
TEST_F(Dragging, ASecondFingerAddsTilesAtTheEndOrTheStartOfTheStack)
{
    const auto items = files({ "A", "B", "C", "D" });
    owner->centerKey = [&](kit::Point) { return 2; };
    DragFinger finger(*host);
    finger.pressAndHold(*items[2]);
    host->advance(0.2); // edit mode's wobble has begun
    items[3]->wobble();
    items[0]->wobble();
    // Finger 1 is still down on C, so the taps need ids of their own.
    tapItem(*items[3], { 20, 20 }, 2);
    tapItem(*items[0], { 20, 20 }, 3);
    ASSERT_EQ(container->draggingItems().size(), 3u);
    EXPECT_EQ(container->draggingItems()[0], items[0]);
    EXPECT_EQ(container->draggingItems()[1], items[2]);
    EXPECT_EQ(container->draggingItems()[2], items[3]);
    // A in front pushes C from index 0 to 1, and the index has to follow the touched tile.
    EXPECT_EQ(container->draggingIndex(), 1);
    host->advance(0.3);
    for (const auto& joined : { items[0], items[3] }) {
        EXPECT_TRUE(joined->dragging());
        EXPECT_EQ(joined->superview(), container.get());
    }
    // One message for each tile that joins: C from the long press, then D and A.
    EXPECT_EQ(std::count(owner->calls.begin(), owner->calls.end(), "beganDragging"), 3);
    finger.lift();
    host->advance(0.3);
}

// With this setting on, a long press selects the tile but starts no drag, so the stack stays empty
// and the owner hears of no beginning.
TEST_F(Dragging, ParentModeOnlySelects)
{
    kit::UserDefaults::standard()->setBool("parentMode", true);
    const auto items = files({ "A", "B" });
    DragFinger finger(*host);
    finger.pressAndHold(*items[0]);
    EXPECT_TRUE(items[0]->selected());
    EXPECT_TRUE(container->draggingItems().empty());
    EXPECT_TRUE(calls("didBeginDragging").empty());
    finger.lift();
    // Switches the stored setting off again. The checks above are EXPECTs, so this line is reached
    // even when one of them fails.
    kit::UserDefaults::standard()->setBool("parentMode", false);
}

// When the owner takes the drop, the container gives the tile up: B leaves its items, the stack is
// emptied and no catalogue is written. The clock is not advanced after the lift, so all of this
// must happen within the lift itself.
TEST_F(Dragging, TakenDropLeavesTheTilesToTheOwner)
{
    const auto items = files({ "A", "B", "C" });
    owner->takeDrop = true;
    owner->centerKey = [](kit::Point) { return -1; };
    DragFinger finger(*host);
    finger.pressAndHold(*items[1]);
    finger.moveBy(5, 80);
    finger.lift();
    EXPECT_EQ(calls("stoppedDragging"), (std::vector<std::string> { "stoppedDragging 1 -1" }));
    EXPECT_EQ(titles(), (std::vector<std::string> { "A", "C" }));
    EXPECT_TRUE(calls("writeXmlFile").empty());
    EXPECT_TRUE(container->draggingItems().empty());
}

} // namespace
