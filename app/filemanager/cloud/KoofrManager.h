#pragma once

#include "app/filemanager/cloud/CloudConfiguration.h"
#include "app/filemanager/cloud/CloudRecords.h"
#include "app/filemanager/cloud/RestManager.h"

#include "kit/foundation/Date.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"

#include <functional>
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
class KoofrManager final : public std::enable_shared_from_this<KoofrManager> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Done = std::function<void()>;
    using Failure = std::function<void(const std::optional<kit::Error>& error)>;
    using ImageResult = std::function<void(const std::optional<kit::Image>& image)>;
    using OptionalText = std::optional<std::string>;

    static constexpr const char* errorNoHost = "No cloud host";
    static constexpr int refusedByClient = 200;

    static std::shared_ptr<KoofrManager> initWithDelegate(
        std::weak_ptr<KoofrManagerDelegate> delegate, CloudConfiguration configuration = CloudConfiguration::load());
    KoofrManager(Key, std::weak_ptr<KoofrManagerDelegate> delegate, CloudConfiguration configuration);

    std::string baseURL() const;
    static std::string baseURL(const CloudConfiguration& configuration);

    // Session and tokens.
    void loginWithUserName(const std::string& userName, const std::string& password, Done success, Failure failure);
    void refreshTokenWithSuccess(Done success, Failure failure);
    void logout();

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
    std::optional<kit::Value::Array> sharedMountNameTranslations; // loaded on first use
    std::string token;
    std::string refreshToken;
    std::optional<kit::Date> refreshTokenExpireDate; // the access token's expiry
    std::string userID;
    std::string userFirstName;
    std::string userLastName;
    std::string userEmail;
    std::optional<kit::Image> userProfilePicture;

    // The wall date, moved on by the main run loop's clock (so tests step it).
    kit::Date now() const;

private:
    using Headers = RestManager::Headers;
    using Bytes = RestManager::Bytes;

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
    void ensureTranslationsLoaded();

    CloudConfiguration configuration;
    std::unique_ptr<kit::net::HttpClient> client;
    double clockAtStart = 0;
    kit::Date dateAtStart;
    bool granting = false;
    std::vector<Waiter> waitingForGrant;
};
