#include "app/library/DocumentThumbnailWorker.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/PageCurl.h"

#include <algorithm>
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

} // namespace

DocumentThumbnailWorker::DocumentThumbnailWorker(const FMFileManager& files, Renderer renderer)
    : files(files)
    , renderer(std::move(renderer))
{
}

DocumentThumbnailWorker::Result DocumentThumbnailWorker::make(const Snapshot& snapshot) const
{
    Result result { snapshot.fileKey, snapshot.folderKey, draw(snapshot), false, snapshot.name, snapshot.newName,
        snapshot.curlAngle };
    // The write replaces the picture before in one step: a write that fails leaves it where the
    // catalogue names it, so nothing is removed first.
    if (result.picture && snapshot.thumbnail)
        result.stored = store(*result.picture, *snapshot.thumbnail, snapshot.iCloud);
    return result;
}

std::optional<kit::Image> DocumentThumbnailWorker::draw(const Snapshot& snapshot) const
{
    auto rendered = renderer(snapshot.documentPath, snapshot.renderSize, snapshot.scale, snapshot.withOverlay);
    if (!rendered || !snapshot.curl)
        return rendered;
    return curled(*rendered, *snapshot.curl, snapshot.curlAngle);
}

kit::Image DocumentThumbnailWorker::curled(const kit::Image& page, const Curl& curl, int angle)
{
    const auto size = curl.size;
    const auto front = curlPage(page, curl.frame, size, curl.pixelScale, false);
    const auto back = curlPage(
        page.withScaleAndOrientation(1, kit::ImageOrientation::upMirrored), curl.frame, size, curl.pixelScale, true);
    const kit::PageCurl pageCurl(size, kCurlColumns, kCurlRows, true);
    return pageCurl.render(front, back,
        { { size.width / 1.25, size.height / 6 }, angle * std::numbers::pi / 180, size.width / 17 }, curl.pixelScale);
}

bool DocumentThumbnailWorker::store(const kit::Image& picture, const std::string& thumbnail, bool iCloud) const
{
    const auto png = picture.pngData();
    if (!png) {
        kit::logError("unable to save image");
        return false;
    }
    return files.saveThumbnail(*png, thumbnail, iCloud).has_value();
}
