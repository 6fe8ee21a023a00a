// The file manager screen as the cloud synchroniser sees it: transfers, passes and cloud marks.
#include "app/filemanager/screen/FileManagerCloud.h"

#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerCloudLogin.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMInfoView.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

namespace {

using fm_services::sd;

using popup_resources::text;

} // namespace

std::shared_ptr<ScreenCloudSide> ScreenCloudSide::create(FileManagerViewController& screen)
{
    auto side = std::make_shared<ScreenCloudSide>(screen);
    // The synchroniser gets its screen only here, because a constructor cannot yet hand out a
    // shared pointer to its own object. A side made without this function would have a
    // synchroniser with no screen set.
    side->sync->screen = side;
    return side;
}

// The class declares the library before the synchroniser and the feed subscription, and members
// are initialised in that order, so both can use it. Destruction runs in reverse, which ends the
// subscription before the synchroniser goes.
ScreenCloudSide::ScreenCloudSide(FileManagerViewController& screen)
    : screen(screen)
    , library(screen.documentLibrary())
    , sync(std::make_unique<CloudSynchroniser>(library))
    , onFeed(library.feed().subscribe(*this))
{
}

// Defined here because the header only forward-declares the synchroniser, and the unique pointer
// needs the complete type to delete it.
ScreenCloudSide::~ScreenCloudSide() = default;

bool ScreenCloudSide::isItemLocked(ZEBItemView& item) const
{
    const auto* file = dynamic_cast<FMFileView*>(&item);
    const auto open = openFolderKey();
    // Folder tiles, tiles with key 0 and the time when no folder is open all answer unlocked. The
    // check on the open key must precede its dereference below.
    if (!file || item.xmlKey() == 0 || !open)
        return false;
    return sync->transfers.isFileWithKeyLocked(static_cast<int>(item.xmlKey()), std::nullopt, *open);
}

// The tool bar's cloud button and its popup.

void ScreenCloudSide::enableCloudButton(bool enabled)
{
    screen.toolbar().enableCloudButton(enabled);
}

void ScreenCloudSide::setCloudProgress(double percent)
{
    screen.toolbar().setCloudProgress(percent);
}

void ScreenCloudSide::onToolbarCloudIndicator(kit::Button& sender)
{
    // One popup at a time: a second tap while it is open changes nothing.
    if (cloudActivityPopup)
        return;
    cloudActivityInfoView = std::make_shared<FMInfoView>(kit::Rect::make(0, 0, 300, 50));
    // The title follows the next transfer that starts while the popup is open.
    cloudActivityInfoView->setTitleText(text("Downloading"));
    cloudActivityInfoView->setValueHeadText(text("file:"));
    // This is the file in transfer at the moment of opening; later ones arrive through
    // `updateCloudActivityPopup`.
    cloudActivityInfoView->setValueText(sync->transfers.currentCloudFile);
    const kit::Point anchor { sender.convertPointToView({ sender.bounds().midX(), 0 }, nullptr).x, 45 };
    cloudActivityPopup = std::make_shared<CustomPopupView>(anchor, true, kit::Size { 310, 70 });
    // The side owns the popup, so the popup is given only a weak pointer back.
    cloudActivityPopup->setDelegate(std::weak_ptr<CustomPopupDelegate>(shared_from_this()));
    cloudActivityPopup->addContentSubview(cloudActivityInfoView);
    // Made transparent before it joins the screen, so that it does not flash up before the fade.
    cloudActivityPopup->setAlpha(0);
    screen.addSubview(cloudActivityPopup);
    auto popup = cloudActivityPopup;
    kit::View::animate(0.2, [popup] { popup->setAlpha(1); });
}

void ScreenCloudSide::updateCloudActivityPopup(bool upload, const std::string& path)
{
    // The info view is set and cleared together with the popup, so its absence means there is
    // nothing to update.
    if (!cloudActivityInfoView)
        return;
    cloudActivityInfoView->setTitleText(text(upload ? "Uploading" : "Downloading"));
    cloudActivityInfoView->setValueHeadText(text("file:"));
    cloudActivityInfoView->setValueText(path);
}

void ScreenCloudSide::closeCloudActivityPopup()
{
    if (!cloudActivityPopup)
        return;
    // The local copy keeps the popup alive through its fade while the members are cleared at once.
    // A tap on the cloud button during those 0.2 seconds can therefore open a new popup.
    auto popup = cloudActivityPopup;
    cloudActivityPopup.reset();
    cloudActivityInfoView.reset();
    kit::View::animate(
        0.2, [popup] { popup->setAlpha(0); }, [popup](bool) { popup->removeFromSuperview(); });
}

void ScreenCloudSide::customPopupWillClose(CustomPopupView& popup)
{
    // The address is compared so that an older popup closing late does not clear the members of a
    // newer one.
    if (cloudActivityPopup.get() != &popup)
        return;
    cloudActivityPopup.reset();
    cloudActivityInfoView.reset();
}

// What the synchroniser asks of the panes.

void ScreenCloudSide::didLoginToKoofr(const UserInfo& info)
{
    if (const auto& settings = screen.settings())
        settings->didLoginToKoofr(ScreenCloudLogin::settingsDetails(info));
}

void ScreenCloudSide::showAlert(const std::string& title, const std::string& message, const std::string& button)
{
    auto alert = std::make_shared<NewAlertView>(
        title, message, std::weak_ptr<kit::AlertViewDelegate>(), button, std::vector<std::string> {});
    alert->show();
}

void ScreenCloudSide::layoutFilesPane()
{
    screen.filesView().layoutItemsIfNeeded(false);
}

std::optional<int> ScreenCloudSide::openFolderKey() const
{
    const auto& open = screen.folder();
    // An empty answer means no open folder, which keeps that case apart from a folder whose key is
    // 0.
    return open ? std::optional<int>(static_cast<int>(open->xmlKey())) : std::nullopt;
}

bool ScreenCloudSide::isFileLoaded(int fileKey, int folderKey) const
{
    return screen.getLoadedFileWithKey(fileKey, folderKey) != nullptr;
}

std::shared_ptr<ZEBItemView> ScreenCloudSide::paneFolderTile(int folderKey) const
{
    // The type is tested as well as the key, so a file tile with the same number is passed over.
    for (const auto& item : screen.filesView().items())
        if (dynamic_cast<FMFolderView*>(item.get()) && item->xmlKey() == folderKey)
            return item;
    return nullptr;
}

std::optional<int> ScreenCloudSide::subfolderItemHolding(int folderKey) const
{
    const auto& xml = library.catalogue();
    for (const auto& item : screen.filesView().items()) {
        if (!dynamic_cast<FMFolderView*>(item.get()))
            continue;
        const int key = static_cast<int>(item->xmlKey());
        // The answer is the tile's own key, not the key asked for. If tile 3 is in the pane and
        // folder 8 lies inside it, asking for 8 gives 3, and asking for 3 gives 3 as well.
        if (key == folderKey || xml.itemWithKeyHasParentWithKey(folderKey, key))
            return key;
    }
    return std::nullopt;
}

void ScreenCloudSide::insertArrivingFile(const FileItem& file, int folderKey)
{
    // An empty optional never equals a number, so this also returns when no folder is open, and
    // the folder is known to exist in the last line.
    if (openFolderKey() != folderKey)
        return;
    auto tile = screen.makeFileTile(file);
    // The placeholder image, the key and the copying mark are set before the insertion, so the
    // tile does not appear in the pane without them.
    tile->setImage(sd().imageNamedCached("fm_frameCopy.png"));
    tile->setKey(screen.keyForNewTile(*tile, 0));
    tile->setIsCopying(true);
    screen.filesView().insertItem(tile, true);
    screen.hideTapToAddButton();
    screen.updateContentSizeOfItemsView(screen.filesView());
    showOrHideNoSharedFoldersLabelForFolder(screen.folder().get());
}

void ScreenCloudSide::fileItemChanged(const FileItem& file, int folderKey)
{
    if (auto tile = screen.getLoadedFileWithKey(file.xmlKey, folderKey)) {
        tile->fill(file);
        // The new values can change where the tile belongs in the sort order, so its place is
        // settled after the fill.
        screen.keepInOrder(tile);
    }
}

void ScreenCloudSide::setFileLocked(int fileKey, int folderKey, bool locked)
{
    // The synchroniser may report on a document whose tile is not loaded. This setter and the file
    // setters after it then do nothing.
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey))
        tile->setLocked(locked);
}

void ScreenCloudSide::setFileIsCopying(int fileKey, int folderKey, bool copying)
{
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey))
        tile->setIsCopying(copying);
}

void ScreenCloudSide::setFileHasLink(int fileKey, int folderKey, bool hasLink)
{
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey))
        tile->setHasLink(hasLink);
}

void ScreenCloudSide::showFileProgress(int fileKey, int folderKey, const std::string& image)
{
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey))
        tile->showProgressWithImage(sd().imageNamedCached(image));
}

void ScreenCloudSide::setFileProgress(int fileKey, int folderKey, double percent)
{
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey))
        tile->setProgress(percent);
}

void ScreenCloudSide::hideFileProgress(int fileKey, int folderKey)
{
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey))
        tile->hideProgress();
}

void ScreenCloudSide::showFolderProgress(int folderKey, const std::string& image)
{
    // Folder progress goes only to folder tiles in the files pane. A folder without a tile there,
    // such as one nested deeper, is ignored, and the synchroniser can first ask
    // `subfolderItemHolding` which tile stands for it.
    if (auto tile = paneFolderTile(folderKey))
        tile->showProgressWithImage(sd().imageNamedCached(image));
}

void ScreenCloudSide::setFolderProgress(int folderKey, double percent)
{
    if (auto tile = paneFolderTile(folderKey))
        tile->setProgress(percent);
}

void ScreenCloudSide::hideFolderProgress(int folderKey)
{
    if (auto tile = paneFolderTile(folderKey))
        tile->hideProgress();
}

void ScreenCloudSide::fileOrDirChanged()
{
    screen.fileOrDirChanged();
}
