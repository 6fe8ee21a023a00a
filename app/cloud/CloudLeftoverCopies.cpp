/*
 * Keeps two arrays of dictionary records in the user defaults: copies still to be removed, and
 * copies that belong to accounts no longer signed in. No array is held between calls; each change
 * reads the stored one, edits it and writes it back whole. The first array is written through the
 * owner together with its user key, while records in the second carry their user's id themselves.
 * Records move from the first to the second in setAside and leave through takeSetAside.
 */
#include "app/cloud/CloudLeftoverCopies.h"

#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"
#include "app/cloud/CloudTransfers.h"
#include "app/library/DocumentStore.h"

#include "kit/foundation/UserDefaults.h"

#include <algorithm>

namespace {

kit::Value::Array storedCopies(const char* key = CloudLeftoverCopies::kLeftoversKey)
{
    return kit::UserDefaults::standard()->arrayForKey(key).value_or(kit::Value::Array {});
}

CloudLeftoverCopies::Copy copyOf(const kit::Value::Dictionary& stored)
{
    return { cloud::textField(stored, "path"), cloud::textField(stored, "koofrHash") };
}

kit::Value::Dictionary recordOf(int fileKey, int folderKey, const CloudLeftoverCopies::Copy& copy)
{
    return { { "fileKey", std::int64_t(fileKey) }, { "folderKey", std::int64_t(folderKey) }, { "path", copy.path },
        { "koofrHash", copy.hash } };
}

// Path and hash alone decide; the document's keys play no part. A stored value that is no
// dictionary matches nothing.
bool isCopy(const kit::Value& stored, const CloudLeftoverCopies::Copy& copy)
{
    const auto* record = stored.dictionary();
    return record && copyOf(*record) == copy;
}

} // namespace

CloudLeftoverCopies::CloudLeftoverCopies(CloudSynchroniser& owner)
    : owner(owner)
{
}

void CloudLeftoverCopies::remember(int fileKey, int folderKey, const Copy& copy)
{
    auto copies = storedCopies();
    // A pair already stored keeps its first document: remembering the same path and hash for file
    // 5 and then file 6 leaves one record, under file 5.
    if (copy.path.empty() || copy.hash.empty()
        || std::any_of(copies.begin(), copies.end(), [&](const kit::Value& stored) { return isCopy(stored, copy); }))
        return;
    copies.emplace_back(recordOf(fileKey, folderKey, copy));
    owner.storeUserList(kLeftoversKey, kLeftoversUserKey, copies);
}

std::vector<CloudLeftoverCopies::Copy> CloudLeftoverCopies::of(int fileKey, int folderKey) const
{
    std::vector<Copy> copies;
    for (const auto& stored : storedCopies()) {
        const auto* record = stored.dictionary();
        if (record && cloud::integerField(*record, "fileKey") == fileKey
            && cloud::integerField(*record, "folderKey") == folderKey)
            copies.push_back(copyOf(*record));
    }
    return copies;
}

void CloudLeftoverCopies::forget(const Copy& copy)
{
    auto copies = storedCopies();
    // The list is written back only when something was erased.
    if (std::erase_if(copies, [&](const kit::Value& stored) { return isCopy(stored, copy); }) > 0)
        owner.storeUserList(kLeftoversKey, kLeftoversUserKey, copies);
}

kit::Value::Dictionary CloudLeftoverCopies::asideRecord(kit::Value::Dictionary copy, const std::string& userID) const
{
    copy["userID"] = userID;
    // Looked up now, while the library still describes the account that is leaving; a document no
    // longer found counts as having no unsent change.
    const auto document = owner.store().paths().getFileFromXMLWithKey(
        int(cloud::integerField(copy, "fileKey")), int(cloud::integerField(copy, "folderKey")));
    copy["changeUnsent"] = document && document->koofrHash == CloudTransfers::kUpdateRequired;
    return copy;
}

void CloudLeftoverCopies::setAside(const std::string& userID)
{
    auto aside = storedCopies(kSetAsideKey);
    for (const auto& stored : storedCopies())
        if (const auto* record = stored.dictionary())
            aside.emplace_back(asideRecord(*record, userID));
    // Stored before the kept list is emptied, so that each copy is in at least one list at every
    // step.
    kit::UserDefaults::standard()->setObject(kSetAsideKey, aside);
    owner.storeUserList(kLeftoversKey, kLeftoversUserKey, {});
}

void CloudLeftoverCopies::setAside(const std::string& userID, int fileKey, int folderKey, const Copy& copy)
{
    auto aside = storedCopies(kSetAsideKey);
    aside.emplace_back(asideRecord(recordOf(fileKey, folderKey, copy), userID));
    kit::UserDefaults::standard()->setObject(kSetAsideKey, aside);
}

std::vector<CloudLeftoverCopies::SetAside> CloudLeftoverCopies::takeSetAside(const std::string& userID)
{
    auto aside = storedCopies(kSetAsideKey);
    std::vector<SetAside> taken;
    // The test also collects: a matching record is added to the result as it is marked for
    // erasing, so what is returned and what is removed are the same records.
    const auto isUsers = [&](const kit::Value& stored) {
        const auto* record = stored.dictionary();
        if (!record || cloud::textField(*record, "userID") != userID)
            return false;
        taken.push_back({ .copy = copyOf(*record),
            .fileKey = int(cloud::integerField(*record, "fileKey")),
            .folderKey = int(cloud::integerField(*record, "folderKey")),
            .changeUnsent = cloud::boolField(*record, "changeUnsent") });
        return true;
    };
    // Records of other users stay, and a second call for the same user finds nothing.
    if (std::erase_if(aside, isUsers) > 0)
        kit::UserDefaults::standard()->setObject(kSetAsideKey, aside);
    return taken;
}
