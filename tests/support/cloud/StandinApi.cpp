#include "tests/support/cloud/StandinApi.h"

#include "kit/foundation/AtomicFile.h"

#include <algorithm>

namespace test::cloud {

using Json = StandinApi::Json;
using Reply = StandinApi::Reply;

namespace {

    Reply jsonReply(int status, const Json& body)
    {
        return { status, { { "Content-Type", "application/json; charset=utf-8" } }, body.dump() };
    }

    // Wraps code and message in an "error" object, the shape the mount and file handlers use. The
    // token and account handlers answer a flat { "error": "<code>" } through jsonReply instead, so
    // the two shapes must not be mixed up.
    Reply error(int status, const std::string& code, const std::string& message)
    {
        return jsonReply(status, { { "error", { { "code", code }, { "message", message } } } });
    }

    Reply notFound()
    {
        return error(404, "NotFound", "Not found");
    }

    Reply emptyReply()
    {
        return { 200, {}, "" };
    }

    // With exceptions switched off, an empty or malformed body parses to a discarded value instead
    // of throwing. That value is no object, so text() reads "" from it, and a handler may parse
    // the body before it knows whether the request has one.
    Json bodyJson(const Call& call)
    {
        return Json::parse(call.request.body, nullptr, false);
    }

    // A missing key, a value that is no string and an object that is no object all give "", so
    // callers test one case, empty(), for everything unusable.
    std::string text(const Json& object, const char* key)
    {
        const auto found = object.is_object() ? object.find(key) : object.end();
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    // Serves as the owner's rights and also as the full list of permission keys: mountJson() and
    // userJson() copy it, set each value to false and lay a member's own permissions over it. A
    // key added here therefore appears in their replies too.
    const Json allPermissions = { { "READ", true }, { "WRITE", true }, { "OWNER", true }, { "MOUNT", true },
        { "CREATE_RECEIVER", true }, { "COMMENT", true }, { "CREATE_LINK", true } };

    // The one part named "file" of a multipart/form-data body: its file name, type and bytes.
    struct FilePart {
        std::string filename;
        std::string contentType;
        std::string bytes;
    };

    // Walks the body from delimiter to delimiter and returns the first part whose headers hold
    // name="file". None when the request has no boundary, when a part is cut short, or when only
    // the closing delimiter is left, as no header block follows that one.
    std::optional<FilePart> filePart(const HttpTestServer::Request& request)
    {
        const std::string type = request.header("Content-Type").value_or("");
        const auto at = type.find("boundary=");
        if (at == std::string::npos)
            return std::nullopt;
        // The boundary is everything after "boundary=" (9 characters), so it has to be the last
        // parameter and unquoted. With boundary=XyZ the delimiter is "--XyZ".
        const std::string delimiter = "--" + type.substr(at + 9);
        const std::string& body = request.body;
        for (auto start = body.find(delimiter); start != std::string::npos;) {
            // The 2 skips the line break that ends the delimiter line, so the headers start right
            // after it.
            const auto headersStart = start + delimiter.size() + 2;
            const auto headersEnd = body.find("\r\n\r\n", headersStart);
            // The line break before the next delimiter belongs to the delimiter and not to the
            // content, so it is part of the search and stays out of the bytes. Searching for the
            // whole delimiter lets the content hold line breaks and zero bytes of its own.
            const auto next = body.find("\r\n" + delimiter, headersEnd);
            if (headersEnd == std::string::npos || next == std::string::npos)
                return std::nullopt;
            const std::string headers = body.substr(headersStart, headersEnd - headersStart);
            if (headers.find("name=\"file\"") != std::string::npos) {
                FilePart part;
                if (const auto name = headers.find("filename=\""); name != std::string::npos)
                    part.filename = headers.substr(name + 10, headers.find('"', name + 10) - name - 10);
                // When this is the part's last header, no line break follows it within `headers`;
                // find() then gives npos, the length becomes huge and substr() stops at the end of
                // the text.
                if (const auto line = headers.find("Content-Type: "); line != std::string::npos)
                    part.contentType = headers.substr(line + 14, headers.find("\r\n", line) - line - 14);
                part.bytes = body.substr(headersEnd + 4, next - headersEnd - 4);
                return part;
            }
            // Steps over the line break only, so that `start` is at the delimiter itself, as the
            // first find() left it.
            start = next + 2;
        }
        return std::nullopt;
    }

    // "name.ext", "name (1).ext", "name (2).ext"… : the first that `taken` does not hold.
    std::string freeName(const std::string& name, const std::function<bool(const std::string&)>& taken)
    {
        // The counter goes before the last dot: "report.txt" becomes "report (1).txt" and
        // "a.tar.gz" becomes "a.tar (1).gz". A name without a dot, or with its only dot in front,
        // counts as all stem: ".profile" becomes ".profile (1)".
        const auto dot = name.rfind('.');
        const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
        std::string candidate = name;
        for (int counter = 1; taken(candidate); ++counter)
            candidate = stem + " (" + std::to_string(counter) + ")" + extension;
        return candidate;
    }

} // namespace

// A missing key reads as "", the same as a key given without a value.
std::string Call::queryValue(const std::string& key) const
{
    const auto found = query.find(key);
    return found == query.end() ? std::string() : found->second;
}

StandinApi::StandinApi(StandinStore& store, std::function<void(const Change&)> onChange)
    : store(store)
    , onChange(std::move(onChange))
{
}

// Checks the client first, then finds the account by password or by refresh token, and issues a
// new pair of tokens for it. A grant type other than these two leaves accountId empty and ends in
// invalid_grant, like a wrong password or an unknown refresh token.
Reply StandinApi::token(const Call& call)
{
    const Json body = bodyJson(call);
    auto& state = store.state();
    if (text(body, "client_id") != state["clientId"] || text(body, "client_secret") != state["clientSecret"])
        return jsonReply(401, { { "error", "invalid_client" } });
    std::string accountId;
    const std::string grant = text(body, "grant_type");
    if (grant == "password") {
        const Json* account = store.accountByEmail(text(body, "username"));
        if (account && store.passwordMatches(*account, text(body, "password")))
            accountId = (*account)["id"];
    } else if (grant == "refresh_token") {
        auto& refreshTokens = state["refreshTokens"];
        const auto found = refreshTokens.find(text(body, "refresh_token"));
        if (found != refreshTokens.end()) {
            // The id is copied before the erase, which ends the life of the element `found` points
            // to.
            accountId = *found;
            refreshTokens.erase(found); // each grant retires the refresh token it used
        }
    }
    if (accountId.empty()) {
        store.save();
        return jsonReply(401, { { "error", "invalid_grant" } });
    }
    // The lifetime is in seconds, as expires_in reports it, while the stored expiry is in
    // milliseconds: a lifetime of 3600 adds 3,600,000 to nowMs().
    const std::int64_t lifetime = state["tokenLifetime"];
    const std::string access = StandinStore::randomText(40);
    const std::string refresh = StandinStore::randomText(40);
    state["accessTokens"][access]
        = { { "account", accountId }, { "expires", StandinStore::nowMs() + lifetime * 1000 } };
    state["refreshTokens"][refresh] = accountId;
    store.save();
    return jsonReply(200,
        { { "access_token", access }, { "token_type", "bearer" }, { "expires_in", lifetime },
            { "refresh_token", refresh }, { "scope", "private" } });
}

// Email and password are required and the address must be free; missing names or a missing phone
// number are stored as "". The phone number is set on the entry that addAccount() returns, so the
// save has to come after it.
Reply StandinApi::createAccount(const Call& call)
{
    const Json body = bodyJson(call);
    const std::string email = text(body, "email");
    if (email.empty() || text(body, "password").empty())
        return jsonReply(400, { { "error", "invalid_request" } });
    if (store.accountByEmail(email))
        return jsonReply(409, { { "error", "user_exists" } });
    store.addAccount(email, text(body, "password"), text(body, "firstName"), text(body, "lastName"))["phoneNumber"]
        = text(body, "phoneNumber");
    store.save();
    return emptyReply();
}

// Routes a call by path and method. It needs call.accountId set to an existing account, since
// handlers such as user() dereference the lookup directly. What matches no route gets the common
// 404.
Reply StandinApi::authenticated(const Call& call)
{
    const auto& s = call.segments;
    const std::string& method = call.request.method;
    const bool content = !s.empty() && s[0] == "content";
    // Drops a leading "content", so both forms of a path meet the same tests:
    // /content/api/v2/mounts/m1/files/put and /api/v2/mounts/m1/files/put both give api, v2,
    // mounts, m1, files, put.
    const std::vector<std::string> api(s.begin() + (content ? 1 : 0), s.end());
    if (s.size() == 3 && s[0] == "orvane" && s[1] == "users" && s[2] == "self" && method == "PUT")
        return changeAccount(call);
    if (api.size() < 3 || api[0] != "api" || api[1] != "v2")
        return notFound();
    if (api[2] == "user") {
        if (api.size() == 3 && method == "GET")
            return user(call);
        if (api.size() == 4 && api[3] == "activity" && method == "GET")
            return activity(call);
        if (api.size() == 4 && api[3] == "profile-picture" && method == "GET")
            return picture(call, call.accountId);
        if (api.size() == 5 && api[3] == "profile-picture" && api[4] == "update" && method == "POST")
            return setPicture(call);
    }
    if (api[2] == "users" && api.size() == 5 && api[4] == "profile-picture" && method == "GET")
        return picture(call, api[3]);
    if (api[2] == "mounts") {
        if (api.size() == 3 && method == "GET")
            return mounts(call);
        Json* mount = api.size() > 3 ? store.mountById(api[3]) : nullptr;
        // A mount the account may not see gets the same 404 as an unknown id, so the answer does
        // not tell that it exists. The handlers below rely on this check and do not repeat it for
        // `mount`.
        if (!mount || !store.canSee(*mount, call.accountId))
            return notFound();
        return mountOperation(call, *mount);
    }
    return notFound();
}

Reply StandinApi::mountOperation(const Call& call, Json& mount)
{
    // What follows the mount's id: four segments come before it (api, v2, mounts, id), or five
    // with "content" in front. The caller has already matched these, so the range is valid.
    const std::vector<std::string> rest(
        call.segments.begin() + (call.segments[0] == "content" ? 5 : 4), call.segments.end());
    const std::string& method = call.request.method;
    if (rest.empty() && method == "GET")
        return jsonReply(200, mountJson(mount, call.accountId));
    if (rest.empty() && method == "DELETE") {
        if (mount["type"] != "export" || mount["owner"] != call.accountId)
            return error(403, "Forbidden", "Only a shared folder's owner can delete it");
        auto& all = store.state()["mounts"];
        // A copy, because `mount` refers to an element of the very array that remove_if shifts;
        // comparing with mount["id"] would change its meaning halfway through.
        const std::string id = mount["id"];
        all.erase(std::remove_if(all.begin(), all.end(), [&](const Json& m) { return m["id"] == id; }), all.end());
        store.save();
        return emptyReply();
    }
    if (rest.size() == 2 && rest[0] == "files")
        return files(call, mount, rest[1]);
    if (rest.size() == 1 && rest[0] == "submounts" && method == "POST")
        return submount(call, mount);
    if (!rest.empty() && rest[0] == "users")
        return members(call, mount);
    if (!rest.empty() && (rest[0] == "links" || rest[0] == "receivers"))
        return links(call, mount, rest[0]);
    return notFound();
}

Reply StandinApi::user(const Call& call)
{
    const Json& account = *store.accountById(call.accountId);
    return jsonReply(200,
        { { "id", account["id"] }, { "firstName", account["firstName"] }, { "lastName", account["lastName"] },
            { "email", account["email"] }, { "phoneNumber", account["phoneNumber"] } });
}

// All checks come before the first write, so a refused request leaves the account as it was. Only
// keys present in the body change; the names and the phone number may be emptied, the email and
// the password may not.
Reply StandinApi::changeAccount(const Call& call)
{
    const Json body = bodyJson(call);
    if (!body.is_object())
        return jsonReply(400, { { "error", "invalid_request" } });
    Json& account = *store.accountById(call.accountId);
    if (body.contains("email")) {
        const Json* holder = store.accountByEmail(text(body, "email"));
        if (text(body, "email").empty())
            return jsonReply(400, { { "error", "invalid_email" } });
        // The account's own address is accepted, so a client can send its unchanged email along
        // with other fields.
        if (holder && (*holder)["id"] != call.accountId)
            return jsonReply(409, { { "error", "user_exists" } });
    }
    if (body.contains("password") && text(body, "password").empty())
        return jsonReply(400, { { "error", "invalid_password" } });
    for (const char* key : { "email", "firstName", "lastName", "phoneNumber" })
        if (body.contains(key))
            account[key] = text(body, key);
    if (body.contains("password"))
        store.setPassword(account, text(body, "password"));
    store.save();
    return emptyReply();
}

Reply StandinApi::picture(const Call&, const std::string& accountId)
{
    const Json* account = store.accountById(accountId);
    if (!account || !account->contains("picture"))
        return notFound();
    Reply reply { 200, { { "Content-Type", "image/jpeg" } }, "" };
    // The reply names the stored file and leaves its body empty, as the "get" operation in files()
    // does.
    reply.file = store.folder() / "contents" / (*account)["picture"].get<std::string>();
    return reply;
}

Reply StandinApi::setPicture(const Call& call)
{
    const auto part = filePart(call.request);
    if (!part)
        return error(400, "BadRequest", "No file part");
    Json& account = *store.accountById(call.accountId);
    // Each picture gets a content id of its own and is written before the old one is removed, so a
    // failed write leaves the old picture in place.
    const std::string content = store.newId();
    if (!kit::writeFileAtomically((store.folder() / "contents" / content).string(), part->bytes))
        return error(507, "InsufficientStorage", "Cannot store the picture");
    if (account.contains("picture"))
        std::filesystem::remove(store.folder() / "contents" / account["picture"].get<std::string>());
    account["picture"] = content;
    store.save();
    return emptyReply();
}

// Lists the feed newest first, as the account sees it: entries of its own device mount unchanged,
// and entries of other devices once for each folder shared with it that holds the path.
Reply StandinApi::activity(const Call& call)
{
    const std::string since = call.queryValue("sinceTime");
    // Without sinceTime the limit is -1, which lets in entries of any real time. The comparison
    // below is strict, so a client that passes the timestamp of the last entry it saw does not get
    // that entry again.
    const std::int64_t sinceMs = since.empty() ? -1 : std::stoll(since);
    const std::string own = store.deviceMountOf(call.accountId)["id"];
    Json entries = Json::array();
    const auto& feed = store.state()["feed"];
    for (auto it = feed.rbegin(); it != feed.rend(); ++it) {
        const Json& entry = *it;
        if (entry["timestamp"].get<std::int64_t>() <= sinceMs)
            continue;
        if (entry["mountId"] == own) {
            entries.push_back(entry);
            continue;
        }
        for (const auto& mount : store.state()["mounts"]) {
            if (mount["type"] != "export" || mount["parent"] != entry["mountId"] || mount["owner"] == call.accountId
                || !store.canSee(mount, call.accountId) || !isWithin(entry["path"], mount["root"]))
                continue;
            Json seen = entry;
            const std::string root = mount["root"];
            // A member knows the share's id and not the owner's device mount, so the entry is
            // rewritten for the share: with root "/Docs", the device path "/Docs/a.txt" becomes
            // "/a.txt". `seen` is a copy, and the stored feed keeps the owner's view.
            seen["mountId"] = mount["id"];
            seen["newMountId"] = mount["id"];
            seen["path"] = normalisedPath(entry["path"].get<std::string>().substr(root.size()));
            if (!entry["newPath"].get<std::string>().empty())
                seen["newPath"] = normalisedPath(entry["newPath"].get<std::string>().substr(root.size()));
            entries.push_back(seen);
        }
    }
    return jsonReply(200, { { "activity", entries } });
}

Reply StandinApi::mounts(const Call& call)
{
    Json list = Json::array();
    for (const auto& mount : store.state()["mounts"])
        if (store.canSee(mount, call.accountId))
            list.push_back(mountJson(mount, call.accountId));
    return jsonReply(200, { { "mounts", list } });
}

// `path` is the path in the device's tree, whichever mount the request came through, so the store
// calls below take deviceId and never the mount's own id.
Reply StandinApi::files(const Call& call, Json& mount, const std::string& operation)
{
    const std::string& method = call.request.method;
    const std::string deviceId = store.deviceMount(mount);
    const std::string path = store.devicePath(mount, call.queryValue("path"));
    const std::string agent = call.request.header("User-Agent").value_or("");
    // Goes before the lookup because put() resolves the path itself, as the folder that receives
    // the file.
    if (operation == "put" && method == "POST")
        return put(call, mount);
    Json* found = store.entry(deviceId, path);
    if (!found)
        return notFound();
    const Json body = bodyJson(call);
    if (operation == "list" && method == "GET") {
        if ((*found)["type"] != "dir")
            return error(400, "NotAFolder", "Not a folder");
        Json list = Json::array();
        // The tree is flat and keyed by full path, so the direct children are the entries whose
        // parent is this folder; deeper entries and the folder itself drop out.
        for (const auto& [childPath, entry] : store.tree(deviceId).items())
            if (childPath != "/" && childPath != path && parentPath(childPath) == path)
                list.push_back(itemJson(childPath, entry));
        return jsonReply(200, { { "files", list } });
    }
    if (operation == "info" && method == "GET")
        return jsonReply(200, itemJson(path, *found));
    if (operation == "get" && method == "GET") {
        if ((*found)["type"] != "file")
            return error(400, "NotAFile", "Not a file");
        Reply reply { 200, { { "Content-Type", (*found)["contentType"].get<std::string>() } }, "" };
        reply.file = store.contentFile(*found);
        return reply;
    }
    if (operation == "remove" && method == "DELETE") {
        const std::string ifHash = call.queryValue("removeIfHash");
        // The hash guards files only and only when it is given: a client that names the hash it
        // last saw gets a 409 instead of deleting newer content. For a folder the parameter has no
        // effect.
        if (!ifHash.empty() && (*found)["type"] == "file" && (*found)["hash"] != ifHash)
            return error(409, "HashMismatch", "The file has changed");
        if (path == "/")
            return error(400, "BadRequest", "The root stays");
        store.remove(deviceId, path);
        record(call.accountId, agent, deviceId, "file_deleted", path);
        return emptyReply();
    }
    if (operation == "folder" && method == "POST") {
        const std::string name = text(body, "name");
        if ((*found)["type"] != "dir" || name.empty() || name.find('/') != std::string::npos)
            return error(400, "BadRequest", "Invalid folder name");
        const std::string created = normalisedPath(path + "/" + name);
        if (store.entry(deviceId, created))
            return error(409, "AlreadyExists", "Already exists");
        store.putFolder(deviceId, created);
        record(call.accountId, agent, deviceId, "file_dir_created", created);
        return emptyReply();
    }
    const bool rename = operation == "rename" && method == "PUT";
    if ((rename || (operation == "move" && method == "PUT")) && path != "/") {
        std::string target;
        if (rename) {
            const std::string name = text(body, "name");
            if (name.empty() || name.find('/') != std::string::npos)
                return error(400, "BadRequest", "Invalid name");
            // A rename stays in the same folder: "/Docs/a.txt" with the name "b.txt" gives
            // "/Docs/b.txt". The test against a slash keeps the name from reaching into another
            // folder.
            target = normalisedPath(parentPath(path) + "/" + name);
        } else {
            const Json* to = store.mountById(text(body, "toMountId"));
            // The destination may be given through another mount, but it must lead to the same
            // device: store.move() works within one tree.
            if (!to || !store.canSee(*to, call.accountId) || store.deviceMount(*to) != deviceId)
                return notFound();
            target = store.devicePath(*to, text(body, "toPath"));
        }
        const Json* parent = store.entry(deviceId, parentPath(target));
        // The destination's folder must already exist, as none is created on the way. A folder
        // cannot go inside itself either: "/A" to "/A/B/A" is refused, since its new parent would
        // move along with it.
        if (!parent || (*parent)["type"] != "dir" || isWithin(target, path))
            return error(400, "BadRequest", "Invalid destination");
        // A taken name is refused here, while put() looks for a free one.
        if (store.entry(deviceId, target))
            return error(409, "AlreadyExists", "Already exists");
        store.move(deviceId, path, target);
        record(call.accountId, agent, deviceId, rename ? "file_renamed" : "file_moved", path, target);
        // The entry is looked up again under its new path, since `found` was taken before the
        // move.
        return rename ? emptyReply() : jsonReply(200, itemJson(target, *store.entry(deviceId, target)));
    }
    return notFound();
}

// Uploads into an existing folder and never replaces a file: when "a.txt" is there, the upload is
// stored as "a (1).txt". The client learns the final name from the item in the reply.
Reply StandinApi::put(const Call& call, const Json& mount)
{
    const std::string deviceId = store.deviceMount(mount);
    const std::string folder = store.devicePath(mount, call.queryValue("path"));
    const Json* parent = store.entry(deviceId, folder);
    if (!parent || (*parent)["type"] != "dir")
        return notFound();
    const auto part = filePart(call.request);
    if (!part)
        return error(400, "BadRequest", "No file part");
    // The query's filename wins over the one in the multipart headers, which serves only when the
    // query has none.
    std::string name = call.queryValue("filename").empty() ? part->filename : call.queryValue("filename");
    if (name.empty() || name.find('/') != std::string::npos)
        return error(400, "BadRequest", "Invalid file name");
    name = freeName(name, [&](const std::string& candidate) {
        return store.entry(deviceId, normalisedPath(folder + "/" + candidate)) != nullptr;
    });
    const std::string path = normalisedPath(folder + "/" + name);
    const Json& entry = store.putFile(deviceId, path, part->bytes, part->contentType);
    record(call.accountId, call.request.header("User-Agent").value_or(""), deviceId, "file_uploaded", path);
    return jsonReply(200, itemJson(path, entry));
}

// Shares a folder of the caller's own device mount by adding an "export" mount whose root is the
// folder's device path. The files stay where they are; the new mount is another view of them. The
// device's root cannot be shared.
Reply StandinApi::submount(const Call& call, const Json& mount)
{
    const Json body = bodyJson(call);
    if (mount["type"] != "device" || mount["owner"] != call.accountId)
        return error(403, "Forbidden", "Submounts are made in the own device mount");
    const std::string path = normalisedPath(text(body, "path"));
    const Json* folder = store.entry(mount["id"], path);
    if (!folder || (*folder)["type"] != "dir" || path == "/" || text(body, "name").empty())
        return notFound();
    Json created = { { "id", store.newId() }, { "type", "export" }, { "owner", call.accountId },
        { "parent", mount["id"] }, { "name", text(body, "name") }, { "root", path }, { "members", Json::array() } };
    store.state()["mounts"].push_back(created);
    store.save();
    // Uses the local `created`: push_back may reallocate the array that `mount` points into, so
    // `mount` must not be read after it.
    return jsonReply(200, mountJson(created, call.accountId));
}

// Adds, changes and removes the members of a share, for its owner only. Segments are counted from
// "api": five end in "users", and a sixth is the member's account id.
Reply StandinApi::members(const Call& call, Json& mount)
{
    const auto& s = call.segments;
    const std::string& method = call.request.method;
    if (mount["type"] != "export" || mount["owner"] != call.accountId)
        return error(403, "Forbidden", "Only a shared folder's owner changes its members");
    Json& list = mount["members"];
    if (s.size() == 5 && method == "POST") {
        const Json body = bodyJson(call);
        const Json* account = store.accountByEmail(text(body, "email"));
        if (!account || (*account)["id"] == call.accountId)
            return { 404, {}, "" };
        const std::string id = (*account)["id"];
        // Reading is granted unless the request says otherwise: { "WRITE": true } gives READ and
        // WRITE, and an explicit "READ": false wins over the default.
        Json permissions = { { "READ", true } };
        if (body.contains("permissions") && body["permissions"].is_object())
            permissions.update(body["permissions"]);
        // Someone who is already a member is not added twice and keeps the present permissions,
        // which the reply shows; PUT is the way to change them.
        auto known = std::find_if(list.begin(), list.end(), [&](const Json& m) { return m["id"] == id; });
        if (known == list.end()) {
            list.push_back({ { "id", id }, { "permissions", permissions } });
            // push_back may invalidate the iterator, so it is taken afresh from the end.
            known = list.end() - 1;
        }
        store.save();
        return jsonReply(200, userJson(id, (*known)["permissions"]));
    }
    if (s.size() != 6)
        return notFound();
    const auto member = std::find_if(list.begin(), list.end(), [&](const Json& m) { return m["id"] == s[5]; });
    if (member == list.end())
        return notFound();
    if (method == "PUT") {
        const Json body = bodyJson(call);
        if (!body.contains("permissions") || !body["permissions"].is_object())
            return error(400, "BadRequest", "No permissions");
        (*member)["permissions"].update(body["permissions"]);
    } else if (method == "DELETE") {
        list.erase(member);
    } else {
        return notFound();
    }
    store.save();
    return emptyReply();
}

// Serves both kinds, which share one array and differ in the "kind" field; `kind` is also the key
// of the list in the reply.
Reply StandinApi::links(const Call& call, const Json& mount, const std::string& kind)
{
    const auto& s = call.segments;
    const std::string& method = call.request.method;
    auto& all = store.state()["links"];
    const std::string mountId = mount["id"];
    if (s.size() == 5 && method == "GET") {
        Json list = Json::array();
        for (const auto& link : all)
            if (link["mount"] == mountId && link["kind"] == kind)
                list.push_back(linkJson(link));
        return jsonReply(200, { { kind, list } });
    }
    if (s.size() == 5 && method == "POST") {
        const std::string path = normalisedPath(text(bodyJson(call), "path"));
        // The entry is checked at its device path, while the link stores the path as seen in the
        // mount. A receiver needs a folder; a link may point to a file as well.
        const Json* entry = store.entry(store.deviceMount(mount), store.devicePath(mount, path));
        if (!entry || (kind == "receivers" && (*entry)["type"] != "dir"))
            return notFound();
        const std::string id = store.newId();
        const std::string host = "https://localhost";
        const std::string word = kind == "links" ? "links" : "receivers";
        Json link = { { "kind", kind }, { "mount", mountId }, { "id", id }, { "name", lastComponent(path) },
            { "path", path }, { "counter", 0 }, { "hash", StandinStore::randomText(12) }, { "host", host },
            { "url", host + "/" + word + "/" + id }, { "shortUrl", host + "/s/" + id }, { "hasPassword", false },
            { "password", "" }, { "passwordRequired", false }, { "alert", false } };
        all.push_back(link);
        store.save();
        return jsonReply(200, linkJson(link));
    }
    if (s.size() < 6)
        return notFound();
    // Id, mount and kind must all match, so an id that belongs to another mount or to the other
    // kind gives 404.
    const auto link = std::find_if(all.begin(), all.end(),
        [&](const Json& l) { return l["id"] == s[5] && l["mount"] == mountId && l["kind"] == kind; });
    if (link == all.end())
        return notFound();
    if (s.size() == 6 && method == "DELETE") {
        all.erase(link);
        store.save();
        return emptyReply();
    }
    // The path tells the two apart: PUT .../<id>/password/reset has eight segments and sets a new
    // random password, DELETE .../<id>/password has seven and clears it. Exactly one of them holds
    // past the next test, so `reset` alone decides the three fields.
    const bool reset = s.size() == 8 && s[6] == "password" && s[7] == "reset" && method == "PUT";
    const bool drop = s.size() == 7 && s[6] == "password" && method == "DELETE";
    if (!reset && !drop)
        return notFound();
    (*link)["hasPassword"] = reset;
    (*link)["passwordRequired"] = reset;
    (*link)["password"] = reset ? StandinStore::randomText(10) : "";
    store.save();
    return jsonReply(200, linkJson(*link));
}

// Changes the account's device without a request, as if another device had done it; null `bytes`
// make a folder. The parent folder must exist, and the path is used as given, with no search for a
// free name as in put().
Reply StandinApi::putAsOtherDevice(const std::string& accountId, const std::string& path, const std::string* bytes)
{
    const std::string deviceId = store.deviceMountOf(accountId)["id"];
    const std::string normal = normalisedPath(path);
    const Json* parent = store.entry(deviceId, parentPath(normal));
    if (!parent || (*parent)["type"] != "dir" || normal == "/")
        return notFound();
    const Json& entry = bytes ? store.putFile(deviceId, normal, *bytes, "application/octet-stream")
                              : store.putFolder(deviceId, normal);
    // The fixed user agent sets these feed entries apart from those made by requests, which carry
    // the caller's own User-Agent header.
    record(accountId, "Other device", deviceId, bytes ? "file_uploaded" : "file_dir_created", normal);
    return jsonReply(200, itemJson(normal, entry));
}

Reply StandinApi::removeAsOtherDevice(const std::string& accountId, const std::string& path)
{
    const std::string deviceId = store.deviceMountOf(accountId)["id"];
    const std::string normal = normalisedPath(path);
    if (!store.entry(deviceId, normal) || normal == "/")
        return notFound();
    store.remove(deviceId, normal);
    record(accountId, "Other device", deviceId, "file_deleted", normal);
    return emptyReply();
}

// Each refusal is a plain 404: a missing source, a missing destination folder, a taken
// destination, or a destination inside the source. The change is recorded as "file_moved" even
// when only the name differs.
Reply StandinApi::moveAsOtherDevice(const std::string& accountId, const std::string& from, const std::string& to)
{
    const std::string deviceId = store.deviceMountOf(accountId)["id"];
    const std::string source = normalisedPath(from);
    const std::string target = normalisedPath(to);
    const Json* parent = store.entry(deviceId, parentPath(target));
    if (!store.entry(deviceId, source) || !parent || store.entry(deviceId, target) || isWithin(target, source))
        return notFound();
    store.move(deviceId, source, target);
    record(accountId, "Other device", deviceId, "file_moved", source, target);
    return emptyReply();
}

// Describes a mount as `viewer` sees it: the same share is an "export" to its owner and an
// "import" to a member, with that member's permissions in place of the full set.
Json StandinApi::mountJson(const Json& mount, const std::string& viewer)
{
    const bool owned = mount["owner"] == viewer;
    const std::string type = mount["type"] == "device" ? "device" : owned ? "export" : "import";
    Json permissions = allPermissions;
    if (!owned) {
        // Starting from false keeps every key in the reply: a member with only READ stored still
        // gets "WRITE": false, which canWrite and canUpload read below.
        for (auto& [key, value] : permissions.items())
            value = false;
        for (const auto& member : mount["members"])
            if (member["id"] == viewer)
                permissions.update(member["permissions"]);
    }
    const Json& owner = *store.accountById(mount["owner"]);
    Json users = Json::array();
    for (const auto& member : mount["members"])
        users.push_back(userJson(member["id"], member["permissions"]));
    // A member sees the shared folder as the top of the mount, so its root is "/"; the owner sees
    // where it lies in the device, for example "/Docs/" with the closing slash added in the reply.
    const std::string root = type == "import" ? "/" : normalisedPath(mount["root"].get<std::string>() + "/");
    std::int64_t used = 0;
    // Counts the whole device, also for a share, because the space belongs to the owner's device.
    // Entries without a size add 0.
    for (const auto& [path, entry] : store.tree(store.deviceMount(mount)).items())
        used += entry.value("size", std::int64_t(0));
    return { { "id", mount["id"] }, { "name", mount["name"] }, { "type", type }, { "origin", "hosted" },
        { "online", true }, { "isPrimary", type == "device" }, { "isShared", !mount["members"].empty() },
        { "canWrite", permissions["WRITE"] }, { "canUpload", permissions["WRITE"] }, { "overQuota", false },
        { "spaceTotal", std::int64_t(10) << 30 }, { "spaceUsed", used }, { "version", 1 },
        { "owner",
            { { "id", owner["id"] },
                { "name", owner["firstName"].get<std::string>() + " " + owner["lastName"].get<std::string>() },
                { "email", owner["email"] }, { "isGroup", false }, { "permissions", allPermissions } } },
        { "users", users }, { "groups", Json::array() }, { "permissions", permissions },
        { "root", { { "path", root == "/" ? "/" : root + "/" } } } };
}

// Lays the stored permissions over a full set of false values, so a reply has every key even when
// the member's record names only some.
Json StandinApi::userJson(const std::string& accountId, const Json& permissions)
{
    const Json& account = *store.accountById(accountId);
    Json all = allPermissions;
    for (auto& [key, value] : all.items())
        value = false;
    all.update(permissions);
    return { { "id", accountId },
        { "name", account["firstName"].get<std::string>() + " " + account["lastName"].get<std::string>() },
        { "email", account["email"] }, { "permissions", all } };
}

// Size, content type and hash are read from files only; a folder reports 0 and empty strings. The
// device's root has an empty name.
Json StandinApi::itemJson(const std::string& path, const Json& entry) const
{
    const bool file = entry["type"] == "file";
    return { { "name", path == "/" ? "" : lastComponent(path) }, { "type", entry["type"] },
        { "modified", entry["modified"] }, { "size", file ? entry["size"].get<std::int64_t>() : 0 },
        { "contentType", file ? entry["contentType"].get<std::string>() : "" },
        { "hash", file ? entry["hash"].get<std::string>() : "" }, { "tags", Json::object() } };
}

// Removes from a copy the two fields that only tie the record to its mount and kind; the stored
// link keeps them for the lookups in links().
Json StandinApi::linkJson(const Json& link) const
{
    Json shown = link;
    shown.erase("kind");
    shown.erase("mount");
    return shown;
}

// The last step of each file change, called after the store was changed; it also does the saving,
// which is why those handlers have no save() of their own. The account and the mount must exist.
// Paths are device paths, which activity() later rewrites for members.
void StandinApi::record(const std::string& accountId, const std::string& userAgent, const std::string& deviceMountId,
    const std::string& type, const std::string& path, const std::string& newPath)
{
    const Json& account = *store.accountById(accountId);
    const Json& mount = *store.mountById(deviceMountId);
    Json entry = { { "id", store.newId() }, { "timestamp", StandinStore::nowMs() }, { "type", type },
        { "user_agent", userAgent }, { "mountId", deviceMountId }, { "mountName", mount["name"] },
        { "newMountId", deviceMountId }, { "newMountName", mount["name"] }, { "path", path }, { "newPath", newPath },
        { "version", "1" },
        { "user",
            { { "id", accountId },
                { "name", account["firstName"].get<std::string>() + " " + account["lastName"].get<std::string>() },
                { "email", account["email"] } } } };
    store.save();
    store.appendToFeed(std::move(entry));
    // The feed's types are narrowed to three events: a rename counts as a move, and whatever is
    // neither a deletion, a move nor a rename, such as an upload or a new folder, is
    // "fileCreated".
    const std::string event = type == "file_deleted"     ? "fileDeleted"
        : type == "file_moved" || type == "file_renamed" ? "fileMoved"
                                                         : "fileCreated";
    // Called after the entry is in the feed, so a listener that asks for the activity in response
    // finds it there.
    if (onChange)
        onChange({ deviceMountId, path, newPath, event });
}

} // namespace test::cloud
