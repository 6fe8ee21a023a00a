// The panes following the synchronisation passes and comparisons, the synchronisation switch of a
// shared folder and the notes of the files pane.
#include "app/filemanager/screen/FileManagerCloud.h"

#include "app/cloud/CloudConfiguration.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

namespace {

// Keeps the pane and the folders bar in step with what the cloud side reports, and runs the
// synchronisation switch of one folder. A report finds its tile by catalogue key and changes the
// pane when the folder concerned is open; moves also renew the pictures of both folders. The
// switch stores the changed permission entry first, then queues a synchronisation or empties the
// folder, and last refreshes the note in the pane. The notes are held in pointers that double as
// flags: a set pointer means the note is on the pane, and placeNotes gives it its frame.
constexpr int kSyncOff = 2;
// Compared letter for letter with the title attribute of a root entry in filesLoaded and with the
// title of the open folder for the empty note.
constexpr const char* kSharedRoot = "Shared";

using fm_services::sd;

using popup_resources::text;

// The colour is read when a note is made, so a note already on the pane keeps its colour until it
// is taken away and made again.
kit::Color noteColour()
{
    return sd().guiTheme() == 2 || sd().guiTheme() == 3 ? kit::Color::white() : kit::Color::black();
}

// What the catalogue stores of a shared folder, as its tile shows it.
CatalogueFolderFields storedFields(FMFolderView& folder)
{
    // Reads the tile as it stands, so synchFolder calls this once before and once after it changes
    // the permissions and gets two comparable sets.
    CatalogueFolderFields fields;
    fields.title = folder.title();
    fields.color = folder.titleBGColor();
    fields.thumbnail = folder.thumbnailPath();
    fields.iCloud = false;
    fields.password = folder.password();
    fields.passwordType = static_cast<int>(folder.passwordType());
    fields.permissions = static_cast<int>(folder.permissions());
    return fields;
}

} // namespace

std::shared_ptr<FMFolderView> ScreenCloudSide::loadedFolder(int folderKey) const
{
    return screen.getLoadedFolderWithKey(folderKey);
}

// Passes.

void ScreenCloudSide::xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(
    ChangeOrigin origin, const std::string&, int fileKey, const std::optional<std::string>&, int folderKey)
{
    // Tiles are taken away here for changes that came from the cloud; any other origin leaves the
    // pane and the byte count as they are.
    if (origin != ChangeOrigin::cloud)
        return;
    if (auto tile = screen.getLoadedFileWithKey(fileKey, folderKey)) {
        // The size comes from the tile, so no catalogue record is needed for a file that has just
        // been removed.
        screen.documentBytesRemoved(tile->fileSize());
        screen.filesView().takeAwayItem(tile);
    }
}

void ScreenCloudSide::xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
    ChangeOrigin origin, const std::string&, int folderKey, int)
{
    if (origin != ChangeOrigin::cloud)
        return;
    // A subfolder stands as a tile in the pane, other folders in the bar; the pane is asked first
    // and a hit there ends the work.
    if (auto tile = paneFolderTile(folderKey)) {
        screen.filesView().takeAwayItem(tile);
        return;
    }
    std::shared_ptr<ZEBItemView> barTile;
    // Fixed bar tiles are passed over, so a matching key on one of them cannot make it disappear.
    for (const auto& item : screen.foldersView().items())
        if (item->xmlKey() == folderKey && !item->isFixed())
            barTile = item;
    if (!barTile)
        return;
    // The open folder is closed first, so nothing shows what is gone, and a neighbour opens.
    if (barTile == screen.folder()) {
        screen.closeFolder();
        screen.openNeighbourInBar(*barTile);
    }
    // The tile leaves the bar last, because openNeighbourInBar is given it while it still has its
    // place there.
    screen.foldersView().takeAwayItem(barTile);
}

// A moved file gets a new key in its new folder. If file 7 of folder 3 becomes file 12 of folder
// 5, the pane drops tile 7 when folder 3 is open and builds a tile from record 12 when folder 5 is
// open. With another folder open, just the two folder pictures are renewed.
void ScreenCloudSide::fileMoved(int fileKey, int fromFolder, int newKey, int toFolder)
{
    auto& pane = screen.filesView();
    const auto open = openFolderKey();
    if (open == fromFolder) {
        // The cast keeps a subfolder tile with the same number from being taken for the file.
        for (const auto& item : pane.items())
            if (dynamic_cast<FMFileView*>(item.get()) && item->xmlKey() == fileKey) {
                pane.removeItem(item, true);
                pane.layoutItemsIfNeeded(false);
                // Leaving the loop at once matters, as removeItem changes the list being walked.
                break;
            }
    }
    if (open == toFolder) {
        if (const auto file = library.store().paths().getFileFromXMLWithKey(newKey, toFolder)) {
            auto tile = screen.makeFileTile(*file);
            screen.setFileThumbnail(*tile, *file, toFolder);
            // key() is the slot in the pane, unlike xmlKey(), the number in the catalogue; the
            // slot has to be set before the tile is inserted.
            tile->setKey(screen.keyForNewTile(*tile, 0));
            pane.insertItem(tile, true);
            screen.hideTapToAddButton();
        }
    }
    screen.createThumbnailForFolderWithKey(fromFolder, 4, 0, true);
    screen.createThumbnailForFolderWithKey(toFolder, 4, 0, true);
}

// Unlike a file, a folder keeps its key when it moves, so one key serves to find the old tile and
// the catalogue entry for the new one.
void ScreenCloudSide::folderMoved(int folderKey, int fromParent, int toParent)
{
    auto& pane = screen.filesView();
    const auto open = openFolderKey();
    if (open == fromParent)
        if (auto tile = paneFolderTile(folderKey)) {
            pane.removeItem(tile, true);
            pane.layoutItemsIfNeeded(false);
        }
    if (open == toParent)
        if (const auto* element = library.catalogue().getFolderByKey(folderKey)) {
            auto tile = screen.makeSubFolderTile(*element, 0);
            screen.setSubFolderPicture(*tile, *element);
            tile->setKey(screen.keyForNewTile(*tile, 0));
            pane.insertItem(tile, true);
            screen.hideTapToAddButton();
        }
    // The moved folder may itself be the open one; neither parent is shown then, and its subfolder
    // tiles are loaded again.
    if (open == folderKey)
        reloadSubFolders();
    screen.createThumbnailForFolderWithKey(fromParent, 4, 0, true);
    screen.createThumbnailForFolderWithKey(toParent, 4, 0, true);
}

void ScreenCloudSide::folderArrived(int folderKey, int parentKey)
{
    if (openFolderKey() != parentKey)
        return;
    const auto* element = library.catalogue().getFolderByKey(folderKey);
    if (!element)
        return;
    auto tile = screen.makeSubFolderTile(*element, 0);
    tile->setKey(screen.keyForNewTile(*tile, 0));
    screen.filesView().insertItem(tile, true);
    screen.hideTapToAddButton();
    screen.updateContentSizeOfItemsView(screen.filesView());
    // Comes after the insertion, because the note for an empty shared root depends on the pane
    // holding no items.
    showOrHideNoSharedFoldersLabelForFolder(screen.folder().get());
}

void ScreenCloudSide::folderItemChanged(const FolderItem& folder)
{
    auto tile = loadedFolder(folder.xmlKey);
    if (!tile)
        return;
    tile->setTitle(folder.title);
    // The tile must carry the new permissions before the note is refreshed, since the note is
    // decided from the tile and not from the record.
    tile->setPermissions(folder.permissions);
    if (tile == screen.folder())
        showOrHideStartSynchingControlsForFolder(tile.get());
    // A name given on another device moves the tile to its place in the order shown.
    screen.keepInOrder(tile);
}

void ScreenCloudSide::setFolderSharedByMe(int folderKey, bool shared)
{
    if (auto tile = loadedFolder(folderKey))
        tile->setSharedByMe(shared);
}

void ScreenCloudSide::setFolderHasLink(int folderKey, bool hasLink)
{
    if (auto tile = loadedFolder(folderKey))
        tile->setHasLink(hasLink);
}

void ScreenCloudSide::reloadSubFolders()
{
    if (const auto open = screen.folder())
        screen.loadSubFolders(open);
}

// Expects the pane to be filled already, as it walks the tiles there and sets their link and
// sharing marks.
void ScreenCloudSide::filesLoaded(int folderKey)
{
    const auto& xml = library.catalogue();
    // Links are not offered under "Shared" while the user wants to be signed in.
    bool linksDisabled = false;
    if (kit::UserDefaults::standard()->boolForKey(CloudSynchroniser::kLoginKey)) {
        const auto* root = xml.getRootForFolderWithKey(folderKey);
        // A folder without a known root keeps links enabled.
        linksDisabled = root && root->attribute("title") == kSharedRoot;
    }
    const auto client = sync->getKoofrManager();
    for (const auto& item : screen.filesView().items()) {
        item->setDisableLink(linksDisabled);
        if (auto folder = std::dynamic_pointer_cast<FMFolderView>(item)) {
            const auto record = library.store().paths().getFolderFromXMLWithKey(static_cast<int>(folder->xmlKey()));
            // Without a catalogue record neither sharing nor links can be looked up, so the tile
            // keeps the marks it has.
            if (!record)
                continue;
            const auto path = xml.getFolderPath(record->xmlKey);
            // This sets the mark and does not clear it; clearing goes through setFolderSharedByMe.
            // Without a client or a path the users are not asked for.
            if (client && path && client->getUsersForPath(*path))
                folder->setSharedByMe(true);
            folder->setHasLink(sync->linksForItem(*record).has_value());
        } else if (auto file = std::dynamic_pointer_cast<FMFileView>(item)) {
            file->setHasLink(sync->linksForItem(file->record(), folderKey).has_value());
        }
    }
    sync->pass.syncKoofrMountsAndActivities(false, false);
}

// Synchronisation of a shared folder.

void ScreenCloudSide::synchFolder(const std::shared_ptr<FMFolderView>& folder, bool synch)
{
    if (!folder)
        return;
    const int key = static_cast<int>(folder->xmlKey());
    int permissions = static_cast<int>(folder->permissions());
    // The bit kSyncOff set means not synchronised. With permissions 6 the bit is set, so a request
    // to switch off ends here, while switching on goes ahead and stores 6 & ~2 = 4.
    if (synch == !(permissions & kSyncOff))
        return;
    if (!synch && sync->conflicts.holdsUnsentContent(key)) {
        // Switching off removes the documents from this device: changes still on their way to the
        // cloud would be lost.
        showAlert("", text("_DLG_FOLDER_NOT_SYNCHED_YET_"), text("OK"));
        return;
    }
    // Taken before setPermissions, as the store is given the old fields along with the new ones.
    const auto before = storedFields(*folder);
    folder->setPermissions(synch ? permissions & ~kSyncOff : permissions | kSyncOff);
    if (!library.storeFolderEntry(key, storedFields(*folder), before)) {
        // The store refused the entry: the tile gets its old permissions back, and nothing is
        // queued or emptied.
        folder->setPermissions(permissions);
        return;
    }
    if (synch)
        sync->queue.koofrSynchFolder(key, true);
    else
        emptyFolder(*folder);
    if (folder == screen.folder())
        showOrHideStartSynchingControlsForFolder(folder.get());
}

void ScreenCloudSide::emptyFolder(FMFolderView& folder)
{
    // The library empties the folder first; if it refuses, the tile keeps its picture and the pane
    // its items.
    if (!library.emptyFolder(static_cast<int>(folder.xmlKey())))
        return;
    folder.setThumbnailPath("");
    if (screen.folder().get() == &folder)
        screen.filesView().clearAllItems();
    // A subfolder tile holds a contents picture besides the path, so clearing the path alone would
    // leave the old image in it.
    if (folder.isSubfolder())
        folder.contentsPicture().setImage(std::nullopt);
}

// Notes of the files pane.

std::shared_ptr<kit::Label> ScreenCloudSide::makeNote(double height) const
{
    // Origin and width stay zero until placeNotes runs, so whoever makes a note must add it to the
    // pane and then call that method.
    auto note = std::make_shared<kit::Label>(kit::Rect::make(0, 0, 0, height));
    note->setNumberOfLines(0);
    note->setLineBreakMode(kit::LineBreakMode::wordWrap);
    note->setTextColor(noteColour());
    note->setBackgroundColor(kit::Color::clear());
    note->setTextAlignment(kit::TextAlignment::center);
    return note;
}

// Label and button come and go together. A null folder counts as one without a note, so closing a
// folder can clear them through the same call.
void ScreenCloudSide::showOrHideStartSynchingControlsForFolder(FMFolderView* folder)
{
    if (!folder || !(folder->permissions() & kSyncOff)) {
        if (notSynchedLabel)
            notSynchedLabel->removeFromSuperview();
        if (startSyncButton)
            startSyncButton->removeFromSuperview();
        notSynchedLabel.reset();
        startSyncButton.reset();
        return;
    }
    // Already shown: repeated calls must not stack a second label and button on the pane.
    if (notSynchedLabel)
        return;
    notSynchedLabel = makeNote(70);
    notSynchedLabel->setText(text("_FOLDER_NOT_SYNCHING_"));
    startSyncButton = std::make_shared<kit::Button>();
    startSyncButton->setTitle(text("Start synching"), kit::kControlStateNormal);
    startSyncButton->setTitleColor(kit::Color::black(), kit::kControlStateNormal);
    startSyncButton->setBackgroundColor(sd().defaultSelectionColor());
    startSyncButton->layer().setCornerRadius(5);
    // This object holds the button and the button holds the handler, so a strong capture would
    // keep both alive for good.
    std::weak_ptr<ScreenCloudSide> weakSelf = weak_from_this();
    startSyncButton->addTarget(
        [weakSelf](kit::Control&) {
            if (auto self = weakSelf.lock())
                self->startSyncButtonAction();
        },
        kit::kControlEventTouchUpInside);
    screen.filesView().addSubview(notSynchedLabel);
    screen.filesView().addSubview(startSyncButton);
    placeNotes();
}

void ScreenCloudSide::startSyncButtonAction()
{
    // Once the entry is stored, synchFolder comes back to
    // showOrHideStartSynchingControlsForFolder, which takes label and button away. If the store
    // refuses, they stay for another try.
    synchFolder(screen.folder(), true);
}

void ScreenCloudSide::showOrHideNoSharedFoldersLabelForFolder(FMFolderView* folder)
{
    // The title alone is not enough, since an ordinary subfolder may have the same one; the folder
    // must be a root and the pane empty.
    const bool emptyShared
        = folder && folder->isRoot() && folder->title() == kSharedRoot && screen.filesView().items().empty();
    if (!emptyShared) {
        if (noSharedFoldersLabel)
            noSharedFoldersLabel->removeFromSuperview();
        noSharedFoldersLabel.reset();
        return;
    }
    if (noSharedFoldersLabel)
        return;
    noSharedFoldersLabel = makeNote(150);
    std::string note = text("_SHARED_FOLDER_EMPTY_");
    std::vector<kit::TextRun> runs;
    const auto host = CloudConfiguration::load().host;
    // Without a configured host there is no address to offer, and the note stays at its first
    // text.
    if (!host.empty()) {
        const std::string address = "https://" + host;
        const std::string invitation = kit::format(text("_SHARED_FOLDER_EMPTY_WEB_"), address);
        note = kit::format("%@\n\n\n%@", note, invitation);
        // The address stands out, bold in the selection colour.
        if (const auto at = note.rfind(address); at != std::string::npos)
            runs.push_back({ at, address.size(), popup_resources::font("HelveticaNeue-Bold", 18),
                sd().defaultSelectionColor(), false });
    }
    noSharedFoldersLabel->setAttributedText(note, std::move(runs));
    screen.filesView().addSubview(noSharedFoldersLabel);
    placeNotes();
}

void ScreenCloudSide::placeNotes()
{
    // The notes lie on page 1, one pane width to the right, because page 0 is the search page. In
    // a pane of 400 by 600 the label gets x 420, y 200 and width 360, and the button, 20 below it,
    // x 475 and y 290.
    const auto size = screen.filesView().bounds().size;
    if (notSynchedLabel) {
        notSynchedLabel->setFrame(kit::Rect::make(size.width + 20, size.height / 2 - 100, size.width - 40, 70));
        if (startSyncButton)
            startSyncButton->setFrame(
                kit::Rect::make(size.width + (size.width - 250) / 2, notSynchedLabel->frame().maxY() + 20, 250, 40));
    }
    if (noSharedFoldersLabel)
        noSharedFoldersLabel->setFrame(kit::Rect::make(size.width + 20, size.height / 2 - 110, size.width - 40, 150));
}
