#pragma once

#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/browser/ZEBItemsView.h"
#include "app/filemanager/screen/FMToolbar.h"
#include "app/filemanager/screen/FileManagerViewControllerDelegate.h"
#include "app/filemanager/store/DocumentStore.h"
#include "app/filemanager/store/StoreOperations.h"
#include "app/foundation/CustomPageControl.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The file manager screen: made once by the root controller (its delegate, held weakly), pushed and
// kept for the life of the process. Creation loads the catalogue "Files.xml" through the document
// store and copies the sample projects in once per installation; the view shows the tool bar, the
// file pane (a paged grid or a list of the open folder, page 0 being the search page) and the
// folders bar with the band under it. Outside entries (documents, URL actions, shortcuts, search
// results) are parked in their fields until the screen acts on them.
//
// Lookups by key answer records (`FolderItem`, `FileItem`), which carry no view: on the main thread
// the record of the tile on screen when there is one, else one built from the live catalogue; on
// other threads one built from a snapshot of the catalogue, without a hop to the main thread.
// Thread: main, except the lookups, `getThumbanilForFile` and `isBackground` (any thread).
class FileManagerViewController final : public kit::ViewController,
                                        public FMToolbarDelegate,
                                        public ZEBItemsViewDelegate,
                                        public FMXmlDelegate,
                                        public StoreOperationsDelegate {
public:
    static std::shared_ptr<FileManagerViewController> create(std::weak_ptr<FileManagerViewControllerDelegate> delegate);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }
    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void updateTheme();
    // The one way the screen adds a view to its root view: the overlays stay on top.
    void addSubview(const std::shared_ptr<kit::View>& view);
    void bringSubviewToFront(const kit::View& view);

    // Outside entries, parked until the screen acts on them.
    void importFromUrl(const std::string& url);
    void openFromShortcut(const std::string& type);
    void performUrlSchemeAction(const std::string& url);
    void openFromSpotlight(const std::string& identifier);
    const std::optional<std::string>& parkedImportUrl() const { return importFromUrlField; }
    const std::optional<std::string>& parkedUrlScheme() const { return urlScheme; }
    const std::optional<std::string>& parkedSpotlightKey() const { return openFromSpotlightKey; }
    const std::optional<std::string>& parkedShortcutKey() const { return openFromShortcutKey; }

    // Catalogue and lookups.
    FMXml& getXMLTree() { return store->getXMLTree(); }
    DocumentStore& documentStore() { return *store; }
    // Writes the catalogue; a failure is told to the user and returned. The containers' message
    // `writeXmlFile` does the same for them.
    [[nodiscard]] kit::Expected<void> saveXmlFile();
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
    // Rebuilds the folders bar as the path to `folder` and opens it there. Any thread: it waits for
    // the main thread.
    void loadSubFolders(const std::shared_ptr<FMFolderView>& folder);
    void loadSubFoldersMainThread(const std::shared_ptr<FMFolderView>& folder);
    void closeFolder();
    // Thumbnail requests, kept in order until the thumbnail pipeline serves them.
    void createThumbnailForFile(int fileKey, int folderKey);
    void createThumbnailForFolderWithKey(int key, int maxFilesInFolder, int numLevels, bool overwrite);
    // Network sharing's hooks.
    void startServer() { }
    void stopServer() { }
    void fileOrDirChanged() override { }

    // File operations: the document store changes the disk and the catalogue, the tiles follow.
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
    std::uint64_t getRealAvailableStorageSpace() const { return operations->getRealAvailableStorageSpace(); }
    std::uint64_t getTotalStorageSpace() const { return operations->getTotalStorageSpace(); }
    // Items cut or copied, and whether they were cut (`StoreOperations::kClipboardCut`).
    kit::Value::Array& clipboard() { return operations->clipboard(); }
    int clipboardState() const { return operations->clipboardState(); }
    void setClipboardState(int state) { operations->setClipboardState(state); }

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

    // Layout.
    void layoutFolderIndicatorAnimated(bool animated);
    void updateContentSizeOfItemsView(ZEBItemsView& container);
    // The file pane's rectangle below the tool bar and above the band, at the origin.
    kit::Rect pannelRect() const;
    void setDisplayType(int type) { displayType = type; }

    // The parts, for the root controller and tests.
    FMToolbar& toolbar() { return *toolbarView; }
    ZEBItemsView& filesView() { return *filesPane; }
    ZEBItemsView& foldersView() { return *foldersBar; }
    kit::View& foldersBackgroundView() { return *band; }
    kit::ImageView& folderIndicator() { return *folderMarker; }
    kit::ImageView& animatedArrow() { return *arrow; }
    CustomPageControl& pageControl() { return *pageDots; }
    const std::shared_ptr<FMFolderView>& folder() const { return openFolder; }
    // Thumbnail requests waiting, oldest first, as "file <folder>/<file>" and
    // "folder <key> (<files>, <levels>, keep|overwrite)".
    const std::vector<std::string>& thumbnailRequests() const { return thumbnailsToCreate; }
    // Thumbnail reads handed to the background whose result has not come back to the main thread.
    int pendingThumbnailReads() const { return pendingReads; }

    // The tool bar's messages.
    void onToolbarAdd(kit::Button&) override { }
    void onToolbarBrivola(kit::Button&) override { }
    void onToolbarEdit(kit::Button&) override { }
    void onToolbarDone(kit::Button&) override { }
    void onToolbarCancel(kit::Button&) override { }
    void onToolbarCancelSearch(kit::Button&) override { }
    void onToolbarCloseSettings(kit::Button&) override { }
    void onToolbarBackSettings(kit::Button&) override { }
    void onToolbarSaveSettings(kit::Button&) override { }
    void onToolbarTrash(kit::Button&) override { }
    void onToolbarShare(kit::Button&) override { }
    void onToolbarClipboard(kit::Button&) override { }
    void onToolbarCopyIndicator(kit::Button&) override { }
    void onToolbarCloudIndicator(kit::Button&) override { }
    void searchFieldChanged(kit::TextField&) override { }
    void toolbarStateChanged(int) override { }
    bool isEditingLocked() override { return false; }

    // The containers' questions.
    bool isEditingLockedFor(ZEBItemsView&) override { return false; }
    void itemsViewBeganDraggingItems(ZEBItemsView&) override { }
    std::int64_t itemsViewGetCenterKey(ZEBItemsView&, kit::Point) override { return 0; }
    void itemsViewWillChangeKey(ZEBItemsView&, ZEBItemView&, std::int64_t, ZEBItemView*, kit::Point) override { }
    kit::Point itemsViewCenterForKey(ZEBItemsView& container, std::int64_t key) override;
    void itemsViewLayoutItem(ZEBItemsView& container, ZEBItemView& item) override;
    void itemsViewPageChanged(ZEBItemsView&, std::int64_t) override { }
    bool itemsViewStoppedDraggingItems(ZEBItemsView&, const ItemViews&, std::int64_t) override { return false; }
    void itemsViewInsertItemAnimationDidStop(ZEBItemsView&, ZEBItemView&) override { }
    void itemsViewDeleteSelectedItemsAnimationDidStop(ZEBItemsView&, const ItemViews&) override { }
    void itemsViewOpenItem(ZEBItemsView&, ZEBItemView&) override { }
    bool itemsViewDeleteItem(ZEBItemsView&, ZEBItemView&) override { return false; }
    bool itemsViewDuplicateItem(ZEBItemsView&, ZEBItemView&) override { return false; }
    void itemsViewBeginRenameItem(ZEBItemsView&, ZEBItemView&) override { }
    void itemsViewDidScrollTo(ZEBItemsView&, std::int64_t) override { }
    void scrollViewWillScrollTo(kit::ScrollView&, kit::Point) override { }
    void itemsViewItemWasSelected(ZEBItemsView&, ZEBItemView&) override { }
    void itemsViewItemWasDeselected(ZEBItemsView&, ZEBItemView&) override { }
    void searchItems(ZEBItemsView&) override { }
    void itemsViewMoveItem(ZEBItemsView&, ZEBItemView&, std::int64_t, std::int64_t) override { }
    void writeXmlFile() override { static_cast<void>(saveXmlFile()); }
    void stopWobbling(ZEBItemsView&) override { }
    void openNote(ZEBItemView&) override { }
    void itemsViewLayoutItemForSubfolderIcon(ZEBItemsView& container, ZEBItemView& item) override;
    bool canMoveItems(ZEBItemsView&) override { return false; }
    void itemsViewDidBeginDraggingItems(ZEBItemsView&) override { }
    void itemsViewDidEndDraggingItems(ZEBItemsView&) override { }
    bool itemsViewIsItemLocked(ZEBItemsView&, ZEBItemView&) override { return false; }
    bool openKoofrShareViewForItem(ZEBItemView&) override { return false; }
    bool isLoggedInToKoofr() override { return false; }

    // The catalogue's reports.
    void folderWithKeyChangedChildCound(int folderKey, int count) override;

    // The file operations' reports.
    void operationFailed(const std::string& title) override;
    void unableToPaste(const std::string& title) override;
    void catalogueNotSaved() override;
    void fileAdded(int fileKey, int folderKey, int sourceKey, int sourceFolderKey) override;
    void folderAdded(int folderKey, int sourceKey) override;
    void fileRemoved(int fileKey, int folderKey) override;
    void folderRemoved(int folderKey) override;
    void folderThumbnailCleared(int folderKey) override;
    void thumbnailNeededForFile(int fileKey, int folderKey) override { createThumbnailForFile(fileKey, folderKey); }
    void thumbnailNeededForFolder(int folderKey) override;

    explicit FileManagerViewController(std::weak_ptr<FileManagerViewControllerDelegate> delegate);

private:
    void initialise();
    void openCatalogue();
    void copyPreloadedFiles();
    bool copyPreloadedFile(const kit::Value& record, int folderKey, const std::string& modified);
    void buildBand();
    void tellDamagedCatalogue();
    void tellUser(const std::string& messageKey);
    void tellUserText(const std::string& message);
    // The store's operations, told which folder is open.
    StoreOperations& storeOperations();
    std::shared_ptr<FileManagerViewController> self();
    std::shared_ptr<FMFolderView> makeBarTile(const FolderItem& item);
    std::shared_ptr<FMFileView> makeFileTile(const FileItem& item);
    std::shared_ptr<FMFolderView> makeSubFolderTile(const CatalogueElement& element, int index);
    void setFileThumbnail(FMFileView& tile, const FileItem& item, int folderKey);
    void loadThumbnailInBackground(const std::shared_ptr<FMFileView>& tile, const FileItem& item, int folderKey);
    void createRootDirectories(const FolderItem& item);
    void queueThumbnailRequest(const std::string& request);
    // The bar tiles of the path, keyed 0, 1, 2 ...: earlier roots, the ancestors (as parents), the
    // folder itself, later roots; the ancestor count and the key of the path's root.
    std::vector<std::shared_ptr<FMFolderView>> folderPath(
        const FMFolderView& opened, int& ancestorCount, std::optional<int>& pathRootKey);
    static std::int64_t pathRootKeyPosition(const std::vector<std::shared_ptr<FMFolderView>>& tiles, int rootKey);
    void scrollFoldersBarToOpenFolder();
    // The hand-off and hand-back steps (FileManagerOpenFile.cpp, FileManagerHandBack.cpp).
    // Makes `file` the opened item for the road, which answers whether the delegate took it.
    void startNewDocument(const std::shared_ptr<FMFileView>& file,
        const std::function<bool(const std::string& path, const std::string& title)>& road);
    bool inFilesPane(const ZEBItemView& item) const;
    int openFolderKey() const;
    std::optional<std::string> fullPathInOpenFolder(const FMFileView& file) const;
    void readFileSize(FMFileView& file) const;
    [[nodiscard]] bool enterNewDocument(const std::shared_ptr<FMFileView>& file);
    [[nodiscard]] bool storeCatalogueEntry(FMFileView& file, const FileItem& before, bool withHash);
    [[nodiscard]] bool moveInOpenFolder(const std::string& from, const std::string& to);
    [[nodiscard]] bool renameOpenedFile(FMFileView& file, const std::string& title);
    void saveOpenedThumbnail(FMFileView& file, const kit::Image& picture);
    void dropOpenFolderThumbnail();
    void takeNoteRoad(FMFileView& file, bool updated, const std::optional<std::string>& title,
        const std::optional<std::string>& note, const std::optional<std::string>& customData);

    void layoutWholeScreen();
    void placeOverlays();
    std::int64_t filesPerPage() const;
    double bandHeight() const;

    std::weak_ptr<FileManagerViewControllerDelegate> delegate;
    std::unique_ptr<DocumentStore> store;
    std::unique_ptr<StoreOperations> operations;
    // While a paste runs, the tiles of the sources it removes leave the panes.
    bool pasting = false;
    std::vector<std::string> thumbnailsToCreate;

    std::int64_t landscape = -1;
    std::shared_ptr<kit::ImageView> statusBarBG;
    std::shared_ptr<FMToolbar> toolbarView;
    std::shared_ptr<ZEBItemsView> filesPane;
    std::shared_ptr<ZEBItemsView> foldersBar;
    std::shared_ptr<kit::ImageView> footLeft;
    std::shared_ptr<kit::ImageView> footMiddle;
    std::shared_ptr<kit::ImageView> footRight;
    std::shared_ptr<kit::View> band;
    std::shared_ptr<kit::ImageView> folderMarker;
    std::shared_ptr<CustomPageControl> pageDots;
    std::shared_ptr<kit::View> searchShade;
    std::shared_ptr<kit::ImageView> arrow;
    std::shared_ptr<kit::ActivityIndicatorView> activityIndicator;
    std::shared_ptr<kit::View> whatsNewView;
    std::shared_ptr<kit::View> passwordShade;
    std::shared_ptr<kit::View> passwordView;

    std::shared_ptr<FMFolderView> openFolder;
    std::shared_ptr<FMFolderView> activeRootFolder;
    // The document (or package folder) with the editor, and the spinner over it while it loads.
    std::shared_ptr<ZEBItemView> opened;
    std::shared_ptr<kit::ActivityIndicatorView> openFileSpinner;

    int displayType = 0;
    int orderBy = 0;
    int orderDirection = 0;
    bool advancedFoldersBar = false;
    bool askForPassword = true;
    bool refreshCloudLinks = true;
    bool canRevalidateCloud = true;
    bool tabletIdiom = false;

    std::optional<std::string> importFromUrlField;
    std::optional<std::string> urlScheme;
    std::optional<std::string> openFromSpotlightKey;
    std::optional<std::string> openFromShortcutKey;

    // A background result of an older load (another folder) is dropped.
    std::uint64_t loadGeneration = 0;
    int pendingReads = 0;
};
