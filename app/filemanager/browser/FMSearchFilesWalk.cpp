/*
 * Runs one search of the catalogue: rows are collected first, pictures are read afterwards.
 * `loadFiles` goes through the cached index of the snapshot and turns each match into an item;
 * rows that need a stored picture also queue a pending entry pointing back at their item. Once the
 * rows are complete, `readThumbnails` spreads the queue over a thread pool, blocks until it has
 * finished and hands the pictures to the cache for the next search. `items` and
 * `pendingThumbnails` are the state shared between these steps, so one object can run only one
 * `loadFiles` at a time.
 */
#include "app/filemanager/browser/FMSearchFilesWalk.h"

#include "app/library/StorePaths.h"
#include "kit/foundation/ThreadPool.h"

#include <algorithm>
#include <latch>
#include <thread>

namespace {

// The searches' own readers: the shared background pool may be busy with an export for minutes.
kit::ThreadPool& thumbnailReaders()
{
    // The pool is created on first use and shared by all walks. `hardware_concurrency` may return
    // 0 when the count is unknown, so at least two threads are requested.
    static kit::ThreadPool pool("searchThumbnails", std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

// The key of the folder walked to reach `element`: 0 for the `XML` element.
int walkedKey(const CatalogueElement& folder)
{
    return folder.isFolder() ? folder.intAttribute("key") : 0;
}

} // namespace

FMSearchFilesWalk::FMSearchFilesWalk(std::shared_ptr<const CatalogueTree> snapshot, DocumentFolders folders,
    bool iCloud, Pictures pictures, std::function<bool()> stopped, std::shared_ptr<FMSearchFilesCache> cache)
    : snapshot(std::move(snapshot))
    , folders(std::move(folders))
    , iCloud(iCloud)
    , pictures(std::move(pictures))
    , stopped(std::move(stopped))
    , cache(std::move(cache))
{
}

std::vector<FMSearchFilesItem> FMSearchFilesWalk::loadFiles(const std::string& text)
{
    // The previous call moved `items` out, which leaves its contents unspecified, so clearing is
    // what makes the object usable for another search.
    items.clear();
    pendingThumbnails.clear();
    const auto index = cache->indexOf(snapshot);
    const std::string foldedText = FMSearchFilesIndex::fold(text);
    for (const auto& entry : index->entries()) {
        // Stopping leaves the rows found so far in `items`, and the caller receives that partial
        // list.
        if (stopped())
            break;
        if (!index->matches(entry, foldedText))
            continue;
        if (entry.kind == FMSearchFilesIndex::Kind::document)
            addDocument(*entry.element);
        else
            addFolder(*entry.element, entry.kind == FMSearchFilesIndex::Kind::package);
    }
    readThumbnails();
    return std::move(items);
}

void FMSearchFilesWalk::addFolder(const CatalogueElement& folder, bool package)
{
    FMSearchFilesItem item;
    item.title = folder.attribute("title");
    item.isFolder = true;
    item.fileKey = folder.intAttribute("key");
    const CatalogueElement* parent = folder.parent();
    const bool underRoot = parent && parent->isFolder();
    // A parent that is not a folder gives key 0 and no folder title.
    item.folderKey = underRoot ? parent->intAttribute("key") : 0;
    if (underRoot)
        item.folderTitle = parent->optionalAttribute("title");
    if (!package) {
        item.thumbnail = pictures.folder;
    } else if (underRoot) {
        const StorePaths paths(folders, *snapshot);
        item.filePath = paths.getFullFilePathInFolder(item.title, *parent);
        // The item has to be in the list before `addThumbnail`, which works on the last item. The
        // path is computed above this line because the move empties `item`.
        items.push_back(std::move(item));
        // A package gets no fallback, so its row stays without a picture when the file cannot be
        // read.
        addThumbnail(paths.getFullThumbnailPathInFolder(folder.attribute("thumbnail"), *parent), std::nullopt);
        return;
    }
    items.push_back(std::move(item));
}

void FMSearchFilesWalk::addDocument(const CatalogueElement& document)
{
    const CatalogueElement& folder = *document.parent();
    FMSearchFilesItem item;
    item.title = document.attribute("title");
    item.modifiedDate = document.attribute("modified");
    item.folderTitle = folder.optionalAttribute("title");
    item.folderKey = walkedKey(folder);
    item.fileKey = document.intAttribute("key");
    // Anything but a `File` element inside a folder is listed without a path or a picture.
    if (document.name() != "File" || !folder.isFolder()) {
        items.push_back(std::move(item));
        return;
    }
    const StorePaths paths(folders, *snapshot);
    item.filePath = paths.getFullFilePathInFolder(document.attribute("file"), folder);
    if (iCloud) {
        // Cloud thumbnails are never downloaded here, so every document shows the placeholder.
        item.thumbnail = pictures.iCloudPlaceholder;
        items.push_back(std::move(item));
        return;
    }
    items.push_back(std::move(item));
    addThumbnail(paths.getFullThumbnailPathInFolder(document.attribute("thumbnail"), folder), pictures.emptyThumbnail);
}

void FMSearchFilesWalk::addThumbnail(std::optional<std::string> path, std::optional<kit::Image> fallback)
{
    // The item is remembered by index, because `items` may reallocate as later rows are added.
    // With no path there is nothing to read, and the fallback is set at once.
    if (path)
        pendingThumbnails.push_back({ items.size() - 1, std::move(*path), std::move(fallback), {}, {} });
    else
        items.back().thumbnail = std::move(fallback);
}

void FMSearchFilesWalk::readThumbnails()
{
    // A search stopped before any reading leaves the cached pictures as they are.
    if (stopped())
        return;
    if (!pendingThumbnails.empty()) {
        // Each item is written by one reader only, and the walk waits for them all before the list
        // leaves it.
        std::latch done(1);
        thumbnailReaders().dispatchSpread(
            pendingThumbnails.size(), std::max(1u, std::thread::hardware_concurrency()),
            [this](std::size_t index) {
                if (stopped())
                    return false;
                auto& pending = pendingThumbnails[index];
                readThumbnail(pending);
                // `pending.read` is copied, not moved, because `keepThumbnails` still needs it for
                // the cache.
                items[pending.item].thumbnail = pending.read ? pending.read : std::move(pending.fallback);
                return true;
            },
            [&done] { done.count_down(); });
        // The readers use `items`, `pendingThumbnails` and the local latch by reference, so this
        // function must not return before they are done.
        done.wait();
    }
    keepThumbnails();
}

void FMSearchFilesWalk::readThumbnail(PendingThumbnail& pending) const
{
    // The stamp is taken before decoding: if the file is rewritten in between, the picture is
    // filed under the older stamp and not under the new file's.
    pending.stamp = FMSearchFilesCache::stampOf(pending.path);
    if (!pending.stamp)
        return;
    pending.read = cache->picture(pending.path, *pending.stamp);
    if (pending.read)
        return;
    if (auto image = kit::Image::decodeFile(pending.path))
        pending.read = image->withScaleAndOrientation(folders.retinaDisplay() ? 2 : 1, image->orientation());
}

// Moves the paths and pictures out of the pending entries, so it must run after every item has
// received its copy. Files without a stamp or a decoded picture are left out, and are tried again
// by the next search.
void FMSearchFilesWalk::keepThumbnails()
{
    std::vector<FMSearchFilesCache::KeptPicture> read;
    for (auto& pending : pendingThumbnails) {
        if (pending.stamp && pending.read)
            read.push_back({ std::move(pending.path), *pending.stamp, std::move(*pending.read) });
    }
    // A stopped search read only some of its pictures, and the next keystroke mostly wants them: on
    // a busy device every search of quick typing may be stopped before its pictures are all read.
    if (stopped())
        cache->addPictures(std::move(read));
    else
        cache->keepPictures(std::move(read));
}
