// The screen's messages that belong to its cloud side: the catalogue's reports go to the change
// capture, the panes' and the tool bar's cloud questions to the synchroniser.
#include "app/filemanager/cloud/CloudSynchroniser.h"
#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/filemanager/screen/FileManagerViewController.h"

CloudSynchroniser& FileManagerViewController::cloudSynchroniser()
{
    return cloud->synchroniser();
}

bool FileManagerViewController::isLoggedInToKoofr()
{
    return cloud && cloud->synchroniser().isLoggedInToKoofr();
}

bool FileManagerViewController::itemsViewIsItemLocked(ZEBItemsView&, ZEBItemView& item)
{
    return cloud && cloud->isItemLocked(item);
}

void FileManagerViewController::onToolbarCloudIndicator(kit::Button& button)
{
    cloud->onToolbarCloudIndicator(button);
}

void FileManagerViewController::synchFolder(const std::shared_ptr<FMFolderView>& folder, bool synch)
{
    cloud->synchFolder(folder, synch);
}

// The catalogue reports while the store is opened, before the cloud side exists: nothing of that
// is a change to send.

void FileManagerViewController::xmlFileWithKeyAddedToFolderWithKey(FMXml& xml, int fileKey, int folderKey)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFileWithKeyAddedToFolderWithKey(xml, fileKey, folderKey);
}

void FileManagerViewController::xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(FMXml& xml,
    const std::string& fileName, int fileKey, const std::optional<std::string>& koofrHash, int folderKey)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(
            xml, fileName, fileKey, koofrHash, folderKey);
}

void FileManagerViewController::xmlFileWithKeyInFolderRenamedFromName(
    FMXml& xml, int fileKey, int folderKey, const std::string& oldName)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFileWithKeyInFolderRenamedFromName(xml, fileKey, folderKey, oldName);
}

void FileManagerViewController::xmlFileWithKeyUpdatedInFolder(FMXml& xml, int fileKey, int folderKey)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFileWithKeyUpdatedInFolder(xml, fileKey, folderKey);
}

void FileManagerViewController::xmlFolderWithKeyAdded(FMXml& xml, int folderKey)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFolderWithKeyAdded(xml, folderKey);
}

void FileManagerViewController::xmlFolderWithKeyRenamedOldFolderName(
    FMXml& xml, int folderKey, const std::string& oldTitle)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFolderWithKeyRenamedOldFolderName(xml, folderKey, oldTitle);
}

void FileManagerViewController::xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
    FMXml& xml, const std::string& title, int folderKey, int parentKey)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
            xml, title, folderKey, parentKey);
}

void FileManagerViewController::xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
    FMXml& xml, int folderKey, int oldParentKey, const std::string& oldTitle)
{
    if (cloud)
        cloud->synchroniser().capture.xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
            xml, folderKey, oldParentKey, oldTitle);
}

void ScreenCloudSide::addToSpotlightItemWithTitle(const std::string& title, const std::string& relativePath,
    const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize)
{
    screen.entries->addToSpotlightItemWithTitle(title, relativePath, thumbnailPath, fileKey, folderKey, fileSize);
}

void ScreenCloudSide::removeFileFromSpotlightWithKey(int fileKey, int folderKey)
{
    screen.entries->removeFileFromSpotlightWithKey(fileKey, folderKey);
}

void ScreenCloudSide::removeFolderFromSpotlightWithKey(int folderKey, int parentKey)
{
    screen.entries->removeFolderFromSpotlightWithKey(folderKey, parentKey);
}

void ScreenCloudSide::indexFilesToSpotlightForFolder(int folderKey)
{
    screen.entries->indexFilesToSpotlightForFolder(folderKey);
}
