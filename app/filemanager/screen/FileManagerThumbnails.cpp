// Thumbnail requests and the worker that makes them, one pass at a time, off the main thread. The
// main thread keeps the list: it starts each pass with the request and a snapshot of the catalogue,
// and a name reserved for a picture the catalogue does not name yet. The pass hands the request to
// the document or folder worker and posts the result back as one message, which updates the tiles
// and the catalogue and starts the next pass. Passes follow one another, never overlap: each
// starts once the one before has been taken in, so a folder composed next finds the pictures its
// documents just got named.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/library/StorePaths.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/ThreadPool.h"

#include <algorithm>
#include <utility>

std::optional<kit::Image> FileManagerViewController::createThumbnailForFileWithKey(int fileKey, int folderKey)
{
    // By key, without a lookup: the pass reads the document and its folder from its snapshot.
    ThumbnailRequest request;
    request.key = ThumbnailRequest::keyFor(fileKey, folderKey);
    request.file = FileItem { .xmlKey = fileKey };
    request.sourceFolderKey = folderKey;
    return createThumbnail(request);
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
        queueThumbnailRequest(request, nullptr);
        return std::nullopt;
    }
    return createThumbnailInQueue(request);
}

std::optional<kit::Image> FileManagerViewController::createThumbnailInQueue(const ThumbnailRequest& request)
{
    std::optional<kit::Image> picture;
    kit::Completion answered;
    {
        // Raised once nothing holds the answer: the pass gave it, or the message was dropped unrun
        // by a main loop that has ended (the process exits), and then the picture is none.
        std::shared_ptr<kit::Completion> raise(&answered, [](kit::Completion* completion) { completion->signal(); });
        ThumbnailAnswer answer = [&picture, raise](const std::optional<kit::Image>& made) { picture = made; };
        kit::dispatchMain(
            [screen = self(), request, answer = std::move(answer)] { screen->queueThumbnailRequest(request, answer); });
    }
    answered.wait();
    return picture;
}

void FileManagerViewController::queueThumbnailRequest(const ThumbnailRequest& request, ThumbnailAnswer answer)
{
    if (std::none_of(thumbnailsToCreate.begin(), thumbnailsToCreate.end(),
            [&](const ThumbnailRequest& waiting) { return waiting.key == request.key; }))
        thumbnailsToCreate.push_back(request);
    if (answer)
        thumbnailAnswers[request.key].push_back(std::move(answer));
    startThumbnailPass();
}

void FileManagerViewController::startThumbnailPass()
{
    if (thumbnailPassRunning)
        return;
    // In the background, and once the passes have ended, a pass drops the request it takes, and its
    // callers hear none.
    while (!thumbnailsToCreate.empty() && (isBackground() || thumbnailPassesEnded)) {
        thumbnailAnswers.erase(thumbnailsToCreate.front().key);
        thumbnailsToCreate.pop_front();
    }
    if (thumbnailsToCreate.empty()) {
        // The new names reach "Files.xml" once the list has run dry, not after every picture. A
        // crash before then costs only renders: the next load asks again for what the catalogue
        // does not name.
        if (std::exchange(thumbnailCatalogueChanged, false))
            static_cast<void>(library->writeCatalogue());
        return;
    }
    auto pass = thumbnailPassFor(std::move(thumbnailsToCreate.front()));
    thumbnailsToCreate.pop_front();
    thumbnailPassRunning = true;
    // The screen may be let go while the pass runs: the pass's reference then goes on the main thread,
    // where the screen and the file servers it holds must end.
    kit::globalQueue().dispatch(
        [screen = kit::releasedOnMain(self()), pass = std::move(pass)] { screen->runThumbnailPass(pass); });
}

FileManagerViewController::ThumbnailPass FileManagerViewController::thumbnailPassFor(ThumbnailRequest request)
{
    ThumbnailPass pass;
    pass.catalogue = library->catalogue().snapshot();
    if (const auto answers = thumbnailAnswers.extract(request.key))
        pass.answers = std::move(answers.mapped());
    // A picture the catalogue does not name yet gets its name now, held until its result is in.
    auto& catalogue = library->catalogue();
    const StorePaths paths(library->store().folders(), *pass.catalogue);
    if (request.file) {
        const int folderKey = request.sourceFolder ? request.sourceFolder->xmlKey : request.sourceFolderKey.value_or(0);
        const auto file = paths.getFileFromXMLWithKey(request.file->xmlKey, folderKey);
        if (file && file->thumbnailPath.empty())
            pass.newName = catalogue.reserveThumbnailName(folderKey);
    } else {
        const int key = request.folder ? request.folder->xmlKey : request.folderKey.value_or(0);
        const auto folder = paths.getFolderFromXMLWithKey(key);
        if (folder && !folder->isRoot && folder->thumbnailPath.empty())
            pass.newName = catalogue.reserveThumbnailName(pass.catalogue->getParentKey(key));
        // The first children are asked for before the folder is composed, so they come first.
        for (auto& child : folderThumbnails->childRequests(request, *pass.catalogue, key))
            thumbnailsToCreate.push_back(std::move(child));
    }
    pass.request = std::move(request);
    return pass;
}

void FileManagerViewController::runThumbnailPass(const ThumbnailPass& pass)
{
    auto result = createThumbnailBG(pass);
    for (const auto& answer : pass.answers)
        answer(result.picture);
    result.reservedName = pass.newName;
    // Dropped with the main loop once it has ended: the process is going, and so is the list.
    kit::dispatchMain(
        [screen = self(), result = std::move(result)]() mutable { screen->thumbnailPassEnded(std::move(result)); });
}

FileManagerViewController::ThumbnailPassResult FileManagerViewController::createThumbnailBG(const ThumbnailPass& pass)
{
    return pass.request.file ? documentThumbnail(pass) : folderThumbnail(pass);
}

FileManagerViewController::ThumbnailPassResult FileManagerViewController::documentThumbnail(const ThumbnailPass& pass)
{
    const auto& request = pass.request;
    const StorePaths paths(library->store().folders(), *pass.catalogue);
    auto folder = request.sourceFolder;
    if (!folder && request.sourceFolderKey)
        folder = paths.getFolderFromXMLWithKey(*request.sourceFolderKey);
    if (!folder)
        return {};
    const int folderKey = folder->xmlKey;
    // The document as the catalogue held it when the pass started: for one deleted before then
    // nothing is written.
    const auto file = paths.getFileFromXMLWithKey(request.file->xmlKey, folderKey);
    if (!file)
        return {};
    kit::dispatchMain(
        [screen = self(), fileKey = file->xmlKey, folderKey] { screen->showThumbnailPlaceholder(fileKey, folderKey); });
    ThumbnailPassResult result;
    if (auto job = documentThumbnailSnapshot(*file, folderKey, *pass.catalogue, 1.0, request.withOverlay)) {
        job->newName = file->thumbnailPath.empty();
        job->name = job->newName ? pass.newName : file->thumbnailPath;
        job->thumbnail = pass.catalogue->getFullPath("Thumbnails", folderKey, job->name);
        job->iCloud = folder->isCloud;
        auto made = documentThumbnails->make(*job);
        if (made.picture) {
            result.picture = made.picture;
            result.document = std::move(made);
        } else if (editorHoldsCanvas()) {
            // Asked for again once the editor's canvas is gone, not at some later load.
            result.heldByEditor = request;
        }
    }
    // Asked for after the document's name is in, so that its composition finds the picture.
    if (auto again = folderRequest(*folder))
        result.followUps.push_back(std::move(*again));
    return result;
}

FileManagerViewController::ThumbnailPassResult FileManagerViewController::folderThumbnail(const ThumbnailPass& pass)
{
    const auto& request = pass.request;
    FolderThumbnailWorker::Snapshot job;
    job.catalogue = pass.catalogue;
    job.folderKey = request.folder ? request.folder->xmlKey : request.folderKey.value_or(0);
    job.withOverlay = request.withOverlay;
    job.store = true;
    job.newName = pass.newName;
    auto made = folderThumbnails->process(request, job);
    ThumbnailPassResult result;
    result.picture = made.picture;
    result.followUps = std::move(made.followUps);
    result.folder = std::move(made);
    return result;
}

void FileManagerViewController::thumbnailPassEnded(ThumbnailPassResult result)
{
    if (result.document)
        documentThumbnailMade(*result.document);
    if (result.folder)
        folderThumbnailMade(*result.folder);
    for (auto& followUp : result.followUps)
        thumbnailsToCreate.push_back(std::move(followUp));
    if (result.heldByEditor
        && std::none_of(thumbnailsHeldByEditor.begin(), thumbnailsHeldByEditor.end(),
            [&](const ThumbnailRequest& held) { return held.key == result.heldByEditor->key; }))
        thumbnailsHeldByEditor.push_back(std::move(*result.heldByEditor));
    // Named in the catalogue by now, or not used.
    if (!result.reservedName.empty())
        library->catalogue().releaseThumbnailName(result.reservedName);
    thumbnailPassRunning = false;
    startThumbnailPass();
}

void FileManagerViewController::endThumbnailPasses()
{
    KIT_ASSERT(kit::isMainThread());
    // The process ends after this, and the GL driver's state with it: a pass still drawing its
    // document on the render queue then would draw into freed memory. So what waits is dropped, and
    // the pass that runs is waited for, its message taken in on this thread meanwhile.
    thumbnailPassesEnded = true;
    startThumbnailPass();
    kit::RunLoop::main().runUntil([this] { return !thumbnailPassRunning; });
}

bool FileManagerViewController::thumbnailWorkerIdle() const
{
    return !thumbnailPassRunning && thumbnailsToCreate.empty();
}

void FileManagerViewController::canvasReleased()
{
    KIT_ASSERT(kit::isMainThread());
    for (auto& held : std::exchange(thumbnailsHeldByEditor, {}))
        queueThumbnailRequest(held, nullptr);
}

bool FileManagerViewController::editorHoldsCanvas() const
{
    auto owner = delegate.lock();
    const bool holds = owner && !owner->canCreateThumbnail();
    kit::releaseOnMain(std::move(owner));
    return holds;
}

std::vector<std::string> FileManagerViewController::thumbnailRequests() const
{
    std::vector<std::string> keys;
    for (const auto& request : thumbnailsToCreate)
        keys.push_back(request.key);
    return keys;
}

void FileManagerViewController::showThumbnailPlaceholder(int fileKey, int folderKey)
{
    if (auto tile = getLoadedFileWithKey(fileKey, folderKey))
        tile->setImage(FMFileView::getThumbnailImageForFileType(tile->fileType()));
}

void FileManagerViewController::documentThumbnailMade(const DocumentThumbnailWorker::Result& made)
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
}

void FileManagerViewController::folderThumbnailMade(const FolderThumbnailWorker::Result& made)
{
    if (made.storedName && recordFolderPicture(made.folderKey, *made.storedName))
        thumbnailCatalogueChanged = true;
    if (!made.picture || made.package)
        return;
    if (auto tile = getLoadedFolderWithKey(made.folderKey); tile && tile->isSubfolder())
        tile->setSubFolderImage(made.picture);
}

bool FileManagerViewController::recordFolderPicture(int folderKey, const std::string& name)
{
    // The folder as it is now: its title or colour may have changed while the picture was made.
    auto folder = library->store().paths().getFolderFromXMLWithKey(folderKey);
    if (!folder)
        return false;
    const bool newName = folder->thumbnailPath != name;
    folder->thumbnailPath = name;
    if (newName && !library->nameFolderPicture(*folder))
        return false;
    // A picture composed again under the name the catalogue kept goes back on a tile that lost it.
    if (auto tile = getLoadedFolderWithKey(folderKey))
        tile->setThumbnailPath(name);
    return newName;
}

std::optional<ThumbnailRequest> FileManagerViewController::folderRequest(const FolderItem& folder)
{
    if (folder.isRoot)
        return std::nullopt;
    auto request = ThumbnailRequest::forFolderKey(folder.xmlKey, 0, 0, true);
    request.folder = folder;
    return request;
}
