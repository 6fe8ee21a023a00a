// Selection between the folders bar and the file pane, the edit title and buttons, and the page dots.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Text.h"

namespace {

// The two values of pendingAction during which a deselection changes neither the title nor the
// open folder's selection.
constexpr int kConfirmDelete = 4;
constexpr int kConfirmDuplicate = 7;

using fm_services::sd;

using popup_resources::text;

} // namespace

// What is selected: documents (F) and sub-folders (P) of the pane, tiles of the bar (B), and the
// children of the selected roots of the bar other than the open folder (C).
struct FileManagerViewController::SelectionCounts {
    int files = 0;
    int paneFolders = 0;
    int barFolders = 0;
    int rootChildren = 0;

    // rootChildren is left out because it only grows for a selected bar folder, which barFolders
    // has already counted.
    bool any() const { return files > 0 || paneFolders > 0 || barFolders > 0; }
};

FileManagerViewController::SelectionCounts FileManagerViewController::countSelection()
{
    SelectionCounts counts;
    for (const auto& item : filesPane->items()) {
        if (!item->selected())
            continue;
        // Any pane tile that is not a document counts as a sub-folder.
        if (dynamic_cast<FMFileView*>(item.get()))
            ++counts.files;
        else
            ++counts.paneFolders;
    }
    const auto& catalogue = library->catalogue().xmlDocument();
    for (const auto& item : foldersBar->items()) {
        if (!item->selected())
            continue;
        ++counts.barFolders;
        // The open folder counts as a bar folder, but its content is already counted through the
        // pane's tiles; adding its children would count them twice.
        if (item == openFolder)
            continue;
        // Only the roots are looked at: deeper folders are not searched.
        for (std::size_t i = 0; i < catalogue.childCount(); ++i) {
            const auto& root = catalogue.child(i);
            if (root.intAttribute("key") == item->xmlKey()) {
                // Direct children of every kind are added. A selected folder whose key matches no
                // root adds nothing.
                counts.rootChildren += static_cast<int>(root.childCount());
                break;
            }
        }
    }
    return counts;
}

bool FileManagerViewController::openFolderSelected() const
{
    return openFolder && openFolder->selected();
}

// The loop runs over a copy of the pane's list, so it stays valid even if selecting a tile changes
// that list. Tiles already selected are skipped.
void FileManagerViewController::itemsViewItemWasSelected(ZEBItemsView& container, ZEBItemView& item)
{
    updateToolbarTitle();
    // Selecting the open folder selects its whole content.
    if (&container == foldersBar.get() && &item == openFolder.get())
        for (const auto& tile : ItemViews(filesPane->items()))
            if (!tile->selected())
                tile->setSelected(true);
}

void FileManagerViewController::itemsViewItemWasDeselected(ZEBItemsView& container, ZEBItemView&)
{
    if (pendingAction == kConfirmDelete || pendingAction == kConfirmDuplicate)
        return;
    updateToolbarTitle();
    // A selected open folder stands for its whole content, so one tile deselected in the pane ends
    // that, while the other tiles keep their selection. Deselecting the folder in the bar does not
    // pass this test, so the two cannot call each other in a loop.
    if (&container == filesPane.get() && openFolderSelected())
        openFolder->setSelected(false);
}

void FileManagerViewController::updateToolbarTitle()
{
    if (toolbarView->state() != FMToolbar::kEdit)
        return;
    const auto counts = countSelection();
    // All three buttons start disabled, and the conditions below only ever enable them, so nothing
    // lingers from the previous selection.
    toolbarView->enableShareButton(false);
    toolbarView->enableClipboardButton(false);
    toolbarView->enableTrashButton(false);
    toolbarView->setTitle(counts.any() ? getSelectionDescription() + " " + text("Selected") : text("Select a File"));
    if (counts.any()) {
        // Sharing needs a document in the pane or a selected root, other than the open folder,
        // that has children. Sub-folders of the pane alone leave it disabled.
        toolbarView->enableShareButton(counts.files > 0 || counts.rootChildren > 0);
        toolbarView->enableClipboardButton(true);
        toolbarView->enableTrashButton(true);
    }
    // Pasting needs no selection.
    if (!clipboard().empty())
        toolbarView->enableClipboardButton(true);
}

std::string FileManagerViewController::getSelectionDescription()
{
    const auto counts = countSelection();
    // The open folder speaks for its documents, so they are not named beside it, but its selected
    // sub-folders still count. With the open folder, 3 documents and 2 sub-folders selected, files
    // is 0 and folders is 3.
    const int files = openFolderSelected() ? 0 : counts.files;
    const int folders = counts.paneFolders + counts.barFolders;
    std::string folderPart;
    if (folders == 1)
        folderPart = kit::format("1 %@", text("Folder"));
    else if (folders >= 2)
        folderPart = kit::format("%d %@", folders, text("Folders"));
    std::string filePart;
    if (files == 1)
        filePart = kit::format("1 %@", text("File"));
    else if (files >= 2)
        filePart = kit::format("%d %@", files, text("Files"));
    // With one part empty the sum is just the other, without a comma; with nothing selected the
    // result is empty, a case updateToolbarTitle avoids by testing any() first.
    if (folderPart.empty() || filePart.empty())
        return folderPart + filePart;
    return folderPart + ", " + filePart;
}

// The wording stays English whatever the language. With the open folder and one more bar folder
// selected it gives "0 Files, 2 Folders", however many tiles are selected in the pane.
std::string FileManagerViewController::getNonLocalizedSelectionDescription()
{
    int paneTiles = 0;
    int barTiles = 0;
    for (const auto& item : filesPane->items())
        paneTiles += item->selected() ? 1 : 0;
    for (const auto& item : foldersBar->items())
        barTiles += item->selected() ? 1 : 0;
    return kit::format("%d Files, %d Folders", openFolderSelected() ? 0 : paneTiles, barTiles);
}

void FileManagerViewController::itemsViewPageChanged(ZEBItemsView& container, std::int64_t page)
{
    if (&container == filesPane.get())
        pageDots->setCurrentPage(page);
}

void FileManagerViewController::updateNumPages()
{
    const auto tiles = static_cast<unsigned>(filesPane->items().size());
    // Must not be zero once there are tiles, as it divides below.
    const auto perPage = static_cast<unsigned>(sd().numFilesInRow() * sd().numRows());
    // The first dot is the search page's.
    unsigned dots = tiles == 0 ? 2 : 2 + (tiles - 1) / perPage;
    // In this display type the count does not depend on the tiles: one dot for search and one for
    // the content.
    if (displayType == 1)
        dots = 2;
    pageDots->setNumberOfPages(dots);
}

// Whole screen widths to the left of the item: at 650 on a screen 320 wide it is page 2. Page 0 is
// the search page, which matches the numbering of the dots. A width of zero gives 0 instead of a
// division by zero.
std::int32_t FileManagerViewController::getPageOfItem(const ZEBItemView& item) const
{
    const auto x = static_cast<std::int32_t>(item.frame().origin.x);
    const auto width = static_cast<std::int32_t>(sd().screenWidth());
    return width == 0 ? 0 : x / width;
}
