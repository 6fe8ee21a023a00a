/*
 * Checks the behaviour shared by document and folder items: the edit-mode wobble, long press,
 * taps, selection, dragging and the tag colour. Tests send touches through the host and advance
 * its clock by hand, then read the item's state and the events logged by the owner, or by a
 * recording delegate that takes the container's place. Random choices are replaced through
 * fixDigits(), so poses and angles can be worked out exactly. Calling take() empties the owner's
 * log, which is why tests do so before the step they want to observe.
 */
#include "app/filemanager/browser/ItemTouchPolicy.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"
#include "tests/app/filemanager/browser/BrowserTestSupport.h"

#include <cmath>

namespace {

using ItemViewBase = BrowserTest;

// Shift in points and turn in radians, the parts of a transform that a wobble changes.
struct Pose {
    double tx;
    double ty;
    double angle;
};

// Splits the matrix into shift and turn. The last check holds the scale at 1, so a pose that also
// stretches the item fails.
void expectPose(const kit::AffineTransform& transform, const Pose& pose)
{
    EXPECT_NEAR(transform.tx, pose.tx, 1e-9);
    EXPECT_NEAR(transform.ty, pose.ty, 1e-9);
    EXPECT_NEAR(std::atan2(transform.b, transform.a), pose.angle, 1e-9);
    EXPECT_NEAR(std::hypot(transform.a, transform.b), 1, 1e-9);
}

// The poses for the digits 0, 9, 5, 5, 2, 7 at animation scale `a`.
std::vector<Pose> posesFor(double a)
{
    // Each amount is a base plus a tenth of that base per digit, so a digit from 0 to 9 adds up to
    // 90%. With a = 1, ty1 is 0.3 for digit 0 and ty2 is -0.57 for digit 9. The two values of a
    // pair have opposite signs.
    const double ty1 = a * (0.3 + 0.03 * 0);
    const double ty2 = -a * (0.3 + 0.03 * 9);
    const double tx1 = a * (0.2 + 0.02 * 5);
    const double tx2 = -a * (0.2 + 0.02 * 5);
    const double r1 = a * (0.013 + 0.0013 * 2);
    const double r2 = -a * (0.013 + 0.0013 * 7);
    // Poses 1 and 3 add both sideways shifts and both turns and take one vertical shift; poses 2
    // and 4 do the reverse. As both sideways digits are 5, tx1 + tx2 is 0 here.
    return { { tx1 + tx2, ty1, r1 + r2 }, { tx1, ty1 + ty2, r1 }, { tx1 + tx2, ty2, r1 + r2 }, { tx2, ty1 + ty2, r2 } };
}

} // namespace

TEST_F(ItemViewBase, WobbleWalksTheFourPosesOfItsDigits)
{
    for (const int displayType : { 0, 1 }) {
        SCOPED_TRACE(displayType == 0 ? "grid: the item turns" : "list: picture, title and tag bar turn");
        start("iphone-se");
        // The first digit counts poses from zero, so 1 means pose 2.
        fixDigits({ 1, 0, 9, 5, 5, 2, 7 }); // pose 2 first, then the six digits
        auto file = addFile("Kitchen");
        container->setDistplayType(displayType);
        container->layoutItemsIfNeeded(false);
        // The product and the root are taken in float on purpose: the tolerance of 1e-12 is finer
        // than float precision, so the same sum in double could miss it. A tile of 129 by 146
        // gives about 0.729, and the list keeps that same scale.
        const double a = 100.0 / static_cast<double>(std::sqrt(129.0f * 146.0f));
        EXPECT_NEAR(file->animationScale(), a, 1e-12);
        const auto poses = posesFor(a);
        // Successive calls to wobble() move on one pose, and pose 4 is followed by pose 1.
        for (const int pose : { 2, 3, 4, 1, 2 }) {
            SCOPED_TRACE(pose);
            file->wobble();
            const auto& shown = poses[static_cast<std::size_t>(pose - 1)];
            if (displayType == 0) {
                expectPose(file->transform(), shown);
                // Just one level may turn. If the item and its subviews both did, the picture
                // would turn twice.
                EXPECT_TRUE(file->pictureView().transform().isIdentity());
            } else {
                EXPECT_TRUE(file->transform().isIdentity());
                expectPose(file->pictureView().transform(), shown);
                expectPose(file->titleView().transform(), shown);
                expectPose(file->tagBar().transform(), shown);
            }
        }
    }
}

TEST_F(ItemViewBase, WobblePausesWhileTheItemIsTouched)
{
    fixDigits({ 0, 0, 9, 5, 5, 2, 7 });
    auto file = addFile("Kitchen");
    file->wobble();
    // With a first digit of 0 this is pose 1, and the counter already names the next pose, 2.
    const auto held = file->transform();
    const kit::Point at = file->convertPointToView({ 40, 60 }, nullptr);
    host->touch({ { 1, kit::TouchPhase::began, at } });
    EXPECT_TRUE(file->tracking());
    // Calls during the touch are swallowed: neither the transform nor the counter moves, so the
    // wobble carries on from pose 2 after the release.
    file->wobble();
    file->wobble();
    EXPECT_EQ(file->transform(), held);
    EXPECT_EQ(file->wobbling(), 2);
    host->touch({ { 1, kit::TouchPhase::ended, at } });
    file->wobble();
    EXPECT_NE(file->transform(), held);
}

TEST_F(ItemViewBase, StopWobbleDeselectsAndStandsTheItemStill)
{
    auto file = addFile("Kitchen");
    file->wobble();
    ASSERT_NE(file->checkMark(), nullptr);
    file->setSelected(true);
    // Drops the event of the selection, leaving the deselection from stopWobble() as the sole
    // entry.
    owner->take();
    file->stopWobble();
    EXPECT_FALSE(file->selected());
    EXPECT_EQ(owner->take(), std::vector<std::string> { "deselected Kitchen" });
    EXPECT_EQ(file->wobbling(), 0);
    EXPECT_TRUE(file->transform().isIdentity());
    EXPECT_EQ(file->checkMark(), nullptr);
}

TEST_F(ItemViewBase, FixedParentPlaceholderAndLockedItemsNeverWobble)
{
    // A document is locked through its key: the owner marks key 7, and the item made below with
    // that key counts as locked.
    owner->lockedKeys[7] = true;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZEBItemView>()> make;
    };
    // The items are made inside the loop, when make() is called. They differ in kind, but all must
    // stay out of edit mode, hence no check mark either.
    const Case cases[] = {
        { "New folder tile",
            [&] {
                auto tile = FMFolderView::create(container);
                tile->setFixedType(2);
                container->addFixedItem(tile);
                return tile;
            } },
        { "parent tile",
            [&] {
                auto parent = addFolder("Up");
                parent->setIsParent(true);
                return parent;
            } },
        { "placeholder",
            [&] {
                auto placeholder = FMFolderView::create(container);
                container->insertDummyItem(placeholder, 1, false);
                return placeholder;
            } },
        { "locked document",
            [&] {
                auto file = addFile("Held");
                file->setXmlKey(7);
                return file;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = c.make();
        item->wobble();
        item->wobble();
        EXPECT_EQ(item->wobbling(), 0);
        EXPECT_TRUE(item->transform().isIdentity());
        EXPECT_EQ(item->checkMark(), nullptr);
    }
}

TEST_F(ItemViewBase, LongPressHandsTheItemToItsContainer)
{
    struct Case {
        const char* name;
        bool editMode;
        double before;
        double after;
    };
    // The two steps straddle the delay: 0.49 s is too early and 0.51 s in total is late enough; in
    // edit mode the same holds for 0.09 s and 0.11 s around 0.1 s.
    const Case cases[]
        = { { "outside edit mode: 0.5 s", false, 0.49, 0.02 }, { "in edit mode: 0.1 s", true, 0.09, 0.02 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder stands in for the container, so the call that starts a drag is seen
        // directly.
        auto delegate = std::make_shared<RecordingItemDelegate>();
        auto file = FMFileView::create(delegate);
        file->setTitle("Plan");
        root->addSubview(file);
        file->setCenter({ 100, 200 });
        if (c.editMode)
            file->wobble();
        const kit::Point at = file->convertPointToView({ 40, 60 }, nullptr);
        host->touch({ { 1, kit::TouchPhase::began, at } });
        // The touch point is reported on touch-down, before the long press has run its time.
        ASSERT_EQ(delegate->dragPoints.size(), 1u);
        host->advance(c.before);
        EXPECT_TRUE(delegate->calls.empty());
        EXPECT_TRUE(file->touchTimerArmed());
        host->advance(c.after);
        EXPECT_EQ(delegate->calls, std::vector<std::string> { "beginDragging Plan" });
        // Ends the touch before the item goes, since the next case uses the same finger number.
        host->touch({ { 1, kit::TouchPhase::cancelled, at } });
        file->removeFromSuperview();
    }
}

TEST_F(ItemViewBase, RemovedItemLeavesNoArmedTimer)
{
    auto delegate = std::make_shared<RecordingItemDelegate>();
    auto file = FMFileView::create(delegate);
    root->addSubview(file);
    const kit::Point at = file->convertPointToView({ 40, 60 }, nullptr);
    host->touch({ { 1, kit::TouchPhase::began, at } });
    ASSERT_TRUE(file->touchTimerArmed());
    host->touch({ { 1, kit::TouchPhase::cancelled, at } });
    EXPECT_FALSE(file->touchTimerArmed());

    // This time the touch is left unfinished, so removal itself has to disarm the timer. The clock
    // then runs 1 s, past the 0.5 s delay, and the main run loop must have nothing left to fire.
    host->touch({ { 2, kit::TouchPhase::began, at } });
    file->removeFromSuperview();
    file.reset();
    host->advance(1);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_FALSE(kit::RunLoop::main().nextFireTime());
}

TEST_F(ItemViewBase, LockedOrFixedItemArmsNoLongPressAndOpensOnTap)
{
    struct Case {
        const char* name;
        int containerType;
        std::function<std::shared_ptr<ZEBItemView>()> make;
        const char* expected;
    };
    const Case cases[] = {
        { "locked document in edit mode", ZEBItemsView::kFilesView,
            [&] {
                // Set here and not before the loop, because start() runs ahead of make() in each
                // round.
                owner->lockedKeys[7] = true;
                auto held = addFile("Held");
                held->setXmlKey(7);
                held->wobble();
                return held;
            },
            "open Held" },
        { "New folder tile in edit mode", ZEBItemsView::kFoldersBar,
            [&] {
                auto tile = FMFolderView::create(container);
                tile->setFixedType(2);
                container->addFixedItem(tile);
                container->layoutItemsIfNeeded(false);
                tile->wobble();
                return tile;
            },
            "open " }, // the tile's stored title is empty; it shows "New folder"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-se", c.containerType);
        auto item = c.make();
        const kit::Point at = item->convertPointToView({ 30, 30 }, nullptr);
        host->touch({ { 1, kit::TouchPhase::began, at } });
        // No timer means the item cannot be picked up for dragging. The release then opens it,
        // even though wobble() was called, where an ordinary item would be selected.
        EXPECT_FALSE(item->touchTimerArmed());
        host->touch({ { 1, kit::TouchPhase::ended, at } });
        EXPECT_EQ(owner->take(), std::vector<std::string> { c.expected });
    }
}

TEST_F(ItemViewBase, TapsOpenTheItemTheNoteOrToggleSelection)
{
    struct Case {
        const char* name;
        int displayType;
        const char* note;
        bool editMode;
        kit::Point at;
        const char* expected;
    };
    // The points lie on either side of the note corner's edges. In the grid x = 20 is inside and
    // 64 outside, y = 20 inside and 50 outside; the list's corner is smaller, with x = 30 and y =
    // 30 already outside. Without a note the corner opens the item like the rest of it, and in
    // edit mode selection comes before the note.
    const Case cases[] = {
        { "grid note corner with a note", 0, "Buy tiles", false, { 20, 20 }, "note Kitchen" },
        { "grid note corner without a note", 0, "", false, { 20, 20 }, "open Kitchen" },
        { "grid right of the corner", 0, "Buy tiles", false, { 64, 20 }, "open Kitchen" },
        { "grid below the corner", 0, "Buy tiles", false, { 20, 50 }, "open Kitchen" },
        { "list note corner", 1, "Buy tiles", false, { 20, 15 }, "note Kitchen" },
        { "list right of the corner", 1, "Buy tiles", false, { 30, 15 }, "open Kitchen" },
        { "list below the corner", 1, "Buy tiles", false, { 20, 30 }, "open Kitchen" },
        { "edit mode selects", 0, "Buy tiles", true, { 20, 20 }, "selected Kitchen" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("iphone-se");
        auto file = addFile("Kitchen", c.note);
        container->setDistplayType(c.displayType);
        container->layoutItemsIfNeeded(false);
        if (c.editMode)
            file->wobble();
        // Removes whatever the setup logged, so the comparison sees the tap alone.
        owner->take();
        tapItem(*file, c.at);
        EXPECT_EQ(owner->take(), std::vector<std::string> { c.expected });
        if (c.editMode) {
            tapItem(*file, c.at);
            EXPECT_EQ(owner->take(), std::vector<std::string> { "deselected Kitchen" });
        }
    }
}

TEST_F(ItemViewBase, SecondFingerTogglesAnotherItemUnlessItIsSelected)
{
    auto first = addFile("First");
    auto second = addFile("Second");
    first->wobble();
    second->wobble();
    owner->take();
    const kit::Point held = first->convertPointToView({ 40, 60 }, nullptr);
    const kit::Point other = second->convertPointToView({ 40, 60 }, nullptr);
    host->touch({ { 1, kit::TouchPhase::began, held } });
    // The casts give both entries one type, which the braced list needs. The null entry stands for
    // a second tap that logs nothing, because a second finger can select another item but not
    // deselect it.
    for (const char* expected : { static_cast<const char*>("selected Second"), static_cast<const char*>(nullptr) }) {
        host->touch({ { 2, kit::TouchPhase::began, other } });
        host->touch({ { 2, kit::TouchPhase::ended, other } });
        EXPECT_EQ(owner->take(), expected ? std::vector<std::string> { expected } : std::vector<std::string> {});
    }
    EXPECT_TRUE(second->selected());
    // The first finger neither moved nor stayed long enough to start a drag, so its release still
    // counts as a tap.
    host->touch({ { 1, kit::TouchPhase::ended, held } });
    EXPECT_EQ(owner->take(), std::vector<std::string> { "selected First" });
}

TEST_F(ItemViewBase, ParentTileRefusesSelectionButReportsIt)
{
    start("iphone-se", ZEBItemsView::kFoldersBar);
    auto parent = addFolder("Projects");
    parent->setIsParent(true);
    owner->take();
    // The refusal is reported as a deselection, so the owner hears of the attempt although the
    // state did not change.
    parent->setSelected(true);
    EXPECT_FALSE(parent->selected());
    EXPECT_EQ(owner->take(), std::vector<std::string> { "deselected Projects" });
}

TEST_F(ItemViewBase, DraggedItemsFanOutFromTheTouchedOne)
{
    struct Case {
        std::int64_t index;
        int digit;
        double scaleStep; // the scale is 1 + scaleStep × A
        double angle;
        double dx;
    };
    // The index is the item's place relative to the touched one. The shift is 40 × index /
    // √(|index| + 1), so neighbours lie 28.28 points away and index 2 lies 80 / √3 = 46.19. The
    // growth shrinks by 0.05 per place, and the touched item stays upright whatever its digit. The
    // last angle works out to -0.1.
    const Case cases[] = {
        { 0, 7, 0.2, 0, 0 },
        { 1, 9, 0.15, 0.09, 40 / std::sqrt(2.0) },
        { -1, 0, 0.15, -0.1, -40 / std::sqrt(2.0) },
        { 2, 5, 0.1, 0.1 * (2 * -0.5 + 2 * 0), 40 * 2 / std::sqrt(3.0) },
    };
    auto file = addFile("Kitchen");
    file->wobble();
    ASSERT_NE(file->checkMark(), nullptr);
    const double a = file->animationScale();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        fixDigits({ c.digit });
        // Called again on the same item without stopping in between: position, scale and angle are
        // set afresh from the given point and do not add up.
        file->beginDraggingAtPoint({ 100, 200 }, c.index);
        const auto t = file->transform();
        EXPECT_NEAR(std::hypot(t.a, t.b), 1 + c.scaleStep * a, 1e-9);
        EXPECT_NEAR(std::atan2(t.b, t.a), c.angle, 1e-9);
        EXPECT_NEAR(file->center().x, 100 + c.dx, 1e-9);
        EXPECT_EQ(file->center().y, 200);
        EXPECT_EQ(file->alpha(), 0.8);
        EXPECT_TRUE(file->dragging());
        EXPECT_EQ(file->checkMark()->alpha(), 0);
    }
    EXPECT_NEAR(40 / std::sqrt(2.0), 28.28, 0.01);
    file->dragBy(5, -3);
    // Movement is added to the fanned-out position: 100 + 46.19 + 5 = 151.19.
    EXPECT_NEAR(file->center().x, 100 + cases[3].dx + 5, 1e-9);
    // Letting go takes two steps. This one restores the look, while the item still counts as
    // dragged until stopDragging().
    file->beforeStopDragging();
    EXPECT_TRUE(file->transform().isIdentity());
    EXPECT_EQ(file->alpha(), 1);
    EXPECT_EQ(file->checkMark()->alpha(), 1);
    EXPECT_TRUE(file->dragging());
    file->stopDragging();
    EXPECT_FALSE(file->dragging());
}

TEST_F(ItemViewBase, TagBarTakesTheColourOfItsCode)
{
    struct Case {
        int code;
        kit::Color colour;
    };
    // The order matters for code 8: it shows the gray left by code 7, while the stored code and
    // the record do change to 8. Code 0 clears the bar.
    const Case cases[] = {
        { 1, kit::Color::rgb255(255, 95, 114) },
        { 2, kit::Color::rgb255(255, 191, 52) },
        { 3, kit::Color::rgb255(255, 252, 0) },
        { 4, kit::Color::rgb255(181, 255, 4) },
        { 5, kit::Color::rgb255(71, 210, 255) },
        { 6, kit::Color::rgb255(230, 60, 255) },
        { 7, kit::Color::rgb255(104, 105, 105) },
        { 8, kit::Color::rgb255(104, 105, 105) }, // no colour of its own: the last one stays
        { 0, kit::Color::clear() },
    };
    auto file = addFile("Kitchen");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        file->setTitleBGColor(c.code);
        EXPECT_EQ(file->titleBGColor(), c.code);
        EXPECT_EQ(file->record().titleBGColor, c.code);
        EXPECT_EQ(file->tagBar().backgroundColor(), c.colour);
        const kit::Rect bar = file->tagBar().frame();
        const kit::Rect label = file->titleView().frame();
        EXPECT_EQ(bar.size.height, 2);
        // The bar is 2 points high, starts 18 points below the top of the title and is centred on
        // it, at most 120 points wide.
        EXPECT_EQ(bar.origin.y, label.origin.y + 18);
        EXPECT_NEAR(bar.midX(), label.midX(), 1e-9);
        EXPECT_LE(bar.size.width, 120);
    }
}

TEST_F(ItemViewBase, ScrollViewsTakeTouchesFromItemsUnlessDragged)
{
    installItemTouchPolicy();
    auto file = addFile("Kitchen");
    kit::ScrollView scroller;
    // True lets the scroll view take over a touch that began on an item, so a swipe across items
    // scrolls.
    EXPECT_TRUE(scroller.touchesShouldCancelInContentView(*file));
    file->setDragging(true);
    // Once the item is being dragged the touch must stay with it, or scrolling would cut the drag
    // short. Buttons keep their touches as well, while a plain view gives them up.
    EXPECT_FALSE(scroller.touchesShouldCancelInContentView(*file));
    EXPECT_FALSE(scroller.touchesShouldCancelInContentView(kit::Button()));
    EXPECT_TRUE(scroller.touchesShouldCancelInContentView(kit::View()));
}
