// KoofrManager: download links and receive links of the library. Both kinds are one family that
// differs in the service's word ("links", "receivers"), the list kept and the records' kind. Only
// links of the primary mount inside the product root folder are kept, in local paths; `links` holds
// both kinds. A changed link is a new record that takes the old one's place at the lists' end.

#include "app/cloud/KoofrManager.h"

#include "app/cloud/CloudJson.h"

#include <algorithm>

using cloud::Json;
using cloud::OrderedJson;
using cloud::refusal;
using cloud::segment;

// Lets one set of methods serve both kinds. A new difference between the kinds belongs here as a
// field rather than as a branch in those methods.
struct KoofrManager::LinkKind {
    const char* word; // the service's name of the kind, in paths and in its listing
    // A pointer to a member, not to a list, so the records belong to no particular manager; it is
    // applied as this->*kind.list.
    Links KoofrManager::*list;
    bool isUploadLink;
};

// The two records are function statics and live until the program ends. That is why the request
// callbacks may capture `kind` by reference although they run long after the calling method has
// returned.
const KoofrManager::LinkKind& KoofrManager::linkKind(bool receive)
{
    static const LinkKind download { "links", &KoofrManager::downloadLinks, false };
    static const LinkKind upload { "receivers", &KoofrManager::uploadLinks, true };
    return receive ? upload : download;
}

namespace {

// A link reply that cannot be read fails with no error, as the link panel expects.
KoofrManager::Failure withoutError(const KoofrManager::Failure& failure)
{
    // Wraps the failure given to readJson alone. Errors reported by the request itself still reach
    // the caller with their details, so callers must handle a failure both with and without an
    // error.
    return [failure](const std::optional<kit::Error>&) { failure(std::nullopt); };
}

// Compares pointers, not link IDs. A record from before a reload is no longer in the lists, and
// removing it, or a null one, changes nothing.
void removeFrom(KoofrManager::Links& list, const std::shared_ptr<kLink>& link)
{
    std::erase(list, link);
}

} // namespace

// Failure is reported once even if both listings fail. When just one fails, the other has already
// updated its list and `links`, though the caller gets the failure.
void KoofrManager::getLinksWithSuccess(LinksResult success, Failure failure)
{
    // Both listings run at once; the one that ends last answers, with failure when either failed.
    struct Meeting {
        int ended = 0;
        // Two levels, because a failure may come without an error: the outer one tells whether a
        // listing failed, the inner one holds the error if there was one. With a single optional,
        // an unreadable reply would look like success.
        std::optional<std::optional<kit::Error>> failed;
    };
    // Shared by the copies of `end` in the four callbacks, and alive until the last of them is
    // gone.
    auto meeting = std::make_shared<Meeting>();
    const auto end = [this, meeting, success, failure](std::optional<std::optional<kit::Error>> outcome) {
        // If both listings fail, the later outcome replaces the earlier one.
        if (outcome)
            meeting->failed = outcome;
        // The first end raises the count to 1 and returns, the second raises it to 2 and answers.
        // This relies on getLinks calling exactly one of its callbacks, once; a listing that
        // called none would leave the caller waiting.
        if (++meeting->ended < 2)
            return;
        if (meeting->failed)
            failure(*meeting->failed);
        else
            success(links);
    };
    for (const auto* kind : { &linkKind(false), &linkKind(true) })
        getLinks(
            *kind, [end](const Links&) { end(std::nullopt); },
            [end](const std::optional<kit::Error>& error) { end(error); });
}

// Refreshes the download links alone, but the callback receives `links`, with the receive links
// last known included. getReceiveLinksWithSuccess mirrors this.
void KoofrManager::getDownloadLinksWithSuccess(LinksResult success, Failure failure)
{
    getLinks(linkKind(false), std::move(success), std::move(failure));
}

void KoofrManager::getReceiveLinksWithSuccess(LinksResult success, Failure failure)
{
    getLinks(linkKind(true), std::move(success), std::move(failure));
}

// The new record is handed over after it has entered the lists, so the caller need not add it.
void KoofrManager::createDownloadLinkForPath(const std::string& localPath, LinkResult success, Failure failure)
{
    createLink(linkKind(false), localPath, std::move(success), std::move(failure));
}

void KoofrManager::createReceiveLinkForPath(const std::string& localPath, LinkResult success, Failure failure)
{
    createLink(linkKind(true), localPath, std::move(success), std::move(failure));
}

// The link must be the record held in the lists, because removal goes by pointer, and its kind
// must match the method, which chooses both the URL and the list.
void KoofrManager::deleteDownloadLink(const std::shared_ptr<kLink>& link, Done success, Failure failure)
{
    deleteLink(linkKind(false), link, std::move(success), std::move(failure));
}

void KoofrManager::deleteReceiveLink(const std::shared_ptr<kLink>& link, Done success, Failure failure)
{
    deleteLink(linkKind(true), link, std::move(success), std::move(failure));
}

// No password is passed in: the request asks the service to reset it, and the record given to
// success is built from the reply. The caller must go on with that record, as the old one has left
// the lists.
void KoofrManager::setDownloadLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure)
{
    changeLinkPassword(linkKind(false), true, link, std::move(success), std::move(failure));
}

void KoofrManager::setReceiveLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure)
{
    changeLinkPassword(linkKind(true), true, link, std::move(success), std::move(failure));
}

// The link itself stays; success receives its new record, as when a password is set.
void KoofrManager::deleteDownloadLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure)
{
    changeLinkPassword(linkKind(false), false, link, std::move(success), std::move(failure));
}

void KoofrManager::deleteReceiveLinkPassword(const std::shared_ptr<kLink>& link, LinkResult success, Failure failure)
{
    changeLinkPassword(linkKind(true), false, link, std::move(success), std::move(failure));
}

// Replaces the known links of one kind by the service's listing and leaves the other kind alone.
void KoofrManager::getLinks(const LinkKind& kind, LinksResult success, Failure failure)
{
    authenticated(
        false,
        [this, &kind, success, failure](const Headers& headers) {
            // The shared pointer is captured by the reply handler, so the mount used for
            // translating paths is the one that was asked, even if the mount list is reloaded
            // meanwhile.
            const auto primary = getMountForLocalPath("Local");
            if (!primary) {
                failure(refusal("Can't find mount"));
                return;
            }
            // An unreadable listing says nothing about the links: the ones known stay.
            auto request = rest();
            request->getData(headers, baseURL() + "/api/v2/mounts/" + segment(primary->ID) + "/" + kind.word,
                cloud::readJson(
                    request,
                    [this, &kind, primary, success](const Json& answer) {
                        if (!answer.is_object() || !answer.contains(kind.word) || !answer[kind.word].is_array())
                            return false;
                        auto& list = this->*kind.list;
                        // The old list tells which records in `links` belong to this kind, so it
                        // must be walked before it is cleared. With `links` holding d1, u1, d2 and
                        // the download list d1, d2, just u1 remains.
                        for (const auto& link : list)
                            removeFrom(links, link);
                        list.clear();
                        for (const auto& entry : answer[kind.word]) {
                            auto link = kLink::initWithDictionary(entry, kind.isUploadLink);
                            // Must come before translatePath, which drops the first folder unread:
                            // a link to "Other/a" would otherwise appear as "Local/a".
                            if (!isValidPath(link->path, *primary))
                                continue;
                            link->path = translatePath(link->path, *primary).value_or("");
                            list.push_back(std::move(link));
                        }
                        // The same pointers go into both lists, which is what lets removeFrom find
                        // a record in either. The refreshed kind ends up behind the other one.
                        links.insert(links.end(), list.begin(), list.end());
                        success(links);
                        return true;
                    },
                    withoutError(failure)),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// Resolves the path against the mount it lies in and posts the cloud path there; the record is
// built from the reply, not from what was sent.
void KoofrManager::createLink(const LinkKind& kind, const std::string& localPath, LinkResult success, Failure failure)
{
    authenticated(
        true,
        [this, &kind, localPath, success, failure](const Headers& headers) {
            // Tested apart from the lookup below so that the caller can tell mounts that are not
            // loaded from a path that leads nowhere.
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
            // A refusal is no link: kept, it would show a link that does not exist.
            auto request = rest();
            request->postData(cloud::prettyBytesOf(OrderedJson { { "path", *cloudPath } }),
                baseURL() + "/api/v2/mounts/" + segment(mount->ID) + "/" + kind.word, headers,
                cloud::readJson(
                    request,
                    [this, &kind, mount, success](const Json& answer) {
                        if (!answer.is_object())
                            return false;
                        auto link = kLink::initWithDictionary(answer, kind.isUploadLink);
                        // The reply names the cloud path, while the lists hold local ones:
                        // "Quillon/Docs" becomes "Local/Docs".
                        link->path = translatePath(link->path, *mount).value_or("");
                        // There is no old record, so this just appends to both lists. It comes
                        // before success so that a caller reading the lists there finds the link.
                        replaceLink(kind, nullptr, link);
                        success(link);
                        return true;
                    },
                    withoutError(failure)),
                [failure](const kit::Error& error) { failure(error); });
        },
        failure);
}

// The lists change after the service has confirmed the deletion; on failure the link stays in
// place.
void KoofrManager::deleteLink(const LinkKind& kind, const std::shared_ptr<kLink>& link, Done success, Failure failure)
{
    authenticated(
        false,
        [this, &kind, link, success, failure](const Headers& headers) {
            const auto primary = getMountForLocalPath("Local");
            if (!primary) {
                failure(refusal("Can't find mount"));
                return;
            }
            bodilessChange(
                "DELETE",
                baseURL() + "/api/v2/mounts/" + segment(primary->ID) + "/" + kind.word + "/" + segment(link->ID),
                headers, {},
                [this, &kind, link, success] {
                    // Both lists must let go of the record: left in `links`, it would still be
                    // shown, and the next listing of this kind could no longer find it to remove
                    // it.
                    removeFrom(this->*kind.list, link);
                    removeFrom(links, link);
                    success();
                },
                failure);
        },
        failure);
}

// Switching the password on and off differs in the URL and the verb alone. Both replies carry the
// link, so they share one handler.
void KoofrManager::changeLinkPassword(
    const LinkKind& kind, bool on, const std::shared_ptr<kLink>& link, LinkResult success, Failure failure)
{
    authenticated(
        false,
        [this, &kind, on, link, success, failure](const Headers& headers) {
            if (mounts.empty()) {
                failure(refusal("No mounts"));
                return;
            }
            const auto primary = getMountForLocalPath("Local");
            if (!primary) {
                failure(refusal("Can't find mount"));
                return;
            }
            // For a download link, on gives .../links/<ID>/password/reset, sent as PUT, and off
            // gives .../links/<ID>/password, sent as DELETE. The choice here and the one of the
            // verb below must agree.
            const std::string url = baseURL() + "/api/v2/mounts/" + segment(primary->ID) + "/" + kind.word + "/"
                + segment(link->ID) + (on ? "/password/reset" : "/password");
            auto request = rest();
            const auto changed = cloud::readJson(
                request,
                [this, &kind, primary, link, success](const Json& answer) {
                    if (!answer.is_object())
                        return false;
                    // A new record instead of a change to the old one, so holders of the old
                    // record see no change.
                    auto replacement = kLink::initWithDictionary(answer, kind.isUploadLink);
                    replacement->path = translatePath(replacement->path, *primary).value_or("");
                    replaceLink(kind, link, replacement);
                    success(replacement);
                    return true;
                },
                withoutError(failure));
            const auto failed = [failure](const kit::Error& error) { failure(error); };
            // The PUT has an empty body, which fits the `false` given to authenticated above.
            if (on)
                request->putData({}, url, headers, changed, failed);
            else
                request->deleteData(headers, url, changed, failed);
        },
        failure);
}

// Keeps the kind's list and `links` in step. Replacing a in a, b, c gives b, c, a'; without an old
// record the new one is just appended.
void KoofrManager::replaceLink(
    const LinkKind& kind, const std::shared_ptr<kLink>& old, const std::shared_ptr<kLink>& link)
{
    auto& list = this->*kind.list;
    if (old) {
        removeFrom(list, old);
        removeFrom(links, old);
    }
    // One and the same pointer in both lists: two copies of the record could not be removed
    // together later.
    list.push_back(link);
    links.push_back(link);
}
