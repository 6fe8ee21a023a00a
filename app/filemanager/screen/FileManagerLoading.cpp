// Filling the folders bar and the file pane from the catalogue.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FileManagerCloud.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"

namespace {

// Children from this index on read their thumbnails off the main thread.
constexpr int kThumbnailsOnMainThread = 7;

using fm_services::sd;

std::optional<kit::Image> emptyFrame()
{
    return sd().getFrameFileImage(false, 1.0);
}

// Gives nothing both for a missing path and for a file that does not decode, so callers treat the
// two alike. On a retina display the scale is 2, so 200 pixels cover 100 points. It is called on
// the main thread and on workers.
std::optional<kit::Image> readPicture(const std::optional<std::string>& path, bool retina)
{
    if (!path)
        return std::nullopt;
    auto image = kit::Image::decodeFile(*path);
    if (!image)
        return std::nullopt;
    return image->withScaleAndOrientation(retina ? 2 : 1, image->orientation());
}

} // namespace

std::shared_ptr<FMFolderView> FileManagerViewController::makeBarTile(const FolderItem& item)
{
    auto tile = FMFolderView::create(foldersBar);
    tile->fill(item);
    tile->setIsSubfolder(false);
    tile->setNotEditable(item.isRoot && item.title == "Shared");
    return tile;
}

// The flag is set on the copy before makeBarTile runs, because that is where the "Shared" root is
// marked as not editable.
std::shared_ptr<FMFolderView> FileManagerViewController::makeRootTile(FolderItem item)
{
    item.isRoot = true;
    auto tile = makeBarTile(item);
    tile->setRootKey(item.xmlKey);
    tile->setIsRoot(true);
    return tile;
}

// Rebuilds the bar from the catalogue's roots. The first root that can be read becomes the open
// folder and the others are closed; an active root chosen earlier is kept.
void FileManagerViewController::loadRootFolders()
{
    foldersBar->clearAllNonFixedItems();
    openFolder.reset();
    for (const auto* root : library->catalogue().getRootNodes()) {
        auto item = getFolderFromXMLElement(*root);
        if (!item)
            continue;
        auto tile = makeRootTile(*item);
        foldersBar->addItem(tile);
        if (!openFolder) {
            openFolder = tile;
            tile->open();
        } else {
            tile->close();
        }
        if (!activeRootFolder)
            activeRootFolder = tile;
        static_cast<void>(library->makeFolderDirectories(item->xmlKey));
    }
    foldersBar->setNumSeparators(0, 0);
    // Runs after the loop because it needs the folder chosen there. With no readable root it is
    // called with key 0.
    loadFiles(openFolder ? openFolder->xmlKey() : 0);
    updateContentSizeOfItemsView(*foldersBar);
}

std::shared_ptr<FMFileView> FileManagerViewController::makeFileTile(const FileItem& item)
{
    auto tile = FMFileView::create(filesPane);
    tile->fill(item);
    return tile;
}

// A tile comes back even when the element cannot be read as a folder. That is why the child count
// is set on the tile itself as well as on the item.
std::shared_ptr<FMFolderView> FileManagerViewController::makeSubFolderTile(const CatalogueElement& element, int)
{
    auto item = getFolderFromXMLElement(element);
    auto tile = FMFolderView::create(filesPane);
    tile->setIsSubfolder(true);
    if (item) {
        item->numSubItems = static_cast<int>(element.childCount());
        tile->fill(*item);
    }
    tile->setNumSubItems(static_cast<std::int64_t>(element.childCount()));
    return tile;
}

// Reports whether the tile ends up with a picture; on false, loadFiles asks for one to be made. A
// tile without a thumbnail path is judged by the image it already has.
bool FileManagerViewController::setSubFolderPicture(FMFolderView& tile, const CatalogueElement& element)
{
    if (!tile.thumbnailPath().empty()) {
        const auto item = getFolderFromXMLElement(element);
        tile.setSubFolderImage(
            readPicture(item ? library->store().paths().getFullFolderThumbnailImagePath(*item) : std::nullopt,
                library->store().folders().retinaDisplay()));
    }
    return tile.subFolderImage().has_value();
}

// The direct way, for the first tiles. When no picture can be read, the empty frame stands in and
// a new thumbnail is requested.
void FileManagerViewController::setFileThumbnail(FMFileView& tile, const FileItem& item, int folderKey)
{
    const auto path = item.thumbnailPath.empty() ? std::nullopt
                                                 : library->store().paths().getFullThumbnailPathOfFile(item, folderKey);
    if (auto picture = readPicture(path, library->store().folders().retinaDisplay())) {
        tile.setImage(std::move(picture));
        return;
    }
    tile.setImage(emptyFrame());
    createThumbnailForFileWithKey(item.xmlKey, folderKey);
}

// The path and the decoding are done on the worker from copies alone; everything that touches the
// tile or the screen is posted to the main thread. The outcome matches setFileThumbnail: a
// picture, or the empty frame and a request for a thumbnail.
void FileManagerViewController::readThumbnail(const std::weak_ptr<FileManagerViewController>& weakSelf,
    const BackgroundRead& read, int folderKey, const CatalogueTree& snapshot, std::uint64_t generation,
    const DocumentFolders& folders)
{
    const auto path = read.item.thumbnailPath.empty()
        ? std::nullopt
        : StorePaths(folders, snapshot).getFullThumbnailPathOfFile(read.item, folderKey);
    auto picture = readPicture(path, folders.retinaDisplay());
    kit::dispatchMain(
        [weakSelf, tile = read.tile, fileKey = read.item.xmlKey, folderKey, generation, picture = std::move(picture)] {
            auto screen = weakSelf.lock();
            if (!screen)
                return;
            // Counted down before the generation is compared, so a dropped result also leaves
            // pendingReads correct.
            --screen->pendingReads;
            if (screen->loadGeneration != generation)
                return;
            if (picture) {
                tile->setImage(picture);
                return;
            }
            tile->setImage(emptyFrame());
            screen->createThumbnailForFileWithKey(fileKey, folderKey);
        });
}

void FileManagerViewController::loadThumbnailsInBackground(std::vector<BackgroundRead> reads, int folderKey)
{
    if (reads.empty())
        return;
    // Paths come from a snapshot, never the live tree; tiles are touched on the main thread only,
    // and a result of an older load (another folder) is dropped. The reads start once the main
    // thread is free again, after the pane's first frame, and reach the pool in one hand-over that
    // starts a task per tile there, so the main thread wakes no worker per tile.
    auto snapshot = library->catalogue().snapshot();
    const std::uint64_t generation = loadGeneration;
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    // A copy, so that the workers need not reach into the store.
    const DocumentFolders folders = library->store().folders();
    const int count = static_cast<int>(reads.size());
    // Raised at once, before the reads are posted, so reads still waiting for the main thread
    // count as pending too.
    pendingReads += count;
    kit::dispatchMain([weakSelf, reads = std::move(reads), folderKey, snapshot, generation, folders, count] {
        auto screen = weakSelf.lock();
        if (!screen)
            return;
        // Another folder was loaded before the hand-over. None of these reads will start, so the
        // whole batch is taken off the count here.
        if (screen->loadGeneration != generation) {
            screen->pendingReads -= count;
            return;
        }
        kit::globalQueue().dispatch([weakSelf, reads, folderKey, snapshot, generation, folders] {
            for (const auto& read : reads)
                kit::globalQueue().dispatch([weakSelf, read, folderKey, snapshot, generation, folders] {
                    readThumbnail(weakSelf, read, folderKey, *snapshot, generation, folders);
                });
        });
    });
}

// Refills the pane with the children of one folder, in catalogue order unless a sort order is set.
// An unknown key leaves the pane empty, but the cloud side is still told.
void FileManagerViewController::loadFiles(int key)
{
    // Raised first, so that reads of the previous load are recognised as old. If that load was
    // generation 5, this one is 6, and a picture arriving with 5 is dropped.
    ++loadGeneration;
    // The tips stay with a folder loaded again; another folder's tiles are other items, whatever
    // their keys.
    if (key != filesFolderKey)
        closeHints();
    filesFolderKey = key;
    filesPane->clearAllItems();
    const auto* element = library->catalogue().getFolderByKey(key);
    bool writeCatalogue = false;
    std::vector<BackgroundRead> backgroundReads;
    if (element) {
        for (std::size_t index = 0; index < element->childCount(); ++index) {
            const auto& child = element->child(index);
            if (child.isFolder()) {
                auto tile = makeSubFolderTile(child, static_cast<int>(index));
                filesPane->addItem(tile);
                // The request is made per sub-folder, but the catalogue is written only once,
                // after the loop.
                if (!setSubFolderPicture(*tile, child)) {
                    createThumbnailForFolderWithKey(static_cast<int>(tile->xmlKey()), 4, 3, false);
                    writeCatalogue = true;
                }
                continue;
            }
            const auto item = getFileFromXMLElement(child);
            if (!item)
                continue;
            auto tile = makeFileTile(*item);
            // The index counts every child, sub-folders included. With five sub-folders first,
            // only the documents at 5 and 6 are read here, and the rest go to the background.
            if (index < kThumbnailsOnMainThread) {
                setFileThumbnail(*tile, *item, key);
            } else {
                // The read's copies end on workers; the tile, a view, may not end with them.
                backgroundReads.push_back({ kit::releasedOnMain(tile), *item });
            }
            filesPane->addItem(tile);
        }
        if (sortOrder != 0)
            sortPane(sortOrder, orderDirection, key);
        else
            filesPane->layoutItemsIfNeeded(false);
        updateContentSizeOfItemsView(*filesPane);
        // The tiles start one screen to the right, as page 1; the page number has to be set to
        // match the offset.
        filesPane->setContentOffset({ sd().screenWidth(), 0 });
        filesPane->setPage(1);
        // The display-and-sort panel stays just hidden above the list's first row.
        auto& list = filesPane->verticalScrollView();
        if (displayType == 1) {
            // A list scrolled down in the last folder goes back to its top, one point past the
            // panel: with a panel of 100, an offset of 300 becomes 101. Smaller offsets stay.
            if (list.contentOffset().y > displayPanelHeight())
                list.setContentOffset({ 0, displayPanelHeight() + 1 });
            changeDisplayTo(displayType, sortOrder, orderDirection, false);
        }
        if (writeCatalogue)
            static_cast<void>(library->writeCatalogue());
        // Comes last, once the tiles are in the pane and sorted. The results find their tiles by
        // pointer, so the sorting does not mix them up.
        loadThumbnailsInBackground(std::move(backgroundReads), key);
    }
    if (cloud)
        cloud->filesLoaded(key);
}

// Closes the tile and forgets it, but leaves the pane's tiles in place until the next loadFiles.
// Calling it with nothing open does nothing.
void FileManagerViewController::closeFolder()
{
    if (!openFolder)
        return;
    openFolder->close();
    openFolder.reset();
}
