#include "app/cloud/CloudChangeCapture.h"

#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/CatalogueElement.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/Log.h"

#include <functional>
#include <set>
#include <utility>

namespace {

// The first system version whose search index takes the library's documents.
constexpr int kFirstIndexingSystem = 9;

std::string text(const kit::Value& record, std::string_view key)
{
    const auto* value = record.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// Calls `visit` with each document of `folder` at any depth, its folder's key and its path inside
// `folder` ("Note.qlf", "Deep/Plan.qlf").
void forEachDocumentIn(const CatalogueElement& folder,
    const std::function<void(const CatalogueElement& document, int folderKey, const std::string& path)>& visit,
    const std::string& prefix = {})
{
    const int folderKey = folder.intAttribute("key");
    for (std::size_t i = 0; i < folder.childCount(); ++i) {
        const auto& child = folder.child(i);
        if (child.isFolder())
            forEachDocumentIn(child, visit, prefix + child.attribute("title") + "/");
        else
            visit(child, folderKey, prefix + child.attribute("file"));
    }
}

} // namespace

CloudChangeCapture::CloudChangeCapture(CloudSynchroniser& owner)
    : owner(owner)
{
}

bool CloudChangeCapture::sendsToCloud(ChangeOrigin origin)
{
    switch (origin) {
    case ChangeOrigin::user:
    case ChangeOrigin::network:
        return true;
    case ChangeOrigin::networkArriving: // sent once the computer finished it
    case ChangeOrigin::cloud: // already there
    case ChangeOrigin::maintenance: // the cloud's copies stay as they are
        return false;
    }
    return false;
}

bool CloudChangeCapture::indexesDocuments()
{
    return FMSDCont::shared().mainIOSVersion() >= kFirstIndexingSystem;
}

void CloudChangeCapture::indexFile(int fileKey, int folderKey) const
{
    const auto screen = owner.attachedScreen();
    if (!screen || !indexesDocuments())
        return;
    const auto info = owner.library().catalogue().getFileInfo(
        fileKey, folderKey, CloudSyncScreen::kSearchItemAttributes, owner.store().folders());
    if (!info)
        return;
    const auto* size = info->find("fileSize");
    screen->addToSpotlightItemWithTitle(text(*info, "title"), text(*info, "relativePath"), text(*info, "thumbnailPath"),
        fileKey, folderKey, size && size->isNumber() ? static_cast<std::uint64_t>(size->numberValue()) : 0);
}

void CloudChangeCapture::xmlFileWithKeyAddedToFolderWithKey(ChangeOrigin origin, int fileKey, int folderKey)
{
    if (origin == ChangeOrigin::networkArriving)
        arriving.insert({ fileKey, folderKey });
    else
        arriving.erase({ fileKey, folderKey });
    if (!sendsToCloud(origin))
        return;
    owner.queue.koofrUploadFile(fileKey, folderKey, false);
    indexFile(fileKey, folderKey);
}

void CloudChangeCapture::xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(ChangeOrigin origin,
    const std::string& fileName, int fileKey, const std::optional<std::string>& koofrHash, int folderKey)
{
    arriving.erase({ fileKey, folderKey });
    moving.erase({ fileKey, folderKey });
    const std::string seen = documentLeft(
        fileKey, folderKey, owner.store().getXMLTree().getFullPath(folderKey, fileName), koofrHash.value_or(""));
    if (!sendsToCloud(origin))
        return;
    // Only the cloud version this device last saw goes: a document the cloud never had from it
    // leaves whatever another device stored under its name.
    if (CloudConflicts::isCloudHash(seen))
        owner.queue.koofrDeleteFile(fileName, seen, fileKey, folderKey);
    const auto screen = owner.attachedScreen();
    if (screen && indexesDocuments())
        screen->removeFileFromSpotlightWithKey(fileKey, folderKey);
}

void CloudChangeCapture::xmlFileWithKeyInFolderRenamedFromName(
    ChangeOrigin origin, int fileKey, int folderKey, const std::string& oldFileName)
{
    // Changes made elsewhere that wait for the document go first: its new name follows them.
    if (sendsToCloud(origin) && !owner.pass.renamedWhileChangesWait(fileKey, folderKey, oldFileName))
        owner.queue.koofrRenameFile(fileKey, folderKey, oldFileName);
}

void CloudChangeCapture::xmlFileWithKeyUpdatedInFolder(ChangeOrigin, int fileKey, int folderKey)
{
    indexFile(fileKey, folderKey);
}

void CloudChangeCapture::fileAdded(ChangeOrigin, int fileKey, int folderKey, int sourceKey, int sourceFolderKey)
{
    // The copy holds what the source held: the accounts signed out that kept a version of the
    // source get the copy too at their return.
    owner.conflicts.followCopiedDocument(sourceKey, sourceFolderKey, fileKey, folderKey);
}

void CloudChangeCapture::fileMoving(ChangeOrigin, int fileKey, int folderKey, int oldKey, int oldFolderKey)
{
    // Before the old entry's removal forgets what was kept for it: the clouds of the accounts
    // signed out learn of the move only at their return.
    owner.conflicts.followMovedDocument(oldKey, oldFolderKey, fileKey, folderKey);
    owner.queue.followMovedDocument(oldKey, oldFolderKey, fileKey, folderKey);
    moving[{ oldKey, oldFolderKey }] = { fileKey, folderKey };
}

void CloudChangeCapture::documentRewritten(ChangeOrigin origin, int fileKey, int folderKey)
{
    arriving.erase({ fileKey, folderKey });
    if (!sendsToCloud(origin))
        return;
    auto file = owner.store().paths().getFileFromXMLWithKey(fileKey, folderKey);
    if (!file)
        return;
    indexFile(fileKey, folderKey);
    // The computer's write ends as the editor's closing save does, in a hand-back. The entry names
    // the cloud version written over no more, so that no change the cloud brought meanwhile takes
    // the document for one in step with the cloud; those changes come first, then the new content
    // replaces the cloud's copy, even while a transfer holds the document, but only while the
    // cloud's copy is still that version.
    std::string replacedHash;
    if (CloudConflicts::isCloudHash(file->koofrHash)) {
        replacedHash = std::exchange(file->koofrHash, "");
        owner.transfers.storeFileElement(*file, folderKey);
    }
    // The servers write the catalogue as soon as this returns, and the waiting changes the pass
    // applies may write it before; not while the version could not be stored.
    if (auto kept = owner.conflicts.keepBaseOfHandBack(fileKey, folderKey, replacedHash); !kept)
        kit::logWarning("Cloud: the version a computer's write was made from not stored: " + kept.error().message);
    owner.pass.handBack(fileKey, folderKey, replacedHash);
}

void CloudChangeCapture::xmlFolderWithKeyAdded(ChangeOrigin origin, int folderKey)
{
    if (sendsToCloud(origin))
        owner.queue.koofrCreateFolder(folderKey);
}

void CloudChangeCapture::xmlFolderWithKeyRenamedOldFolderName(
    ChangeOrigin origin, int folderKey, const std::string& oldTitle)
{
    if (!sendsToCloud(origin))
        return;
    owner.queue.koofrRenameFolder(folderKey, oldTitle);
    if (const auto screen = owner.attachedScreen())
        screen->indexFilesToSpotlightForFolder(folderKey);
}

std::string CloudChangeCapture::documentLeft(
    int fileKey, int folderKey, const std::optional<std::string>& path, const std::string& hash) const
{
    // What was kept for the document's next upload goes with it: the version an unsent change was
    // made from guards the cloud copy's removal, and no later document of that key takes it for its
    // own; a copy of new content left in the cloud for it can no longer go with that upload.
    const std::string seen = cloudVersionSeen(fileKey, folderKey, path, hash);
    owner.conflicts.forgetDocument(fileKey, folderKey);
    owner.transfers.removeLeftoverCopies(fileKey, folderKey);
    return seen;
}

std::string CloudChangeCapture::cloudVersionSeen(
    int fileKey, int folderKey, const std::optional<std::string>& path, const std::string& hash) const
{
    // Once a hand-back queued its upload, the version its change was made from is kept in that
    // record alone, which names the document by the path it had.
    std::string base = owner.conflicts.baseOf(fileKey, folderKey);
    if (base.empty() && path)
        base = owner.queue.versionReplacedAt(*path);
    // A hand-back's entry names no version at all until its upload lands.
    const bool unsent = hash == CloudTransfers::kUpdateRequired || hash.empty();
    return unsent && !base.empty() ? base : hash;
}

void CloudChangeCapture::addKnownDocuments(
    const CatalogueElement& folder, const std::optional<std::string>& folderPath, kit::Value::Array& known) const
{
    forEachDocumentIn(folder, [&](const CatalogueElement& document, int folderKey, const std::string& path) {
        const auto wasAt = folderPath ? std::optional(*folderPath + "/" + path) : std::nullopt;
        const std::string seen
            = documentLeft(document.intAttribute("key"), folderKey, wasAt, document.attribute("koofrHash"));
        if (CloudConflicts::isCloudHash(seen))
            known.emplace_back(kit::Value::Dictionary { { "path", path }, { "koofrHash", seen } });
    });
}

void CloudChangeCapture::followCutFolder(const CatalogueElement& removed, int parentKey)
{
    const auto moved = std::exchange(moving, {});
    std::map<std::string, std::string> documents;
    forEachDocumentIn(removed, [&](const CatalogueElement& document, int, const std::string& path) {
        const std::string hash = document.attribute("koofrHash");
        documents[path] = CloudConflicts::isCloudHash(hash) ? hash : std::string();
    });
    const auto accounts = owner.queue.setAsideFolderDelete(parentKey, removed.attribute("title"), documents);
    if (accounts.empty())
        return;
    // Those clouds keep none of the folder's documents at the old place: each goes to them at its new
    // place, as a move made while signed in would have taken it.
    forEachDocumentIn(removed, [&](const CatalogueElement& document, int folderKey, const std::string&) {
        if (const auto to = moved.find({ document.intAttribute("key"), folderKey }); to != moved.end())
            owner.conflicts.keepAsNewTo(accounts, to->second.first, to->second.second);
    });
}

void CloudChangeCapture::xmlFolderRemovedWithItems(ChangeOrigin origin, const CatalogueElement& removed, int parentKey)
{
    followCutFolder(removed, parentKey);
    // The folder is out of the catalogue already; its parent still names the place it had.
    const auto parentPath = owner.store().getXMLTree().getFolderPath(parentKey);
    kit::Value::Array known;
    addKnownDocuments(
        removed, parentPath ? std::optional(*parentPath + "/" + removed.attribute("title")) : std::nullopt, known);
    if (!sendsToCloud(origin))
        return;
    owner.queue.koofrDeleteFolder(parentKey, removed.attribute("title"), std::move(known));
    if (const auto screen = owner.attachedScreen())
        screen->removeFolderFromSpotlightWithKey(removed.intAttribute("key"), parentKey);
}

void CloudChangeCapture::xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
    ChangeOrigin origin, int folderKey, int oldParentKey, const std::string& oldTitle)
{
    if (!sendsToCloud(origin))
        return;
    owner.queue.koofrMoveFolder(folderKey, oldParentKey, oldTitle);
    if (const auto screen = owner.attachedScreen()) {
        screen->removeFolderFromSpotlightWithKey(folderKey, oldParentKey);
        screen->indexFilesToSpotlightForFolder(folderKey);
    }
}

kit::Expected<void> CloudChangeCapture::moveWillChangeTheDisk(
    ChangeOrigin origin, std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders)
{
    if (!sendsToCloud(origin))
        return {};
    std::vector<CloudActionQueue::Record> coming;
    for (const auto& folder : folders) {
        const auto records = owner.queue.recordsOfFolderMove(folder);
        coming.insert(coming.end(), records.begin(), records.end());
    }
    for (const auto& move : documents) {
        const auto file = owner.store().paths().getFileFromXMLWithKey(move.fileKey, move.folderKey);
        if (!file)
            continue;
        const auto path = owner.store().getXMLTree().getFullPath(move.folderKey, file->filePath);
        const auto records
            = owner.queue.recordsOfMove(move, cloudVersionSeen(move.fileKey, move.folderKey, path, file->koofrHash));
        coming.insert(coming.end(), records.begin(), records.end());
    }
    return owner.queue.recordsCanBeStored(coming);
}

void CloudChangeCapture::diskChangeEnded(ChangeOrigin)
{
    owner.queue.diskChangeEnded();
}

kit::Expected<void> CloudChangeCapture::catalogueWillBeWritten()
{
    return owner.queue.catalogueWillBeWritten();
}
