#pragma once

#include "app/canvas/CanvasPhoto.h"
#include "app/canvas/ProjectFile.h"
#include "app/capture/PhotoLibraryPicker.h"
#include "app/capture/QLCameraView.h"
#include "app/filemanager/onboarding/SetupAssistant.h"
#include "app/filemanager/screen/FileManagerViewControllerDelegate.h"
#include "app/foundation/ShellServices.h"
#include "app/shell/VersionMigration.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/ViewController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CanvasClaim;
class CatalogueElement;
class DocumentLibrary;
class FMXml;
class FileManagerViewController;
class PhotoDecode;
class ProjectEditingView;
class ProjectEditingViewController;

namespace kit {
class ActivityIndicatorView;
class Image;
}
class ProjectExports;
class ZipProgressView;

// The root of the navigation stack, made once by the application delegate and kept for the life
// of the process. Its first load writes the first-run defaults and version stamps, then shows the
// first-run setup assistant while "showSetupAsistant" is set (storing NO at once, so an assistant
// cut short by quitting is not shown again), else the file manager screen. The assistant's end
// pushes the file manager screen, releases the assistant 3 s later and registers for
// notifications, which launch left for then.
//
// Entries from outside that arrive before the file manager screen exists are parked and handed on
// once it is shown: documents 1 s later, in the order they came (the same document twice is taken
// once); the latest URL-scheme action 1 s later; the latest home-screen shortcut at once, but only
// when no document is parked (an import wins over a shortcut, which then stays parked). A search
// result tapped before then is dropped: the screen it would open does not exist yet.
//
// It owns the editor while a project is open (MainViewControllerEditor.cpp): the file manager screen
// asks it to open a project, it makes the editor, has the canvas load the file on its draw thread
// and shows the editor (pushed on phones, presented over the file manager on tablets) once the
// photo is ready; when the editor closes it hands the thumbnail and the notes back to the file
// manager screen and releases the editor. An open is refused while any canvas lives, since a canvas
// takes over process-wide state: the refusal logs "sleep" and the file can be tapped again later.
// A read-only project never reaches the catalogue. It registers itself as the canvas's
// `ShellServices`.
// Thread: main, except where a line says otherwise.
class MainViewController final : public kit::ViewController,
                                 public SetupAssistantDelegate,
                                 public FileManagerViewControllerDelegate,
                                 public ShellServices,
                                 public PhotoLibraryPickerDelegate,
                                 public QLCameraViewDelegate {
public:
    ~MainViewController() override;
    void viewDidLoad() override;
    // Keeps the setup assistant over the whole screen; also the file manager screen's report after
    // each of its layout passes.
    void viewDidLayoutSubviews() override;

    // The first-run defaults, written into the standard store.
    static void setDefaultSettings();
    // Makes and pushes the file manager screen, then hands it the parked entries.
    void showFileManager(bool animated);

    // A start without a window serves files from the file manager; the setup assistant waits for
    // the next start with a window. Set before the view loads.
    void startWithoutWindow() { withoutWindow = true; }
    void importFromUrl(const std::string& url);
    void openFromShortcut(const std::string& type);
    void performUrlSchemeAction(const std::string& url);
    void openFromSpotlight(const std::string& identifier);

    // Brings data stored by an older version up to date (VersionMigration), before the file
    // manager screen reads it; parks the rebuild of the local structure it may ask for as the
    // application's own action. The steps, for a caller that runs one alone.
    void upgradeToNewVersion();
    bool upgradeTo500();
    bool upgradeTo505();
    bool upgradeFolderTo505(const CatalogueElement& folder, FMXml& xml);
    bool upgradeTo600();
    std::optional<std::string> catalogueKeptAsideBeforeStart() override;
    std::vector<std::string> projectsLeftBehindBeforeStart() override;

    void setupAssistantWillEnd() override;
    // Takes the setup assistant away for good.
    void releaseStartupAssistantViews();
    // The first-run setup assistant while it is shown; none otherwise.
    const std::shared_ptr<SetupAssistant>& setupAssistant() const { return assistant; }

    // The file manager screen; none before `showFileManager`.
    const std::shared_ptr<FileManagerViewController>& fileManagerController() const { return fileManagerScreen; }
    // The application's document library: opened when the view loads, after the version migration
    // and before any screen; none before.
    const std::shared_ptr<DocumentLibrary>& documentLibrary() const { return library; }

    // Answers to the file manager screen.
    std::int64_t getNumPagesFromFile(const std::string&) override { return 1; }
    // The project rendered off screen on the calling thread (ThumbnailAnswers.cpp); none while the
    // editor is open. The scale, page and overlay flag play no part.
    std::optional<kit::Image> getThumbnailImageFromFile(
        const std::string& path, kit::Size size, double scale, int pageNum, bool withOverlay) override;
    // The notes stored in the project. Thread: any.
    std::optional<std::string> getNoteFromFile(const std::string& path) override;
    // Opens the project at `path` in the editor; always YES. The custom data is not used.
    bool OpenFile(
        const std::string& path, const std::string& title, const std::string& customData, bool readOnly) override;
    // NO while the editor is open or waits for a hidden render to end. Thread: any.
    bool canCreateThumbnail() override { return !isInEditMode.load() && !editorWaits.load(); }
    kit::Value::Array getPreloadedFilesList() override;
    std::optional<kit::Point> centerForFileAtIndex(
        std::int64_t index, kit::Rect pannel, int screenType, int numRows, int numCols) override;
    bool curlThumbnail() override { return true; }
    std::optional<kit::Value::Array> whatsNew(bool all) override;
    std::optional<std::string> getHelpURL(double width, double height) override;

    // The editor's road.
    // Makes and prepares the editor, unless a canvas lives (then it logs "sleep", stops the file's
    // spinner and makes nothing), and then runs `decided`, which finds the editor made or not. A
    // hidden render's canvas (a tile or an export being drawn) is not refused but waited for: the
    // editor is made, and `decided` run, once that canvas is gone, and no thumbnail render starts
    // meanwhile. One request waits at a time; another one meanwhile is refused.
    void goToMainEditingView(bool readonly, std::function<void()> decided);
    // Has the canvas load the project at `path`, read in the background, then open its autosave session.
    void loadProjectEditingViewWithFilePath(const std::string& path);
    // Draw thread: makes the new project at `currentNewDocumentPath` from `photo`, puts the editor
    // into the dimension-line tool and, once the first frame shows the photo, saves the project off
    // the draw thread and opens the autosave session on it. A photo held as its stored segment is
    // saved byte for byte; a held picture is encoded by the save.
    void loadProjectEditingViewWithImage(const std::shared_ptr<CanvasPhoto>& photo);
    // Puts a new project's editor into the dimension-line tool.
    void setupTutorial();
    // Shows the editor, once.
    void presentEditingView();
    // The close: hands the project back when it changed, hides and releases the editor.
    void exitEditModeMain(bool changed);
    // The application is about to become inactive: an open notes page hands its text over.
    void applicationWillResignActive();
    // Set for a project made from a new photo, whose first save enters it in the catalogue.
    void setShouldSaveToFM(bool save) { shouldSaveToFM = save; }
    bool inEditMode() const { return isInEditMode.load(); }
    const std::shared_ptr<ProjectEditingViewController>& openEditorController() const { return editorController; }
    const std::shared_ptr<ProjectEditingView>& openEditorView() const { return editorView; }
    // The full-screen shade while the indicator runs; none otherwise.
    const std::shared_ptr<kit::View>& fullscreen() const { return shade; }

    // ShellServices.
    void startActivityIndicator() override;
    void stopActivityIndicator() override;
    void editingViewInitialized() override { presentEditingView(); }
    void exitEditMode(bool changed) override;
    void autosaveToFileManager() override;
    std::optional<std::string> getNotesFormFM() override;
    void forceNotesSave(const std::optional<std::string>& text) override;
    void rotateToInterfaceOrientation(int) override { }
    std::string currentNewDocumentPath() override { return newDocumentPath; }
    std::string currentNewDocumentName() override { return newDocumentName; }
    // The exports of selected projects (ShareAnswers.cpp); no mail footer is added.
    void sharePrint(const kit::Value::Array& items, kit::Rect rect) override;
    void shareSaveToPhotoLibrary(const kit::Value::Array& items) override;
    void shareMailPdf(const kit::Value::Array& items) override;
    void shareMailImages(const kit::Value::Array& items) override;
    void shareMailProject(const kit::Value::Array& items) override;
    void copyToClipboard(const kit::Value::Array& items) override;
    void shareSMSImages(const kit::Value::Array& items) override;
    void openInPdfFromRect(kit::Rect rect, const std::string& path, const std::string& title) override;
    void openInImageFromRect(kit::Rect rect, const std::string& path, const std::string& title) override;
    // The exports' overlay, composers and open-in menu, made on first use.
    ProjectExports& projectExports();

    // New projects from pictures (NewProjects.cpp). The screen has made the new item at `path`.
    // From the library: one picture opens the editor on it, in its normal form, and enters the
    // catalogue at its first save (a JPEG already in that form is stored byte for byte and decoded,
    // on a worker, only as large as the editor shows it); several become finished project files the
    // screen adopts, without the editor. A picture file from another application ("jpg", "jpeg",
    // "png", "tif", "gif", "bmp", "ico", "xbm", any case) opens the editor as decoded and enters the
    // catalogue when the editor closes changed. Every road that ends without a project tells the screen
    // `openFileCanceled`, so no item is left open.
    bool createFileLoadPhotoFromLibrary(const std::string& path, const std::string& title) override;
    bool createFileFromImportedFile(
        const std::string& path, const std::string& title, const std::string& importedFileUrl) override;
    void photoLibraryPickerDidFinishPickingMediaWithInfo(
        PhotoLibraryPicker& picker, const kit::Value::Array& info) override;
    void photoLibraryPickerDidCancel(PhotoLibraryPicker& picker) override;
    // The library picker while shown; none otherwise.
    const std::shared_ptr<PhotoLibraryPicker>& photoLibraryPicker() const { return picker; }
    // From the camera (CameraRoad.cpp): a denied camera (system 7 on) shows the camera-access alert
    // with the tag 1001 and ends the request; otherwise the camera view slides up over the whole
    // screen, and slides down again when it hands over a photo (whose normal form opens the editor,
    // entering the catalogue at its first save) or closes (the request ends without a project).
    bool createFileTakePhoto(const std::string& path, const std::string& title) override;
    void qlCameraViewPhotoTaken(QLCameraView& view, const std::optional<kit::Image>& photo,
        const std::optional<ARMeasureResult>& objects) override;
    void qlCameraViewClose() override;
    // The camera view while shown; none otherwise.
    const std::shared_ptr<QLCameraView>& cameraView() const { return camera; }
    // The download or import overlay while shown; none otherwise.
    const std::shared_ptr<ZipProgressView>& progressView() const { return progress; }

private:
    // Opens the editor on a new photo: its first save writes the project at `newDocumentPath`.
    // `objects`: the camera's measured lines, for the canvas's `createObjects`.
    void openEditorOnPhoto(const CanvasPhoto& photo, const std::optional<kit::Value::Array>& objects = std::nullopt);
    // The same for a photo segment kept as it came, whose decode (for the editor canvas's texture)
    // runs while the editor is made and makes its context; a photo that then does not decode closes
    // the editor unsaved and ends the request.
    void openEditorOnStoredPhoto(const std::shared_ptr<PhotoDecode>& photo);
    // Makes the editor for a new photo (once a hidden render has ended, see `goToMainEditingView`),
    // starts its busy indicator and runs `opened`; when the editor was refused, shows the busy alert
    // and ends the request instead.
    void openEditorForNewPhoto(std::function<void()> opened);
    void closeEditorOnUnreadablePhoto();
    // The editor itself, made under `claim` (see `goToMainEditingView`).
    void makeEditingView(bool readonly, std::unique_ptr<CanvasClaim> claim);
    // The last canvas is gone: the waiting editor is asked for again, then the file manager's
    // thumbnails the editor's canvas held back.
    void canvasGone();
    // Slides the camera view down and lets it go; then `done`.
    void dismissCameraView(std::function<void()> done);
    // Turns a phone back to the file manager's orientation, which the camera or picker may have left.
    void restoreFileManagerOrientation();
    void pickOne(const kit::Value& item);
    void pickSeveral(const kit::Value::Array& items);
    void showProgress(kit::Rect frame, const char* image, kit::View& parent);
    void setProgress(double percent, std::string_view key);
    void fadeOutProgress();
    // Draw thread: the opened project is loaded into the registered canvas.
    void openedProjectLoaded(ProjectFile::LoadResult loaded);
    bool editorReadonly() const;
    void writeFirstRunStamps();
    void replayParkedDocuments();
    void showSetupAssistantPages();
    VersionMigration& versionMigration();

    // Before the screen: the screen holds it too, and goes first.
    std::shared_ptr<DocumentLibrary> library;
    std::shared_ptr<FileManagerViewController> fileManagerScreen;
    std::vector<std::string> importFromUrls; // parked documents, oldest first
    std::optional<std::string> urlScheme;
    bool urlSchemeIsOwn = false; // the parked action is the migration's, not one from outside
    std::unique_ptr<VersionMigration> migration;
    std::optional<std::string> openFromShortcutKey;
    std::shared_ptr<SetupAssistant> assistant;
    bool showSetupAssistant = false; // the assistant was started at this launch
    bool withoutWindow = false;

    std::optional<kit::NotificationCenter::ObserverId> resignObserver;
    std::optional<kit::NotificationCenter::ObserverId> canvasGoneObserver;
    std::shared_ptr<ProjectEditingViewController> editorController;
    std::shared_ptr<ProjectEditingView> editorView;
    std::atomic<bool> isInEditMode = false;
    // An editor asked for while a hidden render drew, made once the render's canvas is gone.
    struct WaitingEditor {
        bool readonly = false;
        std::function<void()> decided;
    };
    std::optional<WaitingEditor> waitingEditor;
    std::atomic<bool> editorWaits = false; // set while `waitingEditor` is, read by thumbnail passes

    bool shouldSaveToFM = false;
    std::string newDocumentPath;
    std::string newDocumentName;
    std::shared_ptr<kit::View> shade;
    std::shared_ptr<kit::ActivityIndicatorView> activitiIndicator;
    std::shared_ptr<ProjectExports> exports;
    std::shared_ptr<PhotoLibraryPicker> picker;
    std::shared_ptr<ZipProgressView> progress;
    std::shared_ptr<QLCameraView> camera;
};
