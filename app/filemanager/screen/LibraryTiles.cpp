#include "app/filemanager/screen/LibraryTiles.h"

#include "app/filemanager/screen/FileManagerViewController.h"

LibraryTiles::LibraryTiles(FileManagerViewController& screen)
    : screen(screen)
{
}

void LibraryTiles::folderWithKeyChangedChildCound(ChangeOrigin, int folderKey, int count)
{
    if (auto tile = screen.getLoadedFolderWithKey(folderKey))
        tile->setNumSubItems(count);
}
