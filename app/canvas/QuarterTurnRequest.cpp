#include "app/canvas/QuarterTurnRequest.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/DrawObject.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ImageHelpers.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/ThreadPool.h"

#include <fstream>

namespace {

// The photo a first segment holds, with its stored tag; none when it does not decode.
struct StoredPhoto {
    kit::Image image;
    int tag = 0;
};

std::optional<StoredPhoto> decodePhoto(const RawDataSegment& segment)
{
    const auto image = RawDataSystem::imageFromRawDataInMemory(segment.data());
    const auto tag = RawDataSystem::imageOrientationFromRawDataInMemory(segment.data());
    if (!image || !*image || !tag)
        return std::nullopt;
    return StoredPhoto { std::move(**image), *tag };
}

} // namespace

QuarterTurnRequest::QuarterTurnRequest(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

void QuarterTurnRequest::requestTurningScreen()
{
    KIT_ASSERT(kit::isMainThread());
    if (running.exchange(true)) {
        kit::logDebug("quarter turn already running");
        return;
    }
    EditingScreenServices::registered()->startActivityIndicator();
    auto stopped = std::make_shared<kit::Completion>();
    canvas.pauseThread(stopped);
    canvas.setShouldPresent(false);
    canvas.endAutosave();
    // The canvas stays alive until the turn has handed back; it is let go on the main thread, where
    // a canvas is destroyed.
    auto keepAlive = std::static_pointer_cast<MainDrawCanvas>(canvas.shared_from_this());
    kit::globalQueue().dispatch([this, keepAlive = std::move(keepAlive), stopped]() mutable {
        stopped->wait();
        const Outcome outcome = turn();
        if (outcome != Outcome::abandoned)
            canvas.emptyUndoStack();
        kit::dispatchMain([this, keepAlive = std::move(keepAlive)] { screenRotatingCompleted(); });
    });
}

QuarterTurnRequest::Outcome QuarterTurnRequest::turn()
{
    const std::string path = canvas.currentOpenedProjectPath();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        kit::logDebug("could not find/open file!");
        canvas.projectFile().showErrorPicture();
        return Outcome::unchanged;
    }
    RawDataSegment first;
    if (!first.loadFromFile(file) || !first.hasWholePayload() || first.type() != segment_type::image)
        return Outcome::unchanged;
    const auto photo = decodePhoto(first);
    file.close();
    if (!photo) {
        kit::logWarning("the project's photo does not decode; the quarter turn is abandoned");
        return Outcome::abandoned;
    }

    // Redrawn as if tagged "left": the pixels turn a quarter counter-clockwise, as the objects do.
    // The tag stays: a quarter turn and a tag's own turn make the same picture in either order, so
    // whatever shows the photo through its tag (thumbnails, exports) turns with the editor. (New
    // projects store their photo upright; only an old file's mirrored tag would turn the other way.)
    const kit::Image turned
        = imageRedrawnUpright(photo->image.withScaleAndOrientation(1, kit::imageOrientationFromCode(2)));
    const auto segment = RawDataSystem::createRawDataSegmentWithImage(
        turned.withScaleAndOrientation(1, kit::imageOrientationFromCode(photo->tag)));
    for (const auto& object : canvas.drawObjects())
        object->rotateTheWholeObjectAround0();
    const auto written = canvas.forceSaveFileWithImageSegment(segment, path);
    if (!written)
        kit::logWarning("the turned project was not written: " + written.error().message);
    // Also after a refused write: the scene comes back from the file as it stands.
    (void)canvas.loadFile();
    if (written)
        canvas.setFileUpdated(true);
    return Outcome::turned;
}

void QuarterTurnRequest::screenRotatingCompleted()
{
    canvas.continueThread();
    canvas.startAutosaveSession();
    kit::dispatchAfter(kPresentationDelay, [alive = canvas.weak_from_this(), this] {
        if (const auto keepAlive = alive.lock())
            continueWithPresentation();
    });
}

void QuarterTurnRequest::continueWithPresentation()
{
    canvas.setShouldPresent(true);
    // The turned scene was drawn while nothing was presented; an idle canvas would keep showing the
    // frame from before the turn until something else asked for one.
    canvas.setNeedsFrame();
    EditingScreenServices::registered()->stopActivityIndicator();
    running.store(false);
}
