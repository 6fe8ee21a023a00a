// The order of the file pane: the catalogue's own, by title or by modification date.
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"

#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace {

constexpr int kOrderCatalogue = 0;
constexpr int kOrderTitle = 1;
constexpr int kOrderDate = 2;
constexpr int kDescending = 1;

// Folders, and documents without a readable date, count as older than any date.
constexpr double kDistantPast = std::numeric_limits<double>::lowest();

struct SortEntry {
    std::shared_ptr<ZEBItemView> item;
    std::string lowerTitle; // lower-cased by rules that do not depend on the user's language
    std::string title; // then code points decide
    double modified = kDistantPast;
    std::size_t catalogueRank = 0; // items with equal keys keep the user's own order
};

// The modification times of the folder's documents by key, from their stored texts.
std::map<int, double> documentDates(const CatalogueElement* folder)
{
    std::map<int, double> dates;
    if (!folder)
        return dates;
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    for (std::size_t index = 0; index < folder->childCount(); ++index) {
        const auto& child = folder->child(index);
        if (child.isFolder())
            continue;
        if (const auto date = formatter.dateFromString(child.attribute("modified")))
            dates.emplace(child.intAttribute("key"), date->timeIntervalSince1970);
    }
    return dates;
}

bool isFolderTile(const ZEBItemView& item)
{
    return dynamic_cast<const FMFolderView*>(&item) != nullptr;
}

// Where the item's element stands among the folder's children; after them all when it has none.
std::size_t catalogueRank(const CatalogueElement* folder, ZEBItemView& item)
{
    const std::size_t count = folder ? folder->childCount() : 0;
    for (std::size_t index = 0; index < count; ++index) {
        const auto& child = folder->child(index);
        if (child.intAttribute("key") == item.xmlKey() && child.isFolder() == isFolderTile(item))
            return index;
    }
    return count;
}

// The item with its sort keys; `dates` gives documents their stored modification time.
SortEntry sortEntry(const std::shared_ptr<ZEBItemView>& item, ZEBItemView& shown, const CatalogueElement* folder,
    const std::map<int, double>& dates)
{
    SortEntry entry { item, kit::lowercased(shown.title(), "root") };
    entry.title = shown.title();
    if (const auto found = dates.find(static_cast<int>(shown.xmlKey())); found != dates.end() && !isFolderTile(shown))
        entry.modified = found->second;
    entry.catalogueRank = catalogueRank(folder, shown);
    return entry;
}

// The pane's items with their sort keys.
std::vector<SortEntry> paneEntries(const ItemViews& items, const CatalogueElement* folder, int order)
{
    const auto dates = order == kOrderDate ? documentDates(folder) : std::map<int, double> {};
    std::vector<SortEntry> entries;
    for (const auto& item : items)
        entries.push_back(sortEntry(item, *item, folder, dates));
    return entries;
}

// Stable: items with equal keys keep the catalogue's order, either way.
void sortEntries(std::vector<SortEntry>& entries, int order, int direction)
{
    const bool descending = direction == kDescending;
    const auto before = [&](const SortEntry& a, const SortEntry& b) {
        if (order == kOrderTitle)
            return std::tie(a.lowerTitle, a.title) < std::tie(b.lowerTitle, b.title);
        return a.modified < b.modified;
    };
    std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        if (before(a, b) || before(b, a))
            return descending ? before(b, a) : before(a, b);
        return a.catalogueRank < b.catalogueRank;
    });
}

} // namespace

void FileManagerViewController::orderBy(int order, int direction)
{
    sortPane(order, direction, openFolder ? static_cast<int>(openFolder->xmlKey()) : 0);
}

void FileManagerViewController::sortPane(int order, int direction, int folderKey)
{
    sortOrder = order;
    orderDirection = direction;
    const auto defaults = kit::UserDefaults::standard();
    defaults->setInteger("fm_orderBy", order);
    defaults->setInteger("fm_orderDirection", direction);
    const auto* folder = library->catalogue().getFolderByKey(folderKey);
    if (order == kOrderCatalogue) {
        refillPane(inCatalogueOrder(folder));
        return;
    }
    if (order != kOrderTitle && order != kOrderDate)
        return;
    auto entries = paneEntries(filesPane->items(), folder, order);
    sortEntries(entries, order, direction);
    ItemViews sorted;
    for (auto& entry : entries)
        sorted.push_back(std::move(entry.item));
    refillPane(sorted);
}

std::int64_t FileManagerViewController::getSortedItemPosition(ZEBItemView& item)
{
    if (sortOrder != kOrderTitle && sortOrder != kOrderDate)
        return 0;
    const auto* folder = library->catalogue().getFolderByKey(openFolderKey());
    ItemViews others = filesPane->items();
    std::erase_if(others, [&](const auto& shown) { return shown.get() == &item; });
    auto entries = paneEntries(others, folder, sortOrder);
    // The item may not be in the catalogue yet, or not with its newest date: its own date counts.
    std::map<int, double> ownDate;
    if (const auto* file = dynamic_cast<const FMFileView*>(&item)) {
        kit::DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd HH:mm");
        if (const auto date = formatter.dateFromString(file->modifiedDate()))
            ownDate.emplace(static_cast<int>(item.xmlKey()), date->timeIntervalSince1970);
    }
    entries.push_back(sortEntry(nullptr, item, folder, ownDate));
    sortEntries(entries, sortOrder, orderDirection);
    const auto found = std::find_if(entries.begin(), entries.end(), [](const auto& entry) { return !entry.item; });
    return found - entries.begin();
}

std::int64_t FileManagerViewController::keyForNewTile(ZEBItemView& tile, std::int64_t catalogueKey)
{
    return sortOrder == kOrderTitle || sortOrder == kOrderDate ? getSortedItemPosition(tile) : catalogueKey;
}

void FileManagerViewController::keepInOrder(const std::shared_ptr<ZEBItemView>& tile)
{
    if ((sortOrder != kOrderTitle && sortOrder != kOrderDate) || !inFilesPane(*tile))
        return;
    const std::int64_t key = getSortedItemPosition(*tile);
    if (key == tile->key())
        return;
    filesPane->removeItem(tile, false);
    tile->setKey(key);
    kit::View::animate(FMSDCont::kDefaultAnimation, [&] { filesPane->insertItem(tile, false); });
}

ItemViews FileManagerViewController::inCatalogueOrder(const CatalogueElement* folder) const
{
    // An item whose element has gone leaves the pane until the folder is loaded again.
    ItemViews ordered;
    if (!folder)
        return ordered;
    ItemViews left = filesPane->items();
    for (std::size_t index = 0; index < folder->childCount(); ++index) {
        const auto& child = folder->child(index);
        const auto found = std::find_if(left.begin(), left.end(), [&](const auto& item) {
            return item->xmlKey() == child.intAttribute("key") && isFolderTile(*item) == child.isFolder();
        });
        if (found == left.end())
            continue;
        ordered.push_back(*found);
        left.erase(found);
    }
    return ordered;
}

void FileManagerViewController::refillPane(const ItemViews& items)
{
    filesPane->clearAllItems();
    // Each goes in at the front, last first, so the pane ends in the given order.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        (*item)->setKey(0);
        filesPane->insertItemNoLayout(*item);
    }
    filesPane->layoutItemsIfNeeded(false);
}
