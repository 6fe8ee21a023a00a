// Handing documents and package folders to the editor.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "kit/foundation/Log.h"

// FIXME: the editor hand-off replaces these: they only say what the user asked to open.
void FileManagerViewController::openFile(const std::shared_ptr<FMFileView>& file)
{
    kit::logInfo("File manager: open document " + file->title());
}

void FileManagerViewController::openPackageFolder(const std::shared_ptr<FMFolderView>& folder)
{
    kit::logInfo("File manager: open package " + folder->title());
}
