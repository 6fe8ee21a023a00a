// The pictures the thumbnail worker stores: a document's rendering dressed with a page curl, and a
// folder's picture composed from its first four children. Both are drawn into bitmaps on the
// calling (worker) thread; the main thread only hands out catalogue names.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FolderThumbnail.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/PageCurl.h"

#include <algorithm>
#include <filesystem>
#include <numbers>

namespace {

constexpr int kCurlColumns = 25;
constexpr int kCurlRows = 30;

// `picture` scaled to cover `rect`, centred.
kit::Rect aspectFill(kit::Size picture, const kit::Rect& rect)
{
    if (picture.width <= 0 || picture.height <= 0)
        return rect;
    const double factor = std::max(rect.size.width / picture.width, rect.size.height / picture.height);
    const double width = picture.width * factor;
    const double height = picture.height * factor;
    return kit::Rect::make(
        rect.origin.x + (rect.size.width - width) / 2, rect.origin.y + (rect.size.height - height) / 2, width, height);
}

// One side of the curled page: the frame, and the picture filling it but for the frame's one-point
// rim and its two-point shadow below; the back on red and shaded. The frame picture is an opaque
// mat (it is also the empty document's placeholder), so it lies under the picture, not over it.
kit::Image curlPage(
    const kit::Image& picture, const std::optional<kit::Image>& frame, kit::Size size, double pixelScale, bool back)
{
    kit::BitmapContext bitmap(size, false, pixelScale);
    auto& context = bitmap.context();
    const kit::Rect page { {}, size };
    const auto pictureRect = kit::Rect::make(1, 1, size.width - 2, size.height - 3);
    if (frame)
        context.drawImage(*frame, page);
    if (back) {
        context.setFillColor(kit::Color::rgb(1, 0, 0, 1));
        context.fillRect(pictureRect);
    }
    context.saveGState();
    context.clipToRect(pictureRect);
    context.drawImage(picture, aspectFill(picture.size(), pictureRect));
    context.restoreGState();
    if (back) {
        context.setFillColor(kit::Color::rgb(0, 0, 0, 0.4));
        context.fillRect(page);
    }
    return bitmap.finishImage();
}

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
    const auto owner = delegate.lock();
    // The editor's canvas owns the process-wide canvas state while it lives.
    if (!owner || !owner->canCreateThumbnail())
        return std::nullopt;
    const auto snapshot = catalogueSnapshot();
    const auto path = StorePaths(library->store().folders(), *snapshot).getFullPathOfFile(file, folderXmlKey);
    if (!path)
        return std::nullopt;
    const auto numPages = owner->getNumPagesFromFile(*path);
    if (numPages <= 0)
        return std::nullopt;
    const double r = library->store().folders().retinaDisplay() ? 2 : 1;
    const kit::Size size { FMSDCont::shared().fmThumbnailWidth() * r * scale,
        FMSDCont::shared().fmThumbnailHeight() * r * scale };
    const auto rendered = owner->getThumbnailImageFromFile(*path, size, scale, 1, withOverlay);
    if (file.curlAngle == 0)
        file.curlAngle = FMSDCont::shared().fmThumbnailCurlAngle();
    if (!rendered)
        return std::nullopt;
    if (!owner->curlThumbnail())
        return rendered;
    return postProcessThumbnailFromImages(
        *rendered, std::nullopt, static_cast<int>(numPages), file.curlAngle, size, scale);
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
    const double pixelScale = library->store().folders().retinaDisplay() ? 2 : 1;
    const auto frame = FMSDCont::shared().getFrameFileImage(false, size.width > 300 ? 3 : 1);
    const auto front = curlPage(image, frame, size, pixelScale, false);
    const auto back
        = curlPage(image.withScaleAndOrientation(1, kit::ImageOrientation::upMirrored), frame, size, pixelScale, true);
    const kit::PageCurl curl(size, kCurlColumns, kCurlRows, true);
    return curl.render(front, back,
        { { size.width / 1.25, size.height / 6 }, curlAngle * std::numbers::pi / 180, size.width / 17 }, pixelScale);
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
