#pragma once

#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZEBItemView;
class ZEBItemsView;

namespace kit {
class ScrollView;
}

using ItemViews = std::vector<std::shared_ptr<ZEBItemView>>;

// What an item container asks of its owner, the file manager screen: where each slot lies, and
// every change of the catalogue (the container changes no stored data itself). Every message is
// required. Thread: main.
class ZEBItemsViewDelegate {
public:
    virtual ~ZEBItemsViewDelegate() = default;

    // YES forbids drags in the container.
    virtual bool isEditingLockedFor(ZEBItemsView& container) = 0;
    virtual void itemsViewBeganDraggingItems(ZEBItemsView& container) = 0;
    // The slot under the point during a drag; −(i + 1) over tile i of the folders bar.
    virtual std::int64_t itemsViewGetCenterKey(ZEBItemsView& container, kit::Point point) = 0;
    virtual void itemsViewWillChangeKey(ZEBItemsView& container, ZEBItemView& item, std::int64_t key,
        ZEBItemView* overSubFolder, kit::Point touchOffset)
        = 0;
    // The centre of a slot, in the container's content coordinates.
    virtual kit::Point itemsViewCenterForKey(ZEBItemsView& container, std::int64_t key) = 0;
    // Places the item at its key and lays it out for the grid or the list.
    virtual void itemsViewLayoutItem(ZEBItemsView& container, ZEBItemView& item) = 0;
    // After a pass that placed the items (a load, an insert, a removal, a new order), so that what
    // the owner shows beside an item follows it.
    virtual void itemsViewDidLayoutItems(ZEBItemsView& container) = 0;
    virtual void itemsViewPageChanged(ZEBItemsView& container, std::int64_t page) = 0;
    // YES when the owner took the dropped items.
    virtual bool itemsViewStoppedDraggingItems(ZEBItemsView& container, const ItemViews& items, std::int64_t key) = 0;
    virtual void itemsViewInsertItemAnimationDidStop(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual void itemsViewDeleteSelectedItemsAnimationDidStop(ZEBItemsView& container, const ItemViews& removed) = 0;
    virtual void itemsViewOpenItem(ZEBItemsView& container, ZEBItemView& item) = 0;
    // YES when the owner removed the document or folder from the catalogue and the disk.
    virtual bool itemsViewDeleteItem(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual bool itemsViewDuplicateItem(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual void itemsViewBeginRenameItem(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual void itemsViewDidScrollTo(ZEBItemsView& container, std::int64_t offset) = 0;
    virtual void scrollViewWillScrollTo(kit::ScrollView& list, kit::Point target) = 0;
    virtual void itemsViewItemWasSelected(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual void itemsViewItemWasDeselected(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual void searchItems(ZEBItemsView& container) = 0;
    virtual void itemsViewMoveItem(
        ZEBItemsView& container, ZEBItemView& item, std::int64_t fromIndex, std::int64_t toIndex)
        = 0;
    virtual void writeXmlFile() = 0;
    // Ends edit mode for the container's items.
    virtual void stopWobbling(ZEBItemsView& container) = 0;
    virtual void openNote(ZEBItemView& item) = 0;
    virtual void itemsViewLayoutItemForSubfolderIcon(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual bool canMoveItems(ZEBItemsView& container) = 0;
    virtual void itemsViewDidBeginDraggingItems(ZEBItemsView& container) = 0;
    virtual void itemsViewDidEndDraggingItems(ZEBItemsView& container) = 0;
    virtual bool itemsViewIsItemLocked(ZEBItemsView& container, ZEBItemView& item) = 0;
    virtual bool openKoofrShareViewForItem(ZEBItemView& item) = 0;
    virtual bool isLoggedInToKoofr() = 0;
};
