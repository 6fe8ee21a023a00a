#pragma once

#include "app/filemanager/browser/FMRenameItemView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class DocumentLibrary;
class FileManagerViewController;
class FMFileView;
class FMFolderView;
class ZEBItemView;
class ZEBItemsView;

namespace kit {
class View;
}

// The file manager screen's side of the rename and create panel: whether and in which kind the
// panel opens, the picture's flight into it, the tool bar while it shows (rename state, the
// passcode state of its passcode page, back to edit or normal when it closes), having the library
// carry out its result, removing a new folder whose naming was cancelled, and the add menu's new
// folder, which the library makes.
//
// A rename changes the disk first: a document's file, or a folder's thumbnail directory and then
// its documents directory (the library's rename), move before the catalogue changes; when a step
// fails what moved goes back, the item and the catalogue stay as they were, and the user is told
// once. A name that is empty or only blanks and dots keeps the item's name; a new folder's becomes
// "Untitled", the name its empty field shows.
// Thread: main. Owned by the screen, which outlives it.
class FileManagerRename final : public FMRenameItemViewDelegate,
                                public std::enable_shared_from_this<FileManagerRename> {
public:
    static constexpr double kOpenDuration = 0.4;
    static constexpr double kScrollDuration = 0.2;
    static constexpr double kShareHintDelay = 1.0;

    // Names and folders change in `library`, which outlives the screen.
    FileManagerRename(FileManagerViewController& screen, DocumentLibrary& library);
    FileManagerRename(const FileManagerRename&) = delete;
    FileManagerRename& operator=(const FileManagerRename&) = delete;

    // An item's rename control: the synchronisation options for a folder of a read-only shared
    // folder, else the rename panel unless editing is locked. In the folders bar only in edit mode.
    void itemsViewBeginRenameItem(ZEBItemsView& pane, ZEBItemView& item);
    // A new folder is to be named.
    void itemsViewBeginCreateFolder(ZEBItemsView& pane, ZEBItemView& item);
    void itemsViewRenameItem(ZEBItemsView& pane, ZEBItemView& item, bool isNew, bool syncOptions);
    // The end of the opening flight: the panel shows its own picture and takes Done and Cancel.
    void beginRenameAnimationDidStop();
    // The add menu's new folder: first in the open folder under a free "New Folder" name, with its
    // directories, then named in the create panel. None when the folder could not be made.
    std::shared_ptr<FMFolderView> createNewFolder();
    // The tool bar's Done and Cancel while the panel shows.
    void close();
    void cancel();
    // The panel takes the content area again (after a turn).
    void layout();
    const std::shared_ptr<FMRenameItemView>& renameView() const { return panel; }
    // The picture flying into the panel while the opening runs.
    const std::shared_ptr<kit::View>& flyingPicture() const { return flying; }

    void fmRenameItemViewDidRenameItem(FMRenameItemView& panel, ZEBItemView& item, const std::string& name, int color,
        const std::optional<std::string>& password, std::int64_t passwordType) override;
    void fmRenameItemViewCancelRenameItem(FMRenameItemView& panel, ZEBItemView& item, int type) override;
    void willCloseFMRenameItemView(FMRenameItemView& panel, ZEBItemView& item) override;
    void didCloseFMRenameItemView(ZEBItemView& item) override;
    ThumbnailRender createThumbnailFromFile(const FileItem& file, double scale, bool withOverlay) override;
    ThumbnailRender createThumbnailForFolder_(const FolderItem& folder, double scale, bool withOverlay) override;
    std::string CreatePasswordWillBegin() override;
    std::string ClearPasswordWillBegin() override;
    void CreatePasswordWillEnd(const std::string& title) override;
    FMXml& getXMLTree() override;
    bool isLoggedInToKoofr() override;
    bool openKoofrShareViewForItem(ZEBItemView& item) override;
    bool openKoofrLinksViewForItem(ZEBItemView& item) override;
    void synchFolder(FMFolderView& folder, bool synch) override;

    // The name a result gives: `typed`, unless it is empty or only blanks and dots, which would
    // make a hidden or nameless disk name; then `current`.
    static std::string usableName(const std::string& typed, const std::string& current);

private:
    kit::Rect contentArea() const;
    std::string panelTitle(ZEBItemsView& pane, ZEBItemView& item, bool isNew) const;
    kit::Rect flightStart(ZEBItemsView& pane, ZEBItemView& item, bool isNew);
    std::shared_ptr<kit::View> makeFlyingPicture(ZEBItemsView& pane, ZEBItemView& item, kit::Rect frame) const;
    std::string startPasscodePage(const char* titleKey);
    void renameDocument(FMFileView& file, const std::string& name, const FileItem& before);
    void renameFolder(FMFolderView& folder, const std::string& name, const FolderItem& before);
    ZEBItemsView& paneHolding(const ZEBItemView& item) const;

    FileManagerViewController& screen;
    DocumentLibrary& library;
    std::shared_ptr<FMRenameItemView> panel;
    std::shared_ptr<kit::View> flying;
};
