#pragma once

#include "app/filemanager/browser/FMDisplayView.h"
#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/browser/FMRenameItemViewDelegate.h"
#include "app/filemanager/browser/FMSearchFilesView.h"
#include "app/filemanager/browser/ZEBItemsView.h"
#include "app/filemanager/lock/FMPasswordDelegate.h"
#include "app/filemanager/onboarding/FMAskForRating.h"
#include "app/filemanager/onboarding/FMConnectionTutorials.h"
#include "app/filemanager/onboarding/FMWhatsNew.h"
#include "app/filemanager/onboarding/HintView.h"
#include "app/filemanager/screen/FMToolbar.h"
#include "app/filemanager/screen/FMTransferView.h"
#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/filemanager/screen/FileManagerViewControllerDelegate.h"
#include "app/filemanager/screen/FolderThumbnailWorker.h"
#include "app/filemanager/screen/LibraryTiles.h"
#include "app/filemanager/screen/ThumbnailRequest.h"
#include "app/filemanager/settings/FMSettings.h"
#include "app/foundation/CustomPageControl.h"
#include "app/foundation/FMPopup.h"
#include "app/library/DocumentLibrary.h"
#include "app/library/DocumentThumbnailWorker.h"
#include "kit/devices/Biometrics.h"
#include "kit/devices/OpenInMenu.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileManagerNotes;
class FileManagerPromotion;
class FileManagerRename;
class CloudSynchroniser;
class FileManagerSharing;
class FileServer;
class ScreenCloudSide;
class ScreenLinkSide;
class ScreenCloudLogin;
class ScreenCloudPanels;
class ScreenCloudProfile;

// The file manager screen: made once by the root controller (its delegate, held weakly), pushed and
// kept for the life of the process. It shows and edits the application's document library, which
// the shell opened before it, follows the library's change feed with its tiles, and copies the
// sample projects in once per installation; the view shows the tool bar, the file pane (a paged
// grid or a list of the open folder, page 0 being the search page) and the folders bar with the
// band under it. Outside entries (documents, URL actions, shortcuts, search results) are parked in
// their fields until the screen acts on them.
//
// Lookups by key answer records (`FolderItem`, `FileItem`), which carry no view: the record of the
// tile on screen when there is one, else one built from the library's live catalogue. They are
// asked on the library's thread (main) like the library itself; work on another thread posts its
// question there.
// Thread: main, except `isBackground`, the thumbnail requests and the page-curl dressing (any
// thread); the loaded-tile lookups answer none on another thread.
class FileManagerViewController final : public kit::ViewController,
                                        public FMToolbarDelegate,
                                        public ZEBItemsViewDelegate,
                                        public FMWhatsNewDelegate,
                                        public HintViewDelegate,
                                        public FMAskForRatingDelegate,
                                        public FMTransferViewDelegate,
                                        public FMSearchFilesViewDelegate,
                                        public FMPopupDelegate,
                                        public kit::ActionSheetDelegate,
                                        public kit::DocumentInteractionDelegate,
                                        public FMPasswordDelegate,
                                        public FMDisplayViewDelegate,
                                        public FMConnectionTutorialsDelegate {
public:
    // `library` is the application's document library, which the screen shows and edits.
    static std::shared_ptr<FileManagerViewController> create(
        std::weak_ptr<FileManagerViewControllerDelegate> delegate, std::shared_ptr<DocumentLibrary> library);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }
    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void updateTheme();
    // Tutorials (FileManagerTutorials.cpp): type 0 Mac, 1 Windows, 2 the explainer, over the screen;
    // while one shows the interface turns freely.
    void showConnectionTutorial(int type);
    void connectionTutorialWillClose(FMConnectionTutorials& tutorial) override;
    // The one way the screen adds a view to its root view: the overlays stay on top.
    void addSubview(const std::shared_ptr<kit::View>& view);
    void bringSubviewToFront(const kit::View& view);

    // Outside entries (FileManagerEntries.cpp): each acts at once, or waits in its field while the
    // password shade is up; `entrySide` also keeps the system search index.
    void importFromUrl(const std::string& url);
    void openFromShortcut(const std::string& type);
    // `ownAction`: asked for by the application itself (the version migration), so performed
    // without the confirmation an action from outside needs.
    void performUrlSchemeAction(const std::string& url, bool ownAction = false);
    void openFromSpotlight(const std::string& identifier);
    const std::optional<std::string>& parkedImportUrl() const { return parked.importFromUrl; }
    const std::optional<std::string>& parkedUrlScheme() const { return parked.urlScheme; }
    bool parkedUrlSchemeIsOwn() const { return parked.urlSchemeIsOwn; }
    const std::optional<std::string>& parkedSpotlightKey() const { return parked.openFromSpotlightKey; }
    const std::optional<std::string>& parkedShortcutKey() const { return parked.openFromShortcutKey; }
    FileManagerEntries& entrySide() { return *entries; }

    // Catalogue and lookups.
    FMXml& getXMLTree() override { return library->catalogue(); }
    DocumentStore& documentStore() { return library->store(); }
    DocumentLibrary& documentLibrary() override { return *library; }
    std::optional<FolderItem> getFolderWithKey(int key);
    std::shared_ptr<FMFolderView> getLoadedFolderWithKey(int key);
    std::optional<FileItem> getFileWithKey(int fileKey, int folderKey);
    std::shared_ptr<FMFileView> getLoadedFileWithKey(int fileKey, int folderKey);
    // The picture of a document of the open folder; none for a missing or damaged file.
    std::optional<kit::Image> getThumbanilForFile(int fileKey, int folderKey);
    bool isBackground() const;

    // Loading.
    void loadRootFolders();
    void loadFiles(int key);
    // Rebuilds the folders bar as the path to `folder` and opens it there.
    void loadSubFolders(const std::shared_ptr<FMFolderView>& folder);
    void closeFolder();
    // Opens the tile of the folders bar nearest `tile` (the open folder's, just closed) that the
    // user keeps: before it, else after it.
    void openNeighbourInBar(ZEBItemView& tile);
    // The catalogue was replaced by a newer one (`previous` is the one the views were built from):
    // the folders bar takes the new roots when they changed, and the file pane is reloaded when the
    // open root's content changed. Nothing happens when neither did.
    void updateFolders(const CatalogueTree& previous);
    // Opens a folder in the file pane: the tool-bar title, its items, the add arrow and the band.
    // (The data member `openFolder` is the open folder's tile, hence the longer name.)
    void openFolderItem(const std::shared_ptr<FMFolderView>& folder);
    // Opens a folder by key, through the folders bar when it shows it, and pages to and opens its
    // document `fileKey` when that is above 0; else pages to the first page after the search page.
    void openSearchItem(std::int64_t fileKey, std::int64_t folderKey) override;
    bool opensSearchItems() const override { return true; }
    // The bouncing arrow pointing at the add button; it shows only when nothing stands in the way.
    void showTapToAddButton();
    void hideTapToAddButton();
    // Thumbnails (FileManagerThumbnails.cpp). Requests wait in arrival order and are worked off in
    // the background one at a time. Each pass is handed its request with the catalogue as the main
    // thread holds it then, and posts what it made back to the main thread, which takes it in where
    // the document or folder still exists and starts the next pass; no pass waits for the main
    // thread. A request from the main thread returns none at once; one from another thread waits
    // for the picture of the pass that processes it (none once the main loop has ended). A
    // processed document request asks for its folder, a folder request for its first children and
    // its parent.
    std::optional<kit::Image> createThumbnailForFileWithKey(int fileKey, int folderKey);
    std::optional<kit::Image> createThumbnailForFile(const FileItem& file, const FolderItem& folder);
    std::optional<kit::Image> createThumbnailForFile(const FileItem& file, int folderKey);
    std::optional<kit::Image> createThumbnailForFolder(
        const FolderItem& folder, double scale, bool withOverlay, bool overwrite);
    std::optional<kit::Image> createThumbnailForFolderWithKey(
        int key, int maxFilesInFolder, int numLevels, bool overwrite);
    std::optional<kit::Image> createThumbnail(const ThumbnailRequest& request);
    // Main thread: no request waits and no pass runs; what the passes named is written.
    bool thumbnailWorkerIdle() const;
    // Main thread, at the process's end: drops the requests that wait, starts no pass any more and
    // returns once the pass that runs has been taken in, so that no document is drawn as the process
    // exits.
    void endThumbnailPasses();
    // Main thread: documents could not be drawn while the editor held the canvas; now that no canvas
    // lives, their requests wait again.
    void canvasReleased();
    // Rendering (FileManagerThumbnailRendering.cpp): renders of one picture, not stored unless said,
    // prepared on the main thread with what they read of the catalogue and run by the caller on a
    // background thread. A document's dressed thumbnail (of the open folder without a key).
    using ThumbnailRender = FMRenameItemViewDelegate::ThumbnailRender;
    ThumbnailRender createThumbnailFromFile(const FileItem& file, int folderXmlKey, double scale, bool withOverlay);
    ThumbnailRender createThumbnailFromFile(const FileItem& file, double scale, bool withOverlay);
    // A folder's picture from its first four children; stored, and named in the catalogue once the
    // render is done, below scale 1.1. None for roots, key 0, and while a document child lacks its
    // thumbnail.
    ThumbnailRender createThumbnailForFolder_(const FolderItem& folder, double scale, bool withOverlay);
    // The page-curl dressing of a rendered page, 120 × 100 points times `scale`.
    std::optional<kit::Image> postProcessThumbnailFromImages(const kit::Image& firstPage,
        const std::optional<kit::Image>& secondPage, int numPages, int curlAngle, kit::Size size, double scale);
    // The page curled at `curlAngle` degrees (0: a random angle); none in the background.
    std::optional<kit::Image> curlThumbnail(
        const kit::Image& image, const std::optional<kit::Image>& nextPage, kit::Size size, int curlAngle);
    // The life cycle (FileManagerActivation.cpp). With the application lock in force (the
    // "usePasswordLock" switch and a stored "appPassword"), each return from the background covers
    // the top screen with the shade until the user unlocks, by biometrics or the password view; the
    // activation pass then runs, as it does at every activation without the lock. A second
    // activation without a resign in between does nothing.
    void appDidBecomeActive();
    void appWillResignActive();
    void appDidEnterBackground();
    void appWillEnterForeground();
    void appWillTerminate();
    void addPasswordShade();
    void fmPasswordValidated() override;
    void initOnAppDidBecomeActive();
    const std::shared_ptr<kit::View>& passwordPanel() const { return passwordView; }
    bool asksForPassword() const { return askForPassword; }
    ~FileManagerViewController() override;

    // Network sharing's hooks (FileManagerSharing): sharing runs while "wifiDriveEnabled" is on and
    // "parentMode" off; the settings screen reports changes of those keys and "windowsWorkgroup".
    void startServer();
    void stopServer();
    void fileOrDirChanged();
    void settingChanged(const std::string& name, const kit::Value& customData = {});
    FileManagerSharing& sharingHooks() { return *sharing; }
    // The running sharing controller, none while sharing is off.
    FileServer* fileServer() const;

    // File operations: the library changes the disk and the catalogue as the user's own, the tiles
    // follow its feed.
    // Only paste writes the catalogue; the other operations' callers write it once done.
    bool deleteFileWithKey(int fileKey, int folderKey);
    bool deleteFolderWithKey(int folderKey);
    // The tile takes the document's new title, disk name, thumbnail name and key.
    bool moveFile(FMFileView& file, const FolderItem& fromFolder, const FolderItem& toFolder);
    bool moveFile(FMFileView& file, const FolderItem& toFolder);
    int copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations);
    int copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations);
    int duplicateSubFolder(const FolderItem& folder);
    std::optional<std::string> moveSubFolder(const FolderItem& folder, const FolderItem& toFolder);
    std::optional<std::string> moveSubFolder(
        const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex);
    void pasteFromClipboardToFolder(int folderKey);
    std::uint64_t getRealAvailableStorageSpace() const { return library->getRealAvailableStorageSpace(); }
    std::uint64_t getTotalStorageSpace() const { return library->getTotalStorageSpace(); }
    // The bytes of the documents the screen has seen arrive, less those it deleted; a file whose
    // size cannot be read changes nothing.
    void fileAddedToDocumentsFolder(const std::string& path);
    void documentBytesRemoved(std::uint64_t bytes);
    std::uint64_t sizeOfFiles() const { return storageTotal; }
    // Items cut or copied, and whether they were cut (`kClipboardCut`).
    kit::Value::Array& clipboard() { return library->clipboard(); }
    int clipboardState() const { return library->clipboardState(); }
    void setClipboardState(int state) { library->setClipboardState(state); }

    // Handing documents to the editor (the root controller) and taking them back. While a document
    // is with the editor it is the opened item; every hand-back works on it and on the open folder,
    // and does nothing without one. A new document's item stays out of the catalogue and the pane
    // until the first hand-back that finds it missing from the pane. A catalogue change that cannot
    // be made or written is undone, with the item put back as it was (a new one taken out of the
    // pane), so that catalogue, pane and disk agree.
    //
    // A new document item for `title` (none or empty: the default name of the open folder): its
    // disk name is free in the open folder and ends in `extension`, its title is that name without
    // extension; position key 0, modified now, no catalogue key, the empty thumbnail frame.
    std::shared_ptr<FMFileView> createNewFileWithTitle(
        const std::optional<std::string>& title, const std::string& extension);
    // Hands a document to the editor, unless an editor is open or its thumbnail has not arrived.
    void openFile(const std::shared_ptr<FMFileView>& file);
    void openPackageFolder(const std::shared_ptr<FMFolderView>& folder);
    // New-document roads, each with an item from `createNewFileWithTitle`; a road the delegate does
    // not take leaves no opened item.
    void openFileTakePhoto(const std::shared_ptr<FMFileView>& file);
    void openFileRecordVideo(const std::shared_ptr<FMFileView>& file);
    void openFileLoadPhotoFromLibrary(const std::shared_ptr<FMFileView>& file);
    void openFileGetLastPhoto(const std::shared_ptr<FMFileView>& file);
    void openFileCreateFromImportedFile(const std::shared_ptr<FMFileView>& file, const std::string& importedFileUrl);
    // The editor saved (the first save of a new document, or its notes).
    void autosaveCurrentFile(const std::optional<std::string>& title, const std::optional<std::string>& note);
    // The editor closed: `updated` when the document changed; the first page is its new picture.
    void updateCurrentFile(bool updated, const std::optional<kit::Image>& firstPage,
        const std::optional<kit::Image>& secondPage, std::int64_t numPages, const std::optional<std::string>& title,
        const std::optional<std::string>& note, const std::optional<std::string>& customData);
    void openFileCanceled();
    // The editor closed without a change to hand back: the document is the cloud's to update again.
    void closeCurrentFileUnchanged();
    // Adopts a document file the editor side made at `path` into the open folder under a free name
    // for `title`; none when the file could not be moved in or entered (the file then stays where
    // it was).
    std::shared_ptr<FMFileView> addNewFile(
        const std::string& path, const std::optional<kit::Image>& thumbnail, const std::string& title);
    // The spinner over the opened item while the editor loads.
    void startActiviyIndicatorOnCurrentFile();
    void stopActiviyIndicatorOnCurrentFile();
    std::optional<std::string> getCurrentFileNote() const;
    const std::shared_ptr<ZEBItemView>& openedItem() const { return opened; }
    const std::shared_ptr<kit::ActivityIndicatorView>& openFileActivityIndicator() const { return openFileSpinner; }

    // The open folder's documents, for the screen's sides. The key of the open folder, 0 with none.
    int openFolderKey() const;
    std::optional<std::string> fullPathInOpenFolder(const FMFileView& file) const;
    std::optional<std::string> fullPathInOpenFolder(const FileItem& file) const;
    bool inFilesPane(const ZEBItemView& item) const;
    // Puts a new document's tile into the file pane and has the library enter it in the catalogue and
    // write it; a document the library cannot enter leaves neither (false).
    [[nodiscard]] bool enterNewDocument(const std::shared_ptr<FMFileView>& file);
    // The note the delegate reads from a document file; none without a delegate.
    std::optional<std::string> noteFromFile(const std::string& path) const;
    // The library gives the opened document's entry the tile's values and writes the catalogue (the
    // cloud hash only `withHash`); when either fails the entry, the tile and a renamed file go back to
    // `before` (false).
    [[nodiscard]] bool storeCatalogueEntry(FMFileView& file, const FileItem& before, bool withHash);
    // The library gives the document a free disk name for `title` in the open folder and moves its
    // file there; the tile takes the new name and title. False (logged) when no name is free or the
    // move fails.
    [[nodiscard]] bool renameOpenedFile(FMFileView& file, const std::string& title);
    // The open folder's composed picture no longer shows its first documents.
    void dropOpenFolderThumbnail();

    // Layout.
    void layoutFolderIndicatorAnimated(bool animated);
    void updateContentSizeOfItemsView(ZEBItemsView& container);
    // The file pane's rectangle below the tool bar and above the band, at the origin.
    kit::Rect pannelRect() const;
    void setDisplayType(int type) { displayType = type; }
    // Sorts the pane: 0 the catalogue's order, 1 by title, 2 by modification date; direction 0
    // ascending, 1 descending. Both are kept for every folder.
    void orderBy(int order, int direction);

    // Selection and paging.
    // The title and edit buttons for the selection; only in the tool bar's edit state.
    void updateToolbarTitle();
    std::string getSelectionDescription();
    // "%d Files, %d Folders" for usage events.
    std::string getNonLocalizedSelectionDescription();
    void updateNumPages();
    std::int32_t getPageOfItem(const ZEBItemView& item) const;
    // The pending confirmation: 4 delete, 7 duplicate, 0 none.
    int actionState() const { return pendingAction; }
    void setActionState(int state) { pendingAction = state; }
    // The add menu's picture choices: 9 takes a photo, 11 imports from the library; each makes a new
    // document item and, 0.3 s later (the menu has faded), starts its road. Other codes do nothing.
    void addMenuChoice(int code);

    // A file pane tile showing the document; one showing the sub-folder with its child count.
    std::shared_ptr<FMFileView> makeFileTile(const FileItem& item);
    std::shared_ptr<FMFolderView> makeSubFolderTile(const CatalogueElement& element, int index);
    // The tile shows the document's thumbnail file, else the empty frame while one is made.
    void setFileThumbnail(FMFileView& tile, const FileItem& item, int folderKey);
    // The tile's composed picture read from its thumbnail file; false when it has none.
    bool setSubFolderPicture(FMFolderView& tile, const CatalogueElement& element);

    // The parts, for the root controller and tests.
    FMToolbar& toolbar() { return *toolbarView; }
    kit::ImageView& statusBarBackground() { return *statusBarBG; }
    // Whether the views are built (the panes exist).
    bool panesBuilt() const { return filesPane != nullptr; }
    ZEBItemsView& filesView() { return *filesPane; }
    ZEBItemsView& foldersView() { return *foldersBar; }
    kit::View& foldersBackgroundView() { return *band; }
    kit::ImageView& folderIndicator() { return *folderMarker; }
    kit::ImageView& animatedArrow() { return *arrow; }
    CustomPageControl& pageControl() { return *pageDots; }
    const std::shared_ptr<FMFolderView>& folder() const { return openFolder; }
    kit::ImageView& bandMiddlePiece() { return *footMiddle; }
    kit::View& searchShadeView() { return *searchShade; }
    FMSearchFilesView& searchFilesPage() { return *searchFilesView; }
    kit::ActivityIndicatorView& activityIndicatorView() { return *activityIndicator; }
    // Panels shown over the screen, each set by what shows it and cleared when it goes; while one
    // is there the add arrow stays away.
    std::shared_ptr<kit::View>& passwordShadeView() { return passwordShade; }
    std::shared_ptr<kit::View>& connectionTutorialsView() { return connectionTutorials; }
    std::shared_ptr<kit::View>& koofrLoginPanel() { return koofrLoginView; }
    std::shared_ptr<kit::View>& koofrUserSettingsPanel() { return koofrUserSettings; }
    std::shared_ptr<kit::View>& linksPanel() { return linksView; }
    // The keys of the thumbnail requests waiting, oldest first.
    std::vector<std::string> thumbnailRequests() const;
    // Thumbnail reads handed to the background whose result has not come back to the main thread.
    int pendingThumbnailReads() const { return pendingReads; }

    // The tool bar's messages.
    // Closes an open confirmation sheet, else opens the add menu; remembers that the button was used.
    void onToolbarAdd(kit::Button& button) override;
    void onToolbarBrivola(kit::Button& button) override;
    // The cross-promotion side (FileManagerPromotion).
    FileManagerPromotion& promotion() { return *promotionSide; }
    void viewDidAppear(bool animated) override;
    void onToolbarEdit(kit::Button& button) override;
    void onToolbarDone(kit::Button& button) override;
    void onToolbarCancel(kit::Button& button) override;
    void onToolbarCancelSearch(kit::Button& button) override;
    // The settings screen's tool-bar buttons (FileManagerSettings.cpp).
    void onToolbarCloseSettings(kit::Button&) override;
    void onToolbarBackSettings(kit::Button&) override;
    void onToolbarSaveSettings(kit::Button&) override;
    // Slides the settings screen up below the tool bar.
    void openSettings();
    void showPathExtensionsChanged();
    const std::shared_ptr<FMSettings>& settings() const { return settingsView; }
    void onToolbarTrash(kit::Button& button) override;
    void onToolbarShare(kit::Button& button) override;
    void onToolbarClipboard(kit::Button& button) override;
    void onToolbarCopyIndicator(kit::Button& button) override;
    void onToolbarCloudIndicator(kit::Button& button) override;
    void searchFieldChanged(kit::TextField& field) override;
    void toolbarStateChanged(int state) override;
    bool isEditingLocked() override;

    // Edit mode: the tool bar's edit state with both panes' tiles wobbling. Entering it is refused
    // in parent mode (which tells the user why); leaving it (Done, a confirmed sheet, a share
    // command) stops the wobble and puts the folder's title back.
    void enterEditMode();
    void leaveEditMode();
    // The restricted parent mode; when on, the user is told that the action is not allowed.
    bool parentMode();
    // One wobble step of every tile of the file pane, and of the folders bar.
    void onWobble();
    void onWobbleFolders();
    bool filesWobbling() const { return wobbleTimer != nullptr; }
    // The tool bar of the open folder: edit mode's with the selection's title while the files
    // wobble, else the normal one with the folder's title.
    void showBrowsingToolbar();
    // The tool bar after a cloud panel closed: an open rename panel's state before, else browsing.
    void restoreToolbarAfterPanel();
    bool foldersWobbling() const { return wobbleTimerFolders != nullptr; }
    // The confirmations of delete and duplicate: `anchor` is where a tablet's popover points.
    void confirmDelete(kit::Rect anchor);
    void onToolbarDuplicate();
    std::shared_ptr<kit::ActionSheet> confirmationSheet() const { return actionSheet.lock(); }
    void actionSheetDidDismissWithButtonIndex(kit::ActionSheet& sheet, int buttonIndex) override;
    // The new-folder tile at the end of the folders bar while editing a sub-folder.
    const std::shared_ptr<FMFolderView>& newFolderTile() const { return addNewFolder; }
    // The popups' choices.
    void fmPopupDidDismissWithButton(FMPopup& popup, int button) override;
    // The open-in menu offering a copy of a project file; the copy goes when the menu does.
    const std::shared_ptr<kit::OpenInMenu>& openInMenuShown() const { return openInMenu; }
    void documentInteractionControllerWillBeginSendingToApplication(
        kit::OpenInMenu& menu, const std::string& application) override;
    void documentInteractionControllerDidEndSendingToApplication(
        kit::OpenInMenu& menu, const std::string& application) override;
    void documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu& menu) override;

    // The containers' questions.
    bool isEditingLockedFor(ZEBItemsView& container) override;
    // Dragging and dropping (FileManagerDragAndDrop.cpp).
    void itemsViewBeganDraggingItems(ZEBItemsView& container) override;
    std::int64_t itemsViewGetCenterKey(ZEBItemsView& container, kit::Point point) override;
    void itemsViewWillChangeKey(ZEBItemsView& container, ZEBItemView& item, std::int64_t key,
        ZEBItemView* overSubFolder, kit::Point touchOffset) override;
    kit::Point itemsViewCenterForKey(ZEBItemsView& container, std::int64_t key) override;
    void itemsViewLayoutItem(ZEBItemsView& container, ZEBItemView& item) override;
    void itemsViewDidLayoutItems(ZEBItemsView& container) override;
    void itemsViewPageChanged(ZEBItemsView& container, std::int64_t page) override;
    bool itemsViewStoppedDraggingItems(ZEBItemsView& container, const ItemViews& items, std::int64_t key) override;
    void itemsViewInsertItemAnimationDidStop(ZEBItemsView& container, ZEBItemView& item) override;
    void itemsViewDeleteSelectedItemsAnimationDidStop(ZEBItemsView& container, const ItemViews& removed) override;
    void itemsViewOpenItem(ZEBItemsView& container, ZEBItemView& item) override;
    bool itemsViewDeleteItem(ZEBItemsView& container, ZEBItemView& item) override;
    bool itemsViewDuplicateItem(ZEBItemsView& container, ZEBItemView& item) override;
    void itemsViewBeginRenameItem(ZEBItemsView& container, ZEBItemView& item) override;
    // The rename and create panel's side of the screen (FileManagerRename.cpp).
    FileManagerRename& renameHandling();
    void itemsViewDidScrollTo(ZEBItemsView& container, std::int64_t offset) override;
    void scrollViewWillScrollTo(kit::ScrollView& list, kit::Point target) override;
    void itemsViewItemWasSelected(ZEBItemsView& container, ZEBItemView& item) override;
    void itemsViewItemWasDeselected(ZEBItemsView& container, ZEBItemView& item) override;
    void searchItems(ZEBItemsView& container) override;
    void itemsViewMoveItem(
        ZEBItemsView& container, ZEBItemView& item, std::int64_t fromIndex, std::int64_t toIndex) override;
    // The library writes the catalogue; a failure reaches the user through its feed.
    void writeXmlFile() override { static_cast<void>(library->writeCatalogue()); }
    void stopWobbling(ZEBItemsView& container) override;
    // A document's note opens as a notepad turned over from its icon (FileManagerNotes).
    void openNote(ZEBItemView& item) override;
    FileManagerNotes& noteFlip() { return *notes; }
    void itemsViewLayoutItemForSubfolderIcon(ZEBItemsView& container, ZEBItemView& item) override;
    bool canMoveItems(ZEBItemsView& container) override;
    void itemsViewDidBeginDraggingItems(ZEBItemsView& container) override;
    void itemsViewDidEndDraggingItems(ZEBItemsView& container) override;
    // The ends of a taken drop's animation: the tiles moved into a bar folder or a sub-folder.
    void dropFilesToFolderAnimationDidStop(const ItemViews& dropped);
    void dropFilesToSubFolderAnimationDidStop(const ItemViews& dropped);

    // Display and sort (FileManagerDisplay.cpp): the panel over the grid shown by a swipe down and
    // hidden by a swipe up; in the list it heads the rows. The choice holds for every folder.
    void showDisplayControlls();
    void hideDisplayControlls();
    void changeDisplayTo(std::int32_t type, std::int32_t order, std::int32_t direction, bool animated) override;
    // Where a new document belongs in the sorted pane; 0 in the catalogue's order.
    std::int64_t getSortedItemPosition(ZEBItemView& item);
    // The slot of a tile new to the pane: its place in the order shown, `catalogueKey` while the pane
    // shows the catalogue's order.
    std::int64_t keyForNewTile(ZEBItemView& tile, std::int64_t catalogueKey);
    // A tile of the pane whose title or date changed moves to its place in the order shown; in the
    // catalogue's order it stays where it is.
    void keepInOrder(const std::shared_ptr<ZEBItemView>& tile);
    const std::shared_ptr<FMDisplayView>& displayView() const { return displayPanel; }
    int getDisplayType() const { return displayType; }
    int getOrderBy() const { return sortOrder; }
    int getOrderDirection() const { return orderDirection; }
    kit::SwipeGestureRecognizer* swipeDownRecognizer() const { return swipeDown.get(); }
    kit::SwipeGestureRecognizer* swipeUpRecognizer() const { return swipeUp.get(); }
    bool itemsViewIsItemLocked(ZEBItemsView& container, ZEBItemView& item) override;
    // The cloud panels over the screen (FileManagerCloudPanels.cpp): the members panel of a folder.
    bool openKoofrShareViewForItem(ZEBItemView& item) override;
    void closeKoofrShareView();
    ScreenCloudPanels& cloudPanels();
    bool isLoggedInToKoofr() override;
    // The link panel of a document or folder below the tool bar (FileManagerLinks.cpp); false when
    // none opens. Done in the tool bar closes it.
    bool openKoofrLinksViewForItem(ZEBItemView& item);
    void closeKoofrLinksView();

    // The placeholder of a document without a readable thumbnail (also the search page's), and the
    // end of editing in the tool bar's field when the results scroll.
    std::optional<kit::Image> getEmptyThumbanilImage() override;
    void resignSearchFieldAsFirstResponder() override;

    // The cloud synchroniser the screen owns and the screen's side of it (FileManagerCloud*.cpp).
    CloudSynchroniser& cloudSynchroniser();
    ScreenCloudSide& cloudSide() { return *cloud; }
    // The cloud sign-in panel over the screen, on its new-account page when asked
    // (FileManagerCloudLogin.cpp); nothing when it is up already.
    void showKoofrLogin(bool preferCreate);
    ScreenCloudLogin& cloudLoginSide();
    // The cloud profile panel over the screen, filled from the cloud client
    // (FileManagerCloudProfile.cpp); nothing when it is up already.
    void showKoofrUserSettings();
    ScreenCloudProfile& cloudProfileSide();
    // Synchronisation of a shared folder switched on or off (the sync options of the rename panel).
    void synchFolder(const std::shared_ptr<FMFolderView>& folder, bool synch);

    // The alerts of what a file operation could not do: the item it failed on, the folder that was
    // to be pasted into itself, a catalogue that could not be written.
    void operationFailed(const std::string& title);
    void unableToPaste(const std::string& title);
    void catalogueNotSaved();

    // Engagement: the what's-new pager, the one-time hints and the rating schedule.
    // The what's-new pages not seen yet, over the screen, faded in; nothing without pages.
    void loadWhatsNew();
    void whatsNewDidClose(FMWhatsNew& pager) override;
    // Once per installation each, in the grid: a tip on renaming a document back from the editor,
    // and on sharing a renamed folder; each points at its item and moves with it, to the item's new
    // tile when the pane is filled again, and closes when the pane no longer shows the item.
    void showRenameHintForFile(const std::shared_ptr<ZEBItemView>& file);
    void showShareHintForFile(const std::shared_ptr<ZEBItemView>& item);
    void placeHints();
    void closeHints();
    void hintViewWillClose(HintView& hint) override;
    // Asks for a rating when the schedule says so: YES when the own prompt appears 1 s later.
    bool showAskForRatings();
    void askForRatingViewWillClose() override;
    void presentMailComposer(std::shared_ptr<kit::ViewController> composer) override;
    // After the editor handed a changed document back: the rating prompt once a new document has
    // been catalogued, else (in the grid) the rename tip for its item 1 s later.
    void afterHandBackEngagement(const std::shared_ptr<FMFileView>& file);
    bool canAskForRating() const { return askForRatingDue; }
    void setCanAskForRating(bool due) { askForRatingDue = due; }
    const std::shared_ptr<HintView>& renameHint() const { return renameHintView; }
    const std::shared_ptr<HintView>& cloudShareHint() const { return cloudShareHintView; }
    const std::shared_ptr<FMAskForRating>& askForRating() const { return askForRatingView; }
    std::shared_ptr<FMWhatsNew> whatsNew() const { return std::dynamic_pointer_cast<FMWhatsNew>(whatsNewView); }
    // The document archive and the catalogue repair. One transfer runs at a time: another asked for
    // meanwhile is refused (logged). The repair covers the screen until it shows "File index rebuilt".
    void startArchiveExport();
    void startArchiveImport(const std::string& path);
    void createArchiveComplete() override;
    void extractArchiveComplete() override;
    const std::shared_ptr<FMTransferView>& transferViewShown() const { return transferView; }
    void rebuildLocalFileStructure();

    FileManagerViewController(
        std::weak_ptr<FileManagerViewControllerDelegate> delegate, std::shared_ptr<DocumentLibrary> library);

private:
    void initialise();
    // Observes the application's notifications and runs the first activation, at the end of view
    // building.
    void activateOnViewLoad();
    void observeApplication();
    void stopObservingApplication();
    // The view of the navigation stack's top controller or what it presents: this screen, or the
    // editor over it.
    kit::View& topView();
    void showPasswordView();
    void biometricReply(kit::BiometricResult result);
    // Takes the library's operation reports and its feed's tile changes; names new documents after
    // the open folder.
    void attachLibrary();
    void copyPreloadedFiles();
    void copyPreloadedFile(const kit::Value& record, int folderKey, const std::string& modified);
    void buildBand();
    void tellDamagedCatalogue();
    void tellUser(const std::string& messageKey);
    void tellUserText(const std::string& message);
    // Names the projects the data migration left where they were, once, when there are any.
    void tellProjectsLeftBehind();
    // The answer to the damaged-catalogue alert: the library is rebuilt from the disk once it closes.
    std::weak_ptr<kit::AlertViewDelegate> repairAfterAlert();
    std::shared_ptr<FileManagerViewController> self();
    std::shared_ptr<FMFolderView> makeBarTile(const FolderItem& item);
    std::shared_ptr<FMFolderView> makeRootTile(FolderItem item);
    struct BackgroundRead {
        std::shared_ptr<FMFileView> tile;
        FileItem item;
    };
    // Thumbnails of the load's later tiles, read by the global queue, one task per tile.
    void loadThumbnailsInBackground(std::vector<BackgroundRead> reads, int folderKey);
    // One background read; its result goes to the tile on the main thread.
    static void readThumbnail(const std::weak_ptr<FileManagerViewController>& weakSelf, const BackgroundRead& read,
        int folderKey, const CatalogueTree& snapshot, std::uint64_t generation, const DocumentFolders& folders);
    // The thumbnail worker's steps. A caller on another thread hears the picture of its request's
    // pass through an answer, on the pass's thread.
    using ThumbnailAnswer = std::function<void(const std::optional<kit::Image>& picture)>;
    // What a pass takes to the background: its request, the catalogue as the main thread held it
    // when the pass started, the name reserved for a picture the catalogue does not name yet, and
    // the answers waiting for its picture.
    struct ThumbnailPass {
        ThumbnailRequest request;
        std::shared_ptr<const CatalogueTree> catalogue;
        std::string newName;
        std::vector<ThumbnailAnswer> answers;
    };
    // What a pass posts back to the main thread.
    struct ThumbnailPassResult {
        std::optional<kit::Image> picture;
        std::optional<DocumentThumbnailWorker::Result> document;
        std::optional<FolderThumbnailWorker::Result> folder;
        // Requests the pass asks for next, kept even when an equal one waits.
        std::vector<ThumbnailRequest> followUps;
        // The request, when its document was not drawn because the editor held the canvas.
        std::optional<ThumbnailRequest> heldByEditor;
        std::string reservedName;
    };
    // Another thread: the request goes to the main thread as a message; waits for its picture.
    std::optional<kit::Image> createThumbnailInQueue(const ThumbnailRequest& request);
    // Main thread: adds the request unless one with its key waits, and starts a pass when none runs.
    void queueThumbnailRequest(const ThumbnailRequest& request, ThumbnailAnswer answer);
    void startThumbnailPass();
    ThumbnailPass thumbnailPassFor(ThumbnailRequest request);
    // The pass's thread: processes the request and posts the result.
    void runThumbnailPass(const ThumbnailPass& pass);
    ThumbnailPassResult createThumbnailBG(const ThumbnailPass& pass);
    ThumbnailPassResult documentThumbnail(const ThumbnailPass& pass);
    ThumbnailPassResult folderThumbnail(const ThumbnailPass& pass);
    // Main thread: takes in what the pass made, then starts the next pass or, with the list dry,
    // writes the names the passes gave.
    void thumbnailPassEnded(ThumbnailPassResult result);
    // What the document worker needs of a document in the folder, read from `catalogue`; no place
    // to store the picture yet. None when the catalogue gives the document no path.
    std::optional<DocumentThumbnailWorker::Snapshot> documentThumbnailSnapshot(
        const FileItem& file, int folderKey, const CatalogueTree& catalogue, double scale, bool withOverlay) const;
    // The document drawn by the delegate; none while it cannot draw (the editor is open).
    std::optional<kit::Image> renderDocument(const std::string& path, kit::Size size, double scale, bool withOverlay);
    // Whether the editor is open, so that the delegate draws no document. Thread: any.
    bool editorHoldsCanvas() const;
    // A package folder drawn by the delegate.
    std::optional<kit::Image> renderPackage(const std::string& path, kit::Size size, bool withOverlay);
    // The page curl of a thumbnail `size` points large, on the frame for its size.
    DocumentThumbnailWorker::Curl thumbnailCurl(kit::Size size) const;
    // The listener side of the workers, on the main thread: the tile shows its type's picture while
    // the document is drawn, then what was made; a new name goes into the catalogue (written once the
    // list runs dry); a sub-folder tile shows its folder's composed picture.
    void showThumbnailPlaceholder(int fileKey, int folderKey);
    void documentThumbnailMade(const DocumentThumbnailWorker::Result& made);
    void folderThumbnailMade(const FolderThumbnailWorker::Result& made);
    // Gives the folder, when it still exists, its picture's name in the catalogue (not written) and
    // on its tile: whether that changed the catalogue.
    bool recordFolderPicture(int folderKey, const std::string& name);
    // A request to compose the folder's picture again; none for roots.
    static std::optional<ThumbnailRequest> folderRequest(const FolderItem& folder);
    // The bar tiles of the path, keyed 0, 1, 2 ...: earlier roots, the ancestors (as parents), the
    // folder itself, later roots; the ancestor count and the key of the path's root.
    std::vector<std::shared_ptr<FMFolderView>> folderPath(
        const FMFolderView& opened, int& ancestorCount, std::optional<int>& pathRootKey);
    static std::int64_t pathRootKeyPosition(const std::vector<std::shared_ptr<FMFolderView>>& tiles, int rootKey);
    void scrollFoldersBarToOpenFolder();
    // Sorting the pane that shows the folder `folderKey`.
    void sortPane(int order, int direction, int folderKey);
    ItemViews inCatalogueOrder(const CatalogueElement* folder) const;
    void refillPane(const ItemViews& items);
    // The display-and-sort panel's height, whether it is made yet or not.
    double displayPanelHeight() const;
    void buildDisplaySwipes();
    // The pane's wobble timer, running again after a display switch or as edit mode starts.
    void restartWobble();
    void makeDisplayPanel(kit::Rect frame);
    void placeDisplayPanel();
    void tintListRows();
    // Deletes a folder's composed picture (it no longer shows the folder's first documents).
    void dropComposedPicture(FMFolderView& folder);
    // Moves the dropped tiles into the folder as one user operation, asked once for all of them
    // before any moves; `folderMoved` hears each folder tile moved, titled anew. The tiles not moved,
    // in stack order: all of them when the ask was refused.
    ItemViews moveDroppedInto(
        const ItemViews& dropped, const FolderItem& destination, const std::function<void(FMFolderView&)>& folderMoved);
    // The dropped tiles that the store could not move go back into the pane.
    void putBackUnmoved(ZEBItemsView& container, ItemViews unmoved);
    // Opening: the band's middle piece for a root or another folder.
    void switchBandPiece(bool root);
    // Opening tiles: a bar folder, the zoom into a sub-folder of the pane and out to a parent.
    void openBarFolder(const std::shared_ptr<FMFolderView>& tile);
    void zoomIntoSubFolder(const std::shared_ptr<FMFolderView>& tile);
    void finishZoomIn();
    void zoomOutTo(int leftKey, const kit::Image& paneSnapshot);
    bool deleteOpenFolderFromBar(ZEBItemView& tile);
    // Scrolling: the band under the bar, the search state and the shade.
    void placeBand(bool animated, double lowerBound);
    void filesPaneScrolled(double x);
    void enterSearchState();
    void leaveSearchState(double x);
    void raiseOverSearchPage();
    // The search page on page 0 of the file pane, under the shade.
    void buildSearchPage();
    // Selection.
    struct SelectionCounts;
    SelectionCounts countSelection();
    bool openFolderSelected() const;
    // Brings the status bar backdrop, the tool bar, the band and the folders bar to the front,
    // under the overlays.
    void raiseBars();
    void raiseOverlays();
    // The hand-off and hand-back steps (FileManagerOpenFile.cpp, FileManagerHandBack.cpp).
    // Makes `file` the opened item for the road, which answers whether the delegate took it. Its
    // name is held from here, as the editor holds a project, so that no computer creates it before
    // the first save lands there; a cancelled road (`openFileCanceled`) lets it go.
    void startNewDocument(const std::shared_ptr<FMFileView>& file,
        const std::function<bool(const std::string& path, const std::string& title)>& road);
    void readFileSize(FMFileView& file) const;
    // A closing picture with the page-curl dressing of the thumbnails, or only scaled when no curl is drawn.
    kit::Image dressedThumbnail(const kit::Image& picture, int curlAngle);
    void saveOpenedThumbnail(FMFileView& file, const kit::Image& picture);
    void takeNoteRoad(FMFileView& file, bool updated, const std::optional<std::string>& title,
        const std::optional<std::string>& note, const std::optional<std::string>& customData);
    void sendRewrittenToCloud(FMFileView& file, const std::string& replacedHash);
    void letCloudTakeUp(FMFileView& file);
    // The opened document's entry, `held` as the editor took it, holds what the editor's saves left,
    // or they left nothing: the note that kept those saves across a process end goes.
    void editorsSavesHandedBack(const FileItem& held);
    void layoutWholeScreen();
    void placeOverlays();
    void layoutEngagement();
    void showOwnRatingPrompt(bool onlyReview);
    std::int64_t filesPerPage() const;
    // Edit mode, the sheets and the popups (FileManagerEditMode.cpp, FileManagerPopups.cpp).
    void showConfirmation(int action, kit::Rect anchor);
    void closeConfirmation();
    void showFolderTitle();
    void openPopup(int type, kit::Point point, kit::Value::Dictionary customData);
    // The clipboard's record of a document or folder tile of the folder (see
    // `StoreOperations::fileRecord`): what a cut, a copy or a drop names it by.
    static kit::Value clipboardRecord(ZEBItemView& item, int folderKey);
    void copyToClipboard(int state);
    void pasteClipboard();
    std::string itemCountLabel();
    // Records {"filePath"} (and "title" when `titled`) of the pane's selected items, or only its
    // documents.
    kit::Value::Array shareRecords(bool documentsOnly, bool titled);
    void shareByMail(int code);
    void openFirstSelectedIn(bool pdf);
    // Offers a copy of the first selected project to the other applications; a failed copy is told.
    void openProjectIn();
    void closeOpenInMenu();
    // Photo access was denied: the alert offering the application's settings page.
    void askForPhotoAccess();
    double bandHeight() const;

    std::weak_ptr<FileManagerViewControllerDelegate> delegate;
    std::shared_ptr<DocumentLibrary> library;
    std::unique_ptr<LibraryTiles> tiles;
    CatalogueFeed::Subscription tilesOnFeed;
    std::unique_ptr<DocumentThumbnailWorker> documentThumbnails;
    std::unique_ptr<FolderThumbnailWorker> folderThumbnails;
    std::shared_ptr<FileManagerSharing> sharing;
    std::shared_ptr<FileManagerNotes> notes;
    std::shared_ptr<FileManagerRename> renaming;
    std::shared_ptr<FileManagerPromotion> promotionSide;
    std::shared_ptr<FileManagerEntries> entries;
    // After the store: it goes first.
    std::shared_ptr<ScreenCloudSide> cloud;
    std::shared_ptr<ScreenLinkSide> linkSide;
    std::shared_ptr<ScreenCloudLogin> cloudLogin;
    std::shared_ptr<ScreenCloudPanels> panels;
    std::shared_ptr<ScreenCloudProfile> cloudProfile;
    // The thumbnail worker's list (oldest first), the answers waiting by request key, whether a
    // pass runs, and whether the passes named pictures since the catalogue was last written.
    std::deque<ThumbnailRequest> thumbnailsToCreate;
    std::map<std::string, std::vector<ThumbnailAnswer>> thumbnailAnswers;
    bool thumbnailPassRunning = false;
    bool thumbnailPassesEnded = false; // by `endThumbnailPasses`
    // Document requests the editor's canvas kept from being drawn, until `canvasReleased`.
    std::vector<ThumbnailRequest> thumbnailsHeldByEditor;
    bool thumbnailCatalogueChanged = false;

    std::int64_t landscape = -1;
    std::shared_ptr<kit::ImageView> statusBarBG;
    std::shared_ptr<FMToolbar> toolbarView;
    std::shared_ptr<FMSettings> settingsView;
    std::shared_ptr<FMSettingsDelegate> settingsOwner;
    std::shared_ptr<ZEBItemsView> filesPane;
    std::shared_ptr<ZEBItemsView> foldersBar;
    std::shared_ptr<kit::ImageView> footLeft;
    std::shared_ptr<kit::ImageView> footMiddle;
    std::shared_ptr<kit::ImageView> footRight;
    std::shared_ptr<kit::View> band;
    std::shared_ptr<kit::ImageView> folderMarker;
    std::shared_ptr<CustomPageControl> pageDots;
    std::shared_ptr<kit::View> searchShade;
    std::shared_ptr<FMSearchFilesView> searchFilesView;
    std::shared_ptr<kit::ImageView> arrow;
    std::shared_ptr<kit::ActivityIndicatorView> activityIndicator;
    std::shared_ptr<kit::View> whatsNewView;
    std::shared_ptr<kit::View> passwordShade;
    std::shared_ptr<kit::View> passwordView;
    std::shared_ptr<kit::View> connectionTutorials;
    std::shared_ptr<kit::View> koofrLoginView;
    std::shared_ptr<kit::View> koofrUserSettings;
    std::shared_ptr<kit::View> linksView;
    // The end of a running zoom into a sub-folder, which puts the pane back on the screen.
    std::function<void()> zoomInEnd;
    kit::DispatchToken zoomInTimer;
    int pendingAction = 0;
    std::weak_ptr<kit::ActionSheet> actionSheet;
    std::shared_ptr<kit::Timer> wobbleTimer;
    std::shared_ptr<kit::Timer> wobbleTimerFolders;
    std::shared_ptr<FMDisplayView> displayPanel;
    std::shared_ptr<kit::SwipeGestureRecognizer> swipeDown;
    std::shared_ptr<kit::SwipeGestureRecognizer> swipeUp;
    std::shared_ptr<FMFolderView> addNewFolder;
    std::shared_ptr<kit::AlertViewDelegate> photoAccessAnswer;
    std::shared_ptr<kit::OpenInMenu> openInMenu;
    std::shared_ptr<HintView> renameHintView;
    std::shared_ptr<HintView> cloudShareHintView;
    std::shared_ptr<FMAskForRating> askForRatingView;
    // A new document entered the catalogue since the rating prompt was last consulted.
    bool askForRatingDue = false;
    std::shared_ptr<FMTransferView> transferView;
    std::shared_ptr<kit::AlertViewDelegate> damagedCatalogueAnswer;

    std::shared_ptr<FMFolderView> openFolder;
    std::shared_ptr<FMFolderView> activeRootFolder;
    // The document (or package folder) with the editor, and the spinner over it while it loads.
    std::shared_ptr<ZEBItemView> opened;
    std::shared_ptr<kit::ActivityIndicatorView> openFileSpinner;
    // The full path whose name the latest new-document road held at its start. Kept apart from the
    // opened item, which a road may replace (several picks adopt items of their own), and from the
    // open folder, which may change before the road ends.
    std::optional<std::string> newDocumentHeldPath;

    int displayType = 0;
    int sortOrder = 0; // the order asked for by `orderBy`, hence the other name
    int orderDirection = 0;
    bool advancedFoldersBar = false;
    bool askForPassword = true;
    bool didBecomeActiveHandled = false;
    std::vector<kit::NotificationCenter::ObserverId> lifecycleObservers;
    bool refreshCloudLinks = true;
    bool canRevalidateCloud = true;
    std::uint64_t storageTotal = 0;
    bool tabletIdiom = false;

    ParkedEntries parked;

    // A background result of an older load (another folder) is dropped.
    std::uint64_t loadGeneration = 0;
    int filesFolderKey = -1; // the folder the file pane was last loaded with
    int pendingReads = 0;
};
