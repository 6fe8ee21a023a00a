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

void LibraryTiles::documentFileArrived(ChangeOrigin, int fileKey, int folderKey, const std::string& documentPath)
{
    screen.fileAddedToDocumentsFolder(documentPath);
    screen.createThumbnailForFileWithKey(fileKey, folderKey);
}
