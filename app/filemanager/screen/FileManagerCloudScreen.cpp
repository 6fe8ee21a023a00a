// The screen's messages that belong to its cloud side: the panes' and the tool bar's cloud
// questions go to the synchroniser.
#include "app/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/filemanager/screen/FileManagerViewController.h"

// Passes the screen's cloud questions to its cloud side, and the cloud side's Spotlight requests
// to the screen's entry side. Nothing is decided or stored here; keys, titles and paths go through
// unchanged.
CloudSynchroniser& FileManagerViewController::cloudSynchroniser()
{
    return cloud->synchroniser();
}

bool FileManagerViewController::isLoggedInToKoofr()
{
    // Answers "not signed in" while the cloud side does not exist yet, so the question may come
    // early, during the building of the screen.
    return cloud && cloud->synchroniser().isLoggedInToKoofr();
}

bool FileManagerViewController::itemsViewIsItemLocked(ZEBItemsView&, ZEBItemView& item)
{
    // Without a cloud side no item counts as locked.
    return cloud && cloud->isItemLocked(item);
}

void FileManagerViewController::onToolbarCloudIndicator(kit::Button& button)
{
    // No check here, unlike the two questions above: the cloud side must exist before the tool bar
    // button can be pressed.
    cloud->onToolbarCloudIndicator(button);
}

void FileManagerViewController::synchFolder(const std::shared_ptr<FMFolderView>& folder, bool synch)
{
    // The same holds for this call; a null folder is caught in ScreenCloudSide::synchFolder.
    cloud->synchFolder(folder, synch);
}

void ScreenCloudSide::addToSpotlightItemWithTitle(const std::string& title, const std::string& relativePath,
    const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize)
{
    screen.entrySide().addToSpotlightItemWithTitle(title, relativePath, thumbnailPath, fileKey, folderKey, fileSize);
}

void ScreenCloudSide::removeFileFromSpotlightWithKey(int fileKey, int folderKey)
{
    screen.entrySide().removeFileFromSpotlightWithKey(fileKey, folderKey);
}

void ScreenCloudSide::removeFolderFromSpotlightWithKey(int folderKey, int parentKey)
{
    screen.entrySide().removeFolderFromSpotlightWithKey(folderKey, parentKey);
}

void ScreenCloudSide::indexFilesToSpotlightForFolder(int folderKey)
{
    screen.entrySide().indexFilesToSpotlightForFolder(folderKey);
}
