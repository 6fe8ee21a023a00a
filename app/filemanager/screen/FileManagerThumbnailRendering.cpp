// The pictures the thumbnail worker stores: a document's, drawn by the document worker from a
// snapshot the screen takes, and a folder's, composed from its first four children. Both are drawn
// on the calling (worker) thread; the main thread only hands out catalogue names.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FolderThumbnail.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <filesystem>

namespace {

std::optional<kit::Image> readPicture(const std::optional<std::string>& path)
{
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error))
        return std::nullopt;
    auto picture = kit::Image::decodeFile(*path);
    return picture ? std::optional(*picture) : std::nullopt;
}

} // namespace

std::optional<kit::Image> FileManagerViewController::createThumbnailFromFile(
    FileItem& file, int folderXmlKey, double scale, bool withOverlay)
{
    if (kit::isMainThread())
        kit::logWarning("WARNING!!! - should only be called from background");
    const auto job = documentThumbnailSnapshot(file, folderXmlKey, *catalogueSnapshot(), scale, withOverlay);
    if (!job)
        return std::nullopt;
    if (file.curlAngle == 0)
        file.curlAngle = job->curlAngle;
    return documentThumbnails->draw(*job);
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
    const auto owner = delegate.lock();
    // The editor's canvas owns the process-wide canvas state while it lives.
    if (!owner || !owner->canCreateThumbnail() || owner->getNumPagesFromFile(path) <= 0)
        return std::nullopt;
    return owner->getThumbnailImageFromFile(path, size, scale, 1, withOverlay);
}

DocumentThumbnailWorker::Curl FileManagerViewController::thumbnailCurl(kit::Size size) const
{
    return { size, library->store().folders().retinaDisplay() ? 2.0 : 1.0,
        FMSDCont::shared().getFrameFileImage(false, size.width > 300 ? 3 : 1) };
}

std::optional<kit::Image> FileManagerViewController::createThumbnailFromFile(
    FileItem& file, double scale, bool withOverlay)
{
    int folderKey = 0;
    kit::dispatchMainSync([&] { folderKey = openFolder ? static_cast<int>(openFolder->xmlKey()) : 0; });
    return createThumbnailFromFile(file, folderKey, scale, withOverlay);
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

std::optional<kit::Image> FileManagerViewController::packageThumbnail(
    const FolderItem& package, bool withOverlay, double scale, bool keep)
{
    const auto owner = delegate.lock();
    const auto snapshot = catalogueSnapshot();
    const auto path = StorePaths(library->store().folders(), *snapshot).getFullFolderPath(package);
    if (!owner || !path)
        return std::nullopt;
    const double unit = (library->store().folders().retinaDisplay() ? 2 : 1) * scale;
    auto picture = owner->getThumbnailImageFromFile(*path,
        { FMSDCont::shared().fmThumbnailWidth() * unit, FMSDCont::shared().fmThumbnailHeight() * unit }, 1, 1,
        withOverlay);
    if (!picture || !keep)
        return picture;
    FolderItem named = package;
    const int parentKey = snapshot->getParentKey(package.xmlKey);
    if (named.thumbnailPath.empty())
        named.thumbnailPath = newThumbnailName(parentKey);
    const auto relative = snapshot->getFullPath("Thumbnails", parentKey, named.thumbnailPath);
    if (relative && storeThumbnail(*picture, *relative, package.isCloud))
        recordFolderPicture(named);
    return picture;
}

std::optional<kit::Image> FileManagerViewController::createThumbnailForFolder_(
    const FolderItem& folder, double scale, bool withOverlay)
{
    if (folder.xmlKey == 0 || folder.isRoot)
        return std::nullopt;
    if (FMFolderView::isPackageFromName(folder.title))
        return packageThumbnail(folder, withOverlay, scale, scale < 1.1);
    const auto snapshot = catalogueSnapshot();
    const StorePaths paths(library->store().folders(), *snapshot);
    const auto* element = snapshot->getFolderByKey(folder.xmlKey);
    if (!element)
        return std::nullopt;
    const double r = library->store().folders().retinaDisplay() ? 2 : 1;
    const FolderThumbnailLayout layout(r * scale);
    std::vector<FolderThumbnailChild> children;
    for (std::size_t index = 0; index < std::min<std::size_t>(4, element->childCount()); ++index) {
        const auto& child = element->child(index);
        FolderThumbnailChild shown;
        if (const auto subFolder = getFolderFromXMLElement(child)) {
            shown.title = subFolder->title;
            shown.onTop = readPicture(paths.getFullFolderThumbnailImagePath(*subFolder));
            if (!FMFolderView::isPackageFromName(subFolder->title))
                shown.picture = FMSDCont::shared().imageNamedCached("fm_subfolderFrameForThumb.png");
        } else if (const auto file = getFileFromXMLElement(child)) {
            shown.title = file->title;
            shown.picture = file->thumbnailPath.empty()
                ? std::nullopt
                : readPicture(paths.getFullThumbnailPathWithFileName(file->thumbnailPath, folder));
            // Composed again once the document's own request has made its thumbnail.
            if (!shown.picture) {
                kit::logInfo("no file thumbnail");
                return std::nullopt;
            }
        }
        children.push_back(std::move(shown));
    }
    const auto picture = composeFolderThumbnail(layout, children, scale);
    kit::logInfo(kit::format("Thumbnails: folder %d composed", folder.xmlKey));
    FolderItem named = folder;
    const int parentKey = snapshot->getParentKey(folder.xmlKey);
    if (named.thumbnailPath.empty())
        named.thumbnailPath = newThumbnailName(parentKey);
    if (scale < 1.1) {
        const auto relative = snapshot->getFullPath("Thumbnails", parentKey, named.thumbnailPath);
        if (relative && storeThumbnail(picture, *relative, folder.isCloud))
            recordFolderPicture(named);
    }
    return picture.withScaleAndOrientation(r, kit::ImageOrientation::up);
}
