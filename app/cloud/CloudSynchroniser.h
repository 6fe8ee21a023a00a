#pragma once

#include "app/cloud/CloudActionQueue.h"
#include "app/cloud/CloudChangeCapture.h"
#include "app/cloud/CloudConflicts.h"
#include "app/cloud/CloudFolderComparison.h"
#include "app/cloud/CloudSettingsWriter.h"
#include "app/cloud/CloudSyncPass.h"
#include "app/cloud/CloudSyncScreen.h"
#include "app/cloud/CloudTransfers.h"
#include "app/cloud/KoofrManager.h"
#include "app/library/CatalogueFeed.h"
#include "app/library/CatalogueItems.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "kit/net/Reachability.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class DocumentLibrary;
class DocumentStore;

// Keeps the document library in step with the user's cloud account: the persistent action queue
// (`queue`), the capture of catalogue changes (`capture`, subscribed to the library's change feed),
// the transfers with their item lock and indicator (`transfers`), the folder comparisons
// (`comparison`), the synchronisation pass (`pass`) and the documents both sides changed
// (`conflicts`), with the state they share: the gates the
// account flow sets and the own-change records of the echo filter. The catalogue edits it makes
// itself carry the cloud origin, so they are not sent back. The file manager screen owns it and is
// its `screen`; with no screen attached only the views are left out. Thread: main.
class CloudSynchroniser final {
public:
    static constexpr const char* kLoginKey = "loginToKoofr";
    static constexpr const char* kIgnoreActivitiesKey = "ignoreActivities";
    static constexpr const char* kIgnoreActivitiesUserKey = "ignoreActivitiesUserID";

    // `library` must outlive the synchroniser, which is made as the library opens, before any screen
    // shows it. Empties the download folder of an earlier run, keeps what computers wrote in place
    // until that run ended as changes not sent yet, and brings the catalogue to the records that run
    // stored ahead of it (see `CloudActionQueue::loadQueue`).
    explicit CloudSynchroniser(DocumentLibrary& library);
    ~CloudSynchroniser();
    CloudSynchroniser(const CloudSynchroniser&) = delete;
    CloudSynchroniser& operator=(const CloudSynchroniser&) = delete;

    DocumentLibrary& library() const { return documents; }
    DocumentStore& store() const;
    std::shared_ptr<CloudSyncScreen> attachedScreen() const { return screen.lock(); }
    // The signed-in user's cloud id, empty while unknown: stored lists carry it.
    std::string cloudUserID() const;

    // The share links of a document (its folder's path + "/" + its disk name) or of a folder (its
    // path), matched without regard to letter case, in the client's order; none when none match.
    std::optional<KoofrManager::Links> linksForItem(const FileItem& file, int folderKey) const;
    std::optional<KoofrManager::Links> linksForItem(const FolderItem& folder) const;

    // The account flow (CloudSynchroniserAccount.cpp). A sign-in or renewal answers YES only when
    // already signed in (success reported at once); otherwise the outcome comes through the
    // callbacks. Either reads the user's id before anything stored runs: the queue, the own-change
    // records and the feed cursor of another user are dropped. The password is passed to the
    // client's request only.
    using Done = std::function<void()>;
    using Failure = std::function<void(const std::optional<kit::Error>& error)>;
    bool koofrLoginWithUserName(
        const std::string& userName, const std::string& password, Done success, Failure failure);
    bool koofrLoginRefreshWithSuccess(Done success, Failure failure);
    // The sign-in panel created an account: the profile panel opens and the new account signs in.
    void koofrUserCreated(const std::string& userName, const std::string& password);
    // The settings changes "koofrLogin" ({"koofrEmail", "koofrPassword"}) and "koofrLogout"; other
    // names are not the cloud's and do nothing here.
    void settingChanged(const std::string& name, const std::optional<kit::Value::Dictionary>& customData);
    void koofrLogout();
    // Activation: follows the reachability monitor (made here when missing) and reads its status
    // once; after a stay in the background the next pass fetches the links, and a signed-in
    // account runs one now.
    void appDidBecomeActive(bool afterBackground);
    void checkNetworkStatus(const kit::Notification* notification);
    // One live change event of the account's events sockets, in local paths.
    void didReceiveKoofrAction(const kit::Value::Dictionary& event);
    bool isLoggedInToKoofr() const { return koofrLogin; }
    // What is known of the signed-in user (the name when either part is known, the e-mail when
    // known, the picture when there is one); nothing while signed out.
    CloudSyncScreen::UserInfo signedInUser() const;
    std::shared_ptr<KoofrManager> getKoofrManager() const { return koofrManager; }

    // Own-change records: appended, then the whole list stored and flushed at once.
    void recordOwnChange(kit::Value::Dictionary change);
    // Reads the stored own-change records (at sign-in and its renewal).
    void loadIgnoreActivities();
    // Stores `list` under `key` with the current user's id under `userKey` (the stored id stays
    // while the user is unknown) and has the settings file written off the main thread.
    void storeUserList(const char* key, const char* userKey, const kit::Value::Array& list);

    std::weak_ptr<CloudSyncScreen> screen;
    // Gates of the executor, set by the account flow.
    bool internetReachable = false;
    bool koofrLogin = false;
    std::shared_ptr<KoofrManager> koofrManager;
    bool koofrLoginInProgress = false;
    std::unique_ptr<kit::net::Reachability> reachability;
    kit::Value::Array ignoreActivities;
    // The mounts have been reloaded since the pass began: folder comparisons wait for it.
    bool koofrMounts = false;

    // Before the queue, which saves its last batch as it goes: that save is written too.
    CloudSettingsWriter settingsWriter;
    CloudActionQueue queue { *this };
    CloudTransfers transfers { *this };
    CloudChangeCapture capture { *this };
    CatalogueFeed::Subscription captureOnFeed;
    // Started by folder-synchronise records, which complete without waiting for the listing.
    CloudFolderComparison comparison { *this };
    CloudSyncPass pass { *this };
    // Where this device and the cloud both changed a document.
    CloudConflicts conflicts { *this };

private:
    class Events;
    static std::shared_ptr<KoofrManagerDelegate> makeEvents(CloudSynchroniser& owner);
    enum class Grant { signIn, renewal };
    // A new client asked for its tokens; the outcome is handled for the client that asked only.
    void startGrant(
        Grant grant, const std::function<void(KoofrManager&, Done, Failure)>& ask, Done success, Failure failure);
    void granted(Grant grant, const std::shared_ptr<KoofrManager>& client, Done success, Failure failure);
    void signedIn(Grant grant, const std::shared_ptr<KoofrManager>& client, Done success);
    void grantFailed(const std::optional<kit::Error>& error, const Failure& failure);
    // Drops the stored lists and cursor of a user other than the signed-in one, but for the copies
    // uploads left in that user's cloud and the cloud versions that user's unsent changes were made
    // from: those wait until that user is signed in again.
    void claimStoredLists();
    bool isOpenFolder(const FolderItem& folder) const;
    std::optional<KoofrManager::Links> linksForPath(const std::optional<std::string>& path) const;

    DocumentLibrary& documents;
    // The client's delegate: forwards live events while the synchroniser lives.
    std::shared_ptr<KoofrManagerDelegate> events;
    std::optional<kit::NotificationCenter::ObserverId> reachabilityObserver;
};
