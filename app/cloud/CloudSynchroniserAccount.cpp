/*
 * Carries the cloud account through sign-in, renewal and sign-out, and turns network changes and
 * live events into synchronisation work. Both kinds of grant make a new client, ask it for access,
 * read the user's id, settle who owns the stored lists and then open the `koofrLogin` gate and
 * start a pass. The client in `koofrManager` marks the current attempt: grant answers from a
 * client that has since been replaced are ignored. Sign-out closes the gates, drops the client and
 * tells the parts that waited for it. Activation and the reachability monitor renew a wanted
 * sign-in once the network is there.
 */
#include "app/cloud/CloudSynchroniser.h"

#include "app/cloud/CloudRecordFields.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/library/DocumentStore.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

namespace {

constexpr int kUnauthorised = 401;

void flushDefaults()
{
    static_cast<void>(kit::UserDefaults::standard()->synchronize()); // a failure is logged there
}

// Remembers across runs whether the user wants to be signed in; `checkNetworkStatus` reads this
// flag to decide on a renewal, so it is flushed at once.
void setLoginWanted(bool wanted)
{
    kit::UserDefaults::standard()->setBool(CloudSynchroniser::kLoginKey, wanted);
    flushDefaults();
}

// Empty when both parts are missing, because the joining space alone would otherwise pass the
// callers' emptiness test and be shown as a name.
std::string joinedName(const KoofrManager& client)
{
    if (client.userFirstName.empty() && client.userLastName.empty())
        return {};
    return client.userFirstName + " " + client.userLastName;
}

} // namespace

// The client holds its delegate weakly; this forwarder lives exactly as long as the synchroniser.
class CloudSynchroniser::Events final : public KoofrManagerDelegate {
public:
    explicit Events(CloudSynchroniser& owner)
        : owner(owner)
    {
    }
    void didReceiveKoofrAction(const kit::Value::Dictionary& event) override { owner.didReceiveKoofrAction(event); }

private:
    CloudSynchroniser& owner;
};

std::shared_ptr<KoofrManagerDelegate> CloudSynchroniser::makeEvents(CloudSynchroniser& owner)
{
    return std::make_shared<Events>(owner);
}

// Success here goes to the callback; the return value is true only when the account was signed in
// already. Both callbacks may be empty.
bool CloudSynchroniser::koofrLoginWithUserName(
    const std::string& userName, const std::string& password, Done success, Failure failure)
{
    if (koofrLogin) {
        if (success)
            success();
        return true;
    }
    // Set before anything is asked, so that a network change during the sign-in does not start a
    // renewal whose new client would take this one's place.
    koofrLoginInProgress = true;
    if (ignoreActivities.empty())
        loadIgnoreActivities();
    // Missing credentials fail without making a client, and with no error to report.
    if (userName.empty() || password.empty()) {
        if (failure)
            failure(std::nullopt);
        koofrLoginInProgress = false;
        return false;
    }
    // The lambda can hold the name and password by reference because `startGrant` calls it before
    // returning.
    startGrant(
        Grant::signIn,
        [&](KoofrManager& client, Done done, Failure failed) {
            client.loginWithUserName(userName, password, std::move(done), std::move(failed));
        },
        std::move(success), std::move(failure));
    return false;
}

// Takes the same path as a sign-in with a name and password, but the client renews its own token,
// so no credentials are needed.
bool CloudSynchroniser::koofrLoginRefreshWithSuccess(Done success, Failure failure)
{
    if (koofrLogin) {
        if (success)
            success();
        return true;
    }
    koofrLoginInProgress = true;
    if (ignoreActivities.empty())
        loadIgnoreActivities();
    startGrant(
        Grant::renewal,
        [](KoofrManager& client, Done done, Failure failed) {
            client.refreshTokenWithSuccess(std::move(done), std::move(failed));
        },
        std::move(success), std::move(failure));
    return false;
}

void CloudSynchroniser::startGrant(
    Grant grant, const std::function<void(KoofrManager&, Done, Failure)>& ask, Done success, Failure failure)
{
    // From here on an earlier client is no longer the current one, and a late grant answer from it
    // fails the comparisons below.
    auto client = KoofrManager::initWithDelegate(events);
    koofrManager = client;
    // Held weakly, so that a pending callback does not itself keep its client alive after a
    // sign-out or a newer attempt.
    const std::weak_ptr<KoofrManager> asked = client;
    ask(
        *client,
        [this, grant, asked, success, failure] {
            if (const auto client = asked.lock(); client && client == koofrManager)
                granted(grant, client, success, failure);
        },
        [this, asked, failure](const std::optional<kit::Error>& error) {
            if (const auto client = asked.lock(); client && client == koofrManager)
                grantFailed(error, failure);
        });
}

// The second step of both grants: the tokens are there, but `koofrLogin` stays false until the
// user's id has been read.
void CloudSynchroniser::granted(Grant grant, const std::shared_ptr<KoofrManager>& client, Done success, Failure failure)
{
    // The user's id decides which stored work may run, so nothing runs before it is known.
    const std::weak_ptr<KoofrManager> asked = client;
    client->getUserInfoWithSuccess(
        [this, grant, asked, success] {
            if (const auto client = asked.lock(); client && client == koofrManager)
                signedIn(grant, client, success);
        },
        [this, grant, asked, failure](const std::optional<kit::Error>& error) {
            const auto client = asked.lock();
            if (!client || client != koofrManager)
                return;
            // A renewal whose user request is answered with 401 signs out completely, which also
            // clears the stored wish to be signed in, so network changes stop repeating the
            // renewal. Other errors, and a 401 during a sign-in, count as an ordinary failure and
            // leave that wish alone.
            if (grant == Grant::renewal && error && error->code == kUnauthorised) {
                FMSDCont::shared().tEvent("Cloud", "accountNoLongerExists", "");
                koofrLoginInProgress = false;
                koofrLogout();
                if (failure)
                    failure(error);
                return;
            }
            grantFailed(error, failure);
        });
}

// The order matters: stored lists are claimed for this user first, then the gate opens, then the
// caller hears of success, and the pass starts last.
void CloudSynchroniser::signedIn(Grant grant, const std::shared_ptr<KoofrManager>& client, Done success)
{
    claimStoredLists();
    if (const auto view = screen.lock()) {
        CloudSyncScreen::UserInfo info;
        const std::string name = joinedName(*client);
        if (!name.empty())
            info.userName = name;
        if (grant == Grant::signIn)
            info.userEmail = client->userEmail;
        view->didLoginToKoofr(info);
    }
    const std::weak_ptr<KoofrManager> asked = client;
    // The picture comes in its own exchange and reaches the screen in a second call carrying
    // nothing else; sign-in neither waits for it nor fails without it.
    client->getUserProfilePictureWithSuccess(
        [this, asked] {
            const auto client = asked.lock();
            const auto view = screen.lock();
            if (client && view && client->userProfilePicture)
                view->didLoginToKoofr({ .userProfilePicture = client->userProfilePicture });
        },
        [](const std::optional<kit::Error>&) {});
    koofrLogin = true;
    koofrLoginInProgress = false;
    kit::logDebug("login OK");
    if (grant == Grant::signIn) {
        // A fresh sign-in has the coming pass fetch the share links; a renewal leaves the flag as
        // it was.
        pass.refreshCloudLinks = true;
        FMSDCont::shared().tEvent("Cloud", "loggedIn", "");
    }
    if (success)
        success();
    pass.syncKoofrMountsAndActivities(true, true);
    if (const auto view = screen.lock())
        view->layoutFilesPane();
}

CloudSyncScreen::UserInfo CloudSynchroniser::signedInUser() const
{
    CloudSyncScreen::UserInfo info;
    if (!koofrLogin || !koofrManager)
        return info;
    if (const std::string name = joinedName(*koofrManager); !name.empty())
        info.userName = name;
    if (!koofrManager->userEmail.empty())
        info.userEmail = koofrManager->userEmail;
    info.userProfilePicture = koofrManager->userProfilePicture;
    return info;
}

// The progress flag falls after the callback, so a network check made from inside the callback
// does not start a renewal.
void CloudSynchroniser::grantFailed(const std::optional<kit::Error>& error, const Failure& failure)
{
    koofrLogin = false;
    kit::logDebug("login failed");
    if (failure)
        failure(error);
    koofrLoginInProgress = false;
}

// Compares the user id stored beside each list with the signed-in one and drops or sets aside what
// belongs to someone else. It must run before `koofrLogin` is set, or one account's pending work
// could run in another's cloud.
void CloudSynchroniser::claimStoredLists()
{
    const std::string user = cloudUserID();
    const auto defaults = kit::UserDefaults::standard();
    // A list with no stored id counts as the current user's. With "u1" stored and "u2" signed in
    // the list is another's; with "u1" or nothing stored it is kept.
    const auto ownedByOther = [&](const char* userKey) {
        const auto stored = defaults->stringForKey(userKey);
        return stored && *stored != user;
    };
    if (ownedByOther(CloudActionQueue::kQueueUserKey)) {
        kit::logInfo("The cloud actions queued for another account dropped");
        queue.dropForAnotherAccount(defaults->stringForKey(CloudActionQueue::kQueueUserKey).value_or(""));
    }
    // Runs whether or not a queue was just dropped, since this user's own work may have been set
    // aside in an earlier session.
    queue.takeBackSetAside(user);
    if (ownedByOther(kIgnoreActivitiesUserKey)) {
        kit::logInfo("The own-change records of another account dropped");
        ignoreActivities.clear();
        // Storing the emptied list also puts the current user's id beside it, so the next claim
        // finds it owned by this account.
        storeUserList(kIgnoreActivitiesKey, kIgnoreActivitiesUserKey, ignoreActivities);
    }
    if (ownedByOther(CloudActionQueue::kLeftAsideUserKey)) {
        kit::logInfo("The folder deletes another account left unfinished set aside for it");
        queue.setAsideRemovalsLeftAside(defaults->stringForKey(CloudActionQueue::kLeftAsideUserKey).value_or(""));
    }
    // Before another account's feed position goes: it names the account of versions an older run
    // kept without naming one.
    conflicts.claimBases(user);
    const bool leftoversOfOther = ownedByOther(CloudLeftoverCopies::kLeftoversUserKey);
    if (leftoversOfOther)
        kit::logInfo("The copies another account's uploads left in its cloud set aside for it");
    // Called in either case: the former owner's id is passed only when the copies belong to
    // another account.
    transfers.claimLeftoverCopies(
        leftoversOfOther ? defaults->stringForKey(CloudLeftoverCopies::kLeftoversUserKey) : std::nullopt, user);
    if (ownedByOther(CloudSyncPass::kWaitingActivitiesUserKey)) {
        kit::logInfo("The activity of another account waiting for a hand-back dropped");
        pass.forgetWaitingChanges();
    }
    if (ownedByOther(CloudSyncPass::kLastActivityUserKey)) {
        kit::logInfo("The activity feed position of another account dropped");
        // Position, time and owner go together, so that no part of the old account's position is
        // left beside the new one's.
        for (const char* key : { CloudSyncPass::kLastActivityIDKey, CloudSyncPass::kLastActivityTimeKey,
                 CloudSyncPass::kLastActivityUserKey })
            defaults->removeObjectForKey(key);
    }
    flushDefaults();
}

void CloudSynchroniser::koofrUserCreated(const std::string& userName, const std::string& password)
{
    if (const auto view = screen.lock())
        view->showKoofrUserSettings();
    setLoginWanted(true);
    koofrLoginWithUserName(userName, password, nullptr, [this](const std::optional<kit::Error>&) {
        if (const auto view = screen.lock())
            view->showAlert("", "Login Failed!", "OK");
        // The wish was stored before the attempt; taking it back keeps network checks from
        // renewing a sign-in that never succeeded.
        setLoginWanted(false);
    });
}

void CloudSynchroniser::settingChanged(const std::string& name, const std::optional<kit::Value::Dictionary>& customData)
{
    if (name == "koofrLogin") {
        setLoginWanted(true);
        const auto data = customData.value_or(kit::Value::Dictionary {});
        koofrLoginWithUserName(
            cloud::textField(data, "koofrEmail"), cloud::textField(data, "koofrPassword"),
            [this] {
                // When the account is already signed in this is the one call the screen gets;
                // after a real sign-in it follows the call that carried the user's details.
                if (const auto view = screen.lock())
                    view->didLoginToKoofr({});
            },
            [this](const std::optional<kit::Error>&) {
                if (const auto view = screen.lock())
                    view->showAlert("", "Login Failed!", "OK");
            });
    } else if (name == "koofrLogout") {
        koofrLogout();
    }
}

// Also reached from a renewal refused with 401. The gates close before the client goes, so nothing
// new starts while the parts are being told.
void CloudSynchroniser::koofrLogout()
{
    setLoginWanted(false);
    koofrLogin = false;
    koofrMounts = false;
    // The member is emptied before `logout` is called, so grant answers arriving from then on no
    // longer match the current client.
    if (const auto client = std::exchange(koofrManager, nullptr))
        client->logout();
    // The client goes with the answers of its exchanges under way: what waited for them ends here.
    pass.fetchingMounts = pass.fetchingActivities = false;
    comparison.clientGone();
    transfers.clientGone();
    queue.clientGone();
    if (const auto view = screen.lock())
        view->layoutFilesPane();
    FMSDCont::shared().tEvent("Cloud", "loggedOut", "");
}

// The monitor and its observer are made once and kept; if the monitor cannot be made, the next
// activation tries again.
void CloudSynchroniser::appDidBecomeActive(bool afterBackground)
{
    if (!reachability) {
        auto created = kit::net::Reachability::create();
        if (!created) {
            kit::logWarning("No network reachability monitor: " + created.error().message);
            return;
        }
        reachability = std::move(*created);
        reachabilityObserver = kit::NotificationCenter::defaultCenter().addObserver(
            kit::net::Reachability::kChangedNotification, reachability.get(),
            [this](const kit::Notification& notification) { checkNetworkStatus(&notification); });
    }
    // The observer hears of changes only, so the present status is read here. This may itself
    // start a renewal, in which case `signedIn` starts the pass.
    checkNetworkStatus(nullptr);
    if (afterBackground) {
        // Set even while signed out, so that the pass following a later renewal fetches the links.
        pass.refreshCloudLinks = true;
        if (koofrLogin)
            pass.syncKoofrMountsAndActivities(true, true);
    }
}

void CloudSynchroniser::checkNetworkStatus(const kit::Notification*)
{
    const int status = reachability ? reachability->currentStatus() : kit::net::Reachability::kNotReachable;
    if (status == kit::net::Reachability::kNotReachable) {
        // Signed in or not stays as it is: the queue and the passes refuse to run meanwhile.
        internetReachable = false;
        return;
    }
    internetReachable = true;
    // Renews only when signed out, with no attempt running and a sign-in wanted. Repeated
    // notifications therefore do not replace a client that is still waiting for its answer.
    if (!koofrLogin && !koofrLoginInProgress && kit::UserDefaults::standard()->boolForKey(kLoginKey))
        koofrLoginRefreshWithSuccess(nullptr, nullptr);
}

// Works on the folder that holds the changed item: a created file has that folder compared, and
// other events start a pass only when they touch the folder open on screen.
void CloudSynchroniser::didReceiveKoofrAction(const kit::Value::Dictionary& event)
{
    // The outer slashes are clipped first so that the last component is the item itself: "/a/b/"
    // becomes "a/b", whose parent is "a".
    const auto parentOf = [this](const std::string& path) {
        return store().getXMLTree().getItemAtPath(
            kit::deletingLastPathComponent(HelperFunctions::clipFirstAndLastSlashFromPath(path)));
    };
    const auto* parent = parentOf(cloud::textField(event, "path"));
    if (!parent)
        return;
    const std::string type = cloud::textField(event, "type");
    if (const auto folder = getFolderFromXMLElement(*parent)) {
        // A new file is worth a comparison whether or not its folder is open, as it concerns that
        // one folder and goes through the queue.
        if (type == "fileCreated") {
            queue.koofrSynchFolder(folder->xmlKey, false);
        } else if (isOpenFolder(*folder)) {
            pass.syncKoofrMountsAndActivities(false, false);
            // Returning here keeps a move within or out of the open folder from asking for a
            // second pass below.
            return;
        }
    }
    if (type != "fileMoved")
        return;
    // The source folder was not the open one, so the move matters to the screen only if it ends in
    // the open folder.
    const auto* destination = parentOf(cloud::textField(event, "newPath"));
    const auto folder = destination ? getFolderFromXMLElement(*destination) : std::nullopt;
    if (folder && isOpenFolder(*folder))
        pass.syncKoofrMountsAndActivities(false, false);
}

bool CloudSynchroniser::isOpenFolder(const FolderItem& folder) const
{
    const auto view = screen.lock();
    // With no folder open the key is empty and equals no folder's key, so the answer is false, as
    // it is without a screen.
    return view && view->openFolderKey() == folder.xmlKey;
}
