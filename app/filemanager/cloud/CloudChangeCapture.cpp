/*
 * Translates changes of the local catalogue into cloud actions and keeps the system's search index
 * in step. Each callback appends its action to the synchroniser's queue first and then updates the
 * index through the attached screen, if there is one. While ignoreKoofrAction is set, additions,
 * removals, renames and moves do neither. The class keeps no state beyond the reference to its
 * owner.
 */
#include "app/filemanager/cloud/CloudChangeCapture.h"

#include "app/filemanager/cloud/CloudSynchroniser.h"
#include "app/filemanager/store/DocumentStore.h"
#include "app/foundation/FMSDCont.h"

namespace {

// The first system version whose search index takes the library's documents.
constexpr int kFirstIndexingSystem = 9;

// A missing entry and one that is not a string both give an empty string.
std::string text(const kit::Value& record, std::string_view key)
{
    const auto* value = record.find(key);
    return value && value->string() ? *value->string() : std::string();
}

} // namespace

CloudChangeCapture::CloudChangeCapture(CloudSynchroniser& owner)
    : owner(owner)
{
}

// Compares addresses: only the synchroniser's own tree is indexed, not another tree with equal
// content.
bool CloudChangeCapture::indexesDocumentsOf(const FMXml& xml) const
{
    return &xml == &owner.store().getXMLTree() && FMSDCont::shared().mainIOSVersion() >= kFirstIndexingSystem;
}

void CloudChangeCapture::indexFile(const FMXml& xml, int fileKey, int folderKey) const
{
    // Without a screen, or for a document this tree lacks, the index stays as it is.
    const auto screen = owner.attachedScreen();
    if (!screen || !indexesDocumentsOf(xml))
        return;
    const auto info = xml.getFileInfo(fileKey, folderKey, CloudSyncScreen::kSearchItemAttributes, owner.store().folders());
    if (!info)
        return;
    // A size that is missing or not a number is passed on as 0.
    const auto* size = info->find("fileSize");
    screen->addToSpotlightItemWithTitle(text(*info, "title"), text(*info, "relativePath"), text(*info, "thumbnailPath"),
        fileKey, folderKey, size && size->isNumber() ? static_cast<std::uint64_t>(size->numberValue()) : 0);
}

void CloudChangeCapture::folderWithKeyChangedChildCound(int folderKey, int count)
{
    if (const auto screen = owner.attachedScreen())
        screen->setFolderNumSubItems(folderKey, count);
}

void CloudChangeCapture::xmlFileWithKeyAddedToFolderWithKey(FMXml& xml, int fileKey, int folderKey)
{
    if (owner.ignoreKoofrAction)
        return;
    // Passing false keeps the duplicate check on, so an upload already queued for the same path is
    // not added twice.
    owner.queue.koofrUploadFile(fileKey, folderKey, false);
    indexFile(xml, fileKey, folderKey);
}

void CloudChangeCapture::xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(
    FMXml& xml, const std::string& fileName, int fileKey, const std::optional<std::string>& koofrHash, int folderKey)
{
    if (owner.ignoreKoofrAction)
        return;
    // A document without a hash is passed with an empty one, which makes the queue remove the
    // cloud copy whatever its content.
    owner.queue.koofrDeleteFile(fileName, koofrHash.value_or(""), folderKey);
    const auto screen = owner.attachedScreen();
    if (screen && indexesDocumentsOf(xml))
        screen->removeFileFromSpotlightWithKey(fileKey, folderKey);
}

void CloudChangeCapture::xmlFileWithKeyInFolderRenamedFromName(
    FMXml&, int fileKey, int folderKey, const std::string& oldFileName)
{
    if (!owner.ignoreKoofrAction)
        owner.queue.koofrRenameFile(fileKey, folderKey, oldFileName);
}

// Only refreshes the search entry. No upload is queued here, and the ignore flag is not consulted.
void CloudChangeCapture::xmlFileWithKeyUpdatedInFolder(FMXml& xml, int fileKey, int folderKey)
{
    indexFile(xml, fileKey, folderKey);
}

void CloudChangeCapture::xmlFolderWithKeyAdded(FMXml&, int folderKey)
{
    if (!owner.ignoreKoofrAction)
        owner.queue.koofrCreateFolder(folderKey);
}

void CloudChangeCapture::xmlFolderWithKeyRenamedOldFolderName(FMXml&, int folderKey, const std::string& oldTitle)
{
    if (owner.ignoreKoofrAction)
        return;
    owner.queue.koofrRenameFolder(folderKey, oldTitle);
    // Index entries carry a relative path, so the folder's files are indexed again under the new
    // title.
    if (const auto screen = owner.attachedScreen())
        screen->indexFilesToSpotlightForFolder(folderKey);
}

void CloudChangeCapture::xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
    FMXml&, const std::string& title, int folderKey, int parentKey)
{
    if (owner.ignoreKoofrAction)
        return;
    owner.queue.koofrDeleteFolder(parentKey, title);
    if (const auto screen = owner.attachedScreen())
        screen->removeFolderFromSpotlightWithKey(folderKey, parentKey);
}

void CloudChangeCapture::xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
    FMXml&, int folderKey, int oldParentKey, const std::string& oldTitle)
{
    if (owner.ignoreKoofrAction)
        return;
    owner.queue.koofrMoveFolder(folderKey, oldParentKey, oldTitle);
    if (const auto screen = owner.attachedScreen()) {
        // The old entries are found under the former parent, so that key is used for the removal
        // before the files are indexed again.
        screen->removeFolderFromSpotlightWithKey(folderKey, oldParentKey);
        screen->indexFilesToSpotlightForFolder(folderKey);
    }
}
