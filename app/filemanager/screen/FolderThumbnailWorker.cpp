/*
 * Decides whether a folder needs a new picture, makes it and reports what follows. process checks
 * the request against the snapshot and hands over to compose, which either has a package rendered
 * or builds the picture from the children's stored thumbnails, and then writes it if asked.
 * childRequests supplies the work that should come first, so that the children's pictures are on
 * disk when the folder is composed. Each finished folder asks for its parent, which carries a
 * change up the tree.
 */
#include "app/filemanager/screen/FolderThumbnailWorker.h"

#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/screen/FolderThumbnail.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"
#include "app/library/StorePaths.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <filesystem>

namespace {

// The error code overload answers false for a path that cannot be examined, where the other one
// would throw.
bool fileExists(const std::optional<std::string>& path)
{
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

// A file that is missing and one that cannot be decoded give the same answer, none, so callers
// treat both as a picture still to be made.
std::optional<kit::Image> readPicture(const std::optional<std::string>& path)
{
    if (!fileExists(path))
        return std::nullopt;
    auto picture = kit::Image::decodeFile(*path);
    return picture ? std::optional(*picture) : std::nullopt;
}

} // namespace

FolderThumbnailWorker::FolderThumbnailWorker(const DocumentLibrary& library, Renderer renderer)
    : library(library)
    , renderer(std::move(renderer))
{
}

FolderThumbnailWorker::Result FolderThumbnailWorker::process(
    const ThumbnailRequest& request, const Snapshot& snapshot) const
{
    const auto& tree = *snapshot.catalogue;
    const auto* element = snapshot.folderKey == 0 ? nullptr : tree.getFolderByKey(snapshot.folderKey);
    // A folder deleted meanwhile gets nothing, not even its thumbnail directory.
    if (!element)
        return { snapshot.folderKey };
    // The directory is made even if the picture turns out to exist already. The outcome is dropped
    // on purpose, and a failure here does not stop the request.
    if (const auto path = tree.getFolderPath(snapshot.folderKey))
        static_cast<void>(library.makeThumbnailDirectory(*path, library.store().folders().iCloud()));
    const auto folder = getFolderFromXMLElement(*element);
    if (!folder)
        return { snapshot.folderKey };
    // An existing picture is kept only for an ordinary folder whose named file is really on disk.
    // Packages are drawn again each time, and a name without its file counts as no picture.
    if (!request.overwrite && !FMFolderView::isPackageFromName(folder->title) && !folder->thumbnailPath.empty()
        && fileExists(StorePaths(library.store().folders(), tree).getFullFolderThumbnailImagePath(*folder)))
        return { snapshot.folderKey };
    auto result = compose(snapshot);
    // A package that could not be drawn asks nothing of its parent; a composition does either way.
    const int parentKey = tree.getParentKey(snapshot.folderKey);
    // The parent is asked to overwrite, since its old picture shows this folder as it was. Its
    // limit of 0 children makes childRequests return nothing for it, and a parent key below 1 ends
    // the climb.
    if (parentKey >= 1 && (result.picture || !result.package))
        result.followUps.push_back(ThumbnailRequest::forFolderKey(parentKey, 0, 0, true));
    return result;
}

// Gives back an empty result, not an error, when there is nothing to draw. If only the storing
// fails, the picture is still returned and storedName stays empty.
FolderThumbnailWorker::Result FolderThumbnailWorker::compose(const Snapshot& snapshot) const
{
    Result result { snapshot.folderKey };
    const auto* element = snapshot.catalogue->getFolderByKey(snapshot.folderKey);
    const auto folder = element ? getFolderFromXMLElement(*element) : std::nullopt;
    if (!folder || folder->xmlKey == 0 || folder->isRoot)
        return result;
    // On a retina screen at scale 1 the unit is 2, so the composed canvas is 240 by 200 pixels.
    // Tagging it with scale 2 below makes it 120 by 100 points again.
    const double r = library.store().folders().retinaDisplay() ? 2 : 1;
    result.package = FMFolderView::isPackageFromName(folder->title);
    const auto picture = result.package ? renderPackage(*folder, snapshot, r * snapshot.scale)
                                        : composeChildren(*folder, snapshot, r * snapshot.scale);
    if (!picture)
        return result;
    if (snapshot.store)
        result.storedName = store(*picture, *folder, snapshot);
    result.picture = result.package ? *picture : picture->withScaleAndOrientation(r, kit::ImageOrientation::up);
    return result;
}

std::optional<kit::Image> FolderThumbnailWorker::renderPackage(
    const FolderItem& package, const Snapshot& snapshot, double unit) const
{
    const auto path = StorePaths(library.store().folders(), *snapshot.catalogue).getFullFolderPath(package);
    if (!path)
        return std::nullopt;
    return renderer(*path,
        { FMSDCont::shared().fmThumbnailWidth() * unit, FMSDCont::shared().fmThumbnailHeight() * unit },
        snapshot.withOverlay);
}

// Reads the children's pictures from disk and composes them, or gives up as soon as one document
// has none, so a half-filled folder picture is never stored.
std::optional<kit::Image> FolderThumbnailWorker::composeChildren(
    const FolderItem& folder, const Snapshot& snapshot, double unit) const
{
    const StorePaths paths(library.store().folders(), *snapshot.catalogue);
    // The key can be used without a check because compose has just found it in this same snapshot,
    // which does not change.
    const auto& element = *snapshot.catalogue->getFolderByKey(folder.xmlKey);
    std::vector<FolderThumbnailChild> children;
    for (std::size_t index = 0; index < std::min<std::size_t>(4, element.childCount()); ++index) {
        const auto& child = element.child(index);
        FolderThumbnailChild shown;
        if (const auto subFolder = getFolderFromXMLElement(child)) {
            shown.title = subFolder->title;
            // A sub-folder without a stored picture does not hold up the composition: its empty
            // frame is shown. A package gets no frame, only its own picture.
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
        // A child that is neither folder nor file is added blank, so it keeps its cell and the
        // others do not move up.
        children.push_back(std::move(shown));
    }
    auto picture = composeFolderThumbnail(FolderThumbnailLayout(unit), children, snapshot.scale);
    kit::logInfo(kit::format("Thumbnails: folder %d composed", folder.xmlKey));
    return picture;
}

// Keeps the name the catalogue already has, so a new picture replaces the old file, and uses the
// reserved name otherwise. A name is returned only after the write succeeded, so the caller never
// records one without a file behind it.
std::optional<std::string> FolderThumbnailWorker::store(
    const kit::Image& picture, const FolderItem& folder, const Snapshot& snapshot) const
{
    const auto& name = folder.thumbnailPath.empty() ? snapshot.newName : folder.thumbnailPath;
    const auto relative
        = snapshot.catalogue->getFullPath("Thumbnails", snapshot.catalogue->getParentKey(folder.xmlKey), name);
    if (name.empty() || !relative)
        return std::nullopt;
    const auto png = picture.pngData();
    if (!png) {
        kit::logError("unable to save image");
        return std::nullopt;
    }
    if (!library.storeThumbnail(*png, *relative, folder.isCloud))
        return std::nullopt;
    return name;
}

// Looks at the first children in catalogue order. The limit counts children looked at, not
// requests made: with a limit of 4, two children that need nothing leave at most two requests.
std::vector<ThumbnailRequest> FolderThumbnailWorker::childRequests(
    const ThumbnailRequest& request, const CatalogueTree& catalogue, int folderKey) const
{
    const auto* element = folderKey == 0 ? nullptr : catalogue.getFolderByKey(folderKey);
    if (!element || FMFolderView::isPackageFromName(element->attribute("title")))
        return {};
    const auto& folder = *element;
    const std::size_t count = request.maxFilesInFolder < 0
        ? folder.childCount()
        : std::min(folder.childCount(), static_cast<std::size_t>(request.maxFilesInFolder));
    const StorePaths paths(library.store().folders(), catalogue);
    std::vector<ThumbnailRequest> requests;
    for (std::size_t index = 0; index < count; ++index) {
        const auto& child = folder.child(index);
        if (child.isFolder()) {
            // Each level down lowers numLevels by one: with 1, the sub-folders are requested with
            // 0 and their own sub-folders are then passed over. They do not overwrite, so pictures
            // already there stay.
            if (request.numLevels > 0)
                requests.push_back(ThumbnailRequest::forFolderKey(
                    child.intAttribute("key"), request.maxFilesInFolder, request.numLevels - 1, false));
            continue;
        }
        const auto file = getFileFromXMLElement(child);
        if (!file
            || !FMFileView::needsThumbnailFromType(
                FMFileView::getFileTypeByExtension(kit::pathExtension(file->filePath))))
            continue;
        // A name in the catalogue is not enough: if its file has gone from disk, the thumbnail is
        // requested again.
        if (!file->thumbnailPath.empty() && fileExists(paths.getFullThumbnailPathOfFile(*file, folderKey)))
            continue;
        ThumbnailRequest document;
        // The key joins the document's key with the folder's, which tells its request apart from
        // one for another folder.
        document.key = ThumbnailRequest::keyFor(file->xmlKey, folderKey);
        document.file = file;
        document.sourceFolderKey = folderKey;
        document.withOverlay = request.withOverlay;
        requests.push_back(std::move(document));
    }
    return requests;
}
