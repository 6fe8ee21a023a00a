#include "app/filemanager/browser/FMSearchFilesWalk.h"

#include "app/filemanager/browser/FMFolderView.h"
#include "app/library/CatalogueItems.h"
#include "app/library/StorePaths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"

#include <algorithm>
#include <latch>
#include <thread>

namespace {

// Lower-casing that ignores the user's locale, so a Turkish "I" still finds an "i". Plain ASCII,
// most titles, is lowered here: the root locale maps it the same way, without ICU's setup per call.
std::string lowerByRoot(std::string_view text)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return kit::lowercased(text, "root");
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The searches' own readers: the shared background pool may be busy with an export for minutes.
kit::ThreadPool& thumbnailReaders()
{
    static kit::ThreadPool pool("searchThumbnails", std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

} // namespace

FMSearchFilesWalk::FMSearchFilesWalk(std::shared_ptr<const CatalogueTree> snapshot, DocumentFolders folders,
    bool iCloud, Pictures pictures, std::function<bool()> stopped)
    : snapshot(std::move(snapshot))
    , folders(std::move(folders))
    , iCloud(iCloud)
    , pictures(std::move(pictures))
    , stopped(std::move(stopped))
{
}

bool FMSearchFilesWalk::titleMatches(const CatalogueElement& element, const std::string& lowerText)
{
    const auto title = element.optionalAttribute("title");
    return title && lowerByRoot(*title).find(lowerText) != std::string::npos;
}

std::vector<FMSearchFilesItem> FMSearchFilesWalk::loadFiles(const std::string& text)
{
    lowerText = lowerByRoot(text);
    items.clear();
    pendingThumbnails.clear();
    loadFilesInFolder(snapshot->xmlDocument(), 0);
    readThumbnails();
    return std::move(items);
}

void FMSearchFilesWalk::loadFilesInFolder(const CatalogueElement& folder, int key)
{
    if (key > 0 && FMFolderView::isPackageFromName(folder.attribute("title"))) {
        if (titleMatches(folder, lowerText))
            addFolder(folder, key, true);
        return; // what a package holds is never searched
    }
    if (key > 0 && titleMatches(folder, lowerText))
        addFolder(folder, key, false);
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        if (stopped())
            return;
        const auto& child = folder.child(index);
        if (child.isFolder()) {
            // Key 0 stands for the whole catalogue: such a folder is not walked.
            if (const int childKey = child.intAttribute("key"); childKey != 0)
                loadFilesInFolder(child, childKey);
        } else if (titleMatches(child, lowerText)) {
            addDocument(child, folder, key);
        }
    }
}

void FMSearchFilesWalk::addFolder(const CatalogueElement& folder, int key, bool package)
{
    FMSearchFilesItem item;
    item.title = folder.attribute("title");
    item.isFolder = true;
    item.fileKey = key;
    const CatalogueElement* parent = folder.parent();
    const bool underRoot = parent && parent->isFolder();
    item.folderKey = underRoot ? parent->intAttribute("key") : 0;
    if (underRoot)
        item.folderTitle = parent->optionalAttribute("title");
    if (!package) {
        item.thumbnail = pictures.folder;
    } else if (const auto record = getFolderFromXMLElement(folder); record && underRoot) {
        const StorePaths paths(folders, *snapshot);
        if (const auto parentRecord = getFolderFromXMLElement(*parent)) {
            item.filePath = paths.getFullFilePathWithFileName(item.title, *parentRecord);
            items.push_back(std::move(item));
            addThumbnail(paths.getFullFolderThumbnailImagePath(*record), std::nullopt);
            return;
        }
    }
    items.push_back(std::move(item));
}

void FMSearchFilesWalk::addDocument(const CatalogueElement& document, const CatalogueElement& folder, int folderKey)
{
    FMSearchFilesItem item;
    item.title = document.attribute("title");
    item.modifiedDate = document.attribute("modified");
    item.folderTitle = folder.optionalAttribute("title");
    item.folderKey = folderKey;
    item.fileKey = document.intAttribute("key");
    const auto record = getFileFromXMLElement(document);
    const auto folderRecord = getFolderFromXMLElement(folder);
    if (!record || !folderRecord) {
        items.push_back(std::move(item));
        return;
    }
    const StorePaths paths(folders, *snapshot);
    item.filePath = paths.getFullPathOfFile(*record, *folderRecord);
    if (iCloud) {
        // Cloud thumbnails are never downloaded here, so every document shows the placeholder.
        item.thumbnail = pictures.iCloudPlaceholder;
        items.push_back(std::move(item));
        return;
    }
    items.push_back(std::move(item));
    addThumbnail(
        record->thumbnailPath.empty() ? std::nullopt : paths.getFullThumbnailPathOfFile(*record, *folderRecord),
        pictures.emptyThumbnail);
}

void FMSearchFilesWalk::addThumbnail(std::optional<std::string> path, std::optional<kit::Image> fallback)
{
    if (path)
        pendingThumbnails.push_back({ items.size() - 1, std::move(*path), std::move(fallback) });
    else
        items.back().thumbnail = std::move(fallback);
}

void FMSearchFilesWalk::readThumbnails()
{
    if (pendingThumbnails.empty() || stopped())
        return;
    // Each item is written by one reader only, and the walk waits for them all before the list
    // leaves it.
    std::latch done(1);
    thumbnailReaders().dispatchSpread(
        pendingThumbnails.size(), std::max(1u, std::thread::hardware_concurrency()),
        [this](std::size_t index) {
            if (stopped())
                return false;
            auto& pending = pendingThumbnails[index];
            auto image = readThumbnail(pending.path);
            items[pending.item].thumbnail = image ? std::move(image) : std::move(pending.fallback);
            return true;
        },
        [&done] { done.count_down(); });
    done.wait();
}

std::optional<kit::Image> FMSearchFilesWalk::readThumbnail(const std::string& path) const
{
    auto image = kit::Image::decodeFile(path);
    if (!image)
        return std::nullopt;
    return image->withScaleAndOrientation(folders.retinaDisplay() ? 2 : 1, image->orientation());
}
