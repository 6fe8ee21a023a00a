/*
 * Sets up a simulated device screen around an items view and lays out its items, so that browser
 * tests touch real geometry. start() builds the host, the root and the container, and the
 * recording owner then places items through itemsViewLayoutItem() and itemsViewCenterForKey().
 * addFile() and addFolder() fill a record, add the item and run a layout, so a test can aim
 * touches straight away. The owner outlives a restart: start() empties its calls, while its
 * settings and hover reports stay as they were.
 */
#include "tests/app/filemanager/browser/BrowserTestSupport.h"

#include "kit/foundation/UserDefaults.h"

#include <cmath>

// Keys count from 0 and fill the grid row by row, then page by page. With 3 columns and 4 rows,
// key 13 gives page 13 / 12 + 1 = 2, row 1 / 3 = 0 and column 13 % 3 = 1: the top middle of page
// 2.
kit::Point RecordingItemsOwner::itemsViewCenterForKey(ZEBItemsView& container, std::int64_t key)
{
    FMSDCont& sd = FMSDCont::shared();
    if (container.type() == ZEBItemsView::kFoldersBar)
        return { sd.folderWidth() * (static_cast<double>(key) + 0.5), container.bounds().size.height / 2 };
    const double width = container.bounds().size.width;
    if (container.getDistplayType() == 1) {
        // The rows start below a strip as high as the display panel. On a phone key 2 is centred
        // at 44 + 92 + 23 = 159.
        const double top = sd.iPad() ? 51 : 44;
        return { width / 2, top + 46 * static_cast<double>(key) + 23 };
    }
    const std::int64_t columns = sd.numFilesInRow();
    const std::int64_t rows = sd.numRows();
    const std::int64_t perPage = columns * rows;
    const std::int64_t page = key / perPage + 1; // page 0 holds the search field
    const std::int64_t row = key % perPage / columns;
    const std::int64_t column = key % columns;
    const double rowHeight = std::floor(container.bounds().size.height / static_cast<double>(rows));
    return { static_cast<double>(page) * width
            + (static_cast<double>(column) + 0.5) * width / static_cast<double>(columns),
        rowHeight * (static_cast<double>(row) + 0.5) };
}

void RecordingItemsOwner::itemsViewLayoutItem(ZEBItemsView& container, ZEBItemView& item)
{
    const bool list = container.type() == ZEBItemsView::kFilesView && container.getDistplayType() == 1;
    if (list) {
        item.setBounds(kit::Rect::make(0, 0, container.bounds().size.width, 46));
        item.setBgColor(item.key() % 2 == 0 ? kit::Color::white(0.5, 0.08) : kit::Color::clear());
    } else if (container.type() == ZEBItemsView::kFilesView) {
        item.setBgColor(kit::Color::clear());
    }
    item.setCenter(itemsViewCenterForKey(container, item.key()));
    // Items in the folders bar get a centre and nothing else here: no bounds, background or
    // subview layout.
    if (container.type() == ZEBItemsView::kFoldersBar)
        return;
    if (list)
        item.layoutSubviewsForList();
    else
        item.layoutSubviewsForGrid();
}

void RecordingItemsOwner::itemsViewDeleteSelectedItemsAnimationDidStop(ZEBItemsView&, const ItemViews& removed)
{
    std::string titles;
    for (const auto& item : removed)
        titles += " " + item->title();
    record("deleteDidStop" + titles);
}

void RecordingItemsOwner::stopWobbling(ZEBItemsView& container)
{
    record("stopWobbling");
    for (const auto& item : container.items())
        item->stopWobble();
}

std::vector<std::string> RecordingItemsOwner::take()
{
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
}

void BrowserTest::start(const std::string& profile, int type, int theme)
{
    // The fixture lets go of the views before the host that showed them, and of the old host
    // before building the new one; the make_unique assignment alone would construct the second
    // host while the first still existed.
    container = nullptr;
    root = nullptr;
    host = nullptr;
    host = std::make_unique<kit::TestHost>(profile);
    FMSDCont::resetProcessValuesForTesting();
    FMSDCont::shared().setGUITheme(theme);
    root = std::make_shared<kit::View>();
    const bool dark = theme >= 2;
    root->setBackgroundColor(dark ? kit::Color::rgb255(39, 40, 45) : kit::Color::rgb255(242, 242, 247));
    host->show(root);
    container = ZEBItemsView::create(owner, type);
    const kit::Size screen = FMSDCont::shared().screenSize();
    const double height
        = type == ZEBItemsView::kFoldersBar ? (FMSDCont::shared().iPad() ? 110 : 80) : screen.height - 108;
    container->setFrame(kit::Rect::make(0, type == ZEBItemsView::kFoldersBar ? 0 : 20, screen.width, height));
    container->setContentSize({ screen.width * 3, height });
    root->addSubview(container);
    if (type == ZEBItemsView::kFilesView)
        container->setContentOffset({ screen.width, 0 }); // past the search page
    // Work posted during set-up runs now and its messages are dropped, so a test's record starts
    // with its own actions.
    host->runPostedWork();
    owner->take();
}

void BrowserTest::fixDigits(std::vector<int> digits)
{
    // The position sits behind a shared pointer because the lambda is const and std::function may
    // copy it; copies then share one sequence. Digits { 7, 3 } with bound 5 give 2, 3, 2 and so
    // on. The list must not be empty, since its size is a divisor.
    auto next = std::make_shared<std::size_t>(0);
    item_random::setSource([digits = std::move(digits), next](int bound) {
        const int digit = digits[*next % digits.size()];
        ++*next;
        return digit % bound;
    });
}

std::shared_ptr<FMFileView> BrowserTest::addFile(const std::string& title, const std::string& note)
{
    auto file = FMFileView::create(container);
    FileItem record;
    // Derived from the item count: files start at 100 and folders at 200, so the two ranges stay
    // apart below 100 items.
    record.xmlKey = static_cast<int>(container->items().size()) + 100;
    record.title = title;
    record.filePath = title + ".qlf";
    record.modifiedDate = "2024-03-07 09:05";
    record.fileSize = 2048;
    record.note = note;
    file->fill(record);
    container->addItem(file);
    container->layoutItemsIfNeeded(false);
    return file;
}

std::shared_ptr<FMFolderView> BrowserTest::addFolder(const std::string& title)
{
    auto folder = FMFolderView::create(container);
    if (container->type() == ZEBItemsView::kFilesView)
        folder->setIsSubfolder(true);
    FolderItem record;
    record.xmlKey = static_cast<int>(container->items().size()) + 200;
    record.title = title;
    record.numSubItems = 3;
    folder->fill(record);
    container->addItem(folder);
    container->layoutItemsIfNeeded(false);
    return folder;
}

void BrowserTest::tapItem(ZEBItemView& item, kit::Point local, int fingerId)
{
    // Converted once, so both phases land on the same screen point even if the item moves on the
    // press.
    const kit::Point at = item.convertPointToView(local, nullptr);
    host->touch({ { fingerId, kit::TouchPhase::began, at } });
    host->touch({ { fingerId, kit::TouchPhase::ended, at } });
}
