#pragma once

#include "app/cloud/CloudSyncScreen.h"
#include "app/foundation/CustomPopupView.h"
#include "app/library/CatalogueFeed.h"
#include "app/library/LibraryListener.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

#include <memory>
#include <optional>
#include <string>

class CloudSynchroniser;
class DocumentLibrary;
class FileManagerViewController;
class FMFolderView;
class FMInfoView;
class ZEBItemView;

// The file manager screen's cloud side: it owns the screen's synchroniser and is its
// `CloudSyncScreen`, so documents arrive and leave in the panes, locked and with progress, and
// folders follow the cloud; the tool bar's cloud button and its popup; the switch that takes a
// shared folder in and out of synchronisation; and the two notes in the files pane (a folder whose
// synchronisation is off, an empty "Shared"). On the library's feed it takes away the tiles of
// what the cloud removed. Thread: main.
class ScreenCloudSide final : public CloudSyncScreen,
                              public LibraryListener,
                              public CustomPopupDelegate,
                              public std::enable_shared_from_this<ScreenCloudSide> {
public:
    static std::shared_ptr<ScreenCloudSide> create(FileManagerViewController& screen);
    explicit ScreenCloudSide(FileManagerViewController& screen);
    ~ScreenCloudSide() override;
    ScreenCloudSide(const ScreenCloudSide&) = delete;
    ScreenCloudSide& operator=(const ScreenCloudSide&) = delete;

    CloudSynchroniser& synchroniser() { return *sync; }

    // The item panes' question: a document held by a transfer of the open folder.
    bool isItemLocked(ZEBItemView& item) const;
    // The tool bar's cloud button: the popup naming the file in transfer, faded in.
    void onToolbarCloudIndicator(kit::Button& sender);
    void customPopupWillClose(CustomPopupView& popup) override;
    const std::shared_ptr<CustomPopupView>& activityPopup() const { return cloudActivityPopup; }
    const std::shared_ptr<FMInfoView>& activityInfoView() const { return cloudActivityInfoView; }

    // Synchronisation of a shared folder on or off. Off empties the folder on this device, so it
    // is refused (told to the user) while one of its documents holds changes the cloud lacks.
    void synchFolder(const std::shared_ptr<FMFolderView>& folder, bool synch);
    // The notes of the files pane for the open folder, and their places after a layout pass.
    void showOrHideStartSynchingControlsForFolder(FMFolderView* folder);
    void startSyncButtonAction();
    void showOrHideNoSharedFoldersLabelForFolder(FMFolderView* folder);
    void placeNotes();
    kit::Label* notSynchingNote() const { return notSynchedLabel.get(); }
    kit::Button* startSynchingButton() const { return startSyncButton.get(); }
    kit::Label* noSharedFoldersNote() const { return noSharedFoldersLabel.get(); }
    // After `loadFiles`: the link mode, the link and share marks of the tiles, then a pass.
    void filesLoaded(int folderKey);

    // CloudSyncScreen.
    void didLoginToKoofr(const UserInfo& info) override;
    void showAlert(const std::string& title, const std::string& message, const std::string& button) override;
    void showKoofrUserSettings() override;
    void layoutFilesPane() override;
    std::optional<int> openFolderKey() const override;
    bool isFileLoaded(int fileKey, int folderKey) const override;
    std::optional<int> subfolderItemHolding(int folderKey) const override;
    void insertArrivingFile(const FileItem& file, int folderKey) override;
    void fileItemChanged(const FileItem& file, int folderKey) override;
    void setFileLocked(int fileKey, int folderKey, bool locked) override;
    void setFileIsCopying(int fileKey, int folderKey, bool copying) override;
    void setFileHasLink(int fileKey, int folderKey, bool hasLink) override;
    void showFileProgress(int fileKey, int folderKey, const std::string& image) override;
    void setFileProgress(int fileKey, int folderKey, double percent) override;
    void hideFileProgress(int fileKey, int folderKey) override;
    void showFolderProgress(int folderKey, const std::string& image) override;
    void setFolderProgress(int folderKey, double percent) override;
    void hideFolderProgress(int folderKey) override;
    void enableCloudButton(bool enabled) override;
    void setCloudProgress(double percent) override;
    void updateCloudActivityPopup(bool upload, const std::string& path) override;
    void closeCloudActivityPopup() override;
    void fileOrDirChanged() override;
    using LibraryListener::fileOrDirChanged; // the feed's report keeps its own answer
    void fileMoved(int fileKey, int fromFolder, int newKey, int toFolder) override;
    void folderMoved(int folderKey, int fromParent, int toParent) override;
    void folderArrived(int folderKey, int parentKey) override;
    void folderItemChanged(const FolderItem& folder) override;
    void setFolderSharedByMe(int folderKey, bool shared) override;
    void setFolderHasLink(int folderKey, bool hasLink) override;
    void reloadSubFolders() override;
    // The search index is the screen's entry side's (FileManagerEntries).
    void addToSpotlightItemWithTitle(const std::string& title, const std::string& relativePath,
        const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize) override;
    void removeFileFromSpotlightWithKey(int fileKey, int folderKey) override;
    void removeFolderFromSpotlightWithKey(int folderKey, int parentKey) override;
    void indexFilesToSpotlightForFolder(int folderKey) override;

    // LibraryListener: the cloud's removals. The user's leave through the panes, which take their
    // tiles themselves, and a computer's through the sharing side.
    void xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(ChangeOrigin origin, const std::string& fileName,
        int fileKey, const std::optional<std::string>& koofrHash, int folderKey) override;
    void xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
        ChangeOrigin origin, const std::string& title, int folderKey, int parentKey) override;

private:
    std::shared_ptr<FMFolderView> loadedFolder(int folderKey) const;
    std::shared_ptr<ZEBItemView> paneFolderTile(int folderKey) const;
    void emptyFolder(FMFolderView& folder);
    std::shared_ptr<kit::Label> makeNote(double height) const;

    FileManagerViewController& screen;
    DocumentLibrary& library;
    std::unique_ptr<CloudSynchroniser> sync;
    CatalogueFeed::Subscription onFeed;
    std::shared_ptr<CustomPopupView> cloudActivityPopup;
    std::shared_ptr<FMInfoView> cloudActivityInfoView;
    std::shared_ptr<kit::Label> notSynchedLabel;
    std::shared_ptr<kit::Button> startSyncButton;
    std::shared_ptr<kit::Label> noSharedFoldersLabel;
};
