// KoofrManager: local paths and cloud paths, and the local names of shared mounts.
//
// A local path names a library item by catalogue titles: "Local/<rest>" lies in the product root
// folder "Quillon" of the primary mount (the first mount of type "device"), "Shared/<local
// name>/<rest>" in the shared-with-me mount ("import") of that local name. Paths are split at "/"
// and empty components are dropped, so repeated or trailing "/" change nothing.
//
// Every import mount gets a local name of its own, unique without regard to case, kept in the
// settings under "sharedMountNameTranslations" ({"mountID", "localName"} entries) so that names
// stay stable across restarts. A name becomes a folder of the library, so a mount whose name is no
// safe path component stays out of the library.

#include "app/cloud/KoofrManager.h"

#include "app/foundation/HelperFunctions.h"
#include "app/library/StoreNames.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>

namespace {

constexpr const char* translationsKey = "sharedMountNameTranslations";
// Serves both as the root folder's name and as the prefix of shared mounts' names, so changing it
// moves the library root and decides which shares are recognised.
constexpr const char* productRoot = "Quillon";

// The components are copies, so they may outlive the text behind the view. "/Local//Docs/" gives
// "Local" and "Docs"; an empty path or "/" gives none.
std::vector<std::string> componentsOf(std::string_view path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    // `start` may equal the size, after a trailing "/" or for an empty path. That last round finds
    // nothing to add and moves `start` past the end, which stops the loop.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// A `from` at or beyond the end gives an empty text, so callers need not check the length first.
std::string joined(const std::vector<std::string>& components, std::size_t from = 0)
{
    std::string path;
    // The separator depends on `path` being empty, which is true just before the first component,
    // as componentsOf yields no empty ones.
    for (std::size_t i = from; i < components.size(); ++i)
        path += (path.empty() ? "" : "/") + components[i];
    return path;
}

// Null when the key is missing, so each caller tests the pointer first. It points into the entry
// and must not be kept across a change of the entries.
const std::string* entryText(const kit::Value& entry, std::string_view key)
{
    const kit::Value* value = entry.find(key);
    return value ? value->string() : nullptr;
}

} // namespace

std::optional<std::string> KoofrManager::firstPathComponent(std::string_view path)
{
    const auto components = componentsOf(path);
    return components.empty() ? std::nullopt : std::optional<std::string>(components.front());
}

// Split and joined first, so the helper gets a path without leading or doubled "/".
std::string KoofrManager::removeFirstPathComponent(std::string_view path)
{
    return HelperFunctions::removeFirstPathComponent(joined(componentsOf(path)));
}

std::string KoofrManager::getCloudRoot()
{
    return productRoot;
}

std::string KoofrManager::getMountNamePrefix()
{
    return productRoot;
}

// Works on the text alone and does not check that the share exists; callers pair it with
// getMountForLocalPath. "Local" gives "Quillon", "Local/Docs" gives "Quillon/Docs",
// "Shared/Site/Docs" gives "Docs". "Shared/Site" gives an empty path, the mount's root, which is
// not the same as none.
std::optional<std::string> KoofrManager::translatePathFromLocal(std::string_view localPath) const
{
    const auto components = componentsOf(localPath);
    if (components.empty())
        return std::nullopt;
    if (components[0] == "Local")
        return joined(components, 1).empty() ? getCloudRoot() : getCloudRoot() + "/" + joined(components, 1);
    if (components[0] == "Shared")
        return joined(components, 2);
    return std::nullopt;
}

// The way back from translatePathFromLocal. "Docs/a" in a share named "Site" gives
// "Shared/Site/Docs/a", and "Quillon/Docs" in the primary mount gives "Local/Docs". None means
// that the mount has no place in the library.
std::optional<std::string> KoofrManager::translatePath(std::string_view cloudPath, const kMount& mount)
{
    const auto root = getLocalRootNameForMount(mount);
    if (!root)
        return std::nullopt;
    const auto components = componentsOf(cloudPath);
    if (mount.device == "import") {
        const auto localName = getLocalSharedMountNameForMount(mount);
        if (!localName)
            return std::nullopt;
        const std::string rest = joined(components);
        return *root + "/" + *localName + (rest.empty() ? "" : "/" + rest);
    }
    const std::string rest = joined(components, 1); // the product root folder, unread: callers filter first
    return rest.empty() ? *root : *root + "/" + rest;
}

// A share belongs to the library as a whole, whereas the primary mount also holds other folders.
// The first component is compared whole and with regard to case, so "Quillon2/a" is outside, as is
// the empty path.
bool KoofrManager::isValidPath(std::string_view cloudPath, const kMount& mount) const
{
    if (mount.device != "device")
        return true;
    return firstPathComponent(cloudPath) == getCloudRoot();
}

std::shared_ptr<kMount> KoofrManager::getMountForID(std::string_view mountID) const
{
    const auto found
        = std::find_if(mounts.begin(), mounts.end(), [&](const auto& mount) { return mount->ID == mountID; });
    return found == mounts.end() ? nullptr : *found;
}

std::optional<std::string> KoofrManager::getLocalRootNameForMount(const kMount& mount) const
{
    if (mount.device == "device")
        return "Local";
    if (mount.device == "import")
        return "Shared";
    return std::nullopt;
}

// "Shared" by itself lies in no mount and gives null, as does an unknown share or a list not
// loaded yet.
std::shared_ptr<kMount> KoofrManager::getMountForLocalPath(std::string_view localPath)
{
    const auto components = componentsOf(localPath);
    if (components.empty())
        return nullptr;
    if (components[0] == "Local") {
        const auto primary
            = std::find_if(mounts.begin(), mounts.end(), [](const auto& mount) { return mount->device == "device"; });
        return primary == mounts.end() ? nullptr : *primary;
    }
    if (components[0] != "Shared" || components.size() < 2)
        return nullptr;
    for (const auto& mount : mounts)
        if (mount->device == "import" && getLocalSharedMountNameForMount(*mount) == components[1])
            return mount;
    return nullptr;
}

std::optional<std::string> KoofrManager::getLocalSharedMountNameForMount(const kMount& mount)
{
    if (mount.device != "import")
        return std::nullopt;
    ensureTranslationsLoaded();
    for (const auto& entry : *sharedMountNameTranslations) {
        const std::string* id = entryText(entry, "mountID");
        const std::string* localName = entryText(entry, "localName");
        // The stored name is checked again, since it comes from the settings and is about to
        // become a folder name. The first entry with the ID decides.
        if (id && *id == mount.ID)
            return localName && isSafeDiskName(*localName) ? std::optional<std::string>(*localName) : std::nullopt;
    }
    return std::nullopt;
}

// Reads the settings once; a missing key becomes an empty list, so later calls return at once and
// callers may dereference the optional.
void KoofrManager::ensureTranslationsLoaded()
{
    if (sharedMountNameTranslations)
        return;
    sharedMountNameTranslations
        = kit::UserDefaults::standard()->arrayForKey(translationsKey).value_or(kit::Value::Array {});
}

// Must run after the mount list has changed and before local names are asked for. Existing entries
// are left as they are, so a share renamed by its owner keeps its local name.
void KoofrManager::syncSharedMountTranslations()
{
    ensureTranslationsLoaded();
    auto& entries = *sharedMountNameTranslations;
    const auto isImportMount = [&](const std::string* id) {
        return id && std::any_of(mounts.begin(), mounts.end(), [&](const auto& m) {
            return m->device == "import" && m->ID == *id;
        });
    };
    const auto before = entries.size();
    // Done before new names are chosen, so the name of a share that has gone is free again.
    // Entries without a readable ID go too.
    std::erase_if(entries, [&](const kit::Value& entry) { return !isImportMount(entryText(entry, "mountID")); });
    bool changed = entries.size() != before;
    for (const auto& mount : mounts) {
        if (mount->device != "import")
            continue;
        const bool named = std::any_of(entries.begin(), entries.end(), [&](const kit::Value& entry) {
            const std::string* id = entryText(entry, "mountID");
            return id && *id == mount->ID;
        });
        if (named)
            continue;
        const std::string localName = getAvailableNameForSharedMount(mount->name);
        // An unusable name is not stored, so the mount is tried again, and logged again, at the
        // next sync.
        if (!isSafeDiskName(localName)) {
            kit::logWarning("shared mount " + mount->ID + " left out of the library: its name is no folder name");
            continue;
        }
        // Added inside the loop so that the next mount sees the name as taken: two new mounts
        // called "Site" become "Site" and "Site 2".
        entries.push_back(kit::Value::Dictionary { { "mountID", mount->ID }, { "localName", localName } });
        changed = true;
    }
    // Spares a write to the settings on the usual reload, where nothing is new or gone.
    if (!changed)
        return;
    const auto defaults = kit::UserDefaults::standard();
    defaults->setObject(translationsKey, entries);
    (void)defaults->synchronize(); // a failure is logged by the defaults
}

// Returns a free name but does not reserve it; the caller must add the entry before asking for the
// next one.
std::string KoofrManager::getAvailableNameForSharedMount(const std::string& mountName)
{
    ensureTranslationsLoaded();
    std::string candidate = mountName;
    // Ends because the entries are finite while each round tries a new number.
    for (int counter = 2;; ++counter) {
        const std::string lowered = kit::lowercased(candidate);
        const bool taken = std::any_of(
            sharedMountNameTranslations->begin(), sharedMountNameTranslations->end(), [&](const kit::Value& entry) {
                const std::string* localName = entryText(entry, "localName");
                return localName && kit::lowercased(*localName) == lowered;
            });
        if (!taken)
            return candidate;
        // Built from the mount's name, not from the last candidate: with "site" and "Site 2"
        // taken, "Site" becomes "Site 3", not "Site 2 3".
        candidate = mountName + " " + std::to_string(counter);
    }
}
