#pragma once

#include "app/filemanager/browser/ZEBItemView.h"
#include "app/filemanager/browser/ZEBItemsViewDelegate.h"
#include "app/filemanager/browser/ZEBView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SwipeGestureRecognizer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The scroll view that holds the file manager's item views in display order: the files view
// (type 0; a paged grid, or a vertical list one screen width to the right of the search page) or
// the folders bar (type 1; a paged strip of folder tiles with a Settings pull button after the
// last one). It numbers its items (an item's key is its slot), asks its owner to place each one,
// tracks the page, switches between grid and list, draws the grid's row lines and the bar's
// separator marks, forwards taps, selections and renames to its owner and animates insertions and
// deletions after the owner changed the catalogue.
//
// The owner is held weakly. Animations end through the container's own delayed calls, cancelled
// when it is released, so their endings (renumbering, the owner's "did stop" messages) come even
// when the owner clears the items meanwhile, and never after the container is gone.
// Thread: main.
class ZEBItemsView final : public kit::ScrollView,
                           public ZEBItemViewDelegate,
                           public kit::ScrollViewDelegate,
                           public kit::GestureRecognizerDelegate {
public:
    static constexpr int kFilesView = 0;
    static constexpr int kFoldersBar = 1;
    static constexpr double kAnimation = 0.2;

    static std::shared_ptr<ZEBItemsView> create(std::weak_ptr<ZEBItemsViewDelegate> owner, int type);
    ~ZEBItemsView() override;

    int type() const { return containerType; }
    void setDistplayType(int displayType);
    int getDistplayType() override { return shownAs; }
    void setSeparatorLinesMaxAlpha(double alpha);
    double separatorLinesMaxAlpha() const { return linesMaxAlpha; }

    void addItem(const std::shared_ptr<ZEBItemView>& item);
    void addFixedItem(const std::shared_ptr<ZEBItemView>& item);
    void insertItemNoLayout(const std::shared_ptr<ZEBItemView>& item);
    void insertItem(const std::shared_ptr<ZEBItemView>& item, bool animated);
    void insertDummyItem(const std::shared_ptr<ZEBItemView>& item, int dummyType, bool animated);
    void removeAllDummyItemsAnimated(bool animated);
    void removeAllDummyItemsOfType(int dummyType, bool animated);
    void removeItem(const std::shared_ptr<ZEBItemView>& item, bool animated);
    void clearAllItems();
    void clearAllNonFixedItems();
    // Renumbers the items in array order and has the owner place them; with `onlyChanged` only
    // the items whose key changed, skipping dragged ones.
    void layoutItemsIfNeeded(bool onlyChanged);
    void layoutItemsForSubfolderIcon();
    // The tile laid out in the slot `key`; a dragged tile follows the finger and is in none.
    std::shared_ptr<ZEBItemView> getItemForKey(std::int64_t key) const;
    void deleteItem(const std::shared_ptr<ZEBItemView>& item);
    // An item whose record is gone already, shrunk away and the rest laid out as after a deletion,
    // without asking the owner to delete it.
    void takeAwayItem(const std::shared_ptr<ZEBItemView>& item);
    void deleteSelectedItems();
    void duplicateSelectedItems();
    void setNumSeparators(std::int64_t count, std::int64_t offset);
    void updateTheme();

    const ItemViews& items() const { return itemViews; }
    std::int64_t page() const { return currentPage; }
    void setPage(std::int64_t page) { currentPage = page; }
    std::size_t fixedItems() const { return fixedItemsArray.size(); }
    std::int64_t draggingIndex() const { return dragIndex; }
    const ItemViews& draggingItems() const { return dragged; }
    kit::Point dragPoint() const { return lastDragPoint; }
    kit::Point draggingOffset() const { return dragOffset; }
    bool draggingKeyChanged() const { return keyChanged; }
    // The folder the stack hovers over, or waits 0.15 s over (`moveToSubfolderTimer`).
    std::shared_ptr<ZEBItemView> moveToSubfolder() const { return hoverFolder.lock(); }
    bool moveToSubfolderTimer() const { return hoverWait; }
    // A page turn waits its 0.3 s, or one scrolls.
    bool pageTurnPending() const { return pageTurnDirection != 0; }
    bool isScrollingAnimated() const { return scrollingAnimated; }
    kit::ScrollView& verticalScrollView() { return *list; }
    kit::ScrollView& draggingVerticalScrollView() { return *listTwin; }
    ZEBView& draggingView() { return *dragLayer; }
    kit::ImageView& separatorLine(int number) { return *lines.at(static_cast<std::size_t>(number - 1)); }
    kit::Button* settingsButton() { return showSettingsPannel.get(); }
    kit::Label* settingsLabel() { return settingsText.get(); }
    // The folders bar's separator marks, shared by every container of the process.
    static std::vector<std::shared_ptr<kit::ImageView>> separatorMarks();

    void layoutSubviews() override;

    // Answers to the items.
    bool canBeginDraggingItem() override;
    // The drag (ZEBItemsViewDragging.cpp): the long-pressed item and every selected one move as a
    // stack under the finger; the other items close ranks around the gap under it, pages turn at
    // the edges, a folder hovered over long enough becomes the drop target, and the drop either
    // goes to the owner or puts the stack back and reports the new order.
    void setDragPoint(kit::Point point) override;
    void beginDraggingItem(ZEBItemView& item) override;
    void stopDraggingItem() override;
    void openItem(ZEBItemView& item) override;
    void openNote(ZEBItemView& item) override;
    void setShade(ZEBItemView& item, bool shade) override { item.setShade(shade); }
    void onSelectItem(ZEBItemView& item) override;
    bool isItemLocked(ZEBItemView& item) override;
    void renameItem(ZEBItemView& item) override;
    bool isLoggedInToKoofr() override;
    void openKoofrShareView(ZEBItemView& item) override;

    // Its own scrolling and its two lists'.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(kit::ScrollView& scrollView, kit::Point velocity, kit::Point& target) override;
    void scrollViewDidEndScrollingAnimation(kit::ScrollView& scrollView) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(kit::GestureRecognizer&, kit::GestureRecognizer&) override
    {
        return true;
    }

    ZEBItemsView(std::weak_ptr<ZEBItemsViewDelegate> owner, int type);

private:
    void build();
    void buildSettingsButton();
    std::shared_ptr<ZEBItemsView> self();
    std::int64_t ordinaryEnd() const;
    std::int64_t clampedKey(std::int64_t key) const;
    void adopt(const std::shared_ptr<ZEBItemView>& item);
    kit::View& holderForDisplay();
    void placeAtKey(const std::shared_ptr<ZEBItemView>& item);
    void growInserted(const std::shared_ptr<ZEBItemView>& item, bool reportEnd);
    void shrinkAndRemove(const ItemViews& removed);
    void removalStep(const ItemViews& removed);
    void takeOut(const ZEBItemView& item);
    // Runs `work` on this container after `seconds`, unless it is released first.
    void after(double seconds, std::function<void(ZEBItemsView&)> work);
    void layoutRowLines();
    // The drag's steps.
    std::shared_ptr<ZEBItemView> held(const ZEBItemView& item) const;
    void joinDrag(ZEBItemView& item);
    void moveDrag(kit::Point point);
    struct Hover {
        bool overFolder = false;
        bool mayMove = true;
    };
    Hover hoverTest(const std::shared_ptr<ZEBItemView>& folder, ZEBItemView& touched);
    void dragPageUpDown();
    void cancelPageTurn();
    void onDragPageTimer(int direction);
    void endPageTurn();
    // While a drag runs, a scroll of the container moves the drag point with the pages.
    void followScroll();
    void putStackBack(const ItemViews& stack, std::int64_t landing, bool reorder);
    void layoutSettingsPannel();
    void setGridLinesAlpha();

    std::weak_ptr<ZEBItemsViewDelegate> owner;
    ItemViews itemViews;
    ItemViews fixedItemsArray;
    std::int64_t dragIndex = 0;
    ItemViews dragged;
    kit::Point lastDragPoint;
    std::int64_t currentPage = 0;
    std::shared_ptr<ZEBView> dragLayer;
    int shownAs = 0;
    double linesMaxAlpha = 1;
    std::array<std::shared_ptr<kit::ImageView>, 4> lines;
    int containerType = kFilesView;
    int movingSettingsButton = 0;
    std::shared_ptr<kit::Button> showSettingsPannel;
    std::shared_ptr<kit::ImageView> settingsIcon;
    std::shared_ptr<kit::Label> settingsText;
    std::shared_ptr<kit::SwipeGestureRecognizer> swipeRecognizer;
    std::shared_ptr<kit::ScrollView> list;
    std::shared_ptr<kit::ScrollView> listTwin;
    std::map<std::uint64_t, kit::DispatchToken> pending; // delayed endings not yet run
    kit::Point dragOffset;
    bool keyChanged = false;
    std::weak_ptr<ZEBItemView> hoverFolder;
    bool hoverWait = false;
    kit::DispatchToken hoverRecheck;
    int pageTurnDirection = 0; // +1 forward or down, −1 back or up, 0 none pending
    kit::DispatchToken pageTimer;
    bool scrollingAnimated = false;
    std::uint64_t nextPending = 0;
};
