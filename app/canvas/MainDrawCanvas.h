#pragma once

#include "app/canvas/AutosaveSession.h"
#include "app/canvas/CanvasCamera.h"
#include "app/canvas/CanvasGestures.h"
#include "app/canvas/CanvasModes.h"
#include "app/canvas/CanvasPhoto.h"
#include "app/canvas/CanvasPresence.h"
#include "app/canvas/CanvasReadBack.h"
#include "app/canvas/CanvasTouches.h"
#include "app/canvas/HandleSearch.h"
#include "app/canvas/LockerView.h"
#include "app/canvas/LoupePlacement.h"
#include "app/canvas/ObjectCreation.h"
#include "app/canvas/ProjectFile.h"
#include "app/canvas/QuarterTurnRequest.h"
#include "app/canvas/UndoStack.h"
#include "app/drawing/MainDrawView.h"
#include "app/glview/ShaderLinker.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Value.h"
#include "kit/gl/FrameImage.h"
#include "kit/graphics/Image.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LoupeDrawObject;
class PhotoDecode;

namespace kit {
class ActivityIndicatorView;
class Button;
}

// The options of a snapshot of the open project: `useZoom` keeps the view's camera instead of the
// whole photo.
struct ScreenshotInfo {
    bool useZoom = false;
};

// The measurement canvas: the GL view that shows the project's photo, fitted into the view, with
// its drawing objects, their handles and the magnifying loupes on top, reads frames back for
// thumbnails, snapshots and exports, and keeps the scene and the undo stack. It owns one unit per
// concern and forwards to it: the camera and coordinates (`CanvasCamera`), the modes
// (`CanvasModes`), the read-backs (`CanvasReadBack`), the undo stack (`UndoStack`), the padlock, the
// handle search (`HandleSearch`), object creation (`ObjectCreation`) and loupe placement
// (`LoupePlacement`).
//
// A frame: the loupes that asked for it are rendered into their own buffers; the backdrop fills the
// view and the photo covers its fitted rectangle; the objects are drawn in scene order with their
// handles (crosses on the handles while crosses replace loupes and no object is edited); the
// read-back of the frame, if one is asked for; the placed loupes on top. Nothing is drawn while
// nothing changes: a frame follows performed work, a camera move, a loupe glide, an object's own
// animation (it asks with `setNeedsFrame`) or a pending read-back. Nothing is drawn either while a
// new photo's texture is on its way: a project's load hands it over with its objects, so its first
// frame shows both.
//
// The scene, the loupes and the undo stack change only on the draw thread: every request from
// another thread is queued there and takes effect two cycles later. The main thread reads locked
// snapshots. The canvas reaches the editor and the shell only through `StaticDataContainer`
// `editingScreen` and `shell`.
//
// Create it with `create`. On screen it is made on the main thread and shows a spinner until its
// first frame is presented; an off-screen render makes it on its own thread, without subviews, and
// runs its cycles there.
// It counts as live (`CanvasPresence`, its first base) until its GL view base and context are gone
// too, so the memory given back when the last canvas goes includes the driver's share of it.
// Thread: the view side on main; the frame and every scene change on the draw thread; the requests
// from any thread.
class MainDrawCanvas final : private CanvasPresence, public MainDrawView, private CanvasCameraOwner {
public:
    using ImageCallback = CanvasReadBack::ImageCallback;
    using DrawObjects = std::vector<std::shared_ptr<DrawObject>>;

    static constexpr double kTrashButtonWidth = 57;
    static constexpr double kTrashButtonHeight = 44;

    // Called with the canvas, instead of destroying it, wherever its last reference goes.
    using Release = std::function<void(MainDrawCanvas*)>;

    // A canvas that `release`, when there is one, destroys.
    static std::shared_ptr<MainDrawCanvas> create(
        const kit::Rect& frame, double contentsScale = 1, Release release = nullptr);
    MainDrawCanvas(const kit::Rect& frame, double contentsScale);
    ~MainDrawCanvas() override;

    // The units.
    CanvasCamera& camera() { return cameraUnit; }
    CanvasModes& modes() { return modeUnit; }
    // The padlock and the trash button of a canvas made on the main thread; an off-screen canvas has none.
    LockerView& lockerView() { return *padlock; }
    kit::Button& trashButton() { return *trash; }
    HandleSearch& handleSearch() { return handleSearchUnit; }
    ObjectCreation& objectCreation() { return creationUnit; }
    LoupePlacement& loupePlacement() { return loupeUnit; }
    CanvasTouches& touches() { return touchesUnit; }
    CanvasGestures& gestures() { return *gestureUnit; }
    // The spinner shown until the first presented frame, or null.
    std::shared_ptr<kit::ActivityIndicatorView> activityIndicator() const;

    // What the drawing objects ask (MainDrawView).
    kit::Size normalizationSize() override { return cameraUnit.normalizationSize(); }
    void addDrawObject(const std::shared_ptr<DrawObject>& object) override;
    void bringDrawObjectToFront(const std::shared_ptr<DrawObject>& object) override;
    void pushObjectToUndoStack(const std::shared_ptr<DrawObject>& object) override;
    void pushObjectToUndoStackThatWasJustCreated(const std::shared_ptr<DrawObject>& object) override;
    void checkUndoStackForDiscartsForObject(const std::shared_ptr<DrawObject>& object) override;
    // The editor's main tool bar takes touches exactly while no object is edited.
    void setEditMode(bool editMode) override;
    DrawObjects selectedArrowStack() override;
    // The measuring tools' selection: one line in or out, and the whole selection taken out.
    void setToolSelection(const std::shared_ptr<DrawObject>& object, bool selected);
    DrawObjects takeToolSelection();
    bool viewModelTriggerEnabled(int bit) override { return modeUnit.viewModelTriggerEnabled(std::uint8_t(bit)); }
    void polarTransitionWithOrientationToPosition(Vector3f position, Vector3f leftVector) override
    {
        cameraUnit.polarTransitionWithOrientationToPosition(position, leftVector);
    }
    double GLLenghtToView(float length) override { return cameraUnit.GLLenghtToView(length); }
    SingleColorShaderLinker* shaderLinkerSingleColor() override { return singleColorShaderLinker.get(); }
    ColorMapTextureShaderLinker* shaderLinkercolorMapTexture() override { return colorMapTextureLinker.get(); }
    SingleTextureShaderLinker* shaderLinkerTexture() override { return textureShaderLinker.get(); }
    LineQuadShaderLinker* shaderLinkerLineQuads() override { return lineQuadLinker.get(); }

    // Modes and camera, forwarded.
    bool editMode() const { return modeUnit.editMode(); }
    std::int32_t elementMode() const { return modeUnit.elementMode(); }
    void setElementMode(std::int32_t mode) { modeUnit.setElementMode(mode); }
    void setViewModeTriggerOn(std::uint8_t bit) { modeUnit.setViewModeTriggerOn(bit); }
    void setViewModeTriggerOff(std::uint8_t bit) { modeUnit.setViewModeTriggerOff(bit); }
    void switchModelTriggerEnabled(std::uint8_t bit) { modeUnit.switchModelTriggerEnabled(bit); }
    Vector3f convertPointToGLCoordinates(kit::Point point) const
    {
        return cameraUnit.convertPointToGLCoordinates(point);
    }
    void polarTransitionToPosition(Vector3f position, Vector3f leftVector)
    {
        cameraUnit.polarTransitionToPosition(position, leftVector);
    }
    void returnFromCustomTransition() { cameraUnit.returnFromCustomTransition(); }
    float findScalePower() const { return cameraUnit.findScalePower(); }

    // Touches (main thread), handed to the touch unit.
    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesCancelled(const kit::TouchSet& touches, const kit::Event& event) override;
    void performLockerBlink() { touchesUnit.performLockerBlink(); }
    // Edit mode's exit (the panels call it when they close) and the editor's turns, forwarded to the
    // gestures.
    void returnFromEditMode() { gestureUnit->returnFromEditMode(); }
    void interfaceOrientationDidChange(int orientation) { gestureUnit->interfaceOrientationDidChange(orientation); }
    void clearToolSelection() { gestureUnit->clearToolSelection(); }
    void animateRokaView() { touchesUnit.animateRokaView(); }
    // Runs `work` on the draw thread in the order queued; such items are never merged, so every
    // handle move reaches its handle.
    void queueOnDrawThread(Callback work);

    // The editor's inserts at the middle of the visible area.
    std::shared_ptr<LineDrawObject> insertGenericLineDrawObject() { return creationUnit.insertGenericLineDrawObject(); }
    std::shared_ptr<ArcDrawObject> insertGenericArcDrawObject() { return creationUnit.insertGenericArcDrawObject(); }
    std::shared_ptr<LabelWithFrameDrawObject> insertGenericLabelObject()
    {
        return creationUnit.insertGenericLabelObject();
    }
    std::shared_ptr<ImageDrawObject> insertGenericImageObject() { return creationUnit.insertGenericImageObject(); }
    void centerTheImageObject(const std::shared_ptr<ImageDrawObject>& image)
    {
        creationUnit.centerTheImageObject(image);
    }

    // Scene. Requests from any thread, performed on the draw thread.
    void removeDrawObject(const std::shared_ptr<DrawObject>& object);
    void pushObjectToDeletionStack(const std::shared_ptr<DrawObject>& object);
    // The scene now, back to front (any thread).
    DrawObjects drawObjects() const;
    // Adds a loupe to the live loupes (queued; touch handling makes them on the main thread).
    void addLoupe(const std::shared_ptr<LoupeDrawObject>& loupe);
    std::size_t loupeCount() const;

    // The photo: its texture follows on the draw thread, then the shell hears that the editor can
    // be shown. Null clears the photo; the textures stay until the next one.
    void setDesktopImage(const std::optional<kit::Image>& image);
    void setDesktopPhoto(const std::optional<CanvasPhoto>& photo);
    // The full-size photo, decoded when the canvas keeps it as stored (`CanvasPhoto`).
    std::optional<kit::Image> currentDocumentImage() const;
    std::optional<CanvasPhoto> currentDocumentPhoto() const;
    // After `held` was stored as `segment`: the canvas keeps the segment and lets the full-size
    // picture go, unless another photo was set meanwhile.
    void documentPhotoStored(const CanvasPhoto& held, RawDataSegment segment);
    // The largest side of the photo's and the backdrop's textures: a canvas drawn much smaller than
    // the photo (a thumbnail's) needs no texture of the full size, and loads decode the photo only as
    // large as this texture needs. Set before the load it is to serve.
    int photoTextureSideLimit() const { return photoTextureSide.load(); }
    void setPhotoTextureSideLimit(int side) { photoTextureSide.store(side); }

    // One dimension line per camera measurement: dictionaries with "startPoint" and "endPoint"
    // (arrays [x, y] of fractions of the camera view, y down) and "length" (millimetres); a missing
    // key reads as 0. Draw thread, right after the new photo was set.
    void createObjects(const kit::Value::Array& measurements);

    // Undo (draw thread) and the abandoning of a creation (queued); the size reaches the editor on
    // the main thread after every change but `removeTopStackForObject`. Snapshots are taken when
    // they are asked for, before the change their caller is about to make, and reach the stack on
    // the draw thread.
    void popUndoStack();
    // Empties the stack and tells the editor: for the draw thread, or while it is paused.
    void emptyUndoStack();
    void removeTopStackForObject(const std::shared_ptr<DrawObject>& object);

    // Read-backs.
    std::int64_t highResolutionImageStep() const { return readBackUnit.highResolutionImageStep(); }
    // The canvas takes no touches while a high-resolution picture is being made.
    void setHighResolutionImageStep(std::int64_t step);
    void startHighResolutionImageStep();
    // The high-resolution picture reaches `callback` on the draw thread; answers true.
    bool performBlockForSnapshotImageCreation(ImageCallback callback, std::optional<ScreenshotInfo> info);
    bool lowResolutionImage() const { return readBackUnit.lowResolutionImage(); }
    void setLowResolutionImage(bool value) { readBackUnit.setLowResolutionImage(value); }
    const std::optional<kit::Image>& callbackImage() const { return readBackUnit.callbackImage(); }
    void setCallbackImage(std::optional<kit::Image> image) { readBackUnit.setCallbackImage(std::move(image)); }
    void setSpareReadBackBuffer(std::vector<std::uint8_t> buffer) { readBackUnit.setSpareBuffer(std::move(buffer)); }
    void startThumbnailCreation() { readBackUnit.startThumbnailCreation(); }
    // False, dropping the closure, while a thumbnail is in progress; else the next frames deliver one.
    bool performBlockForThumbnailCreation(ImageCallback callback);
    bool thumbnailCreationInProgress() const { return readBackUnit.thumbnailCreationInProgress(); }
    // The off-screen render's target file and plain-render mark (`OffscreenRender`).
    const std::string& highResImageExportPath() const { return readBackUnit.highResImageExportPath(); }
    void setHighResImageExportPath(std::string path) { readBackUnit.setHighResImageExportPath(std::move(path)); }
    bool printDocument() const { return readBackUnit.printDocument(); }
    void setPrintDocument(bool value) { readBackUnit.setPrintDocument(value); }

    // The project file (`ProjectFile`), forwarded.
    ProjectFile& projectFile() { return projectFileUnit; }
    std::string currentOpenedProjectPath() const { return projectFileUnit.currentOpenedProjectPath(); }
    void setCurrentOpenedProjectPath(std::string path) { projectFileUnit.setCurrentOpenedProjectPath(std::move(path)); }
    bool fileUpdated() const { return projectFileUnit.fileUpdated(); }
    void setFileUpdated(bool value) { projectFileUnit.setFileUpdated(value); }
    [[nodiscard]] kit::Expected<void> saveFile() { return projectFileUnit.saveFile(); }
    [[nodiscard]] kit::Expected<void> forceSaveFileWithImageSegment(
        const RawDataSegment& photo, const std::string& path)
    {
        return projectFileUnit.forceSaveFileWithImageSegment(photo, path);
    }
    ProjectFile::LoadResult loadFile() { return projectFileUnit.loadFile(); }
    // Main thread: the same load, with the file read and its photo decoded on a worker while the
    // draw thread goes on (an editor's canvas makes its context meanwhile); what was read is then
    // loaded on the draw thread, which hands the result to `loaded`. No frame is drawn before, so
    // the first shows the photo and the objects. Nothing is loaded when the canvas goes first.
    void loadFileInBackground(std::function<void(ProjectFile::LoadResult)> loaded);
    // Main thread: the photo a photo segment holds (a new project's, kept as it came), decoded on a
    // worker as large as this canvas's texture needs while the draw thread goes on; the decode may
    // have been started before the canvas was made, for this canvas's texture limit. Then, on the
    // draw thread, `decoded` receives the photo, or none when it does not decode. No frame is drawn
    // before, so the first shows the photo that `decoded` sets. Nothing is called when the canvas
    // goes first.
    void decodePhotoInBackground(
        const std::shared_ptr<PhotoDecode>& decode, std::function<void(std::optional<CanvasPhoto>)> decoded);
    // The same load without the notes, with a file already read for this canvas's photo texture limit
    // (`readProject`): for an off-screen render, whose canvas no editing screen shows.
    ProjectFile::LoadResult loadReadScene(ProjectFile::ReadProject read)
    {
        return projectFileUnit.loadReadScene(std::move(read));
    }
    static std::optional<std::string> extractNotesFromFile(const std::string& path)
    {
        return ProjectFile::extractNotesFromFile(path);
    }
    // Empties the scene at once and drops the objects' handles: for the draw thread, or while it is
    // paused.
    void removeAllDrawObjects();

    // The quarter turn of the whole project (`QuarterTurnRequest`), from the editor's rotate button.
    void requestTurningScreen() { quarterTurnUnit.requestTurningScreen(); }
    QuarterTurnRequest& quarterTurn() { return quarterTurnUnit; }

    // The autosave session (`AutosaveSession`), forwarded.
    AutosaveSession& autosaveSession() { return autosave; }
    void startAutosaveSession() { autosave.startAutosaveSession(); }
    // Draw thread, right after `setDesktopPhoto` of a new project's photo: its first save waits
    // until the frame that shows the photo is drawn, then the project as it is is written on the
    // autosave queue (`AutosaveSession::startWithFirstSave`), and the session opens on that file.
    void saveNewProjectOncePhotoShown();
    // A background request announces a change (notes, laser readings): the project is then written.
    void performAutosaveShouldBeInBackground(bool background)
    {
        if (background)
            projectFileUnit.noteSceneChanged();
        autosave.performAutosaveShouldBeInBackground(background);
    }
    void endAutosave() { autosave.endAutosave(); }
    // Done's closing save (draw thread); `callback` stands for the shell's `exitEditMode`. A new
    // project's first save still waiting for its frame is taken first, so it is never skipped.
    void saveFileWithCallback(std::function<void()> callback)
    {
        saveNewProject();
        autosave.saveFileWithCallback(std::move(callback));
    }
    // Once Done's closing save has succeeded (draw thread): the scene changes no more and the screen
    // goes, so no frame is drawn but for a read-back (the closing thumbnail); the last frame stays.
    void holdFramesForClose() { closing.store(true); }
    std::optional<kit::Image> thumbCallbackImageHolder() const { return autosave.thumbCallbackImageHolder(); }
    void setThumbCallbackImageHolder(std::optional<kit::Image> image)
    {
        autosave.setThumbCallbackImageHolder(std::move(image));
    }

    // The canvas's GL-bound state, freed at draw-thread teardown: the scene, the loupes, the handle
    // registries, the photo and backdrop textures and the programs.
    void releaseStaticObjects();

    // The frame's drawing steps (draw thread).
    void setupViewport();
    void drawBackground();
    void drawViewBackground();
    void drawAllElements();

protected:
    void predrawScene() override;
    void setupProjectionMatrix() override;
    void setMainDrawMatrix() override;
    void drawScene() override;
    void drawAfterResolved() override;
    void contextDidPresent() override;
    void drawingBegan() override;
    bool loadShaders() override;
    void unloadShaders() override;
    bool wantsFrame() override;
    // While a new photo's texture is on its way, which is also when a load's objects are, while
    // a project read or a photo decoded in the background is, and once the canvas is closing.
    bool holdsFrames() override;
    void layoutSubviews() override;

private:
    // What a worker prepared, for the draw thread to perform on this canvas.
    using PreparedWork = std::function<void(MainDrawCanvas&)>;
    // Main thread: `prepare` runs on a worker while the draw thread goes on without drawing a frame;
    // the work it returns is then performed on the draw thread, unless the canvas went first.
    void prepareInBackground(std::function<PreparedWork()> prepare);
    // Main thread: no frame is drawn until work prepared elsewhere reaches `handOverPrepared`.
    std::weak_ptr<MainDrawCanvas> awaitPrepared();
    // Any thread: the prepared work goes to the draw thread, through the main thread.
    static void handOverPrepared(const std::weak_ptr<MainDrawCanvas>& canvas, PreparedWork work);

    // Items for the draw thread.
    // A new project's first save, when it is still due.
    void saveNewProject();
    void addDrawObjectNow(const std::shared_ptr<DrawObject>& object);
    void removeDrawObjectNow(const std::shared_ptr<DrawObject>& object);
    void deleteObjectFromScene(const std::shared_ptr<DrawObject>& object);
    void raiseAfterAddition(const std::shared_ptr<DrawObject>& object);
    void bringToFront(const std::shared_ptr<DrawObject>& object);
    void addLoupeNow(const std::shared_ptr<LoupeDrawObject>& loupe);
    void pushUndoEntry(std::shared_ptr<UndoStack::Entry> entry);
    void pushUndoEntryNow(const std::shared_ptr<UndoStack::Entry>& entry);
    void discardUnchangedSnapshot(const std::shared_ptr<DrawObject>& object);
    void removeTopEntriesNow(const std::shared_ptr<DrawObject>& object);
    void setDesktopTextureWithImage(const std::shared_ptr<kit::Image>& image);
    void clearBackgroundTexture();
    void polarTransitionFragment();

    // CanvasCameraOwner.
    void pushPolarTransitionFragment() override;
    void setCameraInteractionEnabled(bool enabled) override;
    void cameraInversionFailed() override;

    void makeSubviews();
    // Runs `work` on the canvas's view side: the main thread for a canvas made there (posted from
    // another thread, and dropped when the canvas went first), else at once on the calling thread, as
    // an off-screen canvas is never shown and its own thread makes, cycles and releases it.
    void onViewSide(std::function<void(MainDrawCanvas&)> work);
    std::shared_ptr<MainDrawCanvas> unownedSelf();
    void publishFrameSize(kit::Size size);
    void reportUndoCount();
    bool inScene(const std::shared_ptr<DrawObject>& object) const;
    // Loupes: the pre-pass into their own buffers and the placed ones on top.
    void refreshLoupes();
    void renderLoupe(LoupeDrawObject& loupe);
    void drawLoupesOnTop();
    // The share of the view the fitted photo covers, for cutting read-backs to the photo.
    kit::Size photoShare() const;

    CanvasCamera cameraUnit { *this };
    CanvasModes modeUnit;
    CanvasReadBack readBackUnit;
    UndoStack undo; // draw thread

    std::unique_ptr<SingleTextureShaderLinker> textureShaderLinker;
    std::unique_ptr<ColorMapTextureShaderLinker> colorMapTextureLinker;
    std::unique_ptr<SingleColorShaderLinker> singleColorShaderLinker;
    std::unique_ptr<LineQuadShaderLinker> lineQuadLinker;
    // From the hand-over of a photo until its texture is made: no frame shows the scene without it.
    std::atomic<bool> photoTexturePending { false };
    // From the start of work prepared in the background (a project's read, a photo's decode) until
    // the draw thread performs it.
    std::atomic<bool> backgroundWorkPending { false };
    // From a successful closing save on (`holdFramesForClose`).
    std::atomic<bool> closing { false };
    unsigned bgImage = 0; // draw thread
    kit::Size bgImageSize; // the photo texture's sides; draw thread
    unsigned viewBackgroundImage = 0; // draw thread
    bool newProjectSaveDue = false; // draw thread: until the new project's first save is taken
    std::atomic<int> photoTextureSide { kMaxTextureSide };
    kit::gl::FrameImage readBackFrame; // draw thread

    mutable std::mutex sceneMutex; // guards the lists and the photo below; written on the draw thread
    DrawObjects objects;
    std::vector<std::shared_ptr<LoupeDrawObject>> loupes;
    DrawObjects toolSelectionStack;
    std::optional<CanvasPhoto> documentPhoto;

    HandleSearch handleSearchUnit { *this };
    ObjectCreation creationUnit { *this };
    LoupePlacement loupeUnit { *this }; // main thread
    CanvasTouches touchesUnit { *this }; // main thread
    // Shared: the recognisers, the sheet and the popup hold it as their delegate, weakly.
    std::shared_ptr<CanvasGestures> gestureUnit = std::make_shared<CanvasGestures>(*this);

    std::shared_ptr<LockerView> padlock;
    std::shared_ptr<kit::Button> trash;
    std::shared_ptr<kit::ActivityIndicatorView> spinner; // main thread
    // From the spinner's start until its removal is asked for; read by the draw thread.
    std::atomic<bool> spinnerShown { false };
    // A canvas made on the main thread is an on-screen one; its view side is the main thread.
    const bool madeOnMain = kit::isMainThread();

    ProjectFile projectFileUnit { *this };
    QuarterTurnRequest quarterTurnUnit { *this }; // main thread
    // Destroyed first: it waits for a running save, which still reaches the project file unit.
    AutosaveSession autosave { *this };
};
