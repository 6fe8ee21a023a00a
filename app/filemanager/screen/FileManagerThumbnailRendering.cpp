// The pictures the thumbnail worker stores and the rename panel shows: a document's, drawn by the
// document worker from a snapshot the screen takes, and a folder's, composed by the folder worker
// from its first four children. Both are drawn on the calling (background) thread from what the main
// thread handed over; the main thread only hands out catalogue names and records them. A render
// holds the screen until it is dropped, wherever that is; the screen, should that be its last
// reference, then goes on the main thread with the file servers it holds.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "app/library/StorePaths.h"
#include "kit/foundation/Dispatch.h"

FileManagerViewController::ThumbnailRender FileManagerViewController::createThumbnailFromFile(
    const FileItem& file, int folderXmlKey, double scale, bool withOverlay)
{
    auto job = documentThumbnailSnapshot(file, folderXmlKey, *library->catalogue().snapshot(), scale, withOverlay);
    if (!job)
        return [] { return std::optional<kit::Image>(); };
    return
        [screen = kit::releasedOnMain(self()), job = std::move(*job)] { return screen->documentThumbnails->draw(job); };
}

FileManagerViewController::ThumbnailRender FileManagerViewController::createThumbnailFromFile(
    const FileItem& file, double scale, bool withOverlay)
{
    return createThumbnailFromFile(file, openFolder ? static_cast<int>(openFolder->xmlKey()) : 0, scale, withOverlay);
}

FileManagerViewController::ThumbnailRender FileManagerViewController::createThumbnailForFolder_(
    const FolderItem& folder, double scale, bool withOverlay)
{
    FolderThumbnailWorker::Snapshot job;
    job.catalogue = library->catalogue().snapshot();
    job.folderKey = folder.xmlKey;
    job.scale = scale;
    job.withOverlay = withOverlay;
    job.store = scale < 1.1;
    if (job.store && folder.xmlKey != 0 && !folder.isRoot && folder.thumbnailPath.empty())
        job.newName = library->catalogue().reserveThumbnailName(job.catalogue->getParentKey(folder.xmlKey));
    return [screen = kit::releasedOnMain(self()), job = std::move(job)] {
        auto made = screen->folderThumbnails->compose(job);
        if (job.store)
            kit::dispatchMain([screen, made, reserved = job.newName] {
                if (made.storedName)
                    screen->recordFolderPicture(made.folderKey, *made.storedName);
                if (!reserved.empty())
                    screen->library->catalogue().releaseThumbnailName(reserved);
            });
        return made.picture;
    };
}

std::optional<DocumentThumbnailWorker::Snapshot> FileManagerViewController::documentThumbnailSnapshot(
    const FileItem& file, int folderKey, const CatalogueTree& catalogue, double scale, bool withOverlay) const
{
    const auto path = StorePaths(library->store().folders(), catalogue).getFullPathOfFile(file, folderKey);
    if (!path)
        return std::nullopt;
    const double r = library->store().folders().retinaDisplay() ? 2 : 1;
    DocumentThumbnailWorker::Snapshot job;
    job.fileKey = file.xmlKey;
    job.folderKey = folderKey;
    job.documentPath = *path;
    job.renderSize
        = { FMSDCont::shared().fmThumbnailWidth() * r * scale, FMSDCont::shared().fmThumbnailHeight() * r * scale };
    job.scale = scale;
    job.withOverlay = withOverlay;
    job.curlAngle = file.curlAngle != 0 ? file.curlAngle : FMSDCont::shared().fmThumbnailCurlAngle();
    const auto owner = delegate.lock();
    if (owner && owner->curlThumbnail())
        job.curl = thumbnailCurl(
            { FMSDCont::shared().fmThumbnailWidth() * scale, FMSDCont::shared().fmThumbnailHeight() * scale });
    return job;
}

std::optional<kit::Image> FileManagerViewController::renderDocument(
    const std::string& path, kit::Size size, double scale, bool withOverlay)
{
    auto owner = delegate.lock();
    // The editor's canvas owns the process-wide canvas state while it lives.
    auto picture = owner && owner->canCreateThumbnail() && owner->getNumPagesFromFile(path) > 0
        ? owner->getThumbnailImageFromFile(path, size, scale, 1, withOverlay)
        : std::nullopt;
    kit::releaseOnMain(std::move(owner));
    return picture;
}

DocumentThumbnailWorker::Curl FileManagerViewController::thumbnailCurl(kit::Size size) const
{
    return { size, library->store().folders().retinaDisplay() ? 2.0 : 1.0,
        FMSDCont::shared().getFrameFileImage(false, size.width > 300 ? 3 : 1) };
}

std::optional<kit::Image> FileManagerViewController::postProcessThumbnailFromImages(
    const kit::Image& firstPage, const std::optional<kit::Image>&, int, int curlAngle, kit::Size, double scale)
{
    // A project is one page: the second page and the size asked for play no part.
    return curlThumbnail(firstPage, std::nullopt,
        { FMSDCont::shared().fmThumbnailWidth() * scale, FMSDCont::shared().fmThumbnailHeight() * scale }, curlAngle);
}

std::optional<kit::Image> FileManagerViewController::curlThumbnail(
    const kit::Image& image, const std::optional<kit::Image>&, kit::Size size, int curlAngle)
{
    if (isBackground())
        return std::nullopt;
    if (curlAngle == 0)
        curlAngle = FMSDCont::shared().fmThumbnailCurlAngle();
    return DocumentThumbnailWorker::curled(image, thumbnailCurl(size), curlAngle);
}

std::optional<kit::Image> FileManagerViewController::renderPackage(
    const std::string& path, kit::Size size, bool withOverlay)
{
    auto owner = delegate.lock();
    auto picture = owner ? owner->getThumbnailImageFromFile(path, size, 1, 1, withOverlay) : std::nullopt;
    kit::releaseOnMain(std::move(owner));
    return picture;
}
