// The folders bar as a path: the roots, the ancestors of the opened folder and the folder itself.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <algorithm>

namespace {

constexpr double kPathAnimation = 0.3;

// A top-level folder is one whose parent exists but is no folder itself; an element without a
// parent does not count.
bool isTopLevel(const CatalogueElement& element)
{
    return element.parent() && !element.parent()->isFolder();
}

} // namespace

// Builds fresh tiles in bar order and numbers them. With roots 1, 2 and 3, opening folder 9 in 5
// in 2 gives 1, 2, 5, 9, 3, an `ancestorCount` of 2 and a `pathRootKey` of 2. An opened folder
// missing from the catalogue gives an empty path.
std::vector<std::shared_ptr<FMFolderView>> FileManagerViewController::folderPath(
    const FMFolderView& opened, int& ancestorCount, std::optional<int>& pathRootKey)
{
    auto& catalogue = library->catalogue();
    const int openedKey = opened.record().xmlKey;
    const CatalogueElement* element = opened.isRoot() ? &catalogue.xmlDocument() : catalogue.getFolderByKey(openedKey);
    std::vector<std::shared_ptr<FMFolderView>> path;
    ancestorCount = 0;
    pathRootKey.reset();
    if (!element)
        return path;
    // The walk goes upwards from the nearest ancestor, so each tile is put at the front to end
    // with the topmost first.
    for (const auto* ancestor = element->parent(); ancestor && ancestor->isFolder(); ancestor = ancestor->parent()) {
        auto item = getFolderFromXMLElement(*ancestor);
        auto tile = makeBarTile(*item);
        tile->setIsParent(true);
        tile->close();
        path.insert(path.begin(), tile);
        ++ancestorCount;
        if (isTopLevel(*ancestor))
            pathRootKey = item->xmlKey;
    }
    // The opened folder follows its ancestors. It is looked up among its parent's children, where
    // packages are passed over and so never join the path.
    if (const auto* parent = element->parent()) {
        for (std::size_t i = 0; i < parent->childCount(); ++i) {
            const auto& sibling = parent->child(i);
            if (!sibling.isFolder() || FMFolderView::isPackageFromName(sibling.attribute("title")))
                continue;
            auto item = getFolderFromXMLElement(sibling);
            if (!item || item->xmlKey != openedKey)
                continue;
            auto tile = makeBarTile(*item);
            tile->close();
            path.push_back(tile);
            // The result is dropped on purpose: the tile stays in the path whether or not the
            // directories could be made.
            static_cast<void>(library->makeFolderDirectories(item->xmlKey));
        }
    }
    const auto roots = catalogue.getRootNodes();
    if (roots.size() >= 2) {
        std::size_t front = 0;
        // Roots listed before the path's own root go to the front, in their order, and later ones
        // to the end; the path's root is skipped because the walk has already added it. Without a
        // path root all of them are simply appended.
        bool pastPathRoot = !pathRootKey;
        for (const auto* root : roots) {
            auto item = getFolderFromXMLElement(*root);
            if (!item)
                continue;
            if (pathRootKey && item->xmlKey == *pathRootKey) {
                pastPathRoot = true;
                continue;
            }
            auto tile = makeBarTile(*item);
            tile->setIsRoot(true);
            tile->setRootKey(item->xmlKey);
            if (pastPathRoot)
                path.push_back(tile);
            else
                path.insert(path.begin() + static_cast<std::ptrdiff_t>(front++), tile);
        }
    } else if (roots.size() == 1 && path.empty()) {
        auto item = getFolderFromXMLElement(*roots.front());
        auto tile = makeBarTile(*item);
        tile->setIsRoot(true);
        tile->setRootKey(item->xmlKey);
        path.push_back(tile);
        pathRootKey = item->xmlKey;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The key is the tile's place on the bar, counted from 0, while `xmlKey` is the folder's
        // key in the catalogue. Roots also count as parents, which loadSubFolders relies on when
        // it picks the tiles to fade in.
        path[i]->setKey(static_cast<std::int64_t>(i));
        if (path[i]->isRoot())
            path[i]->setIsParent(true);
    }
    return path;
}

// Rebuilds the bar for the opened folder in three steps: reconcile the tiles with folderPath, give
// new tiles their starting look, then run two animations, the second started by the first one's
// completion. An empty path leaves the bar as it was.
void FileManagerViewController::loadSubFolders(const std::shared_ptr<FMFolderView>& opened)
{
    KIT_ASSERT(kit::isMainThread());
    if (!opened)
        return;
    const auto& before = foldersBar->items();
    const std::size_t tilesBefore = before.size() - foldersBar->fixedItems();
    const bool wasOnBar = std::find(before.begin(), before.end(), opened) != before.end();
    // These flags are read now because `opened` may itself be a tile on the bar, whose parent flag
    // the loop below overwrites.
    const bool openedIsParent = opened->isParent();
    const bool openedIsRoot = opened->isRoot();
    const int openedKey = static_cast<int>(opened->xmlKey());
    int ancestors = 0;
    std::optional<int> pathRootKey;
    const auto path = folderPath(*opened, ancestors, pathRootKey);
    if (path.empty())
        return;

    // Tiles already on the bar stay (with their place and look); the rest of the path joins them.
    std::vector<std::shared_ptr<FMFolderView>> tiles;
    for (const auto& entry : path) {
        std::shared_ptr<FMFolderView> kept;
        for (const auto& item : foldersBar->items())
            if (auto tile = std::dynamic_pointer_cast<FMFolderView>(item);
                tile && !tile->isFixed() && tile->xmlKey() == entry->xmlKey())
                kept = tile;
        // A tile already on the bar is matched by catalogue key and takes only the parent flag and
        // the new place from the fresh one, which is then dropped.
        if (kept) {
            kept->setIsParent(entry->isParent());
            kept->setKey(entry->key());
        }
        auto tile = kept ? kept : entry;
        tile->setIsSubfolder(false);
        tiles.push_back(tile);
    }
    // The loop runs over a copy, since removeItem changes the bar's own list.
    for (const auto& item : ItemViews(foldersBar->items())) {
        const bool inPath
            = std::any_of(tiles.begin(), tiles.end(), [&](const auto& tile) { return tile.get() == item.get(); });
        if (!item->isFixed() && !inPath)
            foldersBar->removeItem(item, !wasOnBar);
    }
    // The bar's order is the keys' order.
    const ItemViews fixed(
        foldersBar->items().end() - static_cast<std::ptrdiff_t>(foldersBar->fixedItems()), foldersBar->items().end());
    // The fixed tiles, which lie at the end of the list, were copied out first, as clearing would
    // lose them. They go back after the path's tiles.
    foldersBar->clearAllItems();
    for (const auto& tile : tiles)
        foldersBar->insertItemNoLayout(tile);
    for (const auto& tile : fixed)
        foldersBar->addFixedItem(tile);

    std::shared_ptr<FMFolderView> lastParent;
    double entryScale = 0.7;
    for (const auto& tile : tiles) {
        // Compared by key, because the bar's tile may be another object than `opened`.
        // `openFolder` must be the bar's own tile: scrollFoldersBarToOpenFolder looks for that
        // very pointer.
        if (tile->xmlKey() == openedKey) {
            closeFolder();
            openFolder = tile;
            tile->open();
        } else {
            tile->close();
        }
        if (tile->isParent()) {
            lastParent = tile;
            continue;
        }
        if (!wasOnBar || (openedIsParent && !openedIsRoot && tile->xmlKey() != openedKey)) {
            // The tile starts invisible and shrunk at the centre of the nearest parent before it,
            // to grow out of there. The second animation brings every tile back to full alpha and
            // size.
            if (lastParent) {
                tile->setCenter(itemsViewCenterForKey(*foldersBar, lastParent->key()));
                tile->setAlpha(0);
                tile->setTransform(kit::AffineTransform::makeScale(entryScale, entryScale));
                entryScale = std::min(1.0, entryScale + 0.1);
            }
        } else if (openedIsRoot && tile->xmlKey() != openedKey) {
            tile->setCenter(itemsViewCenterForKey(*foldersBar, tile->key()));
            tile->setAlpha(0);
            tile->setTransform(kit::AffineTransform::makeScale(0.1, 0.1));
        }
    }
    // For the path 1, 2, 5, 9, 3 this gives 2 separators with offset 1, the place of root 2.
    const std::int64_t separators = tiles.size() == 1 ? 0 : ancestors;
    const std::int64_t offset = pathRootKey ? pathRootKeyPosition(tiles, *pathRootKey) : 0;
    if (lastParent)
        foldersBar->bringSubviewToFront(*lastParent);

    std::weak_ptr<FileManagerViewController> weakSelf = self();
    // When the bar shrinks the separators change during the first animation, otherwise only after
    // it, so just one of the two calls is made.
    const bool fewer = tiles.size() < tilesBefore;
    // An opened root may leave `pathRootKey` empty and `offset` at 0, so its own place on the bar
    // is used instead.
    const std::int64_t shrinkOffset = openedIsRoot ? opened->key() : offset;
    kit::View::animate(
        kPathAnimation,
        [&] {
            if (lastParent)
                lastParent->setCenter(itemsViewCenterForKey(*foldersBar, lastParent->key()));
            if (fewer)
                foldersBar->setNumSeparators(separators, shrinkOffset);
        },
        [weakSelf, fewer, separators, offset](bool) {
            // The screen may be gone by the time an animation ends, so each completion locks the
            // weak pointer anew.
            auto screen = weakSelf.lock();
            if (!screen)
                return;
            if (!fewer)
                screen->foldersBar->setNumSeparators(separators, offset);
            kit::View::animate(
                kPathAnimation,
                [&] {
                    screen->foldersBar->layoutItemsIfNeeded(false);
                    for (const auto& item : screen->foldersBar->items()) {
                        item->setAlpha(1);
                        item->setTransform(kit::AffineTransform::identity());
                    }
                },
                [weakSelf](bool) {
                    if (auto again = weakSelf.lock())
                        again->scrollFoldersBarToOpenFolder();
                });
        });
    updateContentSizeOfItemsView(*foldersBar);
}

std::int64_t FileManagerViewController::pathRootKeyPosition(
    const std::vector<std::shared_ptr<FMFolderView>>& tiles, int rootKey)
{
    for (const auto& tile : tiles)
        if (tile->xmlKey() == rootKey)
            return tile->key();
    // A key not among the tiles gives 0, the same as the first place.
    return 0;
}

void FileManagerViewController::scrollFoldersBarToOpenFolder()
{
    const auto& items = foldersBar->items();
    const auto found = std::find(items.begin(), items.end(), openFolder);
    if (found == items.end())
        return;
    // Whole pages are scrolled: with 5 folders per page the tile at index 7 is on page 1, so the
    // bar moves to one screen width. The lower limit of 1 keeps the division from failing on 0.
    const auto page = (found - items.begin()) / std::max(1, FMSDCont::shared().numFoldersPerPage());
    const double width = FMSDCont::shared().screenWidth();
    foldersBar->scrollRectToVisible(kit::Rect::make(static_cast<double>(page) * width, foldersBar->contentOffset().y,
                                        width, foldersBar->bounds().size.height),
        true);
}
