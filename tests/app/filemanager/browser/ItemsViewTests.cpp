/*
 * Drives the file browser's item container and checks the order, keys and places of its items, the
 * messages its owner records, and what changes once time has passed. A test fills the container
 * with titled items, acts on it, then compares. Messages gather in one record that take() reads
 * and empties, so tests often drain it just before the step they measure. Animations progress as
 * the host's clock is advanced, so checks on either side of an advance separate immediate effects
 * from delayed ones.
 */
#include "kit/foundation/RunLoop.h"
#include "tests/app/filemanager/browser/BrowserTestSupport.h"

#include <cmath>

namespace {

using ItemsView = BrowserTest;

// Keeps array order and does not sort, so one comparison with 0, 1, 2 checks the numbering and the
// order together.
std::vector<std::int64_t> keysOf(const ZEBItemsView& container)
{
    std::vector<std::int64_t> keys;
    for (const auto& item : container.items())
        keys.push_back(item->key());
    return keys;
}

// An item without a title yields an empty string, which is how the fixed tile shows up in the
// expected orders below.
std::vector<std::string> titlesOf(const ZEBItemsView& container)
{
    std::vector<std::string> titles;
    for (const auto& item : container.items())
        titles.push_back(item->title());
    return titles;
}

} // namespace

// A new item may never land behind a fixed one, whatever key it asks for, and afterwards the keys
// must again run without gaps.
TEST_F(ItemsView, InsertedKeysAreClampedBeforeTheFixedItems)
{
    struct Case {
        const char* name;
        std::int64_t key;
        std::vector<std::string> order;
    };
    // With A, B and one fixed tile, the last free place is 2. Both -3 and 99 end there, so a
    // negative key means the end and not the front, while 1 is kept and pushes B to 2.
    const Case cases[] = {
        { "negative", -3, { "A", "B", "New", "" } },
        { "past the ordinary items", 99, { "A", "B", "New", "" } },
        { "in between", 1, { "A", "New", "B", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-se");
        addFile("A");
        addFile("B");
        // The tile is added before the insertion and gets no title, so it must stay last as the
        // empty string.
        auto tile = FMFolderView::create(container);
        tile->setFixedType(2);
        container->addFixedItem(tile);
        auto inserted = FMFileView::create(container);
        inserted->setTitle("New");
        inserted->setKey(c.key);
        container->insertItem(inserted, false);
        EXPECT_EQ(titlesOf(*container), c.order);
        EXPECT_EQ(keysOf(*container), (std::vector<std::int64_t> { 0, 1, 2, 3 }));
        EXPECT_EQ(container->fixedItems(), 1u);
        EXPECT_EQ(inserted->superview(), container.get());
    }
}

// Removal and renumbering are separate steps: keys keep their gap until the next layout.
TEST_F(ItemsView, RenumberingFollowsArrayOrderAndPlacesEveryItem)
{
    auto a = addFile("A");
    auto b = addFile("B");
    auto c = addFile("C");
    container->removeItem(b, false);
    // C still has its old key 2 here. The layout below turns 0, 2 into 0, 1 and moves C to the
    // place of key 1, after which a lookup of 2 finds nothing.
    EXPECT_EQ(keysOf(*container), (std::vector<std::int64_t> { 0, 2 }));
    container->layoutItemsIfNeeded(false);
    EXPECT_EQ(keysOf(*container), (std::vector<std::int64_t> { 0, 1 }));
    EXPECT_EQ(c->center(), owner->itemsViewCenterForKey(*container, 1));
    EXPECT_EQ(container->getItemForKey(1), c);
    EXPECT_EQ(container->getItemForKey(2), nullptr);
    EXPECT_EQ(b->superview(), nullptr);
}

// The neighbours make room at once, while the new item grows over time and is announced once at
// the end. The second pass empties the container halfway, so the end of the animation must not
// depend on the item still being in the array.
TEST_F(ItemsView, InsertAnimationEndsWithTheItemGrownInItsSlot)
{
    for (const bool clearMeanwhile : { false, true }) {
        SCOPED_TRACE(clearMeanwhile ? "owner clears the items meanwhile" : "undisturbed");
        start("iphone-se");
        addFile("A");
        auto b = addFile("B");
        auto inserted = FMFileView::create(container);
        inserted->setTitle("New");
        inserted->setKey(1);
        container->insertItem(inserted, true);
        // The item starts at a hundredth of its size, and B already has key 2 and its final centre
        // before any time passes.
        EXPECT_NEAR(inserted->transform().a, 0.01, 1e-12);
        EXPECT_EQ(b->key(), 2);
        EXPECT_EQ(b->center(), owner->itemsViewCenterForKey(*container, 2));
        host->advance(0.1);
        if (clearMeanwhile)
            container->clearAllItems();
        EXPECT_TRUE(owner->take().empty());
        // Together with the 0.1 s above this makes 0.41 s, by which the owner has been told. The
        // message arrives even after clearing, and the item is at full size in slot 1.
        host->advance(0.31);
        EXPECT_EQ(owner->take(), std::vector<std::string> { "insertDidStop New" });
        EXPECT_TRUE(inserted->transform().isIdentity());
        EXPECT_EQ(inserted->center(), owner->itemsViewCenterForKey(*container, 1));
    }
}

// Deletion runs in two stages: the views shrink and leave, then the remaining items are renumbered
// and the owner hears of the end. Clearing the container in between must not lose that last
// message.
TEST_F(ItemsView, DeleteAnimationRemovesThenRenumbers)
{
    for (const bool clearMeanwhile : { false, true }) {
        SCOPED_TRACE(clearMeanwhile ? "owner clears the items meanwhile" : "undisturbed");
        start("iphone-se");
        auto a = addFile("A");
        auto b = addFile("B");
        auto c = addFile("C");
        for (const auto& item : { a, b, c })
            item->wobble();
        a->setSelected(true);
        b->setSelected(true);
        // Wobbling and selecting can leave messages of their own, so the record is emptied before
        // the deletion.
        owner->take();
        container->deleteSelectedItems();
        // The owner is asked about each item first, then the catalogue is written once for both,
        // and only after that do edit mode and the selection end.
        EXPECT_EQ(owner->take(),
            (std::vector<std::string> {
                "delete A", "delete B", "writeXmlFile", "stopWobbling", "deselected A", "deselected B" }));
        EXPECT_NEAR(a->transform().a, 0.01, 1e-12);
        if (clearMeanwhile)
            container->clearAllItems();
        // After 0.21 s both views are gone but the owner has heard nothing. The next 0.2 s bring
        // one message naming both items.
        host->advance(0.21);
        EXPECT_EQ(a->superview(), nullptr);
        EXPECT_EQ(b->superview(), nullptr);
        EXPECT_TRUE(owner->take().empty());
        host->advance(0.2);
        EXPECT_EQ(owner->take(), std::vector<std::string> { "deleteDidStop A B" });
        // After a clear there is no C left in the array to renumber, so these checks apply to the
        // undisturbed pass alone.
        if (!clearMeanwhile) {
            EXPECT_EQ(titlesOf(*container), std::vector<std::string> { "C" });
            EXPECT_EQ(c->key(), 0);
            EXPECT_EQ(c->center(), owner->itemsViewCenterForKey(*container, 0));
        }
    }
}

// A refusal must leave no trace in the catalogue, hence no writeXmlFile, yet edit mode still ends.
TEST_F(ItemsView, RefusedDeletionWritesNothingAndEndsEditMode)
{
    owner->acceptDeletion = false;
    auto a = addFile("A");
    a->wobble();
    a->setSelected(true);
    owner->take();
    container->deleteSelectedItems();
    EXPECT_EQ(owner->take(), (std::vector<std::string> { "delete A", "stopWobbling", "deselected A" }));
    // The same item is now deleted directly. It lost its selection in the first attempt, so no
    // second "deselected A" follows.
    container->deleteItem(a);
    EXPECT_EQ(owner->take(), (std::vector<std::string> { "delete A", "stopWobbling" }));
    host->advance(0.5);
    EXPECT_TRUE(owner->take().empty());
    EXPECT_EQ(titlesOf(*container), std::vector<std::string> { "A" });
    EXPECT_EQ(a->wobbling(), 0);

    // A root folder is turned down earlier than a refused item: the owner is not even asked.
    start("iphone-se", ZEBItemsView::kFoldersBar);
    auto root = addFolder("Local");
    root->setIsRoot(true);
    container->deleteItem(root);
    host->advance(0.5);
    EXPECT_TRUE(owner->take().empty());
}

// The selection is already cleared when the copies are requested, so the selected items have to be
// gathered before edit mode ends. B is not selected and causes no message.
TEST_F(ItemsView, DuplicationEndsEditModeAskesPerItemThenWrites)
{
    auto a = addFile("A");
    auto b = addFile("B");
    auto c = addFile("C");
    for (const auto& item : { a, b, c })
        item->wobble();
    a->setSelected(true);
    c->setSelected(true);
    owner->take();
    container->duplicateSelectedItems();
    EXPECT_EQ(owner->take(),
        (std::vector<std::string> {
            "stopWobbling", "deselected A", "deselected C", "duplicate A", "duplicate C", "writeXmlFile" }));
}

// The page number is the offset divided by the page width, rounded with halves going up: 1.5 pages
// give 2, and 1.49 give 1.
TEST_F(ItemsView, PageRoundsAtHalfAPageAndNegativeOffsetsSnapBack)
{
    const double width = container->bounds().size.width;
    struct Case {
        double pages;
        std::int64_t page;
    };
    const Case cases[] = { { 1.5, 2 }, { 1.49, 1 }, { 0.5, 1 }, { 0.49, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        container->setContentOffset({ c.pages * width, 0 });
        EXPECT_EQ(container->page(), c.page);
    }
    // The loop above also scrolled. Clearing makes front() the first report of the move to -40,
    // and back() the correction to 0.
    owner->scrolledTo.clear();
    container->setContentOffset({ -40, 0 });
    EXPECT_EQ(container->contentOffset().x, 0);
    EXPECT_EQ(owner->scrolledTo.front(), -40);
    EXPECT_EQ(owner->scrolledTo.back(), 0);
}

// The list must not come to rest with the panel above its rows partly visible. The target is
// passed by reference and rewritten in place, and the owner is told the settled value exactly
// once.
TEST_F(ItemsView, ListSnapsAroundTheDisplayPanel)
{
    struct Case {
        const char* profile;
        double target;
        double settled;
    };
    // On the phone 10 and 15 fall back to 0, while 30 and 51 settle at 44 from either side; 60 is
    // far enough to stay. The tablet settles at 51 for the same 30.
    const Case cases[] = {
        { "iphone-se", 30, 44 },
        { "ipad", 30, 51 },
        { "iphone-se", 10, 0 },
        { "iphone-se", 15, 0 },
        { "iphone-se", 51, 44 },
        { "iphone-se", 60, 60 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.target));
        start(c.profile);
        kit::Point target { 0, c.target };
        container->scrollViewWillEndDragging(container->verticalScrollView(), {}, target);
        EXPECT_EQ(target.y, c.settled);
        ASSERT_EQ(owner->listTargets.size(), 1u);
        EXPECT_EQ(owner->listTargets.back(), c.settled);
        owner->listTargets.clear();
    }
}

// Offsets travel both ways between the two lists. Both get 2000 points of content first, so 120
// and 300 lie within it.
TEST_F(ItemsView, ListAndItsTwinShowTheSameRows)
{
    container->verticalScrollView().setContentSize({ 320, 2000 });
    container->draggingVerticalScrollView().setContentSize({ 320, 2000 });
    container->verticalScrollView().setContentOffset({ 0, 120 });
    EXPECT_EQ(container->draggingVerticalScrollView().contentOffset().y, 120);
    container->draggingVerticalScrollView().setContentOffset({ 0, 300 });
    EXPECT_EQ(container->verticalScrollView().contentOffset().y, 300);
}

// Line n sits n row heights down, and a line beyond the inner borders of the grid must not show.
TEST_F(ItemsView, RowLinesFollowTheGridsRows)
{
    struct Case {
        const char* profile;
        int rows;
        double line3;
        double line4;
    };
    const Case cases[] = { { "iphone-4s", 2, 0, 0 }, { "iphone-se", 3, 0, 0 }, { "ipad", 4, 1, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        start(c.profile);
        ASSERT_EQ(FMSDCont::shared().numRows(), c.rows);
        container->layoutSubviews();
        const double rowHeight = std::floor(container->bounds().size.height / c.rows);
        EXPECT_EQ(container->separatorLine(1).frame().origin.y, rowHeight);
        if (c.rows == 2)
            EXPECT_EQ(container->separatorLine(2).frame().origin.y, container->separatorLine(1).frame().origin.y);
        else
            EXPECT_EQ(container->separatorLine(2).frame().origin.y, 2 * rowHeight);
        EXPECT_EQ(container->separatorLine(3).alpha(), c.line3);
        EXPECT_EQ(container->separatorLine(4).alpha(), c.line4);
        EXPECT_EQ(container->separatorLine(1).frame().size.width,
            container->contentSize().width + container->bounds().size.width);
        // The list has no grid, so switching to it hides all four lines.
        container->setDistplayType(1);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(container->separatorLine(n).alpha(), 0);
    }
}

TEST_F(ItemsView, SettingsButtonGoesAfterTheLastTileOrMidPage)
{
    struct Case {
        const char* profile;
        int tiles;
        double x;
    };
    // Four 80-point tiles fill a 320-point page. Two end at 160 and put the button at 220; three
    // leave one slot with its middle at 280; four fill the page, so the button moves to the middle
    // of the next one, 480. A single tile still gives 160, not 140.
    const Case cases[] = {
        { "iphone-se", 0, 160 }, // the middle of the first page
        { "iphone-se", 1, 160 },
        { "iphone-se", 2, 2 * 80 + 60 },
        { "iphone-se", 3, 3 * 80 + 40 }, // one slot left
        { "iphone-se", 4, 320 + 160 },
        { "iphone-se", 6, 6 * 80 + 60 },
        { "ipad", 3, 3 * 128 + 80 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.tiles));
        start(c.profile, ZEBItemsView::kFoldersBar);
        host->advance(0.31);
        for (int i = 0; i < c.tiles; ++i) {
            auto tile = FMFolderView::create(container);
            tile->setTitle("Tile");
            container->addItem(tile);
        }
        container->layoutItemsIfNeeded(false);
        host->advance(0.31);
        ASSERT_NE(container->settingsButton(), nullptr);
        EXPECT_EQ(container->settingsButton()->center().x, c.x);
    }
    // This uses the container left by the last case, the tablet with three tiles.
    owner->take();
    host->tap(*container->settingsButton());
    EXPECT_EQ(owner->take(), std::vector<std::string> { "searchItems" });
}

// The marks are held in a list belonging to the class, not to one container, so the count is
// checked there and the parent on each view.
TEST_F(ItemsView, SeparatorMarksGrowAndShrinkIntoPlace)
{
    start("iphone-se", ZEBItemsView::kFoldersBar);
    const double fw = FMSDCont::shared().folderWidth();
    container->setNumSeparators(3, 1);
    // This copy still names all three views after the shared list has dropped two of them.
    auto marks = ZEBItemsView::separatorMarks();
    ASSERT_EQ(marks.size(), 3u);
    host->advance(0.31);
    for (std::size_t k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(k);
        // Mark k begins 5 points left of the edge at k + 2 folder widths, so the three start at 2,
        // 3 and 4 widths minus 5.
        EXPECT_EQ(marks[k]->frame(), kit::Rect::make((static_cast<double>(k) + 2) * fw - 5, 0, 11, 69));
        EXPECT_EQ(marks[k]->alpha(), 1);
        EXPECT_EQ(marks[k]->superview(), container.get());
    }
    container->setNumSeparators(1, 1);
    EXPECT_EQ(ZEBItemsView::separatorMarks().size(), 1u);
    // The list shrinks at once, but the surplus views first travel to the place of the remaining
    // mark and leave the container when the animation ends.
    EXPECT_EQ(marks[2]->frame().origin.x, 2 * fw - 5);
    host->advance(0.31);
    EXPECT_EQ(marks[1]->superview(), nullptr);
    EXPECT_EQ(marks[2]->superview(), nullptr);
    EXPECT_EQ(marks[0]->superview(), container.get());
}

TEST_F(ItemsView, SwipeUpAsksForSearch)
{
    addFile("A");
    host->swipe({ 160, 420 }, { 160, 250 });
    // The swipe may cause other messages too, so the test looks for the request anywhere in the
    // record.
    const auto calls = owner->take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "searchItems"), calls.end());
}

// The list has its own coordinates, one page width off the grid's, so a move between them must
// shift x by that width, and the way back must undo it exactly.
TEST_F(ItemsView, DisplayTypeMovesItemsIntoTheListAndBack)
{
    auto a = addFile("A");
    const double width = container->bounds().size.width;
    const kit::Point before = a->center();
    container->setDistplayType(1);
    EXPECT_EQ(a->superview(), &container->verticalScrollView());
    EXPECT_EQ(a->center().x, before.x - width);
    container->setDistplayType(0);
    EXPECT_EQ(a->superview(), container.get());
    EXPECT_EQ(a->center().x, before.x);
}

// Releases the container while an insertion and a deletion are both under way.
TEST_F(ItemsView, ReleasedContainerLeavesNothingToRun)
{
    auto a = addFile("A");
    auto inserted = FMFileView::create(container);
    container->insertItem(inserted, true);
    a->wobble();
    a->setSelected(true);
    container->deleteSelectedItems();
    std::weak_ptr<ZEBItemsView> gone = container;
    container->removeFromSuperview();
    container = nullptr;
    // The container has to go before the clock moves, which proves that no pending animation owns
    // it.
    EXPECT_TRUE(gone.expired());
    owner->take();
    host->advance(1);
    EXPECT_TRUE(owner->take().empty());
    // The test still holds the item itself. Touching or deselecting it without its container must
    // neither crash nor reach the owner.
    tapItem(*a, { 40, 60 });
    a->setSelected(false);
    EXPECT_TRUE(owner->take().empty());
}
