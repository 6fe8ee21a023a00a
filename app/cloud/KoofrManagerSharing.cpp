// KoofrManager: shared folders and their members. On the service a folder the user shares is a
// mount of its own (type "export", a submount of the primary mount whose path is the folder's cloud
// path); a folder shared with the user is a mount of type "import", found under "Shared". The
// member lists are the mounts' `users`, changed in place so that holders of a list see each change.
// A change request is answered with an empty body when the service made it; any body is its refusal.

#include "app/cloud/KoofrManager.h"

#include "app/cloud/CloudJson.h"

#include "kit/foundation/Paths.h"

#include <algorithm>

namespace {

using cloud::Json;
using cloud::OrderedJson;
using cloud::parsed;
using cloud::refusal;
using cloud::segment;

} // namespace

// Under "Shared" the share's mount answers for every path that getMountForLocalPath() can place.
// Elsewhere the translated cloud path must equal a mount's path exactly, so with a mount at
// "Work/Plans" the folder "Work/Plans/Old" gets null, as does a path that has no translation.
std::shared_ptr<kMount> KoofrManager::getMountOfFolder(std::string_view localPath)
{
    if (firstPathComponent(localPath) == "Shared")
        return getMountForLocalPath(localPath);
    const auto cloudPath = translatePathFromLocal(localPath);
    if (!cloudPath)
        return nullptr;
    const auto found
        = std::find_if(mounts.begin(), mounts.end(), [&](const auto& mount) { return mount->path == *cloudPath; });
    return found == mounts.end() ? nullptr : *found;
}

// The result points into the mount itself, so it lasts only while something else holds that mount,
// as `mounts` does until deleteSubmount() takes it out. Null means that the folder has no member
// list.
KoofrManager::Users* KoofrManager::getUsersForPath(std::string_view localPath)
{
    if (firstPathComponent(localPath) == "Shared") {
        // "Shared/Trip" leaves "Trip" and goes on to the lookup; "Shared/Trip/Photos" leaves a
        // rest with a slash, and "Shared" alone leaves nothing, so both end here.
        const std::string share = removeFirstPathComponent(localPath);
        if (share.empty() || share.find('/') != std::string::npos)
            return nullptr; // a folder inside a share has no members of its own
    }
    const auto mount = getMountOfFolder(localPath);
    return mount ? &mount->users : nullptr;
}

// The common frame of the member changes. The mount is looked up only once the headers are there,
// not when the call is made, because `mounts` may have been filled or changed in between. `send`
// then gets both and makes the request itself; a missing mount ends in `failure` before anything
// is sent.
void KoofrManager::memberRequest(const std::string& localPath, bool jsonBody,
    std::function<void(const Headers&, const std::shared_ptr<kMount>&)> send, Failure failure)
{
    authenticated(
        jsonBody,
        [this, localPath, send = std::move(send), failure](const Headers& headers) {
            if (mounts.empty()) {
                failure(refusal("No mounts"));
                return;
            }
            const auto mount = getMountOfFolder(localPath);
            if (!mount) {
                failure(refusal("Can't find mount"));
                return;
            }
            send(headers, mount);
        },
        failure);
}

// Sends a change whose only good answer is a success status with no body. A refusal by the service
// calls `failure` with nullopt, while an exchange that broke passes its error on, so callers can
// tell the two apart. Any method but "PUT" goes out as a DELETE, and `body` is then dropped.
void KoofrManager::bodilessChange(const std::string& method, const std::string& url, const Headers& headers,
    const Bytes& body, Done onEmpty, Failure failure)
{
    auto request = rest();
    // An error status without a body (a proxy's, a failing service's) made no change either.
    const auto judged
        = cloud::withStatus(request, [onEmpty, failure](std::int64_t status, const std::optional<Bytes>& reply) {
              // Both tests are needed: 200 with a text in the body is a refusal, and 502 with an
              // empty body is a failed request.
              if (cloud::isSuccessStatus(status) && cloud::isEmptyReply(reply))
                  onEmpty();
              else
                  failure(std::nullopt);
          });
    const auto failed = [failure](const kit::Error& error) { failure(error); };
    if (method == "PUT")
        request->putData(body, url, headers, judged, failed);
    else
        request->deleteData(headers, url, judged, failed);
}

// Picks one of three routes: a folder under "Shared" must already have its mount, an own folder
// that is a mount takes the member directly, and any other own folder is first made a submount.
// The last route adds the member from createSubmount()'s success, since addMemberToSubmount()
// looks the mount up again and would not find it earlier.
void KoofrManager::addMemberToPath(
    const std::string& localPath, const std::string& email, UserResult success, Failure failure)
{
    if (firstPathComponent(localPath) == "Shared") {
        if (!getMountForLocalPath(localPath)) {
            failure(refusal("Can't find mount"));
            return;
        }
        addMemberToSubmount(localPath, email, std::move(success), std::move(failure));
        return;
    }
    if (getMountOfFolder(localPath)) {
        addMemberToSubmount(localPath, email, std::move(success), std::move(failure));
        return;
    }
    // `success` and `failure` are copied here, not moved, because `failure` serves both steps.
    createSubmount(
        localPath,
        [this, localPath, email, success, failure] { addMemberToSubmount(localPath, email, success, failure); },
        failure);
}

// Asks the mount that holds the folder to make a submount of it. The new mount joins `mounts`
// before `success` runs, so the callback can already find it by its path.
void KoofrManager::createSubmount(const std::string& localPath, Done success, Failure failure)
{
    authenticated(
        true,
        [this, localPath, success, failure](const Headers& headers) {
            if (mounts.empty()) {
                failure(refusal("No mounts"));
                return;
            }
            const auto mount = getMountForLocalPath(localPath);
            const auto cloudPath = translatePathFromLocal(localPath);
            if (!mount || !cloudPath) {
                failure(refusal("Can't find mount"));
                return;
            }
            // For the cloud path "Work/Plans" the path sent is "/Work/Plans/", and the name is the
            // prefix followed by ".Plans".
            const OrderedJson body = { { "path", "/" + *cloudPath + "/" },
                { "name", getMountNamePrefix() + "." + kit::lastPathComponent(*cloudPath) } };
            auto request = rest();
            request->postData(cloud::prettyBytesOf(body),
                baseURL() + "/api/v2/mounts/" + segment(mount->ID) + "/submounts", headers,
                cloud::readJson(
                    request,
                    [this, success](const Json& answer) {
                        // A refusal is no mount: keeping it would leave a nameless mount in the list.
                        if (cloud::textFor(answer, "id").empty())
                            return false;
                        mounts.push_back(std::make_shared<kMount>(kMount::initWithDictionary(answer)));
                        // deleteSubmount() raises this too, so it counts changes to the list, not
                        // the submounts in it.
                        ++submountChanges;
                        success();
                        return true;
                    },
                    failure),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// The reply's callback holds the mount, so the new member still has a list to join if the mount
// has left `mounts` by the time the answer comes.
void KoofrManager::addMemberToSubmount(
    const std::string& localPath, const std::string& email, UserResult success, Failure failure)
{
    memberRequest(
        localPath, true,
        [this, email, success, failure](const Headers& headers, const std::shared_ptr<kMount>& mount) {
            const OrderedJson body = { { "email", email },
                { "permissions", { { "READ", true }, { "WRITE", true }, { "COMMENT", true } } } };
            auto request = rest();
            request->postData(cloud::prettyBytesOf(body), baseURL() + "/api/v2/mounts/" + segment(mount->ID) + "/users",
                headers,
                cloud::withStatus(request,
                    [mount, success, failure](std::int64_t status, const std::optional<Bytes>& reply) {
                        // An error reply names no member: read as one, it would join a nameless user.
                        const Json answer = parsed(reply);
                        // An error status and a reply that is no JSON object end in the same
                        // refusal text, so the caller cannot tell the causes apart.
                        if (!cloud::isSuccessStatus(status) || !answer.is_object()) {
                            failure(refusal("User with this email is not member of koofr"));
                            return;
                        }
                        auto user = std::make_shared<kUser>(kUser::initWithDictionary(answer));
                        // The member joins the list before `success` runs, so a caller that
                        // redraws the list there finds it complete.
                        mount->adduser(user);
                        success(user);
                    }),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// The caller puts the wanted permissions into `user` beforehand; this only sends them. Nothing
// local changes on either outcome, so after a refusal `user` still carries the values that were
// refused.
void KoofrManager::setPermissionsForPath(
    const std::string& localPath, const std::shared_ptr<kUser>& user, Done success, Failure failure)
{
    memberRequest(
        localPath, true,
        [this, user, success, failure](const Headers& headers, const std::shared_ptr<kMount>& mount) {
            // Read when the headers are ready, so a change made to `user` while authentication
            // runs is sent as well.
            const OrderedJson body = { { "permissions",
                { { "WRITE", user->permissions.WRITE }, { "CREATE_LINK", user->permissions.CREATE_LINK },
                    { "MOUNT", user->permissions.MOUNT } } } };
            bodilessChange("PUT", baseURL() + "/api/v2/mounts/" + segment(mount->ID) + "/users/" + segment(user->ID),
                headers, cloud::prettyBytesOf(body), success, failure);
        },
        failure);
}

// The member leaves the local list only after the service has confirmed the removal; on failure
// the list stays as it was.
void KoofrManager::removeMemberFromPath(
    const std::string& localPath, const std::shared_ptr<kUser>& user, Done success, Failure failure)
{
    memberRequest(
        localPath, false,
        [this, user, success, failure](const Headers& headers, const std::shared_ptr<kMount>& mount) {
            bodilessChange(
                "DELETE", baseURL() + "/api/v2/mounts/" + segment(mount->ID) + "/users/" + segment(user->ID), headers,
                {},
                [mount, user, success] {
                    mount->removeUser(user);
                    success();
                },
                failure);
        },
        failure);
}

// Ends the sharing of an own folder by deleting its submount; the local list follows only after
// the service confirms.
void KoofrManager::deleteSubmount(const std::string& localPath, Done success, Failure failure)
{
    authenticated(
        false,
        [this, localPath, success, failure](const Headers& headers) {
            if (mounts.empty()) {
                failure(refusal("No mounts"));
                return;
            }
            const auto cloudPath = translatePathFromLocal(localPath);
            // The "export" test keeps a mount of another kind with the same path from being
            // deleted. A path without a translation matches nothing, because `cloudPath` is tested
            // before it is read, and so ends in the refusal below.
            const auto found = std::find_if(mounts.begin(), mounts.end(),
                [&](const auto& mount) { return cloudPath && mount->device == "export" && mount->path == *cloudPath; });
            if (found == mounts.end()) {
                failure(refusal("Can't find mount"));
                return;
            }
            // Keep the mount, not the iterator: `mounts` can change while the request runs, which
            // would leave the iterator dangling.
            const auto mount = *found;
            bodilessChange(
                "DELETE", baseURL() + "/api/v2/mounts/" + segment(mount->ID), headers, {},
                [this, mount, success] {
                    // Compares pointers, so it removes this very mount and does nothing if it is
                    // already gone.
                    std::erase(mounts, mount);
                    ++submountChanges;
                    success();
                },
                failure);
        },
        failure);
}
