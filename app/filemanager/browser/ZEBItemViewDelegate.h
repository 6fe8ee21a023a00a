#pragma once

#include "kit/graphics/Geometry.h"

class ZEBItemView;

// What an item view asks of its container. Every message is answered by `ZEBItemsView`.
// Thread: main.
class ZEBItemViewDelegate {
public:
    virtual ~ZEBItemViewDelegate() = default;

    // Whether a touch may arm the long press that starts a drag.
    virtual bool canBeginDraggingItem() = 0;
    // The touch location in the item's superview, on touch began and on every move of a drag.
    virtual void setDragPoint(kit::Point point) = 0;
    virtual void beginDraggingItem(ZEBItemView& item) = 0;
    virtual void stopDraggingItem() = 0;
    virtual void openItem(ZEBItemView& item) = 0;
    virtual void openNote(ZEBItemView& item) = 0;
    virtual void setShade(ZEBItemView& item, bool shade) = 0;
    virtual void onSelectItem(ZEBItemView& item) = 0;
    // 0 grid, 1 list.
    virtual int getDistplayType() = 0;
    virtual bool isItemLocked(ZEBItemView& item) = 0;
    virtual void renameItem(ZEBItemView& item) = 0;
    virtual bool isLoggedInToKoofr() = 0;
    virtual void openKoofrShareView(ZEBItemView& item) = 0;
};
