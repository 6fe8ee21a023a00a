#pragma once

#include "app/library/CatalogueItems.h"
#include "app/library/CatalogueTree.h"

#include "kit/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <string>

// The file manager screen as the cloud synchroniser sees it: its open folder and loaded items,
// the marks and progress of those items, the tool bar's cloud button and transfer popup, and the
// system search index. Items are named by their catalogue keys; an operation on an item that is
// not loaded does nothing. The catalogue, the disk, the notes and the queue are the synchroniser's
// own work with the library, so without a screen everything but these views still happens; the
// screen counts and draws arriving documents from the library's feed.
// Thread: main.
class CloudSyncScreen {
public:
    // What the settings screen is told of the signed-in user; any part may be missing.
    struct UserInfo {
        std::optional<std::string> userName;
        std::optional<std::string> userEmail;
        std::optional<kit::Image> userProfilePicture;
    };

    virtual ~CloudSyncScreen() = default;

    // The settings screen's `didLoginToKoofr:`.
    virtual void didLoginToKoofr(const UserInfo& info) = 0;
    virtual void showAlert(const std::string& title, const std::string& message, const std::string& button) = 0;
    // The cloud profile panel, for a new account to complete its profile.
    virtual void showKoofrUserSettings() = 0;
    // The files pane laid out again without animation (the cloud roots came or went).
    virtual void layoutFilesPane() = 0;

    // The key of the folder whose items the files pane shows; none while no folder is open.
    virtual std::optional<int> openFolderKey() const = 0;
    // Whether the document is among the files pane's items.
    virtual bool isFileLoaded(int fileKey, int folderKey) const = 0;
    // The first subfolder item of the files pane whose folder is `folderKey` or holds it.
    virtual std::optional<int> subfolderItemHolding(int folderKey) const = 0;

    // A document that is arriving: first in the files pane, animated, with the copy frame for a
    // picture and marked as receiving content.
    virtual void insertArrivingFile(const FileItem& file, int folderKey) = 0;
    // The loaded item takes the record's title, disk name, note and content hash.
    virtual void fileItemChanged(const FileItem& file, int folderKey) = 0;
    virtual void setFileLocked(int fileKey, int folderKey, bool locked) = 0;
    virtual void setFileIsCopying(int fileKey, int folderKey, bool copying) = 0;
    virtual void setFileHasLink(int fileKey, int folderKey, bool hasLink) = 0;
    virtual void showFileProgress(int fileKey, int folderKey, const std::string& image) = 0;
    virtual void setFileProgress(int fileKey, int folderKey, double percent) = 0;
    virtual void hideFileProgress(int fileKey, int folderKey) = 0;
    virtual void showFolderProgress(int folderKey, const std::string& image) = 0;
    virtual void setFolderProgress(int folderKey, double percent) = 0;
    virtual void hideFolderProgress(int folderKey) = 0;

    // The tool bar's cloud transfer button and its circular progress (0 to 100).
    virtual void enableCloudButton(bool enabled) = 0;
    virtual void setCloudProgress(double percent) = 0;
    // The transfer popup, when open, names the transfer that started: "Uploading" or
    // "Downloading" and the file's path.
    virtual void updateCloudActivityPopup(bool upload, const std::string& path) = 0;
    // Fades the transfer popup out, when open, and forgets it.
    virtual void closeCloudActivityPopup() = 0;

    // Something changed in the documents folder (the sharing volume follows).
    virtual void fileOrDirChanged() = 0;

    // The passes and comparisons, whose catalogue edits carry the cloud origin; the screen follows
    // the deletions from the library's feed.
    // A document moved in the catalogue: `fileKey` of `fromFolder` is `newKey` of `toFolder` now.
    // The panes follow and both folders' pictures are made again.
    virtual void fileMoved(int fileKey, int fromFolder, int newKey, int toFolder) = 0;
    // A folder moved from `fromParent` into `toParent`.
    virtual void folderMoved(int folderKey, int fromParent, int toParent) = 0;
    // A folder that came from the cloud, catalogued first in `parentKey`.
    virtual void folderArrived(int folderKey, int parentKey) = 0;
    // The loaded folder item takes the record's title and permissions.
    virtual void folderItemChanged(const FolderItem& folder) = 0;
    virtual void setFolderSharedByMe(int folderKey, bool shared) = 0;
    virtual void setFolderHasLink(int folderKey, bool hasLink) = 0;
    // The catalogue's roots changed: the folders bar follows.
    virtual void reloadSubFolders() = 0;

    // The system search index. A search item is made of these fields of a document's record:
    // everything but the absolute file path.
    static constexpr int kSearchItemAttributes = CatalogueTree::kRelativePath | CatalogueTree::kTitle
        | CatalogueTree::kThumbnailPath | CatalogueTree::kKeys | CatalogueTree::kFileSize;
    virtual void addToSpotlightItemWithTitle(const std::string& title, const std::string& relativePath,
        const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize)
        = 0;
    virtual void removeFileFromSpotlightWithKey(int fileKey, int folderKey) = 0;
    // `parentKey`: the folder's parent when it was removed or before it moved (0 for a root).
    virtual void removeFolderFromSpotlightWithKey(int folderKey, int parentKey) = 0;
    virtual void indexFilesToSpotlightForFolder(int folderKey) = 0;
};
