#include "app/canvas/MainDrawCanvas.h"

#include "app/canvas/PhotoDecode.h"
#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/DrawingOrder.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/drawing/LoupeDrawObject.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/TextureHelpers.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace {

// The canvas in the process-wide registry of GL-bound objects. The registry keeps its entries until
// its flush at draw-thread teardown; holding the canvas weakly lets a canvas that never started its
// thread go.
class GLBoundCanvas final : public MainEditingStaticObjectContainerProtocol {
public:
    explicit GLBoundCanvas(std::weak_ptr<MainDrawCanvas> canvas)
        : canvas(std::move(canvas))
    {
    }
    void releaseStaticObjects() override
    {
        if (const auto live = canvas.lock())
            live->releaseStaticObjects();
    }

private:
    std::weak_ptr<MainDrawCanvas> canvas;
};

double numberFor(const kit::Value& dictionary, const char* key)
{
    const auto* found = dictionary.find(key);
    return found ? found->numberValue() : 0;
}

// A boxed point [x, y]; a missing or short one reads as (0, 0).
kit::Point pointFor(const kit::Value& dictionary, const char* key)
{
    const auto* found = dictionary.find(key);
    const auto* pair = found ? found->array() : nullptr;
    if (!pair || pair->size() < 2)
        return {};
    return { (*pair)[0].numberValue(), (*pair)[1].numberValue() };
}

// A camera measurement's end (fractions of the camera view, y down) as a canvas point over the photo.
Vector3f measuredPoint(kit::Point p, std::int64_t tag, kit::Size photo, kit::Size view)
{
    const bool tablet = StaticDataContainer::shared().iPad();
    // On a tablet the camera view keeps its orientation while the photo was turned by its tag.
    if (tablet && tag == 2)
        p = { 1 - p.y, p.x };
    else if (tablet && tag == 3)
        p = { p.y, 1 - p.x };
    const double X = 2 * p.x - 1;
    const double Y = 2 * p.y - 1;
    if (!tablet) {
        const double r = std::max(photo.width, photo.height) / std::min(photo.width, photo.height);
        return { static_cast<float>(X), static_cast<float>(-Y * r), 0 };
    }
    const kit::Size shown = tag == 2 || tag == 3 ? kit::Size { photo.height, photo.width } : photo;
    const kit::Rect fitted = HelperFunctions::aspectFittedRect(
        kit::Rect::make(0, 0, shown.width, shown.height), kit::Rect::make(0, 0, view.width, view.height));
    const double r = std::max(view.width, view.height) / std::min(view.width, view.height);
    return { static_cast<float>(X * fitted.width() / view.width),
        static_cast<float>(-Y * fitted.height() / view.height * r), 0 };
}

} // namespace

// Construction and teardown

std::shared_ptr<MainDrawCanvas> MainDrawCanvas::create(const kit::Rect& frame, double contentsScale, Release release)
{
    auto canvas = release ? std::shared_ptr<MainDrawCanvas>(new MainDrawCanvas(frame, contentsScale), std::move(release))
                          : std::make_shared<MainDrawCanvas>(frame, contentsScale);
    StaticDataContainer::addObjectToGLContextBindedObjectContainer(std::make_shared<GLBoundCanvas>(canvas));
    return canvas;
}

MainDrawCanvas::MainDrawCanvas(const kit::Rect& frame, double contentsScale)
    : MainDrawView(frame, contentsScale)
{
    publishFrameSize(frame.size);
    cameraUnit.updateOriginalPair();
    cameraUnit.updateInvertedMatrix();
    DrawObject::setZoomRef(&cameraUnit.masterZoomFactor());
    DrawObject::setEditingZoomRef(&cameraUnit.editingZoomFactor());
    setBackgroundColor(kit::Color::clear());
    setMultipleTouchEnabled(true);
    // The subviews serve a canvas on screen: the padlock, the trash button and the gestures answer
    // touches and the editor's panels, and the spinner waits for the first frame. An off-screen
    // render's canvas, made on its own thread, is never in the window's view tree, so none of them
    // can reach it, and it makes none.
    if (madeOnMain)
        makeSubviews();
    kit::logDebug("maindraw allocated");
}

void MainDrawCanvas::makeSubviews()
{
    auto& statics = StaticDataContainer::shared();
    const kit::Rect bounds = this->bounds();
    padlock = LockerView::initWithScale(statics.iPad() ? 0.375 : 0.225);
    padlock->setCenter({ bounds.midX(), bounds.midY() });
    padlock->setAlpha(0);
    addSubview(padlock);

    spinner = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::whiteLarge);
    spinner->setCenter({ bounds.midX(), bounds.midY() });
    addSubview(spinner);
    spinner->startAnimating();
    spinnerShown.store(true);

    const int statusBar = statics.statusBarHeight();
    trash = std::make_shared<kit::Button>(kit::Rect::make(
        bounds.width() - kTrashButtonWidth - 5, statusBar > 5 ? statusBar : 5, kTrashButtonWidth, kTrashButtonHeight));
    trash->setAlpha(0);
    trash->setImage(statics.imageNamedCached("ql_trashIcon.png"), kit::kControlStateNormal);
    trash->setBackgroundColor(kit::Color::white(20.0 / 255));
    trash->setOpaque(true);
    trash->layer().setCornerRadius(5);
    addSubview(trash);
    gestureUnit->attach();
}

MainDrawCanvas::~MainDrawCanvas()
{
    // The objects read the zoom through these references; past this point they would read freed memory.
    DrawObject::clearZoomRef(&cameraUnit.masterZoomFactor());
    DrawObject::clearZoomRef(&cameraUnit.editingZoomFactor());
    DrawObject::clearZoomRef(&cameraUnit.specialZoomFactor());
    setDesktopImage(std::nullopt);
    StaticDataContainer::flushMainEditingStaticObjectContainer();
    kit::logDebug("maindraw view dealloced");
}

std::shared_ptr<MainDrawCanvas> MainDrawCanvas::unownedSelf()
{
    // Items live in the canvas's own queue and never outlive it; an owning target would keep the
    // canvas alive through its own queue.
    return std::shared_ptr<MainDrawCanvas>(std::shared_ptr<MainDrawCanvas>(), this);
}

void MainDrawCanvas::layoutSubviews()
{
    MainDrawView::layoutSubviews();
    publishFrameSize(frame().size);
}

void MainDrawCanvas::publishFrameSize(kit::Size size)
{
    cameraUnit.setViewSize(size);
    publishViewLengthBase(cameraUnit.viewLengthBase());
}

std::shared_ptr<kit::ActivityIndicatorView> MainDrawCanvas::activityIndicator() const
{
    return spinner;
}

void MainDrawCanvas::releaseStaticObjects()
{
    DrawObjects released;
    std::vector<std::shared_ptr<LoupeDrawObject>> releasedLoupes;
    {
        std::lock_guard lock(sceneMutex);
        released.swap(objects);
        releasedLoupes.swap(loupes);
        toolSelectionStack.clear();
    }
    // Dropped here, with the context current, so that their textures and buffers go in it.
    released.clear();
    releasedLoupes.clear();
    clearControllPoints();
    clearBackgroundTexture();
    unloadShaders();
}

// Touches

void MainDrawCanvas::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    // Any finger on the canvas may change the scene (a drag, an erasing or measuring tap).
    projectFileUnit.noteSceneChanged();
    touchesUnit.touchesBegan(touches);
}

void MainDrawCanvas::touchesMoved(const kit::TouchSet& touches, const kit::Event&)
{
    touchesUnit.touchesMoved(touches);
}

void MainDrawCanvas::touchesEnded(const kit::TouchSet& touches, const kit::Event&)
{
    touchesUnit.touchesEnded(touches);
}

void MainDrawCanvas::touchesCancelled(const kit::TouchSet& touches, const kit::Event&)
{
    touchesUnit.touchesCancelled(touches);
}

void MainDrawCanvas::queueOnDrawThread(Callback work)
{
    // An item with a null target performs only its completion and is never taken for another one.
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::polarTransitionFragment>(
        std::shared_ptr<MainDrawCanvas>(), std::move(work));
}

// Modes

void MainDrawCanvas::setEditMode(bool editMode)
{
    auto screen = StaticDataContainer::shared().editingScreen();
    kit::dispatchMain([screen = std::move(screen), editMode] {
        if (const auto toolBar = screen->mainToolBar())
            toolBar->setUserInteractionEnabled(!editMode);
    });
    modeUnit.setEditModeField(editMode);
}

MainDrawCanvas::DrawObjects MainDrawCanvas::selectedArrowStack()
{
    std::lock_guard lock(sceneMutex);
    return toolSelectionStack;
}

void MainDrawCanvas::setToolSelection(const std::shared_ptr<DrawObject>& object, bool selected)
{
    std::lock_guard lock(sceneMutex);
    std::erase(toolSelectionStack, object);
    if (selected)
        toolSelectionStack.push_back(object);
}

MainDrawCanvas::DrawObjects MainDrawCanvas::takeToolSelection()
{
    DrawObjects taken;
    std::lock_guard lock(sceneMutex);
    taken.swap(toolSelectionStack);
    return taken;
}

// Camera owner

void MainDrawCanvas::pushPolarTransitionFragment()
{
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::polarTransitionFragment>(unownedSelf());
}

void MainDrawCanvas::polarTransitionFragment()
{
    cameraUnit.polarTransitionFragment();
}

void MainDrawCanvas::setCameraInteractionEnabled(bool enabled)
{
    onViewSide([enabled](MainDrawCanvas& canvas) { canvas.setUserInteractionEnabled(enabled); });
}

void MainDrawCanvas::onViewSide(std::function<void(MainDrawCanvas&)> work)
{
    if (!madeOnMain) {
        work(*this);
        return;
    }
    kit::dispatchMainWhileAlive(weak_from_this(), [this, work = std::move(work)] { work(*this); });
}

void MainDrawCanvas::cameraInversionFailed()
{
    setEditMode(false);
}

// Scene

// Every change of the scene list marks the project changed; a load marks it unchanged again once
// its objects are added.

void MainDrawCanvas::addDrawObject(const std::shared_ptr<DrawObject>& object)
{
    projectFileUnit.noteSceneChanged();
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::addDrawObjectNow>(unownedSelf(), object);
    object->controlPointTargetCreate();
}

void MainDrawCanvas::addDrawObjectNow(const std::shared_ptr<DrawObject>& object)
{
    std::lock_guard lock(sceneMutex);
    objects.push_back(object);
}

void MainDrawCanvas::removeDrawObject(const std::shared_ptr<DrawObject>& object)
{
    projectFileUnit.noteSceneChanged();
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::removeDrawObjectNow>(unownedSelf(), object);
}

void MainDrawCanvas::removeDrawObjectNow(const std::shared_ptr<DrawObject>& object)
{
    std::lock_guard lock(sceneMutex);
    std::erase(objects, object); // the caller still holds the object, so it does not go in the lock
}

void MainDrawCanvas::pushObjectToDeletionStack(const std::shared_ptr<DrawObject>& object)
{
    projectFileUnit.noteSceneChanged();
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::deleteObjectFromScene>(unownedSelf(), object);
}

void MainDrawCanvas::deleteObjectFromScene(const std::shared_ptr<DrawObject>& object)
{
    removeDrawObjectNow(object);
}

void MainDrawCanvas::bringDrawObjectToFront(const std::shared_ptr<DrawObject>& object)
{
    projectFileUnit.noteSceneChanged();
    // Queued behind an addition pushed together with it, so the raise finds the object in the list.
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::raiseAfterAddition>(unownedSelf(), object);
}

void MainDrawCanvas::raiseAfterAddition(const std::shared_ptr<DrawObject>& object)
{
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::bringToFront>(unownedSelf(), object);
}

void MainDrawCanvas::bringToFront(const std::shared_ptr<DrawObject>& object)
{
    std::lock_guard lock(sceneMutex);
    // An object taken out before its raise came round (a reload, an erase) stays out.
    if (!object || std::find(objects.begin(), objects.end(), object) == objects.end())
        return;
    DrawingOrder::bringToFront(objects, object);
}

void MainDrawCanvas::removeAllDrawObjects()
{
    DrawObjects removed;
    {
        std::lock_guard lock(sceneMutex);
        removed.swap(objects);
        toolSelectionStack.clear();
    }
    for (const auto& object : removed)
        removeControllPoints(object->controllPoints());
}

void MainDrawCanvas::loadFileInBackground(std::function<void(ProjectFile::LoadResult)> loaded)
{
    prepareInBackground([path = currentOpenedProjectPath(), side = photoTextureSideLimit(),
                            loaded = std::move(loaded)]() -> PreparedWork {
        auto read = std::make_shared<ProjectFile::ReadProject>(ProjectFile::readProject(path, side));
        return [read, loaded](MainDrawCanvas& canvas) { loaded(canvas.projectFileUnit.loadRead(std::move(*read))); };
    });
}

void MainDrawCanvas::decodePhotoInBackground(
    const std::shared_ptr<PhotoDecode>& decode, std::function<void(std::optional<CanvasPhoto>)> decoded)
{
    // A decode for another limit would give a texture of other sides than the canvas's own.
    KIT_ASSERT(decode->textureSideLimit() == photoTextureSideLimit());
    decode->whenDecoded([canvas = awaitPrepared(), decoded = std::move(decoded)](std::optional<CanvasPhoto> photo) {
        handOverPrepared(canvas, [photo = std::move(photo), decoded](MainDrawCanvas&) { decoded(photo); });
    });
}

void MainDrawCanvas::prepareInBackground(std::function<PreparedWork()> prepare)
{
    kit::globalQueue().dispatch(
        [canvas = awaitPrepared(), prepare = std::move(prepare)] { handOverPrepared(canvas, prepare()); });
}

std::weak_ptr<MainDrawCanvas> MainDrawCanvas::awaitPrepared()
{
    KIT_ASSERT(kit::isMainThread());
    backgroundWorkPending.store(true);
    return std::static_pointer_cast<MainDrawCanvas>(shared_from_this());
}

void MainDrawCanvas::handOverPrepared(const std::weak_ptr<MainDrawCanvas>& canvas, PreparedWork work)
{
    // Through the main thread: a canvas is let go only there, never by a worker.
    kit::dispatchMain([canvas, work = std::move(work)] {
        const auto self = canvas.lock();
        if (!self)
            return;
        self->queueOnDrawThread([drawn = self.get(), work] {
            drawn->backgroundWorkPending.store(false);
            work(*drawn);
        });
    });
}

MainDrawCanvas::DrawObjects MainDrawCanvas::drawObjects() const
{
    std::lock_guard lock(sceneMutex);
    return objects;
}

bool MainDrawCanvas::inScene(const std::shared_ptr<DrawObject>& object) const
{
    std::lock_guard lock(sceneMutex);
    return object && std::find(objects.begin(), objects.end(), object) != objects.end();
}

void MainDrawCanvas::addLoupe(const std::shared_ptr<LoupeDrawObject>& loupe)
{
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::addLoupeNow>(unownedSelf(), loupe);
}

void MainDrawCanvas::addLoupeNow(const std::shared_ptr<LoupeDrawObject>& loupe)
{
    std::lock_guard lock(sceneMutex);
    loupes.push_back(loupe);
}

std::size_t MainDrawCanvas::loupeCount() const
{
    std::lock_guard lock(sceneMutex);
    return loupes.size();
}

// Photo

void MainDrawCanvas::setDesktopImage(const std::optional<kit::Image>& image)
{
    setDesktopPhoto(image ? std::optional(CanvasPhoto(*image)) : std::nullopt);
}

void MainDrawCanvas::setDesktopPhoto(const std::optional<CanvasPhoto>& photo)
{
    {
        std::lock_guard lock(sceneMutex);
        documentPhoto.reset();
    }
    if (!photo)
        return;
    kit::logDebug("set desktop image orientation: " + std::to_string(static_cast<int>(photo->orientation())));
    const auto& picture = photo->texturePicture();
    photoTexturePending.store(true);
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::setDesktopTextureWithImage>(
        unownedSelf(), picture ? std::make_shared<kit::Image>(*picture) : nullptr);
    cameraUnit.setLastImageSize(photo->pixelSize());
    readBackUnit.setExportImageOrientation(static_cast<std::int64_t>(photo->orientation()));
    {
        std::lock_guard lock(sceneMutex);
        // The texture's job holds the picture it is made from; the canvas needs no more of it.
        documentPhoto = photo->withoutTexturePicture();
    }
    cameraUnit.setFrameToImageSize();
}

std::optional<kit::Image> MainDrawCanvas::currentDocumentImage() const
{
    const auto photo = currentDocumentPhoto();
    return photo ? photo->image() : std::nullopt;
}

std::optional<CanvasPhoto> MainDrawCanvas::currentDocumentPhoto() const
{
    std::lock_guard lock(sceneMutex);
    return documentPhoto;
}

void MainDrawCanvas::documentPhotoStored(const CanvasPhoto& held, RawDataSegment segment)
{
    std::lock_guard lock(sceneMutex);
    if (documentPhoto && !documentPhoto->isStored() && documentPhoto->texturePicture() == held.texturePicture())
        documentPhoto = held.storedAs(std::move(segment));
}

void MainDrawCanvas::setDesktopTextureWithImage(const std::shared_ptr<kit::Image>& image)
{
    // The photo's texture keeps its storage for the next photo of the same sides: a run of
    // thumbnails or exports of like projects then allocates it once.
    if (image)
        loadPhotoTexture(bgImage, bgImageSize, image.get(), photoTextureSideLimit());
    else if (bgImage != 0)
        deleteCountedTexture(bgImage);
    if (viewBackgroundImage != 0)
        deleteCountedTexture(viewBackgroundImage);
    const auto backdrop = StaticDataContainer::shared().imageNamed("podlagaPodSliko.png");
    loadTextureFromImage(viewBackgroundImage, backdrop ? &*backdrop : nullptr, nullptr, photoTextureSideLimit());
    photoTexturePending.store(false);
    kit::dispatchMain([shell = StaticDataContainer::shared().shell()] { shell->editingViewInitialized(); });
    // Pushed during the cycle that draws the first frame with the photo, it runs after that frame.
    if (newProjectSaveDue)
        pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::saveNewProject>(unownedSelf());
}

void MainDrawCanvas::saveNewProjectOncePhotoShown()
{
    newProjectSaveDue = true;
    if (!photoTexturePending.load())
        saveNewProject();
}

void MainDrawCanvas::saveNewProject()
{
    if (std::exchange(newProjectSaveDue, false))
        autosave.startWithFirstSave(projectFileUnit.takeSave());
}

void MainDrawCanvas::clearBackgroundTexture()
{
    if (bgImage != 0)
        deleteCountedTexture(bgImage);
    if (viewBackgroundImage != 0)
        deleteCountedTexture(viewBackgroundImage);
}

// Camera measurements

void MainDrawCanvas::createObjects(const kit::Value::Array& measurements)
{
    const kit::Size photo = cameraUnit.lastImageSize();
    const auto tag = readBackUnit.exportImageOrientation();
    const kit::Size view = cameraUnit.viewSize();
    for (const auto& measurement : measurements) {
        auto line
            = LineDrawObject::makeWithSourcePoint(measuredPoint(pointFor(measurement, "startPoint"), tag, photo, view),
                measuredPoint(pointFor(measurement, "endPoint"), tag, photo, view));
        line->setMaxScale(1 / findScalePower());
        line->setPrefixText("~");
        // The length in metres, rounded to whole centimetres.
        line->setValueWithUniversalValue(std::round(numberFor(measurement, "length") / 10) / 100);
        pushObjectToUndoStackThatWasJustCreated(line);
        addDrawObject(line);
    }
}

// Undo stack

void MainDrawCanvas::pushObjectToUndoStack(const std::shared_ptr<DrawObject>& object)
{
    pushUndoEntry(UndoStack::snapshot(object, false));
}

void MainDrawCanvas::pushObjectToUndoStackThatWasJustCreated(const std::shared_ptr<DrawObject>& object)
{
    pushUndoEntry(UndoStack::snapshot(object, true));
}

void MainDrawCanvas::pushUndoEntry(std::shared_ptr<UndoStack::Entry> entry)
{
    // The snapshot is the object before the change its caller is about to make; only the stack
    // itself waits for the draw thread.
    if (entry)
        pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::pushUndoEntryNow>(unownedSelf(), entry);
}

void MainDrawCanvas::pushUndoEntryNow(const std::shared_ptr<UndoStack::Entry>& entry)
{
    // A snapshot is taken before its object changes.
    projectFileUnit.noteSceneChanged();
    undo.push(entry);
    reportUndoCount();
}

void MainDrawCanvas::checkUndoStackForDiscartsForObject(const std::shared_ptr<DrawObject>& object)
{
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::discardUnchangedSnapshot>(unownedSelf(), object);
}

void MainDrawCanvas::discardUnchangedSnapshot(const std::shared_ptr<DrawObject>& object)
{
    projectFileUnit.noteSceneChanged();
    if (undo.discardUnchanged(object))
        kit::logDebug("[undo system] discarting unmodified object");
    reportUndoCount();
    autosave.performAutosaveShouldBeInBackground(true);
}

void MainDrawCanvas::popUndoStack()
{
    projectFileUnit.noteSceneChanged();
    const auto entry = undo.pop();
    if (!entry)
        return;
    const auto object = entry->bindedObjectReference();
    if (inScene(object)) {
        if (entry->wasCreated()) {
            removeControllPoints(object->controllPoints());
            pushObjectToDeletionStack(object);
        } else if (const auto loaded = object->loadFromRawDataSegment(entry->bindedDataSegmentReference()); !loaded) {
            kit::logWarning("undo entry does not load: " + loaded.error().message);
        }
        object->controlPointTargetCreate();
    } else if (!entry->wasCreated()) {
        // Erased since: the object comes back from its snapshot, and older entries follow it. A
        // creation whose object is gone was undone already, so it brings nothing back.
        if (const auto remade = ProjectFileReader::objectForSegmentType(entry->bindedDataSegmentReference().type())) {
            if (const auto loaded = remade->loadFromRawDataSegment(entry->bindedDataSegmentReference()); !loaded)
                kit::logWarning("undo entry does not load: " + loaded.error().message);
            if (std::dynamic_pointer_cast<ImageDrawObject>(remade))
                bringDrawObjectToFront(remade);
            undo.rebind(*entry, remade);
            addDrawObject(remade);
        }
    }
    reportUndoCount();
    kit::logDebug("[undo system] object popped (" + std::to_string(undo.count()) + " items in array)");
}

void MainDrawCanvas::emptyUndoStack()
{
    undo.clear();
    reportUndoCount();
}

void MainDrawCanvas::removeTopStackForObject(const std::shared_ptr<DrawObject>& object)
{
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::removeTopEntriesNow>(unownedSelf(), object);
}

void MainDrawCanvas::removeTopEntriesNow(const std::shared_ptr<DrawObject>& object)
{
    for (std::size_t removed = undo.removeTopFor(object); removed > 0; --removed)
        kit::logDebug("[undo system] object removed from top (" + std::to_string(undo.count()) + " items in array)");
}

void MainDrawCanvas::reportUndoCount()
{
    kit::dispatchMain([screen = StaticDataContainer::shared().editingScreen(), count = undo.count()] {
        screen->undoStackCountUpdatedTo(static_cast<std::int64_t>(count));
    });
}

// Read-back requests

void MainDrawCanvas::setHighResolutionImageStep(std::int64_t step)
{
    readBackUnit.setHighResolutionImageStep(step);
    setCameraInteractionEnabled(step == 0);
}

void MainDrawCanvas::startHighResolutionImageStep()
{
    setHighResolutionImageStep(std::int64_t(1) << StaticDataContainer::shared().highResolutionImagePower());
}

bool MainDrawCanvas::performBlockForSnapshotImageCreation(ImageCallback callback, std::optional<ScreenshotInfo> info)
{
    readBackUnit.setHighResolutionImageUseZoom(info && info->useZoom);
    readBackUnit.setImageGeneratorCallback(std::move(callback));
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::startHighResolutionImageStep>(unownedSelf());
    return true;
}

bool MainDrawCanvas::performBlockForThumbnailCreation(ImageCallback callback)
{
    if (readBackUnit.thumbnailCreationInProgress())
        return false;
    pushTargetSelectorPairToMainDrawThread<&MainDrawCanvas::startThumbnailCreation>(
        unownedSelf(), [this, callback = std::move(callback)] { readBackUnit.setThumbNailCallbackBlock(callback); });
    return true;
}
