#pragma once

#include "app/filemanager/cloud/CloudActionQueue.h"
#include "app/filemanager/cloud/CloudChangeCapture.h"
#include "app/filemanager/cloud/CloudFolderComparison.h"
#include "app/filemanager/cloud/CloudSyncPass.h"
#include "app/filemanager/cloud/CloudSyncScreen.h"
#include "app/filemanager/cloud/CloudTransfers.h"
#include "app/filemanager/cloud/KoofrManager.h"
#include "app/filemanager/store/CatalogueItems.h"

#include "kit/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class DocumentStore;

// Keeps the document library in step with the user's cloud account: the persistent action queue
// (`queue`), the capture of catalogue changes (`capture`, the catalogue delegate's cloud half, to
// which the screen forwards every report), the transfers with their item lock and indicator
// (`transfers`), the folder comparisons (`comparison`) and the synchronisation pass (`pass`),
// with the state they share: the gates the account flow sets, the flag that keeps the
// synchroniser's own catalogue edits from being captured, and the own-change records of the echo
// filter. The file manager screen owns it and is
// its `screen`; with no screen attached only the views are left out. Thread: main.
class CloudSynchroniser final {
public:
    static constexpr const char* kLoginKey = "loginToKoofr";
    static constexpr const char* kIgnoreActivitiesKey = "ignoreActivities";
    static constexpr const char* kIgnoreActivitiesUserKey = "ignoreActivitiesUserID";

    // `store` must outlive the synchroniser. Empties the download folder of an earlier run.
    explicit CloudSynchroniser(DocumentStore& store);
    CloudSynchroniser(const CloudSynchroniser&) = delete;
    CloudSynchroniser& operator=(const CloudSynchroniser&) = delete;

    DocumentStore& store() const { return documents; }
    std::shared_ptr<CloudSyncScreen> attachedScreen() const { return screen.lock(); }
    // The signed-in user's cloud id, empty while unknown: stored lists carry it.
    std::string cloudUserID() const;

    // The share links of a document (its folder's path + "/" + its disk name) or of a folder (its
    // path), matched without regard to letter case, in the client's order; none when none match.
    std::optional<KoofrManager::Links> linksForItem(const FileItem& file, int folderKey) const;
    std::optional<KoofrManager::Links> linksForItem(const FolderItem& folder) const;

    // Own-change records: appended, then the whole list stored and flushed at once.
    void recordOwnChange(kit::Value::Dictionary change);
    // Reads the stored own-change records (at sign-in and its renewal).
    void loadIgnoreActivities();
    // Stores `list` under `key` with the current user's id under `userKey` (the stored id stays
    // while the user is unknown).
    void storeUserList(const char* key, const char* userKey, const kit::Value::Array& list) const;

    std::weak_ptr<CloudSyncScreen> screen;
    // Gates of the executor, set by the account flow.
    bool internetReachable = false;
    bool koofrLogin = false;
    std::shared_ptr<KoofrManager> koofrManager;
    // While set, catalogue changes are the synchroniser's (or a remote party's) own: not captured.
    bool ignoreKoofrAction = false;
    kit::Value::Array ignoreActivities;
    // The mounts have been reloaded since the pass began: folder comparisons wait for it.
    bool koofrMounts = false;

    CloudActionQueue queue { *this };
    CloudTransfers transfers { *this };
    CloudChangeCapture capture { *this };
    // Started by folder-synchronise records, which complete without waiting for the listing.
    CloudFolderComparison comparison { *this };
    CloudSyncPass pass { *this };

private:
    std::optional<KoofrManager::Links> linksForPath(const std::optional<std::string>& path) const;

    DocumentStore& documents;
};
