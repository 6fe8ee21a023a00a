#include "tests/support/cloud/StandinStore.h"

#include "kit/foundation/Md5.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace test::cloud {

using Json = StandinStore::Json;

namespace {

    std::string sha256Hex(const std::string& text)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
        static const char* hex = "0123456789abcdef";
        std::string out;
        // Each byte gives two digits, high half first, so 0x3f becomes "3f" and the 32-byte digest
        // 64 digits.
        for (unsigned int i = 0; i < length; ++i) {
            out += hex[digest[i] >> 4];
            out += hex[digest[i] & 15];
        }
        return out;
    }

    // Replaces `path` by `bytes` in one rename. A killed stand-in loses nothing the kernel holds,
    // and it need not outlive the machine: unlike the application it does not flush to disk,
    // which would cost every change a disk round trip.
    void replaceFile(const std::filesystem::path& path, std::string_view bytes)
    {
        // The temporary file lies beside its target, so the rename stays within one file system
        // and readers see either the old file or the new one.
        auto temporary = path;
        temporary += ".new";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        std::error_code error;
        // Closing flushes the buffer, so a late write error shows here and a partial file never
        // replaces the good one.
        if (out)
            std::filesystem::rename(temporary, path, error);
        if (!out || error)
            throw std::runtime_error("cannot write " + path.string());
    }

    const Json emptyState = {
        { "nextId", 1 },
        { "tokenLifetime", 3600 },
        { "accounts", Json::array() },
        { "mounts", Json::array() },
        { "trees", Json::object() },
        { "accessTokens", Json::object() },
        { "refreshTokens", Json::object() },
        { "feed", Json::array() },
        { "links", Json::array() },
    };

} // namespace

std::string normalisedPath(const std::string& path)
{
    std::string out;
    std::stringstream parts(path);
    // Doubled, leading and trailing slashes yield empty parts, which are dropped: "//a//b/"
    // becomes "/a/b". The parts "." and ".." are kept as ordinary names.
    for (std::string part; std::getline(parts, part, '/');)
        if (!part.empty())
            out += "/" + part;
    return out.empty() ? "/" : out;
}

// "/a/b" gives "/a" and "/a" gives "/". The root is its own parent, so a loop that climbs must
// stop there.
std::string parentPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole text is returned; "/" gives an empty
    // name.
    return path.substr(path.rfind('/') + 1);
}

bool isWithin(const std::string& path, const std::string& folder)
{
    // The added slash keeps "/ab" from counting as inside "/a".
    return folder == "/" || path == folder || path.starts_with(folder + "/");
}

StandinStore::StandinStore(std::filesystem::path folder)
    : root(std::move(folder))
{
    std::filesystem::create_directories(root / "contents");
    std::ifstream in(root / "state.json");
    if (in) {
        document = Json::parse(in);
        readFeedJournal();
        return;
    }
    document = emptyState;
    document["clientId"] = randomText(32);
    document["clientSecret"] = randomText(64);
    // Saved at once, so that a restart finds the same client credentials.
    save();
}

void StandinStore::readFeedJournal()
{
    if (!std::filesystem::exists(feedJournal())) { // an index that still holds its feed
        // The feed is taken out of the document first because `appendToFeed` puts every entry back
        // while writing it to the new journal.
        for (auto& entry : std::exchange(document["feed"], Json::array()))
            appendToFeed(std::move(entry));
        return;
    }
    std::ifstream journal(feedJournal());
    auto& feed = document["feed"] = Json::array();
    for (std::string line; std::getline(journal, line);) {
        auto entry = Json::parse(line, nullptr, false);
        if (entry.is_discarded())
            break; // a line cut short by a kill: it was never acknowledged
        feed.push_back(std::move(entry));
    }
}

void StandinStore::save()
{
    // The feed is moved out while the index is dumped, so state.json holds an empty one, and then
    // moved back without a copy.
    auto feed = std::exchange(document["feed"], Json::array());
    const std::string index = document.dump();
    document["feed"] = std::move(feed);
    replaceFile(root / "state.json", index);
}

void StandinStore::appendToFeed(Json entry)
{
    // `dump` escapes line breaks inside strings, so an entry fills exactly one line. It joins the
    // feed in memory after the write has succeeded; a failed write throws before that.
    std::ofstream journal(feedJournal(), std::ios::app | std::ios::binary);
    journal << entry.dump() << '\n';
    journal.flush();
    if (!journal)
        throw std::runtime_error("cannot write " + feedJournal().string());
    document["feed"].push_back(std::move(entry));
}

Json* StandinStore::accountById(const std::string& id)
{
    for (auto& account : document["accounts"])
        if (account["id"] == id)
            return &account;
    return nullptr;
}

// Deleted accounts are passed over here, though `accountById` still finds them. `addAccount` does
// not look for a duplicate address, so a caller that wants addresses unique asks here first.
Json* StandinStore::accountByEmail(const std::string& email)
{
    for (auto& account : document["accounts"])
        if (account["email"] == email && !account["deleted"].get<bool>())
            return &account;
    return nullptr;
}

Json& StandinStore::addAccount(
    const std::string& email, const std::string& password, const std::string& firstName, const std::string& lastName)
{
    Json account = { { "id", newId() }, { "email", email }, { "firstName", firstName }, { "lastName", lastName },
        { "phoneNumber", "" }, { "deleted", false } };
    setPassword(account, password);
    const std::string mountId = newId();
    // Each account gets its device mount and that mount's root folder along with it;
    // `deviceMountOf` relies on this and throws when there is none.
    document["mounts"].push_back({ { "id", mountId }, { "type", "device" }, { "owner", account["id"] },
        { "name", "Quillon Cloud" }, { "root", "/" }, { "members", Json::array() } });
    document["trees"][mountId]["/"] = { { "type", "dir" }, { "modified", nowMs() } };
    document["accounts"].push_back(account);
    return document["accounts"].back();
}

bool StandinStore::passwordMatches(const Json& account, const std::string& password) const
{
    return account["passwordHash"] == sha256Hex(account["salt"].get<std::string>() + password);
}

void StandinStore::setPassword(Json& account, const std::string& password)
{
    // A new salt with each change gives two accounts with the same password different hashes.
    account["salt"] = randomText(16);
    account["passwordHash"] = sha256Hex(account["salt"].get<std::string>() + password);
}

Json* StandinStore::mountById(const std::string& id)
{
    for (auto& mount : document["mounts"])
        if (mount["id"] == id)
            return &mount;
    return nullptr;
}

Json& StandinStore::deviceMountOf(const std::string& accountId)
{
    for (auto& mount : document["mounts"])
        if (mount["owner"] == accountId && mount["type"] == "device")
            return mount;
    throw std::runtime_error("account without a device mount");
}

bool StandinStore::canSee(const Json& mount, const std::string& accountId) const
{
    if (mount["owner"] == accountId)
        return true;
    for (const auto& member : mount["members"])
        if (member["id"] == accountId)
            return true;
    return false;
}

std::string StandinStore::deviceMount(const Json& mount) const
{
    // A mount that is not a device mount names the device mount holding its files in "parent".
    return mount["type"] == "device" ? mount["id"].get<std::string>() : mount["parent"].get<std::string>();
}

std::string StandinStore::devicePath(const Json& mount, const std::string& path) const
{
    const std::string base = mount["root"];
    // For a mount rooted at "/Photos", the path "/a.jpg" is joined as "/Photos//a.jpg" and
    // normalised to "/Photos/a.jpg".
    return normalisedPath(base + "/" + path);
}

Json* StandinStore::entry(const std::string& deviceMountId, const std::string& path)
{
    auto& entries = tree(deviceMountId);
    const auto found = entries.find(path);
    return found == entries.end() ? nullptr : &*found;
}

Json& StandinStore::tree(const std::string& deviceMountId)
{
    // An unknown id gets a null value here, which searches as empty and becomes an object at the
    // first insertion.
    return document["trees"][deviceMountId];
}

std::filesystem::path StandinStore::contentFile(const Json& entry) const
{
    return root / "contents" / entry["content"].get<std::string>();
}

Json& StandinStore::putFile(
    const std::string& deviceMountId, const std::string& path, const std::string& bytes, const std::string& contentType)
{
    // The bytes go under a fresh name, so if writing them throws, the entry still names its old
    // contents, intact.
    const std::string content = newId();
    replaceFile(root / "contents" / content, bytes);
    if (const Json* old = entry(deviceMountId, path); old && old->contains("content"))
        std::filesystem::remove(contentFile(*old));
    auto& created = tree(deviceMountId)[path];
    created = { { "type", "file" }, { "modified", nowMs() }, { "size", bytes.size() }, { "hash", kit::md5Hex(bytes) },
        { "contentType", contentType }, { "content", content } };
    return created;
}

// Replaces whatever entry the path had and does not create missing parents.
Json& StandinStore::putFolder(const std::string& deviceMountId, const std::string& path)
{
    auto& created = tree(deviceMountId)[path];
    created = { { "type", "dir" }, { "modified", nowMs() } };
    return created;
}

void StandinStore::remove(const std::string& deviceMountId, const std::string& path)
{
    auto& entries = tree(deviceMountId);
    for (auto it = entries.begin(); it != entries.end();) {
        if (isWithin(it.key(), path)) {
            if (it->contains("content"))
                std::filesystem::remove(contentFile(*it));
            // `erase` returns the next entry, so the iterator advances in one branch or the other,
            // never in both.
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void StandinStore::move(const std::string& deviceMountId, const std::string& from, const std::string& to)
{
    auto& entries = tree(deviceMountId);
    // Moved entries are gathered apart, so the loop cannot meet them again under their new keys.
    // From "/a" to "/b", the key "/a/x" keeps its tail "/x" and becomes "/b/x". Content files stay
    // put, since they are named by identifier and not by path.
    Json moved = Json::object();
    for (auto it = entries.begin(); it != entries.end();) {
        if (isWithin(it.key(), from)) {
            moved[to + it.key().substr(from.size())] = *it;
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [path, value] : moved.items())
        entries[path] = value;
}

std::string StandinStore::newId()
{
    // The counter makes identifiers unique even if the random part repeats; it is part of the
    // document and lasts across restarts once saved.
    const std::int64_t next = document["nextId"];
    document["nextId"] = next + 1;
    return randomText(8) + "-" + std::to_string(next);
}

std::string StandinStore::randomText(std::size_t length)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::vector<unsigned char> bytes(length);
    if (RAND_bytes(bytes.data(), static_cast<int>(length)) != 1)
        throw std::runtime_error("no random bytes");
    std::string text;
    for (const unsigned char byte : bytes)
        text += alphabet[byte & 31];
    return text;
}

std::int64_t StandinStore::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace test::cloud
