#include "app/cloud/CloudFolderRemoval.h"

#include "app/cloud/CloudJson.h"
#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::string_view kAsideMark = ".removing-";
constexpr std::size_t kTokenDigits = 8;

// One removal on its way: the rename aside, the listing of every level, then what it decides on.
struct Removal {
    CloudSynchroniser& owner;
    std::string folderPath;
    std::string asidePath;
    std::map<std::string, std::string> known; // path inside the folder: version seen
    std::map<std::string, std::string> found; // path inside the folder: version in the cloud
    std::function<void(CloudFolderRemoval::Outcome)> done;
    int pending = 0; // listings on their way
    bool listed = true;
    bool answered = true;
    // Renamed aside as far as this device knows: until the folder is back or gone, what another
    // device put there is out of every comparison's sight.
    bool aside = false;
};

using RemovalPtr = std::shared_ptr<Removal>;

std::string pathOf(const Removal& removal, const std::string& inside)
{
    return inside.empty() ? removal.asidePath : removal.asidePath + "/" + inside;
}

void finish(const RemovalPtr& removal)
{
    using Outcome = CloudFolderRemoval::Outcome;
    removal->done(removal->aside ? Outcome::leftAside : removal->answered ? Outcome::done : Outcome::failed);
}

// Renames `from` to the name `to` ends in, as this device's own change; `then` learns the service's
// refusal, "unanswered" without an answer, none when it was done.
void rename(const RemovalPtr& removal, const std::string& from, const std::string& to,
    std::function<void(const std::optional<std::string>& refusal)> then)
{
    const auto client = removal->owner.koofrManager;
    if (!client) { // signed out meanwhile
        then("unanswered");
        return;
    }
    client->renameItem(
        from, kit::lastPathComponent(to),
        [then](const std::optional<KoofrManager::Bytes>& reply) { then(cloud::refusalOf(reply)); },
        [then](const std::optional<kit::Error>&) { then("unanswered"); });
    removal->owner.recordOwnChange({ { "action", "Rename" }, { "fromPath", from }, { "toPath", to } });
}

// The folder goes back to its name with what another device put there; where nothing was renamed
// aside (the service finds no such folder), all stays as it is.
void restore(const RemovalPtr& removal)
{
    rename(removal, removal->asidePath, removal->folderPath, [removal](const std::optional<std::string>& refusal) {
        if (refusal && *refusal != "NotFound") {
            kit::logWarning("A folder kept for what another device put there stays under its aside name");
            removal->answered = false;
        } else {
            removal->aside = false;
        }
        finish(removal);
    });
}

// Removes each of `items` (a path inside the folder, "" for the folder itself, and the version it
// must still be, none for any), then goes on to `next`.
void removeAll(const RemovalPtr& removal, const std::vector<std::pair<std::string, std::string>>& items,
    void (*next)(const RemovalPtr&))
{
    const auto client = removal->owner.koofrManager;
    if (items.empty() || !client) {
        removal->answered = removal->answered && client;
        next(removal);
        return;
    }
    auto left = std::make_shared<std::size_t>(items.size());
    const auto answer = [removal, left, next](bool answered) {
        removal->answered = removal->answered && answered;
        if (--*left == 0)
            next(removal);
    };
    for (const auto& [inside, hash] : items) {
        const std::string path = pathOf(*removal, inside);
        client->deleteItem(
            path, hash,
            [answer](const std::optional<KoofrManager::Bytes>& reply) {
                const auto refusal = cloud::refusalOf(reply);
                answer(!refusal || *refusal == "NotFound");
            },
            [answer](const std::optional<kit::Error>&) { answer(false); });
        removal->owner.recordOwnChange({ { "action", "Delete" }, { "path", path } });
    }
}

// The folder is gone once its delete was done; until then it holds, under its aside name, what this
// device deleted, and the removal must run again.
void removedWhole(const RemovalPtr& removal)
{
    removal->aside = !removal->answered;
    finish(removal);
}

void decide(const RemovalPtr& removal)
{
    const auto seen = [&](const auto& document) {
        const auto known = removal->known.find(document.first);
        return known != removal->known.end() && known->second == document.second;
    };
    // Everything it holds is this device's to remove: the folder goes whole.
    if (std::all_of(removal->found.begin(), removal->found.end(), seen)) {
        removeAll(removal, { { "", "" } }, removedWhole);
        return;
    }
    std::vector<std::pair<std::string, std::string>> documents;
    for (const auto& document : removal->found)
        if (seen(document))
            documents.push_back(document);
    removeAll(removal, documents, restore);
}

void listed(const RemovalPtr& removal, bool answered)
{
    removal->listed = removal->listed && answered;
    if (--removal->pending > 0)
        return;
    if (removal->listed) {
        decide(removal);
        return;
    }
    // Not known in full: nothing goes.
    removal->answered = false;
    restore(removal);
}

void list(const RemovalPtr& removal, const std::string& inside)
{
    ++removal->pending;
    const auto client = removal->owner.koofrManager;
    if (!client) {
        listed(removal, false);
        return;
    }
    client->getContentsOfDirectory(
        pathOf(*removal, inside), false,
        [removal, inside](const std::vector<kItem>& items) {
            for (const auto& item : items) {
                const std::string path = inside.empty() ? item.name : inside + "/" + item.name;
                if (item.isDirectory)
                    list(removal, path);
                else
                    removal->found[path] = item.hashValue;
            }
            listed(removal, true);
        },
        [removal](const std::optional<kit::Error>&) { listed(removal, false); });
}

} // namespace

std::string CloudFolderRemoval::asideName(const std::string& title)
{
    static std::mt19937 random { std::random_device {}() };
    char token[kTokenDigits + 1];
    std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(random()));
    return title + std::string(kAsideMark) + token;
}

bool CloudFolderRemoval::isAsideName(std::string_view name)
{
    if (name.size() <= kAsideMark.size() + kTokenDigits)
        return false;
    const auto token = name.substr(name.size() - kTokenDigits);
    return name.substr(name.size() - kTokenDigits - kAsideMark.size(), kAsideMark.size()) == kAsideMark
        && std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string CloudFolderRemoval::withOwnNames(const std::string& path)
{
    std::string named;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view component(path.data() + start, end - start);
        named += isAsideName(component) ? component.substr(0, component.size() - kAsideMark.size() - kTokenDigits)
                                        : component;
        if (end < path.size())
            named += '/';
        start = end + 1;
    }
    return named;
}

void CloudFolderRemoval::run(CloudSynchroniser& owner, const std::string& folderPath, const std::string& aside,
    const kit::Value::Array& known, std::function<void(Outcome)> done)
{
    auto removal = std::make_shared<Removal>(Removal {
        owner, folderPath, kit::deletingLastPathComponent(folderPath) + "/" + aside, {}, {}, std::move(done) });
    for (const auto& value : known)
        if (const auto* document = value.dictionary())
            removal->known[cloud::textField(*document, "path")] = cloud::textField(*document, "koofrHash");
    // Whatever the rename's answer, the listing of the aside name tells whether the folder is there:
    // a rename refused because an earlier run did it before it ended still finds it.
    removal->aside = true;
    rename(removal, folderPath, removal->asidePath, [removal](const std::optional<std::string>&) { list(removal, ""); });
}
