// The drag of a stack of items in a container: the start with its fan, joining items, the gap that
// follows the finger, the hover over a folder, page turns at the edges and the drop.
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/browser/ZEBItemsView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

// Seconds a folder must stay the target before hoverTest compares positions. Until then the drag
// neither enters the folder nor moves the gap.
constexpr double kHoverWait = 0.15;
constexpr double kPageTurnWait = 0.3;
// Widths of the edge bands that start a page turn: kEdge for sideways paging, kListEdge for the
// vertical list.
constexpr double kEdge = 30;
constexpr double kListEdge = 90;

bool contains(const ItemViews& items, const ZEBItemView* item)
{
    return std::any_of(items.begin(), items.end(), [item](const auto& held) { return held.get() == item; });
}

// Runs `work` on the container after `seconds` unless it is released first; the token cancels it.
kit::DispatchToken later(const std::shared_ptr<ZEBItemsView>& container, double seconds,
    std::function<void(ZEBItemsView&)> work)
{
    // The pending work holds the container weakly, so a timer never keeps a closed screen's
    // container alive.
    std::weak_ptr<ZEBItemsView> weakContainer = container;
    return kit::dispatchAfter(seconds, [weakContainer, work = std::move(work)] {
        if (auto alive = weakContainer.lock())
            work(*alive);
    });
}

} // namespace

// Turns a plain reference into the owning pointer by comparing addresses. The answer is null for
// an item that is not in itemViews, and callers must check for that.
std::shared_ptr<ZEBItemView> ZEBItemsView::held(const ZEBItemView& item) const
{
    const auto found = std::find_if(
        itemViews.begin(), itemViews.end(), [&item](const auto& candidate) { return candidate.get() == &item; });
    return found == itemViews.end() ? nullptr : *found;
}

// Starts a drag with the touched item and every other selected one. A running drag or a parent
// tile refuses it. With "parentMode" on, the item ends up selected but no drag begins.
void ZEBItemsView::beginDraggingItem(ZEBItemView& item)
{
    if (!dragged.empty() || item.isParent())
        return;
    const auto touched = held(item);
    if (!touched)
        return;
    touched->setSelected(true);
    if (kit::UserDefaults::standard()->boolForKey("parentMode"))
        return;
    const auto itemsOwner = owner.lock();
    if (!itemsOwner)
        return;
    itemsOwner->itemsViewDidBeginDraggingItems(*this);
    swipeRecognizer->setEnabled(false);
    if (auto* parent = superview())
        parent->bringSubviewToFront(*this); // the stack moves over the neighbouring views
    // Baseline for followScroll, which adds only the scrolling done since this offset.
    dragOffset = contentOffset();
    // The stack takes the order of itemViews, not the order of selection. With items 1, 3 and 4
    // selected and 3 touched, dragIndex becomes 1 and the fan positions are -1, 0 and 1.
    for (const auto& candidate : itemViews)
        if (candidate == touched || candidate->selected())
            dragged.push_back(candidate);
    dragIndex = std::find(dragged.begin(), dragged.end(), touched) - dragged.begin();
    // Every stacked item remembers its slot, so a tile the owner cannot move can go back there.
    for (const auto& stacked : dragged)
        stacked->setOriginalKey(stacked->key());
    const kit::Point at = touched->center();
    kit::View::animate(kAnimation, [&] {
        for (std::size_t j = 0; j < dragged.size(); ++j)
            dragged[j]->beginDraggingAtPoint(at, static_cast<std::int64_t>(j) - dragIndex);
    });
    // Set again by moveDrag when the touched item gets a new key. stopDraggingItem reads it to
    // choose between a full layout and placing the stack alone.
    keyChanged = false;
    itemsOwner->itemsViewBeganDraggingItems(*this);

    // The items that stay go to the drag layer, under the stack.
    const bool listShown = shownAs == 1;
    // The twin takes over the list's frame, size and offset, so the items handed to it stay where
    // they were on screen.
    if (listShown) {
        listTwin->setFrame(list->frame());
        listTwin->setContentSize(list->contentSize());
        listTwin->setContentOffset(list->contentOffset());
    }
    // Works on a copy, so a change of itemViews while views change parents cannot invalidate the
    // loop.
    const ItemViews snapshot = itemViews;
    for (const auto& other : snapshot)
        if (!contains(dragged, other.get()))
            (listShown ? static_cast<kit::View&>(*listTwin) : static_cast<kit::View&>(*dragLayer)).addSubview(other);
    dragLayer->setFrame(kit::Rect { {}, contentSize() });
    dragLayer->setClipsToBounds(true);
    addSubview(dragLayer);
    // Adding the drag layer put it on top, so the list that holds the stack is raised above it
    // again.
    if (listShown)
        bringSubviewToFront(*list);
    for (const auto& stacked : dragged)
        (listShown ? static_cast<kit::View&>(*list) : static_cast<kit::View&>(*this)).bringSubviewToFront(*stacked);
}

// Adds an item to a running drag at one end of the stack: at the back when its key is above the
// touched item's current key, otherwise at the front. A stack of keys 3 and 4 with 3 touched
// becomes 1, 3, 4 when key 1 joins. dragIndex goes from 0 to 1, and the new item fans out at 0 - 1
// = -1.
void ZEBItemsView::joinDrag(ZEBItemView& item)
{
    const auto joining = held(item);
    if (!joining || contains(dragged, joining.get()) || dragIndex < 0
        || dragIndex >= static_cast<std::int64_t>(dragged.size()))
        return;
    const auto touched = dragged[static_cast<std::size_t>(dragIndex)];
    kit::View& holder = shownAs == 1 ? static_cast<kit::View&>(*list) : static_cast<kit::View&>(*this);
    std::int64_t position = 0;
    if (joining->key() > touched->key()) {
        const auto last = dragged.back();
        dragged.push_back(joining);
        position = static_cast<std::int64_t>(dragged.size()) - 1;
        holder.insertSubviewBelow(joining, *last);
    } else {
        const auto first = dragged.front();
        dragged.insert(dragged.begin(), joining);
        // The insertion at the front shifted the touched item by one, and dragIndex must keep
        // pointing at it.
        ++dragIndex;
        holder.insertSubviewBelow(joining, *first);
    }
    const kit::Point at = touched->center();
    kit::View::animate(kAnimation, [&] {
        joining->setOriginalKey(joining->key());
        joining->beginDraggingAtPoint(at, position - dragIndex);
    });
    if (auto itemsOwner = owner.lock())
        itemsOwner->itemsViewBeganDraggingItems(*this);
}

// With no drag running the point is only remembered, so the first real move is measured from the
// latest touch.
void ZEBItemsView::setDragPoint(kit::Point point)
{
    if (dragged.empty()) {
        lastDragPoint = point;
        return;
    }
    moveDrag(point);
}

// One step of the drag: shifts the stack by the finger's movement, asks the owner for the slot,
// tests for a folder under it, and then may give the touched item that slot as its key. It also
// runs without finger movement, from the hover timer and from followScroll.
void ZEBItemsView::moveDrag(kit::Point point)
{
    const auto itemsOwner = owner.lock();
    if (!itemsOwner || dragIndex < 0 || dragIndex >= static_cast<std::int64_t>(dragged.size())) {
        lastDragPoint = point;
        return;
    }
    auto keepAlive = self(); // the owner's answers may change the screen around the container
    const double dx = point.x - lastDragPoint.x;
    const double dy = point.y - lastDragPoint.y;
    for (const auto& stacked : dragged)
        stacked->dragBy(dx, dy);
    // The point is stored first, so the edge check looks where the finger is now.
    lastDragPoint = point;
    const auto touched = dragged[static_cast<std::size_t>(dragIndex)];
    const kit::Point c = touched->center();
    // The slot is looked up at the finger's x but at the tile's own centre y. A negative key means
    // a tile of the folders bar, where no page is turned.
    const std::int64_t key = itemsOwner->itemsViewGetCenterKey(*this, { point.x, c.y });
    if (key >= 0)
        dragPageUpDown();

    Hover hover;
    const auto target = getItemForKey(key);
    const auto* folder = dynamic_cast<const FMFolderView*>(target.get());
    // A package, or a folder that is itself in the stack, cannot be hovered and is treated like an
    // ordinary item.
    if (folder && !contains(dragged, target.get()) && !folder->isPackage()) {
        hover = hoverTest(target, *touched);
    } else {
        hoverWait = false;
        hoverFolder.reset();
    }
    if (containerType == kFoldersBar && !itemViews.empty() && itemViews.front()->isParent())
        hover.mayMove = false; // a bar that starts with a root or parent tile is never reordered
    const auto hovered = hover.overFolder ? hoverFolder.lock() : nullptr;
    itemsOwner->itemsViewWillChangeKey(*this, *touched, key, hovered.get(), { point.x - c.x, point.y - c.y });
    // The owner may have ended the drag while handling the message, and then no key may be changed
    // any more.
    if (dragged.empty())
        return;
    const bool mayReorder = itemsOwner->canMoveItems(*this);
    // In an order the owner does not let change, the touched item keeps its slot. Only a negative
    // key picked up over the folders bar has to be replaced.
    if (key >= 0 && !hover.overFolder && !mayReorder) {
        if (touched->key() < 0)
            touched->setKey(touched->originalKey()); // back from the folders bar
    } else if (hover.mayMove) {
        keyChanged = true;
        touched->setKey(key);
        if (itemsOwner->canMoveItems(*this))
            kit::View::animate(kAnimation, [this] { layoutItemsIfNeeded(true); });
    }
}

// Decides whether the touched tile is over the folder or has passed it. First contact stores the
// folder and starts the wait, calls during the wait answer neither, and later calls compare
// positions.
ZEBItemsView::Hover ZEBItemsView::hoverTest(const std::shared_ptr<ZEBItemView>& folder, ZEBItemView& touched)
{
    auto current = hoverFolder.lock();
    // Sliding straight from one folder to another starts a new wait. The old timer is cancelled,
    // or it would cut that wait short.
    if (current && current != folder) {
        hoverFolder.reset();
        current.reset();
        hoverWait = false;
        hoverRecheck.cancel();
    }
    if (!current) {
        hoverFolder = folder;
        hoverWait = true;
        // Repeats the move at the same point, so a finger held still over the folder also gets an
        // answer.
        hoverRecheck = later(self(), kHoverWait, [](ZEBItemsView& container) {
            container.hoverWait = false;
            if (!container.dragged.empty())
                container.moveDrag(container.lastDragPoint);
        });
        return { false, false };
    }
    if (hoverWait)
        return { false, false };
    const auto itemsOwner = owner.lock();
    // s is the centre of the slot the touched item holds and tells from which side it comes; d is
    // where its tile is now, p the folder's centre.
    const kit::Point s = itemsOwner ? itemsOwner->itemsViewCenterForKey(*this, touched.key()) : kit::Point {};
    const kit::Point d = touched.center();
    const kit::Point p = folder->center();
    bool over = false;
    if (containerType == kFoldersBar) {
        // The tile counts as over the folder until its centre is 20 points past the folder's. With
        // the folder at x 200 and the slot at 300, x 181 is still over it, while at 180 the gap
        // may move.
        over = (s.x > p.x && d.x > p.x - 20 && d.y > 5) || (s.x < p.x && d.x < p.x + 20 && d.y > 5);
    } else {
        const bool inRow = std::abs(d.y - (p.y - 15)) < 30;
        const bool inColumn = std::abs(d.x - p.x) < 30;
        over = (s.x > p.x && d.x > p.x - 20 && inRow) || (s.x < p.x && d.x < p.x + 20 && inRow)
            || (s.y > p.y && d.y > p.y - 35 && inColumn) || (s.y < p.y && d.y < p.y + 5 && inColumn);
    }
    if (over)
        return { true, false };
    hoverFolder.reset(); // coming back onto the folder waits again
    return { false, true };
}

// Starts, keeps or cancels the wait for a page turn, depending on whether the finger is in an edge
// band. Nothing new starts while the container is still scrolling.
void ZEBItemsView::dragPageUpDown()
{
    if (scrollingAnimated || isDecelerating() || isDragging())
        return;
    const kit::Point q = lastDragPoint;
    int direction = 0;
    if (shownAs == 1 && containerType == kFilesView) {
        if (q.y >= list->contentOffset().y + list->bounds().size.height) {
            cancelPageTurn();
            return;
        }
        const double o = listTwin->contentOffset().y;
        // With the twin at offset 300 and both heights 600, a finger above y 390 scrolls up and
        // one below 810 scrolls down, unless it is within 90 points of the content's end.
        const bool up = o > 44 && q.y - o < kListEdge;
        const bool down
            = q.y < listTwin->contentSize().height - kListEdge && q.y - o > bounds().size.height - kListEdge;
        direction = down ? 1 : up ? -1 : 0;
    } else {
        if (q.y > bounds().size.height)
            return;
        const double x = contentOffset().x;
        const double w = bounds().size.width;
        // Points are in content coordinates. On the second of three pages 320 wide, x below 350
        // turns back and x above 610 turns forward. On the last page the two forward conditions
        // exclude each other, so no turn leads past the end.
        const bool back = q.x > kEdge && q.x - x < kEdge && x >= w;
        const bool forward = q.x < contentSize().width - kEdge && q.x - x > w - kEdge;
        direction = forward ? 1 : back ? -1 : 0;
    }
    if (direction == 0) {
        cancelPageTurn();
        return;
    }
    // A turn is already pending. Restarting its timer on every small move would put the turn off
    // as long as the finger moves.
    if (pageTurnDirection != 0)
        return;
    pageTurnDirection = direction;
    pageTimer
        = later(self(), kPageTurnWait, [direction](ZEBItemsView& container) { container.onDragPageTimer(direction); });
}

void ZEBItemsView::cancelPageTurn()
{
    pageTimer.cancel();
    pageTurnDirection = 0;
}

// Performs the turn once the finger has waited at the edge. scrollingAnimated blocks further turns
// until endPageTurn clears it.
void ZEBItemsView::onDragPageTimer(int direction)
{
    scrollingAnimated = true;
    pageTurnDirection = 0;
    if (shownAs == 1 && containerType == kFilesView) {
        // The list moves by 60 percent of the visible height, so 600 points give a step of 360 and
        // part of the old rows stays in view.
        const double step = std::trunc(bounds().size.height * 0.6);
        const double offset = listTwin->contentOffset().y;
        double target = 0;
        if (direction > 0) {
            target = std::min(offset + step, listTwin->contentSize().height - listTwin->bounds().size.height);
        } else {
            target = offset - step;
            if (target < 51)
                target = FMSDCont::shared().iPad() ? 51 : 44; // the display panel stays hidden
        }
        target = std::trunc(target);
        // Already at the limit, so there is nothing to scroll. The turn ends here instead of
        // relying on the message that an animation has finished.
        if (target == offset) {
            endPageTurn();
            return;
        }
        listTwin->setContentOffset({ listTwin->contentOffset().x, target }, true);
        return;
    }
    const double w = bounds().size.width;
    const kit::Point target { contentOffset().x + (direction > 0 ? w : -w), contentOffset().y };
    if (target == contentOffset()) {
        endPageTurn();
        return;
    }
    setContentOffset(target, true);
}

// Checks the edge again after each turn, so a finger held there turns page after page, with the
// full wait before each.
void ZEBItemsView::endPageTurn()
{
    scrollingAnimated = false;
    if (!dragged.empty())
        dragPageUpDown();
}

void ZEBItemsView::scrollViewDidEndScrollingAnimation(kit::ScrollView& scrollView)
{
    if (&scrollView == this || &scrollView == listTwin.get())
        endPageTurn();
}

// Keeps the stack under a resting finger while the container scrolls. When the offset goes from
// 320 to 640, the point moves by 320 too. The new offset is stored before moveDrag, so the same
// distance is not added twice.
void ZEBItemsView::followScroll()
{
    if (dragged.empty())
        return;
    const kit::Point now = contentOffset();
    const kit::Point moved { lastDragPoint.x + now.x - dragOffset.x, lastDragPoint.y + now.y - dragOffset.y };
    dragOffset = now;
    moveDrag(moved);
}

// Ends the drag: brings the views back, offers the stack to the owner and, if it is refused, puts
// the stack back into itemViews. Without a stack only the views and the swipe recogniser are
// restored.
void ZEBItemsView::stopDraggingItem()
{
    auto keepAlive = self();
    const auto itemsOwner = owner.lock();
    if (itemsOwner)
        itemsOwner->itemsViewDidEndDraggingItems(*this);
    swipeRecognizer->setEnabled(true);
    // The items must leave the drag layer before it is removed, or they would disappear with it.
    kit::View& holder = holderForDisplay();
    for (const auto& item : itemViews)
        if (item->superview() != &holder)
            holder.addSubview(item);
    dragLayer->removeFromSuperview();
    if (dragged.empty())
        return;
    cancelPageTurn();
    hoverRecheck.cancel();
    hoverWait = false;
    hoverFolder.reset();
    // A copy, because dragged is emptied below while the stack is still needed.
    const ItemViews stack = dragged;
    const auto touched = stack[static_cast<std::size_t>(std::clamp<std::int64_t>(
        dragIndex, 0, static_cast<std::int64_t>(stack.size()) - 1))];
    // The highest slot at which the whole stack still fits: with an ordinary end of 10 and three
    // items, 7.
    const std::int64_t last = ordinaryEnd() - static_cast<std::int64_t>(stack.size());
    const std::int64_t key = std::min(touched->key(), last);
    // Positions must be read before takeOut, since the moves reported to the owner start from
    // them.
    std::vector<std::int64_t> recorded;
    for (const auto& stacked : stack)
        recorded.push_back(std::find(itemViews.begin(), itemViews.end(), stacked) - itemViews.begin());
    for (const auto& stacked : stack)
        takeOut(*stacked);
    const bool taken = itemsOwner && itemsOwner->itemsViewStoppedDraggingItems(*this, stack, key);
    // A negative key names a bar tile and is no slot. If the owner refuses such a drop, the stack
    // lands at the end.
    const std::int64_t landing = key >= 0 || taken ? key : last;
    if (taken) {
        dragged.clear();
        if (!itemsOwner->canMoveItems(*this))
            kit::View::animate(kAnimation, [this] { layoutItemsIfNeeded(true); });
        return;
    }
    // This bar is never reordered, so no move is reported and nothing is written.
    if (containerType == kFoldersBar && !itemViews.empty() && itemViews.front()->isParent()) {
        putStackBack(stack, landing, true);
        kit::View::animate(kAnimation, [&] {
            for (const auto& stacked : stack) {
                stacked->beforeStopDragging();
                if (itemsOwner)
                    itemsOwner->itemsViewLayoutItem(*this, *stacked);
            }
        });
        dragged.clear();
    } else {
        const bool mayReorder = itemsOwner && itemsOwner->canMoveItems(*this);
        putStackBack(stack, landing, mayReorder);
        if (mayReorder) {
            std::vector<std::int64_t> now;
            for (const auto& stacked : stack)
                now.push_back(std::find(itemViews.begin(), itemViews.end(), stacked) - itemViews.begin());
            // Reported so that each pair of indices holds for a catalogue changed one move at a time.
            const bool towardsEnd = recorded.front() < now.front();
            // Suppose A and B of A B C D E land at 2 and 3. B is reported first as 1 to 3, giving
            // A C D B E, then A as 0 to 2, giving C D A B E. Reporting A first would leave B at 0,
            // and its recorded index 1 would be wrong.
            for (std::size_t n = 0; n < stack.size(); ++n) {
                const std::size_t j = towardsEnd ? stack.size() - 1 - n : n;
                itemsOwner->itemsViewMoveItem(*this, *stack[j], recorded[j], now[j]);
            }
            itemsOwner->writeXmlFile();
            if (recorded != now)
                for (const auto& stacked : stack)
                    stacked->setSelected(false);
        } else if (itemsOwner) {
            itemsOwner->writeXmlFile();
        }
        const bool renumber = keyChanged;
        kit::View::animate(kAnimation, [&] {
            for (const auto& stacked : stack)
                stacked->beforeStopDragging();
            if (renumber) {
                // Emptied before the layout pass, so that pass no longer meets a running drag.
                dragged.clear();
                layoutItemsIfNeeded(false);
            } else {
                for (const auto& stacked : stack)
                    if (itemsOwner)
                        itemsOwner->itemsViewLayoutItem(*this, *stacked);
                dragged.clear();
            }
        });
    }
    // Waits for the drop animation. The captured copy keeps the items alive until then.
    after(kAnimation, [stack](ZEBItemsView&) {
        for (const auto& stacked : stack)
            stacked->stopDragging();
    });
}

// Returns the stack to itemViews, either together at the landing slot or each item at its own key.
void ZEBItemsView::putStackBack(const ItemViews& stack, std::int64_t landing, bool asBlock)
{
    // Computes a fresh iterator for each insertion, because inserting into a vector invalidates
    // the earlier ones. Keys outside the ordinary range are clamped to it.
    const auto at = [this](std::int64_t key) {
        return itemViews.begin() + std::clamp<std::int64_t>(key, 0, ordinaryEnd());
    };
    if (asBlock) {
        itemViews.insert(at(landing), stack.begin(), stack.end());
        return;
    }
    // Each at its own slot: the sorted order comes back.
    const auto touched = stack[static_cast<std::size_t>(
        std::clamp<std::int64_t>(dragIndex, 0, static_cast<std::int64_t>(stack.size()) - 1))];
    // With 0, 2, 4 left and keys 1 and 3 stacked, inserting 1 first gives 0, 1, 2, 4, and then 3
    // fits at index 3. Only the touched item can carry a negative key, since moveDrag changes no
    // other.
    for (const auto& stacked : stack) {
        if (stacked == touched && stacked->key() < 0)
            stacked->setKey(stacked->originalKey());
        itemViews.insert(at(stacked->key()), stacked);
    }
}
