// Edit mode: entering and leaving it, the wobble of the tiles, the new-folder tile of the folders
// bar, and the confirmation sheets of delete and duplicate.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FileManagerRename.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>

namespace {

// These two values travel in pendingAction, where 0 means that no question is waiting.
// showConfirmation stores one of them and the dismissal handler acts on no other value, so neither
// may be 0.
constexpr int kConfirmDelete = 4;
constexpr int kConfirmDuplicate = 7;
// Seconds between two wobble steps, about 67 milliseconds.
constexpr double kWobbleInterval = 1.0 / 15;
// Where a tablet's duplicate sheet points: the clipboard button that offered the command.
const kit::Rect kDuplicateAnchor = kit::Rect::make(85, 35, 1, 1);

using fm_services::sd;

using popup_resources::text;

} // namespace

// True means the command is refused and the user has already been told so, which is why callers
// simply return. Because of the alert this is a gate to ask once per command, not a plain query.
// The alert has no delegate: its OK leads to nothing further.
bool FileManagerViewController::parentMode()
{
    if (!kit::UserDefaults::standard()->boolForKey("parentMode"))
        return false;
    auto alert = std::make_shared<NewAlertView>(text("_DLG_PARENT_MODE_ACTION_NOT_ALLOWED_"),
        text("_DLG_PARENT_MODE_ACTION_NOT_ALLOWED_2_"), std::weak_ptr<kit::AlertViewDelegate>(), text("OK"),
        std::vector<std::string> {});
    alert->show();
    return true;
}

void FileManagerViewController::onToolbarEdit(kit::Button&)
{
    enterEditMode();
}

void FileManagerViewController::enterEditMode()
{
    if (parentMode())
        return;
    closeConfirmation();
    hideTapToAddButton();
    toolbarView->enableShareButton(false);
    toolbarView->enableClipboardButton(!clipboard().empty());
    toolbarView->enableTrashButton(false);
    toolbarView->setState(FMToolbar::kEdit);
    toolbarView->setTitle(text("Select a File"));
    // Edit again while editing keeps one pair of timers.
    for (const auto* timer : { &wobbleTimer, &wobbleTimerFolders })
        if (*timer)
            (*timer)->invalidate();
    // The repeating timer holds its closure, so the closure holds the screen weakly; a tick that
    // comes after the screen is gone does nothing.
    const std::weak_ptr<FileManagerViewController> weakSelf = self();
    // Kit timers fire whatever the run loop is doing, so the tiles wobble while a pane scrolls.
    restartWobble();
    wobbleTimerFolders = kit::Timer::scheduledTimer(kWobbleInterval, true, [weakSelf](kit::Timer&) {
        if (auto screen = weakSelf.lock())
            screen->onWobbleFolders();
    });
}

// Done is shared by several toolbar states. Rename, links and members each close their own page
// and return, so edit mode is left only from the remaining states.
void FileManagerViewController::onToolbarDone(kit::Button&)
{
    if (toolbarView->state() == FMToolbar::kRename) {
        renameHandling().close();
        return;
    }
    if (toolbarView->state() == FMToolbar::kPasscode)
        return; // the passcode page ends with its own result or Cancel
    if (toolbarView->state() == FMToolbar::kLinks) {
        closeKoofrLinksView();
        return;
    }
    if (toolbarView->state() == FMToolbar::kMembers) {
        closeKoofrShareView();
        return;
    }
    leaveEditMode();
}

// Undoes enterEditMode: the sheet is closed, both timers stop, and toolbar and title go back to
// normal. The tap-to-add button hidden on entering returns only if the pane has no tiles.
void FileManagerViewController::leaveEditMode()
{
    closeConfirmation();
    stopWobbling(*filesPane);
    stopWobbling(*foldersBar);
    toolbarView->setState(FMToolbar::kNormal);
    showFolderTitle();
    if (filesPane->items().empty())
        showTapToAddButton();
}

void FileManagerViewController::showFolderTitle()
{
    // The null test has to come first, since the other two read the folder. A root titled "Local"
    // shows the application title, while an ordinary folder that happens to be called "Local"
    // shows its own name.
    const bool applicationTitle
        = !openFolder || openFolder->title().empty() || (openFolder->isRoot() && openFolder->title() == "Local");
    toolbarView->setTitle(applicationTitle ? sd().mainApplicationTitle() : openFolder->title());
}

void FileManagerViewController::onWobble()
{
    for (const auto& item : filesPane->items())
        item->wobble();
}

void FileManagerViewController::onWobbleFolders()
{
    for (const auto& item : foldersBar->items())
        item->wobble();
}

void FileManagerViewController::stopWobbling(ZEBItemsView& container)
{
    // The container is recognised by its address, and whatever is not the files pane is taken for
    // the folders bar. The timer is bound by reference so that the reset below empties the member
    // itself.
    auto& timer = &container == filesPane.get() ? wobbleTimer : wobbleTimerFolders;
    if (timer)
        timer->invalidate();
    timer.reset();
    for (const auto& item : container.items())
        item->stopWobble();
}

// Keeps the new-folder tile in step with the toolbar: it exists only in the edit state.
// addNewFolder doubles as the mark that the tile is there, so a repeated kEdit adds no second one.
void FileManagerViewController::toolbarStateChanged(int state)
{
    if (state != FMToolbar::kEdit) {
        if (addNewFolder)
            foldersBar->removeItem(addNewFolder, true);
        addNewFolder.reset();
        return;
    }
    // The shared root and other root folders get no such tile, nor does a bar that is not the
    // advanced one.
    if (!addNewFolder && advancedFoldersBar && openFolder && !openFolder->isRoot()) {
        addNewFolder = FMFolderView::create(std::weak_ptr<ZEBItemViewDelegate>(foldersBar));
        addNewFolder->setFixedType(2);
        // The key is the number of tiles before this one joins: with five in the bar it gets 5.
        // Adding the tile first would shift it by one.
        addNewFolder->setKey(static_cast<std::int64_t>(foldersBar->items().size()));
        itemsViewLayoutItem(*foldersBar, *addNewFolder);
        foldersBar->addFixedItem(addNewFolder);
    }
    updateToolbarTitle();
}

void FileManagerViewController::onToolbarTrash(kit::Button& button)
{
    // The button's frame is in its superview's coordinates, while the sheet is anchored in the
    // screen's view, so it is converted. Without a superview the frame is used as it stands.
    const auto* bar = button.superview();
    confirmDelete(bar ? bar->convertRectToView(button.frame(), view().get()) : button.frame());
}

void FileManagerViewController::confirmDelete(kit::Rect anchor)
{
    showConfirmation(kConfirmDelete, anchor);
}

void FileManagerViewController::onToolbarDuplicate()
{
    showConfirmation(kConfirmDuplicate, kDuplicateAnchor);
}

// Works as a toggle: a request made while a sheet is up only closes that sheet, even if it asked
// about the other command.
void FileManagerViewController::showConfirmation(int action, kit::Rect anchor)
{
    if (confirmationSheet()) {
        closeConfirmation();
        return;
    }
    // The sheet does not carry the command itself. The dismissal handler learns it from this field
    // alone, so it is set before the sheet is shown.
    pendingAction = action;
    const bool deleting = action == kConfirmDelete;
    const auto title = kit::format(text(deleting ? "Delete %@?" : "Duplicate %@?"), getSelectionDescription());
    std::optional<std::string> destructive;
    std::vector<std::string> others;
    if (deleting)
        destructive = text("Delete");
    else
        others.push_back(text("Duplicate"));
    auto sheet = std::make_shared<kit::ActionSheet>(
        title, std::weak_ptr<kit::ActionSheetDelegate>(self()), text("Cancel"), destructive, std::move(others));
    actionSheet = sheet;
    // Only a tablet uses the anchor; elsewhere the sheet is shown in the view as a whole.
    if (tabletIdiom)
        sheet->showFromRect(anchor, *view(), true);
    else
        sheet->showInView(*view());
}

void FileManagerViewController::closeConfirmation()
{
    // -1 stands for no button at all, so the handler neither confirms nor cancels. pendingAction
    // keeps its value then, and showConfirmation overwrites it before the next sheet.
    if (auto sheet = confirmationSheet())
        sheet->dismissWithClickedButtonIndex(-1, true);
}

// Carries out the command once the sheet is gone. Any index other than Cancel and -1 counts as
// consent, since each sheet offers just one other button; which command it was comes from
// pendingAction.
void FileManagerViewController::actionSheetDidDismissWithButtonIndex(kit::ActionSheet& sheet, int buttonIndex)
{
    actionSheet.reset();
    if (buttonIndex == sheet.cancelButtonIndex()) {
        pendingAction = 0;
        return;
    }
    if (buttonIndex == -1)
        return;
    const int action = pendingAction;
    if (action == kConfirmDelete || action == kConfirmDuplicate) {
        const bool deleting = action == kConfirmDelete;
        // Reported before the panes act, while the selection it describes is still there.
        sd().tEvent("fileManager", deleting ? "delete" : "duplicate", getNonLocalizedSelectionDescription());
        // The deleted tiles leave the pane only when their animation ends.
        const auto kept = openFolderSelected() ? filesPane->items().size()
                                               : static_cast<std::size_t>(std::ranges::count_if(filesPane->items(),
                                                   [](const auto& item) { return !item->selected(); }));
        // With the open folder selected its tiles go with it through the bar.
        if (openFolderSelected())
            stopWobbling(*filesPane);
        else if (deleting)
            filesPane->deleteSelectedItems();
        else
            filesPane->duplicateSelectedItems();
        // The bar is told in every case, whether or not the open folder is selected; the files
        // pane acts on its own selection only when it is not.
        if (deleting)
            foldersBar->deleteSelectedItems();
        else
            foldersBar->duplicateSelectedItems();
        toolbarView->setState(FMToolbar::kNormal);
        showFolderTitle();
        if (deleting && kept <= 1)
            showTapToAddButton();
    }
    pendingAction = 0;
}
