#include "app/cloud/CloudFolderComparison.h"

#include "app/cloud/CloudFolderRemoval.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

constexpr int kReadOnly = 1;
constexpr int kSyncOff = 2;

bool sameName(std::string_view one, std::string_view other)
{
    return kit::lowercased(one) == kit::lowercased(other);
}

// A cloud name that cannot be one path component never names a local folder or document.
bool isUsableCloudName(const kItem& item)
{
    // A folder renamed aside is on its way out (or back under its name): it never comes down as it is.
    return !FMXml::refusesName(item.name, true, "cloud name") && !CloudTransfers::isTemporaryUploadName(item.name)
        && !(item.isDirectory && CloudFolderRemoval::isAsideName(item.name));
}

bool hasCloudFileNamed(const FileItem& file, const std::vector<kItem>& listing)
{
    return std::any_of(listing.begin(), listing.end(),
        [&](const kItem& item) { return !item.isDirectory && sameName(item.name, file.filePath); });
}

std::optional<double> modificationTime(const std::string& path)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

} // namespace

CloudFolderComparison::CloudFolderComparison(CloudSynchroniser& owner)
    : owner(owner)
{
}

int CloudFolderComparison::convertKoofrPermissionsToLocal(const kPermissions& permissions)
{
    return permissions.WRITE ? 0 : kReadOnly;
}

bool CloudFolderComparison::koofrNameAndHashMatchExistsForHash(
    const std::string& hash, const std::vector<kItem>& koofrItems, const std::vector<FileItem>& loaclItems)
{
    for (const auto& cloud : koofrItems) {
        if (cloud.isDirectory || cloud.hashValue.empty() || cloud.hashValue != hash)
            continue;
        bool named = false;
        bool sameContent = false;
        for (const auto& file : loaclItems) {
            named = named || sameName(file.filePath, cloud.name);
            sameContent = sameContent || file.koofrHash == hash;
            if (named && sameContent)
                return true;
        }
    }
    return false;
}

const CatalogueElement* CloudFolderComparison::folderElement(int folderKey) const
{
    const auto& xml = owner.store().getXMLTree();
    return folderKey == 0 ? &xml.xmlDocument() : xml.getFolderByKey(folderKey);
}

void CloudFolderComparison::syncFolderWithKoofr(int folderKey, bool recursive)
{
    if (!owner.internetReachable || !owner.koofrLogin || !owner.koofrMounts || !owner.koofrManager)
        return;
    const auto* folder = folderElement(folderKey);
    if (!folder || (folder->intAttribute("permissions") & kSyncOff))
        return;
    const auto path = owner.store().getXMLTree().getFolderPath(folderKey);
    if (!path)
        return;
    ++pendingListings;
    owner.koofrManager->getContentsOfDirectory(
        *path, false,
        [this, folderKey, recursive](const std::vector<kItem>& listing) {
            --pendingListings;
            compareWithListing(folderKey, recursive, listing);
        },
        [this](const std::optional<kit::Error>&) { --pendingListings; });
}

CloudFolderComparison::LocalItems CloudFolderComparison::localItemsOf(const CatalogueElement& folder)
{
    LocalItems local;
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        if (auto item = getFolderFromXMLElement(child))
            local.folders.push_back(std::move(*item));
        else if (auto file = getFileFromXMLElement(child))
            local.files.push_back(std::move(*file));
    }
    return local;
}

void CloudFolderComparison::compareWithListing(int folderKey, bool recursive, const std::vector<kItem>& listing)
{
    const auto* folder = folderElement(folderKey);
    if (!folder)
        return; // removed while the listing was on its way
    std::vector<kItem> usable;
    for (const auto& item : listing)
        if (isUsableCloudName(item))
            usable.push_back(item);
    LocalItems local = localItemsOf(*folder);
    const auto folderPath = owner.store().getXMLTree().getFolderPath(folderKey).value_or("");
    const Bases bases = owner.conflicts.basesIn(folderKey);
    queueLocalSide(folderKey, folderPath, recursive, *folder, listing, bases);
    bool madeFolder = false;
    for (const auto& cloud : usable) {
        // The open project's folder or document, renamed or moved elsewhere: it takes that place
        // at the hand-back, not as a copy brought down beside it now.
        if (owner.pass.awaitsHandBack(folderPath + "/" + cloud.name))
            continue;
        if (cloud.isDirectory)
            madeFolder = compareCloudFolder(folderKey, recursive, local, cloud) || madeFolder;
        else if (FMSDCont::shared().isExtensionSupported(kit::pathExtension(cloud.name)))
            compareCloudFile(folderKey, local, usable, bases, cloud);
    }
    if (madeFolder)
        if (const auto screen = owner.attachedScreen())
            screen->fileOrDirChanged();
}

void CloudFolderComparison::queueLocalSide(int folderKey, const std::string& folderPath, bool recursive,
    const CatalogueElement& folder, const std::vector<kItem>& listing, const Bases& bases)
{
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        if (const auto item = getFolderFromXMLElement(child)) {
            // One a delete elsewhere renamed aside is back under its name, or gone, once that ends.
            const bool onCloud = std::any_of(listing.begin(), listing.end(), [&](const kItem& cloud) {
                return cloud.isDirectory && sameName(CloudFolderRemoval::withOwnNames(cloud.name), item->title);
            });
            // A folder of the open project the cloud renamed, moved or removed is not made again
            // under its old name: the change waits for the hand-back.
            if (onCloud || owner.pass.awaitsHandBack(folderPath + "/" + item->title))
                continue;
            owner.queue.koofrCreateFolder(item->xmlKey);
            if (recursive)
                owner.queue.koofrSynchFolder(item->xmlKey, true);
        } else if (const auto file = getFileFromXMLElement(child);
                   file && owner.conflicts.isInUse(file->xmlKey, folderKey)) {
            continue; // sent once the editor handed it back or the computer finished it
        } else if (file && file->koofrHash.empty() && !owner.conflicts.baseOf(file->xmlKey, folderKey).empty()) {
            // A hand-back cleared its hash, and the process ended before the mark of its unsent
            // change was written: the version that change was made from was kept, and it replaces
            // only that one.
            owner.queue.koofrUpdateFile(file->xmlKey, file->filePath, folderKey, false);
        } else if (file && file->koofrHash.empty()) {
            if (!takeCloudCopy(*file, folderKey, listing))
                owner.queue.koofrUploadFile(file->xmlKey, folderKey, false);
        } else if (file && file->koofrHash == CloudTransfers::kUpdateRequired && !hasCloudFileNamed(*file, listing)
            && std::none_of(listing.begin(), listing.end(),
                [&](const kItem& cloud) { return isRenamedFrom(*file, bases, cloud); })) {
            // Its upload failed before the cloud held any copy of it: it goes again as a new one.
            owner.queue.koofrUploadFile(file->xmlKey, folderKey, false);
        }
    }
}

bool CloudFolderComparison::takeCloudCopy(FileItem file, int folderKey, const std::vector<kItem>& listing)
{
    const auto cloud = std::find_if(listing.begin(), listing.end(), [&](const kItem& item) {
        return !item.isDirectory && !item.hashValue.empty() && sameName(item.name, file.filePath);
    });
    if (cloud == listing.end())
        return false;
    const auto path = owner.store().paths().getFullPathOfFile(file, folderKey);
    std::error_code unknown;
    const auto size = path ? std::filesystem::file_size(*path, unknown) : 0;
    if (!path || unknown || !cloud->size.isNumber() || static_cast<double>(size) != cloud->size.numberValue())
        return false;
    const auto bytes = kit::readFileContents(*path);
    if (!bytes || kit::md5Hex(*bytes) != cloud->hashValue)
        return false;
    file.koofrHash = cloud->hashValue;
    owner.transfers.storeFileElement(file, folderKey);
    return true;
}

bool CloudFolderComparison::compareCloudFolder(int folderKey, bool recursive, LocalItems& local, const kItem& cloud)
{
    for (auto& folder : local.folders) {
        if (!sameName(folder.title, cloud.name))
            continue;
        updatePermissions(folder, cloud);
        if (recursive)
            owner.queue.koofrSynchFolder(folder.xmlKey, true);
        return false;
    }
    createLocalFolder(folderKey, cloud);
    return true;
}

void CloudFolderComparison::updatePermissions(FolderItem& folder, const kItem& cloud)
{
    const int permissions = convertKoofrPermissionsToLocal(cloud.permissions) | (folder.permissions & kSyncOff);
    if (permissions == folder.permissions)
        return;
    auto before = CatalogueFolderFields::of(folder);
    before.permissions = folder.permissions;
    auto fields = before;
    fields.permissions = permissions;
    if (!owner.library().storeFolderEntry(folder.xmlKey, fields, before, ChangeOrigin::cloud))
        return;
    folder.permissions = permissions;
    if (const auto screen = owner.attachedScreen())
        screen->folderItemChanged(folder);
}

std::optional<int> CloudFolderComparison::createLocalFolder(int folderKey, const kItem& cloud)
{
    const auto key = owner.library().enterFolderFromCloud(
        folderKey, cloud.name, convertKoofrPermissionsToLocal(cloud.permissions));
    if (!key)
        return std::nullopt;
    if (const auto screen = owner.attachedScreen()) {
        screen->folderArrived(*key, folderKey);
        if (const auto made = owner.store().paths().getFolderFromXMLWithKey(*key); made && owner.linksForItem(*made))
            screen->setFolderHasLink(*key, true);
    }
    owner.queue.koofrSynchFolder(*key, true);
    return key;
}

std::optional<FolderItem> CloudFolderComparison::folderMadeAsInCloud(const std::string& path)
{
    if (const auto* item = owner.store().getXMLTree().getItemAtPath(path))
        return getFolderFromXMLElement(*item);
    const std::string parentPath = kit::deletingLastPathComponent(path);
    const auto parent = parentPath.empty() || parentPath == path ? std::nullopt : folderMadeAsInCloud(parentPath);
    kItem cloud;
    cloud.isDirectory = true;
    cloud.name = kit::lastPathComponent(path);
    if (!parent || (parent->permissions & kSyncOff) || !isUsableCloudName(cloud))
        return std::nullopt;
    cloud.permissions.WRITE = !(parent->permissions & kReadOnly);
    const auto key = createLocalFolder(parent->xmlKey, cloud);
    return key ? owner.store().paths().getFolderFromXMLWithKey(*key) : std::nullopt;
}

void CloudFolderComparison::compareCloudFile(
    int folderKey, const LocalItems& local, const std::vector<kItem>& listing, const Bases& bases, const kItem& cloud)
{
    const FileItem* named = nullptr;
    const FileItem* sameContent = nullptr;
    for (const auto& file : local.files) {
        if (sameName(file.filePath, cloud.name))
            named = &file;
        if (!cloud.hashValue.empty() && (file.koofrHash == cloud.hashValue || isRenamedFrom(file, bases, cloud)))
            sameContent = &file;
        if (named && sameContent)
            break;
    }
    // The cloud file under the name of a document whose change is unsent is met by that change,
    // whatever other document holds the same content: that one is not the change's cloud copy.
    if (named && named->koofrHash == CloudTransfers::kUpdateRequired)
        sameContent = nullptr;
    auto& queue = owner.queue;
    if (named && sameContent)
        return;
    // A document in use waits: the editor's hand-back, or the computer's finish, meets the cloud's
    // version then.
    const auto inUse = [&](const FileItem* file) { return file && owner.conflicts.isInUse(file->xmlKey, folderKey); };
    if (inUse(named) || inUse(sameContent))
        return;
    if (sameContent) {
        if (koofrNameAndHashMatchExistsForHash(cloud.hashValue, listing, local.files))
            queue.koofrDownloadFile(cloud.name, 0, folderKey);
        else if (isLocalNewer(*sameContent, folderKey, cloud))
            queue.koofrRenameFile(sameContent->xmlKey, folderKey, cloud.name);
        return; // otherwise the activity feed brings the cloud's rename
    }
    if (!named) {
        queue.koofrDownloadFile(cloud.name, 0, folderKey);
        return;
    }
    if (named->koofrHash.empty())
        return; // its upload is queued already
    if (named->koofrHash == CloudTransfers::kUpdateRequired && !owner.conflicts.isUploadQueued(named->xmlKey, folderKey)
        && takeCloudCopy(*named, folderKey, listing))
        return;
    // A change whose cloud version is unknown replaces nothing: it is kept beside the cloud's.
    const bool baseKnown
        = CloudConflicts::isCloudHash(named->koofrHash) || !owner.conflicts.baseOf(named->xmlKey, folderKey).empty();
    if (baseKnown && isLocalNewer(*named, folderKey, cloud))
        queue.koofrUpdateFile(named->xmlKey, named->filePath, folderKey, false);
    else if (!owner.conflicts.hasUnsentChange(named->xmlKey, folderKey))
        queue.koofrDownloadFile(cloud.name, named->xmlKey, folderKey);
    else if (!owner.conflicts.isUploadQueued(named->xmlKey, folderKey))
        // A change not sent yet is never overwritten, and the cloud's is newer: both are kept. An
        // upload still queued meets the cloud's version itself.
        owner.conflicts.keepBothVersions(named->xmlKey, folderKey);
}

bool CloudFolderComparison::isRenamedFrom(const FileItem& file, const Bases& bases, const kItem& cloud)
{
    if (cloud.isDirectory || cloud.hashValue.empty() || sameName(file.filePath, cloud.name)
        || file.koofrHash != CloudTransfers::kUpdateRequired)
        return false;
    const auto base = bases.find(file.xmlKey);
    return base != bases.end() && base->second == cloud.hashValue;
}

bool CloudFolderComparison::isLocalNewer(const FileItem& file, int folderKey, const kItem& cloud) const
{
    const auto path = owner.store().paths().getFullPathOfFile(file, folderKey);
    const auto written = path ? modificationTime(*path) : std::nullopt;
    return written && (!cloud.modified || *written > cloud.modified->timeIntervalSince1970);
}
