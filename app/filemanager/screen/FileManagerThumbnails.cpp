// Thumbnail requests and the worker that makes them, one at a time, off the main thread. The
// catalogue is read from snapshots there. A document goes to the document worker as a snapshot and
// its result comes back to the main thread as one posted message, which updates the tile and the
// catalogue; a folder's composition still hops to the main thread and waits for it.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "app/library/CatalogueElement.h"
#include "app/library/CatalogueTree.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"

#include <algorithm>
#include <filesystem>

namespace {

bool fileExists(const std::optional<std::string>& path)
{
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

} // namespace

std::shared_ptr<const CatalogueTree> FileManagerViewController::catalogueSnapshot()
{
    // The copy is taken where the live tree lives: copying it while the main thread changes it
    // would read a tree being rebuilt.
    std::shared_ptr<const CatalogueTree> snapshot;
    kit::dispatchMainSync([&] { snapshot = library->catalogue().snapshot(); });
    // A main loop that has ended (the process is going) drops the question unanswered: an empty
    // catalogue answers instead, in which every lookup finds nothing and the pass makes no picture.
    if (!snapshot)
        snapshot = std::make_shared<const CatalogueTree>(std::make_unique<CatalogueElement>("XML"));
    return snapshot;
}

std::optional<kit::Image> FileManagerViewController::createThumbnailForFileWithKey(int fileKey, int folderKey)
{
    const auto snapshot = catalogueSnapshot();
    const StorePaths paths(library->store().folders(), *snapshot);
    const auto file = paths.getFileFromXMLWithKey(fileKey, folderKey);
    const auto folder = paths.getFolderFromXMLWithKey(folderKey);
    if (!file || !folder)
        return std::nullopt;
    return createThumbnailForFile(*file, *folder);
}

std::optional<kit::Image> FileManagerViewController::createThumbnailForFile(
    const FileItem& file, const FolderItem& folder)
{
    ThumbnailRequest request;
    request.key = ThumbnailRequest::keyFor(file.xmlKey, folder.xmlKey);
    request.file = file;
    request.sourceFolder = folder;
    return createThumbnail(request);
}

std::optional<kit::Image> FileManagerViewController::createThumbnailForFile(const FileItem& file, int folderKey)
{
    ThumbnailRequest request;
    request.key = ThumbnailRequest::keyFor(file.xmlKey, folderKey);
    request.file = file;
    request.sourceFolderKey = folderKey;
    return createThumbnail(request);
}

std::optional<kit::Image> FileManagerViewController::createThumbnailForFolder(
    const FolderItem& folder, double, bool, bool overwrite)
{
    ThumbnailRequest request;
    request.key = ThumbnailRequest::keyFor(-1, folder.xmlKey);
    request.folder = folder;
    request.maxFilesInFolder = 4;
    request.overwrite = overwrite;
    return createThumbnail(request);
}

std::optional<kit::Image> FileManagerViewController::createThumbnailForFolderWithKey(
    int key, int maxFilesInFolder, int numLevels, bool overwrite)
{
    return createThumbnail(ThumbnailRequest::forFolderKey(key, maxFilesInFolder, numLevels, overwrite));
}

std::optional<kit::Image> FileManagerViewController::createThumbnail(const ThumbnailRequest& request)
{
    // The main thread never waits for a render.
    if (kit::isMainThread()) {
        startThumbnailPass(request);
        return std::nullopt;
    }
    return createThumbnailInQueue(request);
}

std::optional<kit::Image> FileManagerViewController::createThumbnailInQueue(
    const std::optional<ThumbnailRequest>& request)
{
    ++thumbnailPasses;
    return runThumbnailPass(request);
}

void FileManagerViewController::startThumbnailPass(std::optional<ThumbnailRequest> request)
{
    ++thumbnailPasses;
    kit::globalQueue().dispatch([screen = self(), request = std::move(request)] { screen->runThumbnailPass(request); });
}

std::optional<kit::Image> FileManagerViewController::runThumbnailPass(const std::optional<ThumbnailRequest>& request)
{
    // Made once, so two passes can never make two queues; one operation at a time keeps requests
    // from being processed side by side, however many passes wait.
    std::call_once(
        thumbnailsQueueMade, [this] { thumbnailsQueue = std::make_unique<kit::OperationQueue>("thumbnailsQueue", 1); });
    std::optional<kit::Image> result;
    kit::Completion done;
    thumbnailsQueue->addOperation([&](const kit::Operation&) {
        std::optional<ThumbnailRequest> next;
        {
            std::lock_guard lock(thumbnailsMutex);
            if (request
                && std::none_of(thumbnailsToCreate.begin(), thumbnailsToCreate.end(),
                    [&](const ThumbnailRequest& waiting) { return waiting.key == request->key; }))
                thumbnailsToCreate.push_back(*request);
            if (!thumbnailsToCreate.empty()) {
                next = std::move(thumbnailsToCreate.front());
                thumbnailsToCreate.pop_front();
            }
        }
        if (next)
            result = createThumbnailBG(*next);
        done.signal();
    });
    done.wait();
    bool more = false;
    {
        std::lock_guard lock(thumbnailsMutex);
        more = !thumbnailsToCreate.empty();
    }
    // While a document's result is on its way, the main thread starts the next pass once it has
    // taken the result in: a folder composed next then finds the document's picture named.
    if (more) {
        if (thumbnailResultsPosted == 0)
            startThumbnailPass(std::nullopt);
    } else if (thumbnailCatalogueChanged.exchange(false))
        writeCatalogueForThumbnails();
    --thumbnailPasses;
    kit::RunLoop::main().wakeUp();
    return result;
}

void FileManagerViewController::writeCatalogueForThumbnails()
{
    // The new names reach "Files.xml" once the list has run dry, not after every picture: a
    // catalogue write waits for the disk on the main thread. A crash before then costs only
    // renders: the next load asks again for what the catalogue does not name.
    ++thumbnailCatalogueWrites;
    kit::dispatchMain([screen = self()] {
        static_cast<void>(screen->library->writeCatalogue());
        --screen->thumbnailCatalogueWrites;
        kit::RunLoop::main().wakeUp();
    });
}

bool FileManagerViewController::thumbnailWorkerIdle() const
{
    std::lock_guard lock(thumbnailsMutex);
    return thumbnailPasses == 0 && thumbnailsToCreate.empty() && thumbnailCatalogueWrites == 0
        && thumbnailResultsPosted == 0;
}

std::vector<std::string> FileManagerViewController::thumbnailRequests() const
{
    std::lock_guard lock(thumbnailsMutex);
    std::vector<std::string> keys;
    for (const auto& request : thumbnailsToCreate)
        keys.push_back(request.key);
    return keys;
}

std::optional<kit::Image> FileManagerViewController::createThumbnailBG(const ThumbnailRequest& request)
{
    if (kit::isMainThread())
        kit::logWarning("WARNING!!! run only in bacground");
    if (isBackground())
        return std::nullopt;
    return request.file ? documentThumbnail(request) : folderThumbnail(request);
}

std::optional<kit::Image> FileManagerViewController::documentThumbnail(const ThumbnailRequest& request)
{
    const auto snapshot = catalogueSnapshot();
    const StorePaths paths(library->store().folders(), *snapshot);
    auto folder = request.sourceFolder;
    if (!folder && request.sourceFolderKey)
        folder = paths.getFolderFromXMLWithKey(*request.sourceFolderKey);
    if (!folder)
        return std::nullopt;
    const int folderKey = folder->xmlKey;
    // The document as the catalogue holds it now: for one deleted meanwhile nothing is written.
    const auto file = paths.getFileFromXMLWithKey(request.file->xmlKey, folderKey);
    if (!file)
        return std::nullopt;
    kit::dispatchMain(
        [screen = self(), fileKey = file->xmlKey, folderKey] { screen->showThumbnailPlaceholder(fileKey, folderKey); });
    auto job = documentThumbnailSnapshot(*file, folderKey, *snapshot, 1.0, request.withOverlay);
    if (job) {
        job->newName = file->thumbnailPath.empty();
        job->name = job->newName ? newThumbnailName(folderKey) : file->thumbnailPath;
        job->thumbnail = snapshot->getFullPath("Thumbnails", folderKey, job->name);
        job->iCloud = folder->isCloud;
        auto made = documentThumbnails->make(*job);
        if (made.picture) {
            auto picture = made.picture;
            ++thumbnailResultsPosted;
            kit::dispatchMain([screen = self(), made = std::move(made), folder = *folder] {
                screen->documentThumbnailMade(made, folder);
            });
            return picture;
        }
    }
    appendFolderRequest(*folder);
    return std::nullopt;
}

void FileManagerViewController::showThumbnailPlaceholder(int fileKey, int folderKey)
{
    if (auto tile = getLoadedFileWithKey(fileKey, folderKey))
        tile->setImage(FMFileView::getThumbnailImageForFileType(tile->fileType()));
}

void FileManagerViewController::documentThumbnailMade(
    const DocumentThumbnailWorker::Result& made, const FolderItem& folder)
{
    const double scale = library->store().folders().retinaDisplay() ? 2 : 1;
    const auto tile = getLoadedFileWithKey(made.fileKey, made.folderKey);
    if (tile)
        tile->setImage(made.picture->withScaleAndOrientation(scale, made.picture->orientation()));
    // The catalogue names the picture only once it is on disk.
    if (made.stored && made.newName
        && library->nameDocumentThumbnail(made.fileKey, made.folderKey, made.name, made.curlAngle)) {
        if (tile) {
            tile->setThumbnailPath(made.name);
            tile->setCurlAngle(made.curlAngle);
        }
        thumbnailCatalogueChanged = true;
    }
    // Asked for only now, so that its composition finds the name. The next pass goes on with the
    // requests; with none left it writes the catalogue.
    appendFolderRequest(folder);
    startThumbnailPass(std::nullopt);
    --thumbnailResultsPosted;
}

void FileManagerViewController::appendFolderRequest(const FolderItem& folder)
{
    if (folder.isRoot)
        return;
    auto request = ThumbnailRequest::forFolderKey(folder.xmlKey, 0, 0, true);
    request.folder = folder;
    appendThumbnailRequest(std::move(request));
}

std::optional<kit::Image> FileManagerViewController::folderThumbnail(const ThumbnailRequest& request)
{
    const int key = request.folder ? request.folder->xmlKey : request.folderKey.value_or(0);
    const auto snapshot = catalogueSnapshot();
    const auto* element = key == 0 ? nullptr : snapshot->getFolderByKey(key);
    // A folder deleted meanwhile gets nothing, not even its thumbnail directory.
    if (!element)
        return std::nullopt;
    if (const auto path = snapshot->getFolderPath(key))
        static_cast<void>(library->makeThumbnailDirectory(*path, library->store().folders().iCloud()));
    const auto folder = getFolderFromXMLElement(*element);
    if (!folder)
        return std::nullopt;
    if (FMFolderView::isPackageFromName(folder->title)) {
        auto picture = packageThumbnail(*folder, request.withOverlay, 1.0, true);
        if (picture) {
            thumbnailCatalogueChanged = true;
            appendParentFolderRequest(key);
        }
        return picture;
    }
    kit::dispatchMainSync(
        [&] { makeChildThumbnailRequests(key, request.maxFilesInFolder, request.numLevels, request.withOverlay); });
    const auto now = catalogueSnapshot(); // after the child requests
    const StorePaths paths(library->store().folders(), *now);
    const auto current = paths.getFolderFromXMLWithKey(key);
    if (!current)
        return std::nullopt;
    if (!request.overwrite && !current->thumbnailPath.empty()
        && fileExists(paths.getFullFolderThumbnailImagePath(*current)))
        return std::nullopt;
    auto picture = createThumbnailForFolder_(*current, 1.0, request.withOverlay);
    if (picture)
        kit::dispatchMainSync([&] {
            if (auto tile = getLoadedFolderWithKey(key); tile && tile->isSubfolder())
                tile->setSubFolderImage(picture);
        });
    if (picture)
        thumbnailCatalogueChanged = true;
    appendParentFolderRequest(key);
    return picture;
}

void FileManagerViewController::makeChildThumbnailRequests(
    int folderKey, int maxFilesInFolder, int numLevels, bool withOverlay)
{
    const auto* element = library->catalogue().getFolderByKey(folderKey);
    if (!element)
        return;
    const std::size_t count = maxFilesInFolder < 0
        ? element->childCount()
        : std::min(element->childCount(), static_cast<std::size_t>(maxFilesInFolder));
    const auto paths = library->store().paths();
    for (std::size_t index = 0; index < count; ++index) {
        const auto& child = element->child(index);
        if (child.isFolder()) {
            if (numLevels > 0)
                appendThumbnailRequest(
                    ThumbnailRequest::forFolderKey(child.intAttribute("key"), maxFilesInFolder, numLevels - 1, false));
            continue;
        }
        const auto file = getFileFromXMLElement(child);
        if (!file
            || !FMFileView::needsThumbnailFromType(
                FMFileView::getFileTypeByExtension(kit::pathExtension(file->filePath))))
            continue;
        if (!file->thumbnailPath.empty() && fileExists(paths.getFullThumbnailPathOfFile(*file, folderKey)))
            continue;
        ThumbnailRequest request;
        request.key = ThumbnailRequest::keyFor(file->xmlKey, folderKey);
        request.file = file;
        request.sourceFolderKey = folderKey;
        request.withOverlay = withOverlay;
        appendThumbnailRequest(std::move(request));
    }
}

void FileManagerViewController::appendThumbnailRequest(ThumbnailRequest request)
{
    // Requests the worker makes itself are kept even when an equal one waits.
    std::lock_guard lock(thumbnailsMutex);
    thumbnailsToCreate.push_back(std::move(request));
}

void FileManagerViewController::appendParentFolderRequest(int folderKey)
{
    const int parent = catalogueSnapshot()->getParentKey(folderKey);
    if (parent >= 1)
        appendThumbnailRequest(ThumbnailRequest::forFolderKey(parent, 0, 0, true));
}

bool FileManagerViewController::storeThumbnail(const kit::Image& picture, const std::string& relative, bool iCloud)
{
    const auto png = picture.pngData();
    if (!png) {
        kit::logError("unable to save image");
        return false;
    }
    return library->storeThumbnail(*png, relative, iCloud);
}

std::string FileManagerViewController::newThumbnailName(int folderKey)
{
    std::string name;
    kit::dispatchMainSync([&] { name = library->catalogue().getThumbnailFileName(folderKey); });
    return name;
}

void FileManagerViewController::recordFolderPicture(const FolderItem& folder)
{
    kit::dispatchMainSync([&] {
        if (!library->nameFolderPicture(folder))
            return;
        if (auto tile = getLoadedFolderWithKey(folder.xmlKey))
            tile->setThumbnailPath(folder.thumbnailPath);
    });
}
