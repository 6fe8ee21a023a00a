#pragma once

#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/browser/ItemRandom.h"
#include "app/filemanager/browser/ZEBItemsView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/host/TestHost.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Stands in for the file manager screen: records every message in order (as "message title"),
// places items in a paged grid, a list of 46-point rows or the folders bar, and answers what it is
// told to.
class RecordingItemsOwner final : public ZEBItemsViewDelegate {
public:
    bool isEditingLockedFor(ZEBItemsView&) override { return editingLocked; }
    void itemsViewBeganDraggingItems(ZEBItemsView&) override { record("beganDragging"); }
    std::int64_t itemsViewGetCenterKey(ZEBItemsView&, kit::Point point) override
    {
        return centerKey ? centerKey(point) : 0;
    }
    void itemsViewWillChangeKey(ZEBItemsView&, ZEBItemView&, std::int64_t key, ZEBItemView* folder, kit::Point) override
    {
        hoverReports.push_back(std::to_string(key) + " " + (folder ? folder->title() : "-"));
    }
    kit::Point itemsViewCenterForKey(ZEBItemsView& container, std::int64_t key) override;
    void itemsViewLayoutItem(ZEBItemsView& container, ZEBItemView& item) override;
    void itemsViewDidLayoutItems(ZEBItemsView&) override { }
    void itemsViewPageChanged(ZEBItemsView&, std::int64_t page) override { record("page " + std::to_string(page)); }
    bool itemsViewStoppedDraggingItems(ZEBItemsView&, const ItemViews& items, std::int64_t key) override
    {
        record("stoppedDragging " + std::to_string(items.size()) + " " + std::to_string(key));
        return takeDrop;
    }
    void itemsViewInsertItemAnimationDidStop(ZEBItemsView&, ZEBItemView& item) override
    {
        record("insertDidStop " + item.title());
    }
    void itemsViewDeleteSelectedItemsAnimationDidStop(ZEBItemsView&, const ItemViews& removed) override;
    void itemsViewOpenItem(ZEBItemsView&, ZEBItemView& item) override { record("open " + item.title()); }
    bool itemsViewDeleteItem(ZEBItemsView&, ZEBItemView& item) override
    {
        record("delete " + item.title());
        return acceptDeletion;
    }
    bool itemsViewDuplicateItem(ZEBItemsView&, ZEBItemView& item) override
    {
        record("duplicate " + item.title());
        return true;
    }
    void itemsViewBeginRenameItem(ZEBItemsView&, ZEBItemView& item) override { record("rename " + item.title()); }
    void itemsViewDidScrollTo(ZEBItemsView&, std::int64_t offset) override { scrolledTo.push_back(offset); }
    void scrollViewWillScrollTo(kit::ScrollView&, kit::Point target) override { listTargets.push_back(target.y); }
    void itemsViewItemWasSelected(ZEBItemsView&, ZEBItemView& item) override { record("selected " + item.title()); }
    void itemsViewItemWasDeselected(ZEBItemsView&, ZEBItemView& item) override { record("deselected " + item.title()); }
    void searchItems(ZEBItemsView&) override { record("searchItems"); }
    void itemsViewMoveItem(ZEBItemsView&, ZEBItemView& item, std::int64_t from, std::int64_t to) override
    {
        record("move " + item.title() + " " + std::to_string(from) + " " + std::to_string(to));
    }
    void writeXmlFile() override { record("writeXmlFile"); }
    void stopWobbling(ZEBItemsView& container) override;
    void openNote(ZEBItemView& item) override { record("note " + item.title()); }
    void itemsViewLayoutItemForSubfolderIcon(ZEBItemsView&, ZEBItemView&) override { }
    bool canMoveItems(ZEBItemsView&) override { return mayReorder; }
    void itemsViewDidBeginDraggingItems(ZEBItemsView&) override { record("didBeginDragging"); }
    void itemsViewDidEndDraggingItems(ZEBItemsView&) override { record("didEndDragging"); }
    bool itemsViewIsItemLocked(ZEBItemsView&, ZEBItemView& item) override { return lockedKeys.contains(item.xmlKey()); }
    bool openKoofrShareViewForItem(ZEBItemView& item) override
    {
        record("share " + item.title());
        return true;
    }
    bool isLoggedInToKoofr() override { return signedIn; }

    void record(std::string message) { calls.push_back(std::move(message)); }
    // The calls recorded since the last look, then forgets them.
    std::vector<std::string> take();

    std::vector<std::string> calls;
    std::vector<std::int64_t> scrolledTo;
    std::vector<double> listTargets;
    std::map<std::int64_t, bool> lockedKeys;
    bool editingLocked = false;
    bool acceptDeletion = true;
    bool signedIn = false;
    // The drag's answers: the slot under a point, whether the container may be reordered and
    // whether a drop is taken; each hover report as "<key> <folder title or ->".
    std::function<std::int64_t(kit::Point)> centerKey;
    bool mayReorder = true;
    bool takeDrop = false;
    std::vector<std::string> hoverReports;
};

// Stands in for a container where the items' own messages are what a test looks at.
class RecordingItemDelegate final : public ZEBItemViewDelegate {
public:
    bool canBeginDraggingItem() override { return mayDrag; }
    void setDragPoint(kit::Point point) override { dragPoints.push_back(point); }
    void beginDraggingItem(ZEBItemView& item) override { calls.push_back("beginDragging " + item.title()); }
    void stopDraggingItem() override { calls.push_back("stopDragging"); }
    void openItem(ZEBItemView& item) override { calls.push_back("open " + item.title()); }
    void openNote(ZEBItemView& item) override { calls.push_back("note " + item.title()); }
    void setShade(ZEBItemView& item, bool shade) override { item.setShade(shade); }
    void onSelectItem(ZEBItemView&) override { }
    int getDistplayType() override { return 0; }
    bool isItemLocked(ZEBItemView&) override { return false; }
    void renameItem(ZEBItemView& item) override { calls.push_back("rename " + item.title()); }
    bool isLoggedInToKoofr() override { return false; }
    void openKoofrShareView(ZEBItemView&) override { }

    std::vector<std::string> calls;
    std::vector<kit::Point> dragPoints;
    bool mayDrag = true;
};

// A device screen under the test host on the manual clock, in its own home, theme 1, with a files
// view (or folders bar) filling a root view and a recording owner; random digits come from a
// fixed list.
class BrowserTest : public testing::Test {
protected:
    void SetUp() override { start("iphone-se"); }
    void TearDown() override { item_random::setSource({}); }

    void start(const std::string& profile, int type = ZEBItemsView::kFilesView, int theme = 1);
    // The random source gives these numbers in turn (each taken modulo its bound), then repeats.
    void fixDigits(std::vector<int> digits);

    std::shared_ptr<FMFileView> addFile(const std::string& title, const std::string& note = {});
    std::shared_ptr<FMFolderView> addFolder(const std::string& title);
    // A finger down and up at `local` (item coordinates), the clock standing still.
    void tapItem(ZEBItemView& item, kit::Point local, int fingerId = 1);

    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::View> root;
    std::shared_ptr<RecordingItemsOwner> owner = std::make_shared<RecordingItemsOwner>();
    std::shared_ptr<ZEBItemsView> container;
};
