#pragma once

#include "app/library/CatalogueItems.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class FMFolderView;
class FMRenameItemView;
class FMXml;
class ZEBItemView;

// What the rename and create panel asks of its owner, the file manager screen, which carries out
// every result: the panel itself changes no stored data. Every message is required.
// Thread: main, except the two picture renders, which the panel runs on a background thread.
class FMRenameItemViewDelegate {
public:
    virtual ~FMRenameItemViewDelegate() = default;

    // A rename or create panel closed without cancel: `name` as typed (maybe empty, no extension
    // added), the colour code 0 to 7, the folder passcode digest (none: no passcode) and its kind.
    virtual void fmRenameItemViewDidRenameItem(FMRenameItemView& panel, ZEBItemView& item, const std::string& name,
        int color, const std::optional<std::string>& password, std::int64_t passwordType)
        = 0;
    // The closing animation ended on a cancelled panel (`type` its kind); kind 1 asks the owner to
    // remove the new folder again.
    virtual void fmRenameItemViewCancelRenameItem(FMRenameItemView& panel, ZEBItemView& item, int type) = 0;
    // Every time the panel begins closing, after the result message: the owner puts its tool bar back.
    virtual void willCloseFMRenameItemView(FMRenameItemView& panel, ZEBItemView& item) = 0;
    // The closing animation ended: the owner shows the item again and lets the panel go.
    virtual void didCloseFMRenameItemView(ZEBItemView& item) = 0;
    // A large picture of the document or of the folder with its contents, drawn on a background
    // thread: the render is asked for on the main thread, which hands it what it reads of the
    // catalogue, and the panel runs it; it answers none when nothing can be drawn.
    using ThumbnailRender = std::function<std::optional<kit::Image>()>;
    virtual ThumbnailRender createThumbnailFromFile(const FileItem& file, double scale, bool withOverlay) = 0;
    virtual ThumbnailRender createThumbnailForFolder_(const FolderItem& folder, double scale, bool withOverlay) = 0;
    // The passcode page opens to set (or to clear) a folder passcode: the owner answers its tool
    // bar's title and shows its passcode state; at the end it gets that title back.
    virtual std::string CreatePasswordWillBegin() = 0;
    virtual std::string ClearPasswordWillBegin() = 0;
    virtual void CreatePasswordWillEnd(const std::string& title) = 0;
    virtual FMXml& getXMLTree() = 0;
    virtual bool isLoggedInToKoofr() = 0;
    // YES when the owner opened its members (or link) panel; it then sends `shareViewClosed` (or
    // `linksViewClosed`) when that panel closes.
    virtual bool openKoofrShareViewForItem(ZEBItemView& item) = 0;
    virtual bool openKoofrLinksViewForItem(ZEBItemView& item) = 0;
    // A synchronisation-options panel closed without cancel, with the state it shows.
    virtual void synchFolder(FMFolderView& folder, bool synch) = 0;
};
