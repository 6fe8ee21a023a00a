// KoofrManager: the account's mounts, folder listings, file requests and the activity feed, and
// the root folders that sign-in makes.
//
// Callers name items by local paths; each request maps its path to a mount and a cloud path and
// sends the cloud path as the query value "path" (percent-encoded, "/" kept). The requests that
// read a JSON answer (mounts, listings, file information, upload, move, the feed) fail on an HTTP
// error or a reply that is not that answer; delete, create folder and rename hand their reply to
// the caller, which reads the service's refusals in it, and fail on an error reply without one.

#include "app/cloud/KoofrManager.h"

#include "app/cloud/CloudJson.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace {

using cloud::isSuccessStatus;
using cloud::Json;
using cloud::OrderedJson;
using cloud::parsed;
using cloud::queryPath;
using cloud::readChange;
using cloud::readJson;
using cloud::refusal;
using cloud::segment;
using cloud::unreadable;
using cloud::withStatus;

// Compared with the whole path in getContentsOfDirectory, so just the bare word lists the shares;
// a path such as "Shared/Site" takes the mount lookup instead.
constexpr const char* sharedRoot = "Shared";
// Lies beside the product root at the top of the primary mount, not inside it, so no local path
// leads there and createRootFoldersWithSuccess has to address it by mount ID.
constexpr const char* appRootFolder = "Pellora";
constexpr std::int64_t kNotFound = 404;

// The key is looked up after the object test and read after the key is known to exist: the answer
// is const, so reading cannot add a missing key. An empty list passes, which lets an empty folder
// or feed count as an answer.
bool hasList(const Json& answer, const char* key)
{
    return answer.is_object() && answer.contains(key) && answer[key].is_array();
}

// Empty parts are kept and the result has at least one part: "a..b" gives "a", "", "b", and an
// empty text gives one empty part. unprefixedName relies on this when it calls front().
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The rest after the last separator, or the whole text when there was none.
    parts.push_back(text.substr(start));
    return parts;
}

// A shared-with-me mount's name without the product's prefix ("Quillon.Site.North" is "Site.North");
// none when the name does not carry it, since such a folder was not shared from the library.
std::optional<std::string> unprefixedName(const std::string& name, const std::string& prefix)
{
    // The first part is compared as a whole, so "Quillonia.Site" does not pass for the prefix
    // "Quillon", and "Quillon" alone has too few parts. The prefix itself must hold no dot, or no
    // first part could equal it.
    const auto parts = split(name, '.');
    if (parts.size() < 2 || parts.front() != prefix)
        return std::nullopt;
    // Skips the prefix and its dot, and leaves later dots alone: for "Quillon.Site.North" the
    // prefix has 7 characters, so the name starts at index 8. "Quillon." gives an empty name, not
    // none.
    return name.substr(prefix.size() + 1);
}

// "Quillon/Docs/New" gives "Quillon/Docs" and "New"; a path without "/" has the empty parent,
// which createFolder sends as the mount's root.
std::pair<std::string, std::string> parentAndName(const std::string& cloudPath)
{
    const auto slash = cloudPath.rfind('/');
    if (slash == std::string::npos)
        return { "", cloudPath };
    return { cloudPath.substr(0, slash), cloudPath.substr(slash + 1) };
}

} // namespace

// The common front of the requests that act on one item: it signs in, then resolves the local
// path, then lets `send` build the request. The path is resolved inside the callback, so the
// mounts that count are those known once the headers are there. jsonBody goes on to authenticated
// and is true for the callers that send a JSON body.
void KoofrManager::fileRequest(const std::string& localPath, bool jsonBody, FileSend send, Failure failure)
{
    authenticated(
        jsonBody,
        [this, localPath, send = std::move(send), failure](const Headers& headers) {
            // Without mounts no path can be resolved, so this says nothing about the path itself.
            // It fails with no error, which callers can tell apart from the "Invalid mount"
            // refusal below.
            if (mounts.empty()) {
                failure(std::nullopt);
                return;
            }
            const auto mount = getMountForLocalPath(localPath);
            const auto cloudPath = translatePathFromLocal(localPath);
            // Both tests are needed. "Shared/Gone" translates to the empty cloud path although no
            // mount has that local name, and without the mount test there would be nothing to
            // dereference.
            if (!mount || !cloudPath) {
                failure(refusal("Invalid mount"));
                return;
            }
            // The mount and the path are passed by reference and live until `send` returns. A
            // sender therefore puts the mount ID and path into its URL or body at once and does
            // not capture the references in its reply handlers.
            send(headers, *mount, *cloudPath);
        },
        failure);
}

// Replaces the mount list as a whole and brings what hangs on it into line before answering. Other
// methods resolve paths against `mounts`, so they find nothing until this has succeeded once.
void KoofrManager::getMountsWithSuccess(MountsResult success, Failure failure)
{
    authenticated(
        false,
        [this, success, failure](const Headers& headers) {
            // A reply that is not the mount list leaves the mounts, the shares' local names and the
            // events sockets as they were: read as "no mounts", it would take every share away.
            auto request = rest();
            request->getData(headers, baseURL() + "/api/v2/mounts",
                readJson(
                    request,
                    [this, success, failure, asked = submountChanges](const Json& answer) {
                        // If submountChanges moved while the request was out, the reply may show
                        // the mounts from before the change, so it is dropped and the list is
                        // asked for again. With 3 at the request and 4 now, the second request
                        // captures 4 and is accepted if the value is still 4. Returning true marks
                        // the reply as dealt with; the repeated call answers the caller.
                        if (submountChanges != asked) {
                            getMountsWithSuccess(success, failure);
                            return true;
                        }
                        // Returning false calls neither callback here: readJson was given
                        // `failure` and does the failing. The other JSON handlers work the same
                        // way.
                        if (!hasList(answer, "mounts"))
                            return false;
                        // Cleared after the reply has passed the checks, so a bad reply cannot
                        // leave an empty list. The entries are new objects; a callback that still
                        // holds an old mount keeps that one alive.
                        mounts.clear();
                        for (const auto& entry : answer["mounts"]) {
                            auto mount = std::make_shared<kMount>(kMount::initWithDictionary(entry));
                            // Import mounts alone are filtered and renamed; a mount of another
                            // device enters the list under the name the service gave. The
                            // shortened name must be set before the sync below, which derives the
                            // local name from it.
                            if (mount->device == "import") {
                                const auto name = unprefixedName(mount->name, getMountNamePrefix());
                                if (!name)
                                    continue;
                                mount->name = *name;
                            }
                            mounts.push_back(std::move(mount));
                        }
                        kit::logDebug("get mount ok");
                        // Runs on the finished list, and before success, because
                        // getMountForLocalPath finds a share through the names made here. A caller
                        // that lists "Shared" from its success callback would otherwise miss new
                        // shares.
                        syncSharedMountTranslations();
                        initSocket();
                        success(mounts);
                        return true;
                    },
                    failure),
                [failure](const kit::Error& error) {
                    // The mounts stay as they were here too, so local paths go on resolving
                    // against the last good list.
                    kit::logDebug("get mount fail");
                    failure(error);
                });
        },
        failure);
}

// Two routes: the bare "Shared" is answered at once from memory, before this call returns and
// without signing in; other paths are resolved here and handed to the overload that asks the
// service. The recursive flag has no effect, and one level is listed.
void KoofrManager::getContentsOfDirectory(
    const std::string& localPath, bool /*recursive*/, ItemsResult success, Failure failure)
{
    if (localPath == sharedRoot) {
        // The service has no folder of the shares: it is made here from the mount list.
        std::vector<kItem> items;
        for (const auto& mount : mounts) {
            if (mount->device != "import")
                continue;
            // A share without a usable local name is left out, since no local path could open it.
            const auto localName = getLocalSharedMountNameForMount(*mount);
            if (!localName)
                continue;
            kItem item;
            item.name = *localName;
            item.isDirectory = true;
            // There is no service hash for a folder made here, so the local name stands in. It
            // stays the same between listings for as long as the share keeps its name.
            item.hashValue = *localName;
            item.permissions = mount->permissions;
            items.push_back(std::move(item));
        }
        success(items);
        return;
    }
    // Resolved before signing in, unlike in fileRequest, and a path that leads nowhere fails with
    // no error rather than with a refusal.
    const auto mount = getMountForLocalPath(localPath);
    const auto cloudPath = translatePathFromLocal(localPath);
    if (!mount || !cloudPath) {
        failure(std::nullopt);
        return;
    }
    getContentsOfDirectory(*cloudPath, *mount, std::move(success), std::move(failure));
}

// Takes a path that is already a cloud path, which lets createRootFoldersWithSuccess list the top
// of a mount that no local path names.
void KoofrManager::getContentsOfDirectory(
    const std::string& cloudPath, const kMount& mount, ItemsResult success, Failure failure)
{
    // Cloud paths carry no leading "/", so it is added here: "Quillon/Docs" is sent as
    // /Quillon/Docs, and the empty path as /, the root of the mount. The URL is built before
    // signing in because the mount reference need not outlive this call; the permissions are
    // copied into the callback for the same reason.
    const std::string url
        = baseURL() + "/api/v2/mounts/" + segment(mount.ID) + "/files/list?path=/" + queryPath(cloudPath);
    authenticated(
        false,
        [this, url, permissions = mount.permissions, success, failure](const Headers& headers) {
            // An error reply is no empty folder: the comparison would take it for one.
            auto request = rest();
            request->getData(headers, url,
                readJson(
                    request,
                    [permissions, success](const Json& answer) {
                        if (!hasList(answer, "files"))
                            return false;
                        std::vector<kItem> items;
                        for (const auto& entry : answer["files"]) {
                            items.push_back(kItem::initWithDictionary(entry));
                            // Set after the entry is read, so the mount's permissions replace
                            // whatever the entry brought: an item has the rights of the mount it
                            // lies in.
                            items.back().permissions = permissions;
                        }
                        success(items);
                        return true;
                    },
                    failure),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// Success has two forms, an object for an existing item and null for a missing one, so callers
// must test for null before they read fields.
void KoofrManager::getFileInfo(const std::string& localPath, JsonResult success, Failure failure)
{
    fileRequest(
        localPath, false,
        [this, success, failure](const Headers& headers, const kMount& mount, const std::string& cloudPath) {
            // "Not found" is an answer: there is no such file (success with null). Any other error
            // says nothing of the file.
            auto request = rest();
            request->getData(headers,
                baseURL() + "/api/v2/mounts/" + segment(mount.ID) + "/files/info?path=/" + queryPath(cloudPath),
                withStatus(request,
                    [success, failure](std::int64_t status, const std::optional<Bytes>& reply) {
                        const Json answer = parsed(reply);
                        // Tested first, whatever the body holds. A success status with a body that
                        // is no object goes on to the failure, so it is not mistaken for a missing
                        // file.
                        if (status == kNotFound)
                            success(Json());
                        else if (isSuccessStatus(status) && answer.is_object())
                            success(answer);
                        else
                            failure(unreadable(status));
                    }),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// The content goes to the file named by `to`; the bytes handed to the inner callback are ignored
// and success just tells that the download ended.
void KoofrManager::downloadFileFrom(
    const std::string& localPath, const std::string& to, Progress progerss, Done success, Failure failure)
{
    fileRequest(
        localPath, false,
        [this, to, progerss, success, failure](
            const Headers& headers, const kMount& mount, const std::string& cloudPath) {
            rest()->downloadFile(
                headers, baseURL() + "/api/v2/mounts/" + segment(mount.ID) + "/files/get?path=/" + queryPath(cloudPath),
                to, progerss, [success](const std::optional<Bytes>&) { success(); },
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// Uploads under the file's own name: "/tmp/plan.pdf" arrives as "plan.pdf". The longer overload
// serves callers whose local file is named differently.
void KoofrManager::uploadFileTo(
    const std::string& localFolder, const std::string& from, Progress progerss, JsonResult success, Failure failure)
{
    uploadFileTo(
        localFolder, from, kit::lastPathComponent(from), std::move(progerss), std::move(success), std::move(failure));
}

// The local path names the folder that receives the file, not the file. The folder is what gets
// resolved to a mount, and the name travels separately.
void KoofrManager::uploadFileTo(const std::string& localFolder, const std::string& from, const std::string& name,
    Progress progerss, JsonResult success, Failure failure)
{
    fileRequest(
        localFolder, false,
        [this, from, name, progerss, success, failure](
            const Headers& headers, const kMount& mount, const std::string& cloudPath) {
            // For "Local/Docs" and "plan.pdf" the query is
            // path=/Quillon/Docs&filename=plan.pdf&info=true. The path goes through queryPath,
            // which keeps its "/", while the name is one value and goes through segment.
            const std::string url = baseURL() + "/content/api/v2/mounts/" + segment(mount.ID) + "/files/put?path=/"
                + queryPath(cloudPath) + "&filename=" + segment(name) + "&info=true";
            auto request = rest();
            request->uploadFile(from, url, headers, progerss,
                readJson(
                    request,
                    [success](const Json& answer) {
                        // An empty object or array does not show that a file was stored, so it
                        // counts as unreadable and the upload as failed.
                        if (!(answer.is_object() || answer.is_array()) || answer.empty())
                            return false;
                        success(answer);
                        return true;
                    },
                    failure),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// The hash makes the removal conditional on the service's side; nothing is compared here. What the
// service replies, a refusal included, reaches the caller through readChange.
void KoofrManager::deleteItem(
    const std::string& localPath, const std::string& hash, BytesResult success, Failure failure)
{
    fileRequest(
        localPath, false,
        [this, hash, success, failure](const Headers& headers, const kMount& mount, const std::string& cloudPath) {
            std::string url
                = baseURL() + "/api/v2/mounts/" + segment(mount.ID) + "/files/remove?path=/" + queryPath(cloudPath);
            // Without a hash the condition is left out altogether, and the removal is
            // unconditional; an empty value would still be sent as a condition.
            if (!hash.empty())
                url += "&removeIfHash=" + segment(hash);
            auto request = rest();
            request->deleteData(headers, url, readChange(request, success, failure),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// The source is resolved by fileRequest and the destination in the callback, so both are read from
// the same mount list.
void KoofrManager::moveItem(const std::string& localPath, const std::string& toPath, Done success, Failure failure)
{
    fileRequest(
        localPath, true,
        [this, toPath, success, failure](const Headers& headers, const kMount& mount, const std::string& cloudPath) {
            // toPath is the full new local path, item name included: "Local/Archive/plan.pdf"
            // becomes "Quillon/Archive/plan.pdf".
            const auto destination = translatePathFromLocal(toPath);
            // fileRequest has checked the source path alone. The destination needs the same two
            // tests, or an unknown share would pass as an empty cloud path.
            if (!getMountForLocalPath(toPath) || !destination) {
                failure(refusal("Invalid mount"));
                return;
            }
            // The service moves within one mount: the destination is named in the source's mount.
            const OrderedJson body = { { "toMountId", mount.ID }, { "toPath", *destination } };
            auto request = rest();
            request->putData(cloud::bytesOf(body),
                baseURL() + "/api/v2/mounts/" + segment(mount.ID) + "/files/move?path=/" + queryPath(cloudPath),
                headers,
                readJson(
                    request,
                    [success](const Json& answer) {
                        // The reply to a move describes the moved item, so the presence of "name"
                        // is taken as the sign that it happened; the value itself is not used.
                        if (!answer.is_object() || !answer.contains("name"))
                            return false;
                        success();
                        return true;
                    },
                    failure),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// localPath is the path the folder will have, its last component being the new name. The parent is
// not created here.
void KoofrManager::createFolder(const std::string& localPath, BytesResult success, Failure failure)
{
    fileRequest(
        localPath, true,
        [this, success, failure](const Headers& headers, const kMount& mount, const std::string& cloudPath) {
            // The request is addressed to the parent, as the folder does not exist yet.
            // "Local/Docs/New" is the cloud path "Quillon/Docs/New", so "New" is posted to
            // /Quillon/Docs. "Local" alone gives the name "Quillon" and an empty parent, the
            // mount's root.
            const auto [parent, name] = parentAndName(cloudPath);
            auto request = rest();
            request->postData(cloud::bytesOf(OrderedJson { { "name", name } }),
                baseURL() + "/api/v2/mounts/" + segment(mount.ID) + "/files/folder?path=/" + queryPath(parent), headers,
                readChange(request, success, failure), [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// newName is a bare name, not a path: the item stays in its folder, and the URL names it by its
// old path.
void KoofrManager::renameItem(
    const std::string& localPath, const std::string& newName, BytesResult success, Failure failure)
{
    fileRequest(
        localPath, true,
        [this, newName, success, failure](const Headers& headers, const kMount& mount, const std::string& cloudPath) {
            auto request = rest();
            request->putData(cloud::bytesOf(OrderedJson { { "name", newName } }),
                baseURL() + "/api/v2/mounts/" + segment(mount.ID) + "/files/rename?path=/" + queryPath(cloudPath),
                headers, readChange(request, success, failure), [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// Feed entries speak of mount IDs and cloud paths. They are turned into local paths here, and
// entries that have no place in the library are dropped without an error, so the result can be
// shorter than the reply or empty.
void KoofrManager::getActivities(const std::string& sinceTime, ActivitiesResult success, Failure failure)
{
    // An empty sinceTime sends no time limit at all instead of an empty one.
    const std::string url = baseURL() + "/api/v2/user/activity?"
        + (sinceTime.empty() ? std::string() : "sinceTime=" + segment(sinceTime));
    authenticated(
        false,
        [this, url, success, failure](const Headers& headers) {
            auto request = rest();
            request->getData(headers, url,
                readJson(
                    request,
                    [this, success](const Json& answer) {
                        if (!hasList(answer, "activity"))
                            return false;
                        std::vector<kActivity> kept;
                        for (const auto& entry : answer["activity"]) {
                            kActivity activity = kActivity::initWithDictionary(entry);
                            // Looked up when the reply arrives, so an entry is judged by the
                            // mounts known then; one from a mount no longer in the list is
                            // skipped.
                            const auto mount = getMountForID(activity.mountId);
                            // Must come before translatePath, which drops the first folder of a
                            // primary mount's path without reading it. Unfiltered, "Other/a" would
                            // turn up as "Local/a".
                            if (!mount || !isValidPath(activity.path, *mount))
                                continue;
                            // Still none for a share that has no usable local name.
                            const auto path = translatePath(activity.path, *mount);
                            if (!path)
                                continue;
                            activity.path = *path;
                            // No new place stays no new place, rather than the mount's root.
                            if (!activity.pathNew.empty())
                                activity.pathNew = translatePath(activity.pathNew, *mount).value_or("");
                            kept.push_back(std::move(activity));
                        }
                        success(kept);
                        return true;
                    },
                    failure),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// Runs in steps that depend on each other: load the mounts, find the primary one, list its root,
// then create what is missing. A failure in one of the first three ends the chain before anything
// is created.
void KoofrManager::createRootFoldersWithSuccess(Done success, Failure failure)
{
    getMountsWithSuccess(
        [this, success, failure](const Mounts&) {
            const auto primary = getMountForLocalPath("Local");
            if (!primary) {
                failure(refusal("Can't find mount"));
                return;
            }
            // Copied because the creating callbacks run after `primary` has gone out of scope.
            const std::string mountID = primary->ID;
            getContentsOfDirectory(
                "", *primary,
                [this, mountID, success, failure](const std::vector<kItem>& items) {
                    const auto has = [&](const std::string& name) {
                        // A file of the same name does not count as the folder, so creation is
                        // still attempted.
                        return std::any_of(items.begin(), items.end(),
                            [&](const kItem& item) { return item.isDirectory && item.name == name; });
                    };
                    const bool hasProductRoot = has(getCloudRoot());
                    // Posts to the root of the mount by ID instead of going through createFolder:
                    // a local path always leads into the product root, so "Local/Pellora" would
                    // make Quillon/Pellora.
                    const auto make = [this, mountID](const std::string& name, BytesResult done, Failure failed) {
                        authenticated(
                            true,
                            [this, mountID, name, done, failed](const Headers& headers) {
                                auto request = rest();
                                request->postData(cloud::bytesOf(OrderedJson { { "name", name } }),
                                    baseURL() + "/api/v2/mounts/" + segment(mountID) + "/files/folder?path=/", headers,
                                    readChange(request, done, failed),
                                    [failed](const kit::Error& error) { failed(error); });
                            },
                            failed);
                    };
                    // Its outcome is ignored, so sign-in does not depend on this folder. It is
                    // also not waited for: success below can be reported while this request is
                    // still out.
                    if (!has(appRootFolder))
                        make(
                            appRootFolder, [](const std::optional<Bytes>&) {}, [](const std::optional<kit::Error>&) {});
                    if (hasProductRoot) {
                        success();
                        return;
                    }
                    // The product root decides the result, as "Local" paths lie inside it.
                    make(
                        getCloudRoot(), [success](const std::optional<Bytes>&) { success(); }, failure);
                },
                failure);
        },
        failure);
}
