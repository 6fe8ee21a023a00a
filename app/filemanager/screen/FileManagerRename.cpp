// The rename and create panel on the file manager screen: opening it with the picture's flight,
// the tool bar while it shows, and the add menu's new folder.
#include "app/filemanager/screen/FileManagerRename.h"

#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

namespace {

using fm_services::sd;

using popup_resources::text;

// Gets the owning pointer from a plain reference, so the item must already be held by a shared
// pointer.
std::shared_ptr<ZEBItemView> held(ZEBItemView& item)
{
    return std::static_pointer_cast<ZEBItemView>(item.shared_from_this());
}

} // namespace

FileManagerRename::FileManagerRename(FileManagerViewController& screen, DocumentLibrary& library)
    : screen(screen)
    , library(library)
{
}

// Everything below the status bar and tool bar, in screen coordinates: bars of 20 and 44 on a 320
// by 480 screen give y 64 and height 416.
kit::Rect FileManagerRename::contentArea() const
{
    const double top = sd().toolbarHeight() + sd().statusBarHeight();
    return kit::Rect::make(0, top, sd().screenWidth(), sd().screenHeight() - top);
}

void FileManagerRename::layout()
{
    if (panel)
        panel->setFrame(contentArea());
}

// Compares addresses. An item that isn't on the folder bar is taken to be in the file pane,
// without a check.
ZEBItemsView& FileManagerRename::paneHolding(const ZEBItemView& item) const
{
    for (const auto& shown : screen.foldersView().items())
        if (shown.get() == &item)
            return screen.foldersView();
    return screen.filesView();
}

// Decides between renaming and the synchronization options, or does neither. Items on the folder
// bar respond only while the tool bar is in its edit state, and an open panel blocks a second one.
void FileManagerRename::itemsViewBeginRenameItem(ZEBItemsView& pane, ZEBItemView& item)
{
    const bool bar = pane.type() == ZEBItemsView::kFoldersBar;
    if (panel || (bar && screen.toolbar().state() != FMToolbar::kEdit))
        return;
    bool syncOptions = false;
    const auto& openFolder = screen.folder();
    if (!bar) {
        // In the file pane a folder tile inside a folder that isn't editable gets the options.
        syncOptions = dynamic_cast<FMFolderView*>(&item) && openFolder && openFolder->notEditable();
    } else if (openFolder) {
        // On the bar the parent of the open folder decides, not the tapped item: its title must be
        // "shared" in whatever case.
        auto& catalogue = library.catalogue();
        const auto* parent = catalogue.getFolderByKey(catalogue.getParentKey(static_cast<int>(openFolder->xmlKey())));
        syncOptions = parent && kit::lowercased(parent->attribute("title")) == "shared";
    }
    // Comes before the lock check, so the options open even while editing is locked.
    if (syncOptions) {
        itemsViewRenameItem(pane, item, false, true);
        return;
    }
    if (screen.isEditingLocked())
        return;
    itemsViewRenameItem(pane, item, false, false);
}

void FileManagerRename::itemsViewBeginCreateFolder(ZEBItemsView& pane, ZEBItemView& item)
{
    itemsViewRenameItem(pane, item, true, false);
}

std::string FileManagerRename::panelTitle(ZEBItemsView& pane, ZEBItemView& item, bool isNew) const
{
    const bool folder = pane.type() == ZEBItemsView::kFoldersBar || dynamic_cast<FMFolderView*>(&item);
    if (isNew)
        return text(folder ? "Create Folder" : "Create File");
    return text(folder ? "Rename Folder" : "Rename File");
}

// Finds the picture's rectangle on the screen, where its flight begins, and scrolls the file pane
// so that the item's page is in view.
kit::Rect FileManagerRename::flightStart(ZEBItemsView& pane, ZEBItemView& item, bool isNew)
{
    // A new item may still be growing in: its untransformed rectangle around its centre counts.
    const kit::Rect bounds = item.bounds();
    const kit::Rect rect = isNew ? kit::Rect::make(item.center().x - bounds.size.width / 2,
                               item.center().y - bounds.size.height / 2, bounds.size.width, bounds.size.height)
                                 : item.frame();
    const bool list = pane.type() == ZEBItemsView::kFilesView && screen.getDisplayType() == 1;
    double offsetX = pane.contentOffset().x;
    if (pane.type() == ZEBItemsView::kFilesView) {
        const double w = sd().screenWidth();
        const kit::Point target
            = list ? kit::Point { w, pane.contentOffset().y } : kit::Point { w * screen.getPageOfItem(item), 0 };
        kit::View::animate(kScrollDuration, [&] { pane.setContentOffset(target); });
        // The position is worked out for the end of the scroll, not for where the pane is now.
        offsetX = target.x;
    }
    const kit::Rect picture = item.pictureView().frame();
    // With width 320 and the item on page 2, target.x is 640: an item at 700 with its picture at
    // 10 starts at x 70. The list takes no horizontal offset and subtracts the vertical scroll
    // instead.
    const double x = rect.origin.x + picture.origin.x - (list ? 0 : offsetX);
    const double y = rect.origin.y + picture.origin.y + pane.frame().origin.y
        - (list ? pane.verticalScrollView().contentOffset().y : 0);
    return kit::Rect::make(x, y, picture.size.width, picture.size.height);
}

std::shared_ptr<kit::View> FileManagerRename::makeFlyingPicture(
    ZEBItemsView& pane, ZEBItemView& item, kit::Rect frame) const
{
    auto picture = std::make_shared<kit::ImageView>(frame);
    picture->setContentMode(item.pictureView().contentMode());
    picture->setClipsToBounds(item.pictureView().clipsToBounds());
    auto* folder = dynamic_cast<FMFolderView*>(&item);
    if (pane.type() == ZEBItemsView::kFoldersBar) {
        const bool locked = folder && !folder->password().empty();
        picture->setImage(
            sd().imageNamedCached(locked ? "fm_folderIconClosedDedireLocked.png" : "fm_folderIconClosedDedire.png"));
        return picture;
    }
    picture->setImage(item.fullImage());
    // A folder that isn't a package carries its contents as a second picture on top; the opening
    // animation resizes that child together with the icon.
    if (folder && !folder->isPackage()) {
        auto contents = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, frame.size.width, frame.size.height));
        contents->setContentMode(item.pictureView().contentMode());
        contents->setImage(folder->subFolderImage());
        picture->addSubview(contents);
    }
    return picture;
}

// Opens the panel while a copy of the item's picture flies to the thumbnail's place. The geometry
// is read before the panel is made, because the panel needs the start rectangle.
void FileManagerRename::itemsViewRenameItem(ZEBItemsView& pane, ZEBItemView& item, bool isNew, bool syncOptions)
{
    if (panel)
        return;
    auto& toolbar = screen.toolbar();
    toolbar.setState(FMToolbar::kRename);
    toolbar.setTitle(panelTitle(pane, item, isNew));
    const kit::Rect start = flightStart(pane, item, isNew);
    flying = makeFlyingPicture(pane, item, start);
    const int type = syncOptions ? FMRenameItemView::kSyncOptions
        : isNew                  ? FMRenameItemView::kCreate
                                 : FMRenameItemView::kRename;
    panel = FMRenameItemView::create(contentArea(), held(item), screen.folder(), type, start,
        std::static_pointer_cast<FMRenameItemViewDelegate>(shared_from_this()));
    panel->setAlpha(0);
    screen.addSubview(panel);
    screen.addSubview(flying);
    // Both bars go back on top, so the picture passes beneath them.
    screen.bringSubviewToFront(screen.statusBarBackground());
    screen.bringSubviewToFront(screen.toolbar());
    // The thumbnail's frame is relative to the panel; adding the panel's y, say 30 + 64 = 94, puts
    // it in the coordinates of the flying picture.
    const kit::Rect target = panel->thumbnailFrame().offsetBy(0, panel->frame().origin.y);
    std::weak_ptr<FileManagerRename> weakSelf = shared_from_this();
    kit::View::animate(
        kOpenDuration, 0, kit::kViewAnimationOptionCurveEaseInOut,
        [&] {
            panel->setAlpha(1);
            flying->setFrame(target);
            for (const auto& contents : flying->subviews())
                contents->setFrame(kit::Rect::make(0, 0, target.size.width, target.size.height));
        },
        [weakSelf](bool) {
            if (const auto self = weakSelf.lock())
                self->beginRenameAnimationDidStop();
        });
    // The item is hidden while its copy stands in for it, and didCloseFMRenameItemView shows it
    // again.
    item.setAlpha(0);
}

// The flying picture goes even if the panel was closed during the flight; otherwise the panel's
// own thumbnail takes its place.
void FileManagerRename::beginRenameAnimationDidStop()
{
    if (flying)
        flying->removeFromSuperview();
    flying.reset();
    if (!panel)
        return;
    panel->showThumbnail();
    panel->setViewShown(true);
}

void FileManagerRename::close()
{
    if (panel)
        panel->close();
}

void FileManagerRename::cancel()
{
    if (panel)
        panel->cancel();
}

// Saves the title before changing it and returns it; CreatePasswordWillEnd gets a title back and
// restores the rename state.
std::string FileManagerRename::startPasscodePage(const char* titleKey)
{
    auto& toolbar = screen.toolbar();
    std::string previous = toolbar.title();
    toolbar.setTitle(text(titleKey));
    toolbar.setState(FMToolbar::kPasscode);
    // The passcode state keeps the rename set but offers Cancel only; the rename state brings Done back.
    toolbar.doneButtonView().setAlpha(0);
    return previous;
}

std::string FileManagerRename::CreatePasswordWillBegin()
{
    return startPasscodePage("Set password");
}

std::string FileManagerRename::ClearPasswordWillBegin()
{
    return startPasscodePage("Clear password");
}

void FileManagerRename::CreatePasswordWillEnd(const std::string& title)
{
    screen.toolbar().setTitle(title);
    screen.toolbar().setState(FMToolbar::kRename);
}

void FileManagerRename::willCloseFMRenameItemView(FMRenameItemView&, ZEBItemView&)
{
    screen.showBrowsingToolbar();
}

// Dropping the panel lets the next rename start, since an existing panel blocks it.
void FileManagerRename::didCloseFMRenameItemView(ZEBItemView& item)
{
    item.setAlpha(1);
    panel.reset();
}

// A new folder is in the library before it is named, so cancelling its creation has to delete its
// item again. Cancelling a rename leaves the item alone.
void FileManagerRename::fmRenameItemViewCancelRenameItem(FMRenameItemView&, ZEBItemView& item, int type)
{
    if (type != FMRenameItemView::kCreate || !dynamic_cast<FMFolderView*>(&item))
        return;
    paneHolding(item).deleteItem(held(item));
}

FMRenameItemViewDelegate::ThumbnailRender FileManagerRename::createThumbnailFromFile(
    const FileItem& file, double scale, bool withOverlay)
{
    return screen.createThumbnailFromFile(file, scale, withOverlay);
}

FMRenameItemViewDelegate::ThumbnailRender FileManagerRename::createThumbnailForFolder_(
    const FolderItem& folder, double scale, bool withOverlay)
{
    return screen.createThumbnailForFolder_(folder, scale, withOverlay);
}

FMXml& FileManagerRename::getXMLTree()
{
    return library.catalogue();
}

bool FileManagerRename::isLoggedInToKoofr()
{
    return screen.isLoggedInToKoofr();
}

bool FileManagerRename::openKoofrShareViewForItem(ZEBItemView& item)
{
    return screen.openKoofrShareViewForItem(item);
}

bool FileManagerRename::openKoofrLinksViewForItem(ZEBItemView& item)
{
    return screen.openKoofrLinksViewForItem(item);
}

void FileManagerRename::synchFolder(FMFolderView& folder, bool synch)
{
    screen.synchFolder(std::static_pointer_cast<FMFolderView>(folder.shared_from_this()), synch);
}

// Enters the folder first and names it afterwards. Returns null when no folder is open or the
// library gives no key.
std::shared_ptr<FMFolderView> FileManagerRename::createNewFolder()
{
    sd().tEvent("fileManager", "newSubFolder", "");
    screen.setActionState(0);
    const auto& openFolder = screen.folder();
    if (!openFolder)
        return nullptr;
    const auto key = library.enterNewFolder(static_cast<int>(openFolder->xmlKey()), sd().iCloud());
    if (!key)
        return nullptr;
    const auto* element = library.catalogue().getFolderByKey(*key);
    auto tile = screen.makeSubFolderTile(*element, 0);
    tile->setKey(0);
    screen.filesView().insertItem(tile, true);
    screen.fileOrDirChanged();
    // The tile must already be in the pane, because the flight starts from its place there.
    itemsViewBeginCreateFolder(screen.filesView(), *tile);
    return tile;
}

// Made on first use, and as a shared pointer, because the panel gets it as its delegate through
// shared_from_this().
FileManagerRename& FileManagerViewController::renameHandling()
{
    if (!renaming)
        renaming = std::make_shared<FileManagerRename>(*this, *library);
    return *renaming;
}

void FileManagerViewController::itemsViewBeginRenameItem(ZEBItemsView& container, ZEBItemView& item)
{
    renameHandling().itemsViewBeginRenameItem(container, item);
}

void FileManagerViewController::onToolbarCancel(kit::Button&)
{
    // Without an open panel this does nothing.
    renameHandling().cancel();
}
