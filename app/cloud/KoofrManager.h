#pragma once

#include "app/cloud/CloudConfiguration.h"
#include "app/cloud/CloudRecords.h"
#include "app/cloud/RestManager.h"

#include "kit/foundation/Date.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"
#include "kit/net/WebSocket.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the cloud client tells its owner (the file manager screen).
class KoofrManagerDelegate {
public:
    virtual ~KoofrManagerDelegate() = default;
    // A change notice from the events socket, in local paths.
    virtual void didReceiveKoofrAction(const kit::Value::Dictionary&) { }
};

// The client of the cloud service: OAuth tokens (password grant, refresh and its reuse rule, what
// is kept on the device, sign-out), the user's data and pictures, account creation and change, and
// the translation between local paths ("Local/…", "Shared/<name>/…") and mount plus cloud path.
//
// Every callback runs on the main thread, and every operation ends in exactly one of its success
// and failure. Failures carry an error or nothing; the error's domain is its message ("No token",
// "No refresh token", "No User data", "user_exists", the service's error text) or the transport's.
// Secrets (the password, both tokens, the client secret) never reach the log; the refresh token is
// kept in a file of its own (RefreshTokenStore), never in the settings. Only one refresh grant is
// under way at a time: operations that find the token stale meanwhile wait for its answer, since
// the service retires a refresh token once it has been used. Without a configured host nothing is
// sent and every request fails at once. Thread: main.
class KoofrManager final : public std::enable_shared_from_this<KoofrManager>, public kit::net::WebSocketDelegate {
    struct Key {
        explicit Key() = default;
    };

public:
    using Done = std::function<void()>;
    using Failure = std::function<void(const std::optional<kit::Error>& error)>;
    using ImageResult = std::function<void(const std::optional<kit::Image>& image)>;
    using OptionalText = std::optional<std::string>;
    using Bytes = RestManager::Bytes;
    using Progress = RestManager::Progress;
    using Mounts = std::vector<std::shared_ptr<kMount>>;
    using MountsResult = std::function<void(const Mounts& mounts)>;
    using ItemsResult = std::function<void(const std::vector<kItem>& items)>;
    using JsonResult = std::function<void(const nlohmann::json& reply)>; // null when the reply is no JSON
    using BytesResult = std::function<void(const std::optional<Bytes>& reply)>;
    using ActivitiesResult = std::function<void(const std::vector<kActivity>& activities)>;
    using Users = std::vector<std::shared_ptr<kUser>>;
    using UserResult = std::function<void(const std::shared_ptr<kUser>& user)>;
    using Links = std::vector<std::shared_ptr<kLink>>;
    using LinksResult = std::function<void(const Links& links)>;
    using LinkResult = std::function<void(const std::shared_ptr<kLink>& link)>;

    static constexpr const char* errorNoHost = "No cloud host";
    static constexpr int refusedByClient = 200;

    static std::shared_ptr<KoofrManager> initWithDelegate(
        std::weak_ptr<KoofrManagerDelegate> delegate, CloudConfiguration configuration = CloudConfiguration::load());
    KoofrManager(Key, std::weak_ptr<KoofrManagerDelegate> delegate, CloudConfiguration configuration);
    ~KoofrManager() override;

    std::string baseURL() const;
    static std::string baseURL(const CloudConfiguration& configuration);
    // Requests sent and not answered yet; a reply may still queue work, so the account is at rest
    // only when none is left.
    std::size_t exchangesRunning() const { return client ? client->activeCount() : 0; }
    // How long the requests sent from now on may go without data; those under way keep theirs.
    void setRequestTimeout(std::chrono::seconds timeout);

    // Session and tokens.
    void loginWithUserName(const std::string& userName, const std::string& password, Done success, Failure failure);
    void refreshTokenWithSuccess(Done success, Failure failure);
    void logout();
    // Loads the mounts and makes the root folders "Pellora" and "Quillon" in the primary mount
    // where they are missing; the end of sign-in.
    void createRootFoldersWithSuccess(Done success, Failure failure);

    // The user.
    void getUserInfoWithSuccess(Done success, Failure failure);
    void getUserProfilePictureWithSuccess(Done success, Failure failure);
    void getProfilePictureForUser(const kUser& user, ImageResult success, Failure failure);
    void setUserProfilePictureWithImage(const kit::Image& image, Done success, Failure failure);
    // Absent values are not sent; an empty text is.
    void modifyUserWithEmail(const OptionalText& email, const OptionalText& firstName, const OptionalText& lastName,
        const OptionalText& password, const OptionalText& phoneNumber, Done success, Failure failure);
    static void createUserWithEmail(const std::string& email, const std::string& firstName, const std::string& lastName,
        const std::string& password, const std::string& phoneNumber, Done success, Failure failure,
        const CloudConfiguration& configuration = CloudConfiguration::load());

    // Mounts, files and the activity feed (KoofrManagerFiles.cpp). The file requests refuse a local
    // path that maps to no mount or no cloud path with "Invalid mount" and send nothing.
    void getMountsWithSuccess(MountsResult success, Failure failure);
    // One level, whatever `recursive` says: no caller asks for more.
    void getContentsOfDirectory(const std::string& localPath, bool recursive, ItemsResult success, Failure failure);
    void getContentsOfDirectory(
        const std::string& cloudPath, const kMount& mount, ItemsResult success, Failure failure);
    void getFileInfo(const std::string& localPath, JsonResult success, Failure failure);
    void downloadFileFrom(
        const std::string& localPath, const std::string& to, Progress progerss, Done success, Failure failure);
    void uploadFileTo(const std::string& localFolder, const std::string& from, Progress progerss, JsonResult success,
        Failure failure);
    // The same, stored under `name` rather than the file's own name.
    void uploadFileTo(const std::string& localFolder, const std::string& from, const std::string& name,
        Progress progerss, JsonResult success, Failure failure);
    // With a hash, the service removes the file only while its content still has that hash.
    void deleteItem(const std::string& localPath, const std::string& hash, BytesResult success, Failure failure);
    void moveItem(const std::string& localPath, const std::string& toPath, Done success, Failure failure);
    void createFolder(const std::string& localPath, BytesResult success, Failure failure);
    void renameItem(const std::string& localPath, const std::string& newName, BytesResult success, Failure failure);
    // `sinceTime`: milliseconds since 1970 as text, empty for the whole feed. Entries outside the
    // library are dropped; the others come in local paths.
    void getActivities(const std::string& sinceTime, ActivitiesResult success, Failure failure);

    // Shared folders and their members (KoofrManagerSharing.cpp).
    // The live member list of a shared folder, or null.
    Users* getUsersForPath(std::string_view localPath);
    void addMemberToPath(const std::string& localPath, const std::string& email, UserResult success, Failure failure);
    void createSubmount(const std::string& localPath, Done success, Failure failure);
    void addMemberToSubmount(
        const std::string& localPath, const std::string& email, UserResult success, Failure failure);
    void setPermissionsForPath(
        const std::string& localPath, const std::shared_ptr<kUser>& user, Done success, Failure failure);
    void removeMemberFromPath(
        const std::string& localPath, const std::shared_ptr<kUser>& user, Done success, Failure failure);
    void deleteSubmount(const std::string& localPath, Done success, Failure failure);

    // Download and receive links of the library (KoofrManagerLinks.cpp).
    void getLinksWithSuccess(LinksResult success, Failure failure);
    void getDownloadLinksWithSuccess(LinksResult success, Failure failure);
    void getReceiveLinksWithSuccess(LinksResult success, Failure failure);
    void createDownloadLinkForPath(const std::string& localPath, LinkResult success, Failure failure);
    void createReceiveLinkForPath(const std::string& localPath, LinkResult success, Failure failure);
    void deleteDownloadLink(const std::shared_ptr<kLink>& link, Done success, Failure failure);
    void deleteReceiveLink(const std::shared_ptr<kLink>& link, Done success, Failure failure);
    void setDownloadLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure);
    void setReceiveLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure);
    void deleteDownloadLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure);
    void deleteReceiveLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure);

    // The events sockets, one per watched mount (KoofrManagerEvents.cpp).
    void initSocket();
    void sendPing(kit::Timer& timer);
    void closeAllSockets();
    // The event object of a change notice, or nothing when the text is no notice.
    static std::optional<kit::Value::Dictionary> eventOfNotice(std::string_view text);

    // Local and cloud paths (see the definitions in KoofrManagerPaths.cpp).
    static std::optional<std::string> firstPathComponent(std::string_view path);
    static std::string removeFirstPathComponent(std::string_view path);
    static std::string getCloudRoot();
    static std::string getMountNamePrefix();
    std::optional<std::string> translatePathFromLocal(std::string_view localPath) const;
    std::optional<std::string> translatePath(std::string_view cloudPath, const kMount& mount);
    bool isValidPath(std::string_view cloudPath, const kMount& mount) const;
    std::shared_ptr<kMount> getMountForID(std::string_view mountID) const;
    std::optional<std::string> getLocalRootNameForMount(const kMount& mount) const;
    std::shared_ptr<kMount> getMountForLocalPath(std::string_view localPath);
    std::optional<std::string> getLocalSharedMountNameForMount(const kMount& mount);
    void syncSharedMountTranslations();
    std::string getAvailableNameForSharedMount(const std::string& mountName);

    // State.
    std::weak_ptr<KoofrManagerDelegate> delegate;
    std::vector<std::shared_ptr<kMount>> mounts;
    // Counts the submounts made and deleted here: a list of mounts asked before one of them is
    // older than `mounts` and is asked again rather than taken.
    std::uint64_t submountChanges = 0;
    std::optional<kit::Value::Array> sharedMountNameTranslations; // loaded on first use
    std::string token;
    std::string refreshToken;
    std::optional<kit::Date> refreshTokenExpireDate; // the access token's expiry
    std::string userID;
    std::string userFirstName;
    std::string userLastName;
    std::string userEmail;
    std::optional<kit::Image> userProfilePicture;
    Links downloadLinks;
    Links uploadLinks;
    Links links; // both kinds
    std::map<std::string, std::shared_ptr<kit::net::WebSocket>> webSockets; // by mount ID
    std::map<std::string, std::shared_ptr<kit::Timer>> pingTimers; // by mount ID, beside the connection

    // The wall date, moved on by the main run loop's clock (so tests step it).
    kit::Date now() const;

private:
    using Headers = RestManager::Headers;
    using FileSend = std::function<void(const Headers&, const kMount& mount, const std::string& cloudPath)>;
    struct LinkKind;
    static const LinkKind& linkKind(bool receive);

    struct Waiter {
        Done success;
        Failure failure;
    };

    // Runs the refresh, then `send` with the bearer (and JSON) headers; a failed refresh ends in
    // `failure` with nothing, a missing token in "No token".
    void authenticated(bool jsonBody, std::function<void(const Headers&)> send, Failure failure);
    void grant(const std::string& body, Done success, Failure failure);
    void finishGrant(const std::optional<kit::Error>& error, bool granted);
    std::shared_ptr<RestManager> rest();
    // The common steps of the file requests: refresh, a mount list, a mount and a cloud path.
    void fileRequest(const std::string& localPath, bool jsonBody, FileSend send, Failure failure);
    // The folder's shared-folder mount, or the shared-with-me mount of a path under "Shared".
    std::shared_ptr<kMount> getMountOfFolder(std::string_view localPath);
    // Refresh, "No mounts" and the folder's mount, then `send`.
    void memberRequest(const std::string& localPath, bool jsonBody,
        std::function<void(const Headers&, const std::shared_ptr<kMount>&)> send, Failure failure);
    void bodilessChange(const std::string& method, const std::string& url, const Headers& headers, const Bytes& body,
        Done onEmpty, Failure failure);
    void getLinks(const LinkKind& kind, LinksResult success, Failure failure);
    void createLink(const LinkKind& kind, const std::string& localPath, LinkResult success, Failure failure);
    void deleteLink(const LinkKind& kind, const std::shared_ptr<kLink>& link, Done success, Failure failure);
    void changeLinkPassword(
        const LinkKind& kind, bool on, const std::shared_ptr<kLink>& link, LinkResult success, Failure failure);
    void replaceLink(const LinkKind& kind, const std::shared_ptr<kLink>& old, const std::shared_ptr<kLink>& link);
    std::optional<std::string> mountIDOfSocket(const kit::net::WebSocket& socket) const;
    void forgetSocket(const std::string& mountID);
    void webSocketDidOpen(kit::net::WebSocket& socket) override;
    void webSocketDidReceiveText(kit::net::WebSocket& socket, const std::string& text) override;
    void webSocketDidFail(kit::net::WebSocket& socket, const kit::Error& error) override;
    void webSocketDidClose(kit::net::WebSocket& socket, int code, const std::string& reason, bool clean) override;
    void ensureTranslationsLoaded();

    CloudConfiguration configuration;
    std::unique_ptr<kit::net::HttpClient> client;
    double clockAtStart = 0;
    kit::Date dateAtStart;
    bool granting = false;
    std::vector<Waiter> waitingForGrant;
};
