// The order of the file pane: the catalogue's own, by title or by modification date.
#include "app/filemanager/screen/FileManagerViewController.h"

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

// The pane's items with their sort keys.
std::vector<SortEntry> paneEntries(
    const ItemViews& items, const CatalogueElement* folder, int order, const ItemViews& catalogue)
{
    const auto dates = order == kOrderDate ? documentDates(folder) : std::map<int, double> {};
    std::vector<SortEntry> entries;
    for (const auto& item : items) {
        SortEntry entry { item, kit::lowercased(item->title(), "root") };
        entry.title = item->title();
        if (const auto found = dates.find(static_cast<int>(item->xmlKey()));
            found != dates.end() && !isFolderTile(*item))
            entry.modified = found->second;
        entry.catalogueRank
            = static_cast<std::size_t>(std::find(catalogue.begin(), catalogue.end(), item) - catalogue.begin());
        entries.push_back(std::move(entry));
    }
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
    auto entries = paneEntries(filesPane->items(), folder, order, inCatalogueOrder(folder));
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
    const ItemViews catalogue = inCatalogueOrder(folder);
    auto entries = paneEntries(filesPane->items(), folder, sortOrder, catalogue);
    // The new item, not yet in the pane and maybe not in the catalogue, with its own date.
    SortEntry added { nullptr, kit::lowercased(item.title(), "root") };
    added.title = item.title();
    added.catalogueRank = catalogue.size();
    if (const auto* file = dynamic_cast<const FMFileView*>(&item)) {
        kit::DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd HH:mm");
        if (const auto date = formatter.dateFromString(file->modifiedDate()))
            added.modified = date->timeIntervalSince1970;
    }
    entries.push_back(std::move(added));
    sortEntries(entries, sortOrder, orderDirection);
    const auto found = std::find_if(entries.begin(), entries.end(), [](const auto& entry) { return !entry.item; });
    return found - entries.begin();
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
