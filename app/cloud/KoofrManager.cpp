/*
 * Talks to the cloud's REST API for the account: it obtains and renews the OAuth tokens, then
 * reads and changes the user's details and picture. Signed-in requests pass through
 * refreshTokenWithSuccess, mostly by way of authenticated, so that a token near its end is renewed
 * before the request goes out. Callers that arrive during a renewal wait in one list, which
 * finishGrant answers together. Login and renewal both end in grant, which sets the token, refresh
 * token and expiry date that the other requests share. Creating a user needs no token and runs on
 * a client of its own.
 */
#include "app/cloud/KoofrManager.h"

#include "app/cloud/CloudJson.h"
#include "app/cloud/RefreshTokenStore.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"

#include <filesystem>

namespace {

using cloud::bytesOf;
using cloud::isSuccessStatus;
using cloud::jsonContentType;
using cloud::parsed;
using cloud::refusal;
using cloud::textFor;
using cloud::unreadable;
using cloud::withStatus;
using Json = cloud::Json;
using OrderedJson = cloud::OrderedJson;

constexpr const char* expiryKey = "rtkn_expd";
constexpr const char* legacyRefreshTokenKey = "rtkn";

// Gives no image both for a missing body and for bytes that do not decode, so callers cannot tell
// the two apart.
std::optional<kit::Image> imageFrom(const std::optional<RestManager::Bytes>& body)
{
    if (!body)
        return std::nullopt;
    auto image = kit::Image::decode(*body);
    return image ? std::optional<kit::Image>(std::move(*image)) : std::nullopt;
}

} // namespace

std::shared_ptr<KoofrManager> KoofrManager::initWithDelegate(
    std::weak_ptr<KoofrManagerDelegate> delegate, CloudConfiguration configuration)
{
    return std::make_shared<KoofrManager>(Key {}, std::move(delegate), std::move(configuration));
}

// The parameter configuration is already moved from when the client is built, hence
// this->configuration. That relies on the member being declared before client, since members are
// initialised in declaration order. The two start values are a pair that now() needs taken at the
// same moment.
KoofrManager::KoofrManager(Key, std::weak_ptr<KoofrManagerDelegate> delegate, CloudConfiguration configuration)
    : delegate(std::move(delegate))
    , configuration(std::move(configuration))
    , client(std::make_unique<kit::net::HttpClient>(
          kit::net::TlsTrust { this->configuration.caFile }, this->configuration.requestTimeout))
    , clockAtStart(kit::RunLoop::main().now())
    , dateAtStart(kit::Date::now())
{
}

void KoofrManager::setRequestTimeout(std::chrono::seconds timeout)
{
    // Kept in the configuration as well as in the live client, so the two do not disagree.
    configuration.requestTimeout = timeout;
    client->setTimeout(timeout);
}

// The date is read once, at construction, and carried forward by the run loop's clock: started at
// date 1000 with the loop 25 seconds further on, it gives 1025. Setting the device's date
// meanwhile does not by itself move a token's expiry.
kit::Date KoofrManager::now() const
{
    return { dateAtStart.timeIntervalSince1970 + (kit::RunLoop::main().now() - clockAtStart) };
}

std::string KoofrManager::baseURL() const
{
    return baseURL(configuration);
}

std::string KoofrManager::baseURL(const CloudConfiguration& configuration)
{
    return "https://" + configuration.host;
}

// A new RestManager for each call, all of them on the one client, so setRequestTimeout reaches
// them all.
std::shared_ptr<RestManager> KoofrManager::rest()
{
    return RestManager::create(*client);
}

// Signs in with the password grant. Success is left to createRootFoldersWithSuccess, so a granted
// token alone does not yet count as signed in for the caller.
void KoofrManager::loginWithUserName(
    const std::string& userName, const std::string& password, Done success, Failure failure)
{
    const OrderedJson body = { { "client_id", configuration.clientId }, { "client_secret", configuration.clientSecret },
        { "username", userName }, { "password", password }, { "grant_type", "password" }, { "scope", "private" } };
    grant(
        body.dump(), [this, success, failure] { createRootFoldersWithSuccess(success, failure); }, failure);
}

// Calls success once a usable token is held, at once if the present one lasts long enough,
// otherwise after a renewal. It may therefore call back before it returns.
void KoofrManager::refreshTokenWithSuccess(Done success, Failure failure)
{
    const auto defaults = kit::UserDefaults::standard();
    if (!refreshTokenExpireDate)
        if (const auto stored = defaults->objectForKey(expiryKey); stored && stored->date())
            refreshTokenExpireDate = *stored->date();
    // More than 300 seconds must be left: with 301 the token is used as it is, with exactly 300 it
    // is renewed. A stored expiry date is not enough by itself, because without a token in memory
    // the renewal goes ahead.
    if (!token.empty() && refreshTokenExpireDate
        && refreshTokenExpireDate->timeIntervalSince1970 - now().timeIntervalSince1970 > 300) {
        success();
        return;
    }
    // Queued before the check for a running grant, so that the caller that starts the grant is
    // answered through finishGrant like those that join it.
    waitingForGrant.push_back({ std::move(success), std::move(failure) });
    if (granting)
        return; // the grant under way answers this one too
    // The store is read only when memory holds no refresh token, as after a restart or after a
    // grant whose answer brought none.
    if (refreshToken.empty())
        refreshToken = RefreshTokenStore::read().value_or("");
    if (refreshToken.empty()) {
        finishGrant(refusal("No refresh token"), false);
        return;
    }
    granting = true;
    const OrderedJson body = { { "client_id", configuration.clientId }, { "client_secret", configuration.clientSecret },
        { "refresh_token", refreshToken }, { "grant_type", "refresh_token" } };
    grant(
        body.dump(), [this] { finishGrant(std::nullopt, true); },
        [this](const std::optional<kit::Error>& error) { finishGrant(error, false); });
}

// Ends the renewal and answers everyone who waited for it, in the order they came.
void KoofrManager::finishGrant(const std::optional<kit::Error>& error, bool granted)
{
    // The flag is cleared and the list emptied before any callback runs. A callback may ask for a
    // token again: it then starts a new grant and joins a new list, instead of waiting on a
    // finished one or growing the vector this loop walks.
    granting = false;
    auto waiters = std::move(waitingForGrant);
    waitingForGrant.clear();
    kit::logDebug(granted ? "cloud token renewed" : "cloud token renewal failed");
    for (auto& waiter : waiters) {
        if (granted)
            waiter.success();
        else
            waiter.failure(error);
    }
}

// Posts a token request and takes over its answer, for login and renewal alike. The waiting list
// is not touched here; a renewal passes callbacks that lead to finishGrant.
void KoofrManager::grant(const std::string& body, Done success, Failure failure)
{
    if (configuration.host.empty()) {
        failure(refusal(errorNoHost));
        return;
    }
    rest()->postData(
        Bytes(body.begin(), body.end()), baseURL() + "/oauth2/token", { { "Content-Type", jsonContentType } },
        [this, success, failure](const std::optional<Bytes>& reply) {
            const Json answer = parsed(reply);
            token = textFor(answer, "access_token");
            refreshToken = textFor(answer, "refresh_token");
            // A missing or non-numeric lifetime counts as 0: the token still serves the callers of
            // this grant, but the next request renews it. Fractions are cut, so 3600.9 becomes
            // 3600, and such a token is used until 300 seconds are left, about 3300 seconds after
            // the grant.
            const auto expiresIn
                = answer.is_object() && answer.contains("expires_in") && answer["expires_in"].is_number()
                ? answer["expires_in"].get<double>()
                : 0.0;
            refreshTokenExpireDate
                = kit::Date { now().timeIntervalSince1970 + static_cast<double>(static_cast<std::int64_t>(expiresIn)) };
            // Without an access token nothing is written: the stored refresh token stays as it
            // was, and the next renewal reads it again if this answer left the one in memory
            // empty.
            if (token.empty()) {
                refreshTokenExpireDate.reset();
                failure(std::nullopt);
                return;
            }
            const auto defaults = kit::UserDefaults::standard();
            // Stored before success runs, so that whatever the callback starts finds the new
            // refresh token already kept.
            RefreshTokenStore::write(refreshToken);
            defaults->setObject(expiryKey, *refreshTokenExpireDate);
            (void)defaults->synchronize(); // a failure is logged by the defaults
            success();
        },
        [failure](const kit::Error& error) { failure(error); });
}

// Forgets the session in memory and the stored refresh token. The expiry date in the defaults
// stays, but it cannot make a request pass as signed in, since refreshTokenWithSuccess also wants
// a token in memory.
void KoofrManager::logout()
{
    token.clear();
    refreshToken.clear();
    refreshTokenExpireDate.reset();
    mounts.clear();
    closeAllSockets();
    links.clear();
    downloadLinks.clear();
    uploadLinks.clear();
    RefreshTokenStore::remove();
    const auto defaults = kit::UserDefaults::standard();
    defaults->removeObjectForKey(legacyRefreshTokenKey);
    (void)defaults->synchronize();
    kit::logDebug("cloud signed out");
}

// Runs send with headers built after any renewal, so they carry the token valid then and not the
// one held when the call was made. A failed renewal reaches failure without its error;
// modifyUserWithEmail calls refreshTokenWithSuccess itself to pass that error on.
void KoofrManager::authenticated(bool jsonBody, std::function<void(const Headers&)> send, Failure failure)
{
    refreshTokenWithSuccess(
        [this, jsonBody, send = std::move(send), failure] {
            // The token can be gone even after a successful renewal: callers are answered one
            // after another, and an earlier one may have signed out.
            if (token.empty()) {
                failure(refusal("No token"));
                return;
            }
            Headers headers { { "Authorization", "Bearer " + token } };
            if (jsonBody)
                headers["Content-Type"] = jsonContentType;
            send(headers);
        },
        [failure](const std::optional<kit::Error>&) { failure(std::nullopt); });
}

void KoofrManager::getUserInfoWithSuccess(Done success, Failure failure)
{
    authenticated(
        false,
        [this, success, failure](const Headers& headers) {
            // An error reply names no user: read as one, it would sign in a user without an id.
            auto request = rest();
            request->getData(headers, baseURL() + "/api/v2/user",
                withStatus(request,
                    [this, success, failure](std::int64_t status, const std::optional<Bytes>& reply) {
                        const Json user = parsed(reply);
                        // Checked before any field is assigned, so a failed request leaves the
                        // user details as they were. The error's code is the HTTP status.
                        if (!isSuccessStatus(status) || !user.is_object()) {
                            failure(kit::Error { "No User data", static_cast<int>(status), "No User data" });
                            return;
                        }
                        userID = textFor(user, "id");
                        userFirstName = textFor(user, "firstName");
                        userLastName = textFor(user, "lastName");
                        userEmail = textFor(user, "email");
                        success();
                    }),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

void KoofrManager::getUserProfilePictureWithSuccess(Done success, Failure failure)
{
    authenticated(
        false,
        [this, success, failure](const Headers& headers) {
            rest()->getData(
                headers, baseURL() + "/content/api/v2/user/profile-picture",
                [this, success](const std::optional<Bytes>& reply) {
                    // A reply that is no image clears the held picture and still counts as
                    // success, so callers must expect none.
                    userProfilePicture = imageFrom(reply);
                    success();
                },
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// Hands the picture to the caller and leaves userProfilePicture, the signed-in user's own, alone.
void KoofrManager::getProfilePictureForUser(const kUser& user, ImageResult success, Failure failure)
{
    const std::string url = baseURL() + "/content/api/v2/users/" + user.ID + "/profile-picture";
    authenticated(
        false,
        [this, url, success, failure](const Headers& headers) {
            rest()->getData(
                headers, url, [success](const std::optional<Bytes>& reply) { success(imageFrom(reply)); },
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// The upload reads from a path, so the picture is first written as a JPEG to a temporary file with
// a fixed name, which is removed once a reply has come.
void KoofrManager::setUserProfilePictureWithImage(const kit::Image& image, Done success, Failure failure)
{
    const auto jpeg = image.jpegData(0.9);
    const std::string file = kit::appendPathComponent(kit::temporaryFolder(), "profileImage.jpg");
    // The error can be ignored here: if the folder is missing after all, the write below fails and
    // is reported.
    std::error_code ignored;
    std::filesystem::create_directories(kit::temporaryFolder(), ignored);
    if (!jpeg || !kit::writeFileAtomically(file, *jpeg)) {
        failure(kit::Error { "Cannot write the profile picture", refusedByClient, "Cannot write the profile picture" });
        return;
    }
    userProfilePicture = image;
    authenticated(
        false,
        [this, file, success, failure](const Headers& headers) {
            rest()->uploadFile(
                file, baseURL() + "/content/api/v2/user/profile-picture/update", headers, nullptr,
                [file, success](const std::optional<Bytes>&) {
                    std::error_code ignored;
                    std::filesystem::remove(file, ignored);
                    success();
                },
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// Sends only the fields that are given; given but empty text is sent too. With only lastName set
// to "Lee" the body is {"lastName":"Lee"}.
void KoofrManager::modifyUserWithEmail(const OptionalText& email, const OptionalText& firstName,
    const OptionalText& lastName, const OptionalText& password, const OptionalText& phoneNumber, Done success,
    Failure failure)
{
    OrderedJson body = OrderedJson::object();
    const std::pair<const char*, const OptionalText*> fields[] = { { "email", &email }, { "firstName", &firstName },
        { "lastName", &lastName }, { "password", &password }, { "phoneNumber", &phoneNumber } };
    // The first star follows the pointer to the optional, the second takes the text out of it.
    for (const auto& [key, value] : fields)
        if (*value)
            body[key] = **value;
    if (firstName)
        userFirstName = *firstName;
    if (lastName)
        userLastName = *lastName;
    refreshTokenWithSuccess(
        [this, body = bytesOf(body), success, failure] {
            if (token.empty()) {
                failure(refusal("No token"));
                return;
            }
            auto request = rest();
            request->putData(body, baseURL() + "/orvane/users/self",
                { { "Authorization", "Bearer " + token }, { "Content-Type", jsonContentType } },
                withStatus(request,
                    [success, failure](std::int64_t status, const std::optional<Bytes>& reply) {
                        const Json answer = parsed(reply);
                        // The outcome hangs on the body first: one that parses as JSON is taken as
                        // an error report, even under a success status. Only a body that does not
                        // parse, together with a success status, means the change was made.
                        if (!answer.is_discarded()) {
                            const std::string message = textFor(answer, "error");
                            failure(kit::Error { message, 1000, message });
                        } else if (isSuccessStatus(status)) {
                            success();
                        } else {
                            failure(unreadable(status)); // no change was made
                        }
                    }),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure); // the refresh's own error goes on
}

// Works from the configuration passed in and needs neither a token nor a signed-in user.
void KoofrManager::createUserWithEmail(const std::string& email, const std::string& firstName,
    const std::string& lastName, const std::string& password, const std::string& phoneNumber, Done success,
    Failure failure, const CloudConfiguration& configuration)
{
    if (configuration.host.empty()) {
        failure(refusal(errorNoHost));
        return;
    }
    const OrderedJson body = { { "email", email }, { "firstName", firstName }, { "lastName", lastName },
        { "password", password }, { "phoneNumber", phoneNumber } };
    // A client of its own for this one request, released after its answer (not inside it).
    auto client = std::make_shared<kit::net::HttpClient>(
        kit::net::TlsTrust { configuration.caFile }, configuration.requestTimeout);
    // The callbacks hold the client through release, which keeps it alive while the request runs.
    // The empty task posted here holds it for one more turn of the run loop, so it is not
    // destroyed while its own callback is still running.
    const auto release = [client] { kit::RunLoop::main().post([client] {}); };
    auto request = RestManager::create(*client);
    request->postData(bytesOf(body), baseURL(configuration) + "/orvane/users", { { "Content-Type", jsonContentType } },
        withStatus(request,
            [release, success, failure](std::int64_t status, const std::optional<Bytes>& reply) {
                release();
                const Json answer = parsed(reply);
                // As with a change to the user, a JSON body means refusal. Only "user_exists" is
                // passed on by name, with code 409; other refusals arrive without an error.
                if (!answer.is_discarded())
                    failure(textFor(answer, "error") == "user_exists"
                            ? std::optional<kit::Error>(kit::Error { "user_exists", 409, "user_exists" })
                            : std::nullopt);
                else if (isSuccessStatus(status))
                    success();
                else
                    failure(unreadable(status)); // no account was made
            }),
        [release, failure](const kit::Error& error) {
            release();
            failure(error);
        });
}
