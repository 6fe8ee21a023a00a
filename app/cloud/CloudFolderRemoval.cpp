#include "app/cloud/CloudFolderRemoval.h"

#include "app/cloud/CloudRecordFields.h"
#include "app/cloud/CloudSynchroniser.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

// One removal on its way: the listing of every level, then the removals it decides on.
struct Removal {
    CloudSynchroniser& owner;
    std::string folderPath;
    std::map<std::string, std::string> known; // path inside the folder: version seen
    std::map<std::string, std::string> found; // path inside the folder: version in the cloud
    std::function<void(bool)> done;
    int pending = 0;
    bool answered = true;
};

std::string pathOf(const Removal& removal, const std::string& inside)
{
    return inside.empty() ? removal.folderPath : removal.folderPath + "/" + inside;
}

void removeItem(const std::shared_ptr<Removal>& removal, const std::string& inside, const std::string& hash);
void decide(const std::shared_ptr<Removal>& removal);

void answer(const std::shared_ptr<Removal>& removal, bool answered, void (*next)(const std::shared_ptr<Removal>&))
{
    removal->answered = removal->answered && answered;
    if (--removal->pending == 0)
        next(removal);
}

void finish(const std::shared_ptr<Removal>& removal)
{
    removal->done(removal->answered);
}

void list(const std::shared_ptr<Removal>& removal, const std::string& inside)
{
    ++removal->pending;
    const auto client = removal->owner.koofrManager;
    if (!client) { // signed out meanwhile
        answer(removal, false, decide);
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
            answer(removal, true, decide);
        },
        [removal](const std::optional<kit::Error>&) { answer(removal, false, decide); });
}

void decide(const std::shared_ptr<Removal>& removal)
{
    if (!removal->answered) {
        finish(removal);
        return;
    }
    const auto seen = [&](const auto& document) {
        const auto known = removal->known.find(document.first);
        return known != removal->known.end() && known->second == document.second;
    };
    // Everything it holds is this device's to remove: the folder goes whole.
    if (std::all_of(removal->found.begin(), removal->found.end(), seen)) {
        ++removal->pending;
        removeItem(removal, "", "");
        return;
    }
    ++removal->pending; // held until every removal is sent
    for (const auto& document : removal->found)
        if (seen(document)) {
            ++removal->pending;
            removeItem(removal, document.first, document.second);
        }
    answer(removal, true, finish);
}

void removeItem(const std::shared_ptr<Removal>& removal, const std::string& inside, const std::string& hash)
{
    const std::string path = pathOf(*removal, inside);
    const auto client = removal->owner.koofrManager;
    if (!client) {
        answer(removal, false, finish);
        return;
    }
    client->deleteItem(
        path, hash, [removal](const std::optional<KoofrManager::Bytes>&) { answer(removal, true, finish); },
        [removal](const std::optional<kit::Error>&) { answer(removal, false, finish); });
    removal->owner.recordOwnChange({ { "action", "Delete" }, { "path", path } });
}

} // namespace

void CloudFolderRemoval::run(CloudSynchroniser& owner, const std::string& folderPath, const kit::Value::Array& known,
    std::function<void(bool answered)> done)
{
    auto removal = std::make_shared<Removal>(Removal { owner, folderPath, {}, {}, std::move(done) });
    for (const auto& value : known)
        if (const auto* document = value.dictionary())
            removal->known[cloud::textField(*document, "path")] = cloud::textField(*document, "koofrHash");
    list(removal, "");
}
