// Following a catalogue that was replaced by a newer one.
#include "app/filemanager/screen/FileManagerViewController.h"

#include <algorithm>

namespace {

// The roots as their opening tags say them: element names and attributes, in order.
bool sameRootTags(const CatalogueElement& before, const CatalogueElement& after)
{
    // Equal counts let the loop below use one index for both sides. Roots are matched by position,
    // so the same two roots in swapped order count as a change.
    if (before.childCount() != after.childCount())
        return false;
    for (std::size_t i = 0; i < before.childCount(); ++i)
        if (before.child(i).name() != after.child(i).name()
            || before.child(i).attributes() != after.child(i).attributes())
            return false;
    return true;
}

const CatalogueElement* rootWithKey(const CatalogueTree& catalogue, int key)
{
    // The first root with the key wins, and a null answer means that no root has it.
    for (const auto* root : catalogue.getRootNodes())
        if (root->intAttribute("key") == key)
            return root;
    return nullptr;
}

bool sameChildren(const CatalogueElement& before, const CatalogueElement& after)
{
    if (before.childCount() != after.childCount())
        return false;
    for (std::size_t i = 0; i < before.childCount(); ++i)
        if (!before.child(i).sameTree(after.child(i)))
            return false;
    return true;
}

} // namespace

void FileManagerViewController::updateFolders(const CatalogueTree& previous)
{
    // The library already holds the new catalogue when this runs; the old one survives only as the
    // argument.
    const CatalogueTree& catalogue = library->catalogue();
    const bool rootsUnchanged = sameRootTags(previous.xmlDocument(), catalogue.xmlDocument());
    // With no folder open, -1 is the key that is looked up.
    const int openKey = openFolder ? static_cast<int>(openFolder->xmlKey()) : -1;
    // Only the open root's own content is compared; a sub-folder's is not looked at.
    const auto* before = rootWithKey(previous, openKey);
    const auto* after = rootWithKey(catalogue, openKey);
    // A root present on one side only counts as changed, and one missing on both sides does not.
    // The null tests also guard the dereferences in the comparison.
    const bool contentChanged
        = (before == nullptr) != (after == nullptr) || (before && after && !sameChildren(*before, *after));

    if (rootsUnchanged) {
        // With the same roots and the same content nothing is redrawn, and the add hint at the end
        // is left alone too.
        if (!contentChanged)
            return;
        loadFiles(openKey);
    } else {
        // The new tiles are all built before the bar is cleared, so a root that yields no folder
        // item is simply skipped and the bar is refilled in one go.
        std::vector<std::shared_ptr<FMFolderView>> tiles;
        bool openAmongRoots = false;
        for (const auto* root : catalogue.getRootNodes()) {
            // Attributes a root lacks read as empty.
            auto item = getFolderFromXMLElement(*root);
            if (!item)
                continue;
            auto tile = makeRootTile(*item);
            if (item->xmlKey == openKey) {
                openAmongRoots = true;
                // The old tile is about to leave the bar, so the open folder must move to the new
                // tile with the same key. Keeping the old pointer would leave the title and later
                // key lookups on a tile no longer shown.
                openFolder = tile;
                tile->open();
                showFolderTitle();
            } else {
                tile->close();
            }
            static_cast<void>(library->makeFolderDirectories(item->xmlKey));
            tiles.push_back(tile);
        }
        foldersBar->clearAllNonFixedItems();
        for (const auto& tile : tiles)
            foldersBar->addItem(tile);
        if (!openAmongRoots) {
            // When the open key is not among the new roots, the first tile takes over. With no
            // tiles at all the open folder becomes null and the load below gets key 0.
            openFolder = tiles.empty() ? nullptr : tiles.front();
            if (openFolder)
                openFolder->open();
            showFolderTitle();
        }
        foldersBar->layoutItemsIfNeeded(false);
        updateContentSizeOfItemsView(*foldersBar);
        // The files are loaded again only if the folder itself or its content changed. If root 5
        // is open and only root 7 got a new title, the bar is rebuilt but the pane keeps its
        // tiles.
        if (!openAmongRoots || contentChanged)
            loadFiles(openFolder ? static_cast<int>(openFolder->xmlKey()) : 0);
    }
    if (filesPane->items().empty())
        showTapToAddButton();
    else
        hideTapToAddButton();
}
