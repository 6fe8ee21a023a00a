// Fetching the full picture of a picked item, downloading it when only a cloud copy exists.
#include "app/capture/PhotoLibraryPicker.h"

#include "app/foundation/PopupResources.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/ui/AlertView.h"

namespace {

using popup_resources::text;

// Turns a picked-item dictionary into the full picture or its stored bytes. The public entry keeps
// the work off the main thread, then the fetch looks the asset up, tries the local copy first and
// starts a download only when the library reports the picture in the cloud. A local result or a
// missing picture returns early, so progress is reported only on the download path.
void showDownloadAlert(const std::string& message)
{
    auto alert = std::make_shared<kit::AlertView>(text("Unable to download photo from iCloud"), message,
        std::weak_ptr<kit::AlertViewDelegate> {}, text("Ok"), std::vector<std::string> {});
    alert->show();
}

} // namespace

void PhotoLibraryPicker::getResourceForDict(
    const kit::Value& dict, Progress progerss, Success success, Failure failure, Form form)
{
    if (!kit::isMainThread()) {
        fetchResource(dict, form, std::move(progerss), std::move(success), std::move(failure));
        return;
    }
    // The dictionary is copied because the caller's reference may be gone by the time the queue
    // runs this; `mutable` lets the callbacks be moved out of the closure.
    kit::globalQueue().dispatch([dict, form, progerss = std::move(progerss), success = std::move(success),
                                    failure = std::move(failure)]() mutable {
        fetchResource(dict, form, std::move(progerss), std::move(success), std::move(failure));
    });
}

void PhotoLibraryPicker::fetchResource(
    const kit::Value& dict, Form form, Progress progerss, Success success, Failure failure)
{
    auto& library = kit::PhotoLibrary::shared();
    const kit::Value* identifier = dict.find(kPickedAssetKey);
    // A missing key, a value that is not a string and an identifier that finds no asset all leave
    // this empty, which ends in the `noPicture` failure.
    const auto asset
        = identifier && identifier->string() ? library.assetWithLocalIdentifier(*identifier->string()) : std::nullopt;
    // Becomes true only in branches that hold an asset, which is what allows the download to
    // dereference it.
    bool inCloud = false;
    if (asset && form == Form::storedBytes) {
        auto result = library.requestImageData(*asset);
        if (result.data) {
            kit::dispatchMain(
                [success = std::move(success), data = std::move(*result.data)] { success(std::nullopt, data); });
            return;
        }
        inCloud = result.inCloud;
    } else if (asset) {
        auto result = library.requestImage(*asset);
        if (result.image) {
            kit::dispatchMain(
                [success = std::move(success), image = std::move(*result.image)] { success(image, std::nullopt); });
            return;
        }
        inCloud = result.inCloud;
    }
    if (!inCloud) {
        // Nothing to open: reported as a failure, so no caller makes a project from no picture.
        kit::dispatchMain([failure = std::move(failure)] {
            failure(kit::Error { kErrorDomain, noPicture, "The picked item has no picture." });
        });
        return;
    }
    // The cast truncates: 0.999 reports 99 and 1.0 reports 100. A download brings a decoded
    // picture even when stored bytes were asked for.
    library.requestImageDownload(
        *asset, [progerss = std::move(progerss)](double fraction) { progerss(static_cast<int>(fraction * 100)); },
        [success = std::move(success), failure = std::move(failure)](
            tl::expected<kit::Image, kit::PhotoDownloadFailure> downloaded) {
            if (downloaded) {
                success(std::move(*downloaded), std::nullopt);
                return;
            }
            // The user reads the underlying error's message, while the caller receives the outer
            // error.
            showDownloadAlert(downloaded.error().underlying.message);
            failure(downloaded.error().error);
        });
}
