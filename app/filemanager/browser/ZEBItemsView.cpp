/*
 * Keeps the ordered list of item views, numbers them by slot and animates insertions and removals,
 * leaving positions and stored records to its owner. Ordinary items come first and fixed ones
 * follow, and the fixed ones are also held in a second list. Layout hands out keys in list order,
 * leaving a gap for a dragged item, and asks the owner to place each tile. Animated changes run as
 * chains of delayed steps through after, each starting when the previous animation's time is up.
 * Item messages are passed on to the owner, mostly after a check for a running drag or a missing
 * owner.
 */
#include "app/filemanager/browser/ZEBItemsView.h"

#include "app/filemanager/browser/ItemTouchPolicy.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Log.h"

#include <algorithm>

namespace {

kit::AffineTransform scaledBy(double factor)
{
    return kit::AffineTransform::makeScale(factor, factor);
}

void logOffMainThread(const char* message)
{
    // Only warns; the caller carries on either way.
    if (!kit::isMainThread())
        kit::logWarning(message);
}

} // namespace

std::shared_ptr<ZEBItemsView> ZEBItemsView::create(std::weak_ptr<ZEBItemsViewDelegate> owner, int type)
{
    // The rule is process-wide and the same each time, so setting it again for another container
    // changes nothing.
    installItemTouchPolicy();
    auto container = std::make_shared<ZEBItemsView>(std::move(owner), type);
    // Building needs shared_from_this, which works only once a shared pointer owns the container;
    // the constructor is too early for it.
    container->build();
    return container;
}

ZEBItemsView::ZEBItemsView(std::weak_ptr<ZEBItemsViewDelegate> itemsOwner, int type)
    : kit::ScrollView(kit::Rect {})
    , owner(std::move(itemsOwner))
    , containerType(type)
{
    // Room for the usual growth without moving the list; not a limit.
    itemViews.reserve(32);
}

ZEBItemsView::~ZEBItemsView()
{
    // Cancels the animation steps still waiting when the container goes.
    for (const auto& [id, token] : pending)
        token.cancel();
}

std::shared_ptr<ZEBItemsView> ZEBItemsView::self()
{
    return std::static_pointer_cast<ZEBItemsView>(shared_from_this());
}

void ZEBItemsView::build()
{
    setDelegate(self());
    // The handler holds a plain pointer, because a shared one would tie container, recognizer and
    // handler into a cycle that is never released.
    swipeRecognizer = std::make_shared<kit::SwipeGestureRecognizer>([this](kit::GestureRecognizer&) {
        if (auto itemsOwner = owner.lock())
            itemsOwner->searchItems(*this);
    });
    swipeRecognizer->setDirection(kit::kSwipeDirectionUp);
    swipeRecognizer->setDelegate(self());
    addGestureRecognizer(swipeRecognizer);

    const double screenWidth = FMSDCont::shared().screenWidth();
    dragLayer = std::make_shared<ZEBView>(kit::Rect { {}, contentSize() });
    dragLayer->setBackgroundColor(kit::Color::clear());
    // Makes two alike list scroll views: one in the drag layer, one in the container itself. Both
    // start one screen width to the right.
    const auto makeList = [&] {
        auto vertical = std::make_shared<kit::ScrollView>(
            kit::Rect::make(screenWidth, 0, bounds().size.width, bounds().size.height));
        vertical->setClipsToBounds(false);
        vertical->setBackgroundColor(kit::Color::clear());
        vertical->setDelegate(self());
        return vertical;
    };
    listTwin = makeList();
    dragLayer->addSubview(listTwin);
    list = makeList();
    addSubview(list);

    for (auto& line : lines) {
        line = std::make_shared<kit::ImageView>();
        addSubview(line);
    }
    if (containerType == kFoldersBar && FMSDCont::shared().hasSettings())
        buildSettingsButton();
    updateTheme();
}

std::int64_t ZEBItemsView::ordinaryEnd() const
{
    // The index where the fixed items begin, and so the place for a new ordinary item: 10 views
    // with 2 fixed give 8. This holds only while each fixed item is in both lists.
    return static_cast<std::int64_t>(itemViews.size() - fixedItemsArray.size());
}

std::int64_t ZEBItemsView::clampedKey(std::int64_t key) const
{
    // The end itself is a valid key and means append. With 8 ordinary items, 8 stays 8, while −1
    // and 9 both become 8.
    return key < 0 || key > ordinaryEnd() ? ordinaryEnd() : key;
}

void ZEBItemsView::adopt(const std::shared_ptr<ZEBItemView>& item)
{
    item->setOwner(std::static_pointer_cast<ZEBItemViewDelegate>(self()));
}

kit::View& ZEBItemsView::holderForDisplay()
{
    return shownAs == 1 ? static_cast<kit::View&>(*list) : static_cast<kit::View&>(*this);
}

void ZEBItemsView::addItem(const std::shared_ptr<ZEBItemView>& item)
{
    adopt(item);
    // Key and insertion point both come from ordinaryEnd, so it must be read for the key before
    // the insertion raises it.
    item->setKey(ordinaryEnd());
    itemViews.insert(itemViews.begin() + ordinaryEnd(), item);
    addSubview(item);
    item->setLocked(isItemLocked(*item));
}

void ZEBItemsView::addFixedItem(const std::shared_ptr<ZEBItemView>& item)
{
    adopt(item);
    // Goes into both lists: the first for layout, the second so that ordinaryEnd and
    // clearAllNonFixedItems can tell it apart.
    itemViews.push_back(item);
    fixedItemsArray.push_back(item);
    addSubview(item);
}

void ZEBItemsView::insertItemNoLayout(const std::shared_ptr<ZEBItemView>& item)
{
    adopt(item);
    // The key is clamped before it serves as an insertion index; one past the end would make the
    // iterator invalid.
    item->setKey(clampedKey(item->key()));
    item->setLocked(isItemLocked(*item));
    itemViews.insert(itemViews.begin() + item->key(), item);
    addSubview(item);
}

// Expects a key already within the list, since it is used as an index unchecked. The owner lays
// the tile out at once, so it has its place before any animation starts.
void ZEBItemsView::placeAtKey(const std::shared_ptr<ZEBItemView>& item)
{
    itemViews.insert(itemViews.begin() + item->key(), item);
    holderForDisplay().addSubview(item);
    if (auto itemsOwner = owner.lock())
        itemsOwner->itemsViewLayoutItem(*this, *item);
}

void ZEBItemsView::insertItem(const std::shared_ptr<ZEBItemView>& item, bool animated)
{
    logOffMainThread("not main thread - ZEBItemsView");
    adopt(item);
    item->setKey(clampedKey(item->key()));
    item->setLocked(isItemLocked(*item));
    placeAtKey(item);
    if (!animated) {
        layoutItemsIfNeeded(false);
        return;
    }
    // Shrunk almost to nothing while the other tiles make room, then grown to full size by
    // growInserted. The owner hears of the end after two animation spans.
    item->setTransform(scaledBy(0.01));
    kit::View::animate(kAnimation, [this] { layoutItemsIfNeeded(false); });
    after(kAnimation, [item](ZEBItemsView& container) { container.growInserted(item, true); });
}

void ZEBItemsView::growInserted(const std::shared_ptr<ZEBItemView>& item, bool reportEnd)
{
    kit::View::animate(kAnimation, [&] { item->setTransform(kit::AffineTransform::identity()); });
    if (!reportEnd)
        return;
    after(kAnimation, [item](ZEBItemsView& container) {
        if (auto itemsOwner = container.owner.lock())
            itemsOwner->itemsViewInsertItemAnimationDidStop(container, *item);
    });
}

void ZEBItemsView::insertDummyItem(const std::shared_ptr<ZEBItemView>& item, int dummyType, bool animated)
{
    const auto count = static_cast<std::int64_t>(itemViews.size());
    // Placeholders are clamped to the whole list rather than to ordinaryEnd, so one may stand
    // after the fixed items.
    if (item->key() < 0 || item->key() > count)
        item->setKey(count);
    item->setDummyType(dummyType);
    placeAtKey(item);
    if (!animated)
        return;
    item->setTransform(scaledBy(0.01));
    kit::View::animate(kAnimation, [this] { layoutItemsIfNeeded(false); });
    after(kAnimation, [item](ZEBItemsView& container) { container.growInserted(item, true); });
}

void ZEBItemsView::takeOut(const ZEBItemView& item)
{
    // Matched by identity, not by key, as keys can coincide during a drag. Both lists are cleared
    // of the item so that ordinaryEnd stays right.
    const auto same = [&](const std::shared_ptr<ZEBItemView>& held) { return held.get() == &item; };
    std::erase_if(itemViews, same);
    std::erase_if(fixedItemsArray, same);
}

void ZEBItemsView::removeAllDummyItemsOfType(int dummyType, bool animated)
{
    // Gathered first because removeItem erases from the list being walked. The copies also keep
    // each pointer valid while its entry is erased.
    ItemViews placeholders;
    for (const auto& item : itemViews)
        if (item->dummyType() == dummyType)
            placeholders.push_back(item);
    for (const auto& item : placeholders)
        removeItem(item, animated);
}

void ZEBItemsView::removeAllDummyItemsAnimated(bool)
{
    removeAllDummyItemsOfType(1, true);
    removeAllDummyItemsOfType(2, true);
}

void ZEBItemsView::removeItem(const std::shared_ptr<ZEBItemView>& item, bool animated)
{
    // Leaves the list at once, so the next layout closes the gap while the view is still
    // shrinking. No layout is started here; that is up to the caller.
    takeOut(*item);
    if (!animated) {
        item->removeFromSuperview();
        return;
    }
    kit::View::animate(kAnimation, [&] { item->setTransform(scaledBy(0.1)); });
    after(kAnimation, [item](ZEBItemsView&) { item->removeFromSuperview(); });
}

void ZEBItemsView::clearAllItems()
{
    for (const auto& item : itemViews)
        item->removeFromSuperview();
    itemViews.clear();
    fixedItemsArray.clear();
}

void ZEBItemsView::clearAllNonFixedItems()
{
    // Views are chosen by the item's own flag but the list is replaced by the fixed array, so the
    // two must agree.
    for (const auto& item : itemViews)
        if (!item->isFixed())
            item->removeFromSuperview();
    itemViews = fixedItemsArray;
}

// Numbers the items in list order. With onlyChanged, dragged items take no slot and items already
// in theirs are not placed again; without it, every item is numbered and placed.
void ZEBItemsView::layoutItemsIfNeeded(bool onlyChanged)
{
    const bool dragRuns = !dragged.empty() && dragIndex >= 0 && dragIndex < static_cast<std::int64_t>(dragged.size());
    // The slot kept open for the item under the finger; −1 when no drag runs, which no slot
    // equals.
    const std::int64_t freeKey = dragRuns ? dragged[static_cast<std::size_t>(dragIndex)]->key() : -1;
    // A copy, because the owner is called inside the loop and may change the list.
    const ItemViews snapshot = itemViews;
    const auto itemsOwner = owner.lock();
    std::int64_t counter = 0;
    for (const auto& item : snapshot) {
        if (onlyChanged && item->dragging())
            continue;
        // Skips the open slot: with a free key of 2, four resting tiles get 0, 1, 3 and 4.
        const std::int64_t slot = counter == freeKey ? counter + 1 : counter;
        counter = slot + 1;
        if (onlyChanged && item->key() == slot)
            continue;
        item->setKey(slot);
        if (itemsOwner)
            itemsOwner->itemsViewLayoutItem(*this, *item);
    }
    layoutSettingsPannel();
    if (itemsOwner)
        itemsOwner->itemsViewDidLayoutItems(*this);
}

void ZEBItemsView::layoutItemsForSubfolderIcon()
{
    const ItemViews snapshot = itemViews;
    if (auto itemsOwner = owner.lock())
        for (const auto& item : snapshot)
            itemsOwner->itemsViewLayoutItemForSubfolderIcon(*this, *item);
}

std::shared_ptr<ZEBItemView> ZEBItemsView::getItemForKey(std::int64_t key) const
{
    // The lifted stack's tiles keep the keys of the slots they left, which the tiles that stay
    // take as they close up under it.
    const auto found = std::find_if(itemViews.begin(), itemViews.end(), [&](const auto& item) {
        return item->key() == key
            && std::none_of(dragged.begin(), dragged.end(), [&](const auto& lifted) { return lifted == item; });
    });
    return found == itemViews.end() ? nullptr : *found;
}

void ZEBItemsView::deleteItem(const std::shared_ptr<ZEBItemView>& item)
{
    logOffMainThread("Not main thread");
    if (item->isRoot())
        return;
    const auto itemsOwner = owner.lock();
    if (!itemsOwner)
        return;
    // The owner may refuse the deletion; then the tile stays and edit mode ends. Otherwise the
    // record is written before the animation, so it does not depend on the animation finishing.
    if (!itemsOwner->itemsViewDeleteItem(*this, *item)) {
        itemsOwner->stopWobbling(*this);
        return;
    }
    itemsOwner->writeXmlFile();
    shrinkAndRemove({ item });
}

void ZEBItemsView::takeAwayItem(const std::shared_ptr<ZEBItemView>& item)
{
    // Removes the tile from view with the same animation, without asking the owner to delete
    // anything or write the record.
    shrinkAndRemove({ item });
}

void ZEBItemsView::deleteSelectedItems()
{
    const auto itemsOwner = owner.lock();
    if (!itemsOwner)
        return;
    ItemViews removed;
    const ItemViews snapshot = itemViews;
    // Items whose deletion the owner refuses are left out and stay in place. The file is written
    // once for the whole batch.
    for (const auto& item : snapshot)
        if (item->selected() && itemsOwner->itemsViewDeleteItem(*this, *item))
            removed.push_back(item);
    if (removed.empty()) {
        itemsOwner->stopWobbling(*this);
        return;
    }
    itemsOwner->writeXmlFile();
    itemsOwner->stopWobbling(*this);
    shrinkAndRemove(removed);
}

// Unlike removeItem, keeps the items in the list until they have shrunk, so their slots stay
// taken. Then removalStep takes them out and closes the gaps, and one more span later the owner is
// told. The captured copy of the list keeps the items alive through all steps.
void ZEBItemsView::shrinkAndRemove(const ItemViews& removed)
{
    kit::View::animate(kAnimation, [&] {
        for (const auto& item : removed)
            item->setTransform(scaledBy(0.01));
    });
    after(kAnimation, [removed](ZEBItemsView& container) { container.removalStep(removed); });
}

void ZEBItemsView::removalStep(const ItemViews& removed)
{
    logOffMainThread("not main thread - ZEBItemsView");
    for (const auto& item : removed) {
        item->removeFromSuperview();
        takeOut(*item);
    }
    kit::View::animate(kAnimation, [this] { layoutItemsIfNeeded(false); });
    after(kAnimation, [removed](ZEBItemsView& container) {
        if (auto itemsOwner = container.owner.lock())
            itemsOwner->itemsViewDeleteSelectedItemsAnimationDidStop(container, removed);
    });
}

void ZEBItemsView::duplicateSelectedItems()
{
    const auto itemsOwner = owner.lock();
    if (!itemsOwner)
        return;
    // Collected before the wobble stops, since an item's stopWobble clears its selection. The
    // separate list also lets the owner insert duplicates during the loop.
    ItemViews chosen;
    for (const auto& item : itemViews)
        if (item->selected())
            chosen.push_back(item);
    itemsOwner->stopWobbling(*this);
    for (const auto& item : chosen)
        itemsOwner->itemsViewDuplicateItem(*this, *item);
    itemsOwner->writeXmlFile();
}

// Runs work on the container after a delay, if it still exists. The work gets the container as an
// argument, so it need not capture it and keep it alive.
void ZEBItemsView::after(double seconds, std::function<void(ZEBItemsView&)> work)
{
    const std::uint64_t id = nextPending++;
    std::weak_ptr<ZEBItemsView> weakSelf = self();
    pending[id] = kit::dispatchAfter(seconds, [weakSelf, id, work = std::move(work)] {
        auto container = weakSelf.lock();
        if (!container)
            return;
        // Removed before the work runs, so the map holds steps that have not started, and work may
        // schedule a next step of its own.
        container->pending.erase(id);
        work(*container);
    });
}

bool ZEBItemsView::canBeginDraggingItem()
{
    const auto itemsOwner = owner.lock();
    if (!itemsOwner || itemsOwner->isEditingLockedFor(*this))
        return false;
    // A drag already running refuses another, so one stack is lifted at a time.
    return dragged.empty();
}

void ZEBItemsView::openItem(ZEBItemView& item)
{
    // Taps are ignored during a drag; opening an item then would leave the lifted stack behind.
    if (!dragged.empty())
        return;
    if (auto itemsOwner = owner.lock())
        itemsOwner->itemsViewOpenItem(*this, item);
}

void ZEBItemsView::openNote(ZEBItemView& item)
{
    if (auto itemsOwner = owner.lock())
        itemsOwner->openNote(item);
}

void ZEBItemsView::onSelectItem(ZEBItemView& item)
{
    const auto itemsOwner = owner.lock();
    if (!itemsOwner)
        return;
    // A tile selected during a drag (a second finger's tap) joins the stack.
    if (!dragged.empty() && item.selected())
        joinDrag(item);
    if (item.selected())
        itemsOwner->itemsViewItemWasSelected(*this, item);
    else
        itemsOwner->itemsViewItemWasDeselected(*this, item);
}

bool ZEBItemsView::isItemLocked(ZEBItemView& item)
{
    const auto itemsOwner = owner.lock();
    // Without an owner an item counts as unlocked.
    return itemsOwner && itemsOwner->itemsViewIsItemLocked(*this, item);
}

void ZEBItemsView::renameItem(ZEBItemView& item)
{
    if (auto itemsOwner = owner.lock())
        itemsOwner->itemsViewBeginRenameItem(*this, item);
}

bool ZEBItemsView::isLoggedInToKoofr()
{
    const auto itemsOwner = owner.lock();
    return itemsOwner && itemsOwner->isLoggedInToKoofr();
}

void ZEBItemsView::openKoofrShareView(ZEBItemView& item)
{
    if (auto itemsOwner = owner.lock())
        itemsOwner->openKoofrShareViewForItem(item);
}
