/*
 * Finds the resource folder, reads its information dictionary once at construction, and resolves
 * files and texts by the user's languages. `localizedString` asks `preferredLocalization`, which
 * matches the user's languages against the cached folder list, and then searches the tables that
 * `tableFor` loads and caches. The mutex is not recursive, so `localizations` and `tableFor` each
 * lock it themselves and their callers must not hold it.
 */
#include "kit/foundation/Bundle.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace kit {

namespace {

    constexpr std::string_view kDevelopmentLocalization = "en";
    constexpr std::string_view kBaseLocalization = "Base";

    // A file that cannot be read gives an empty dictionary silently; one that is malformed or has
    // no dictionary at its top is also logged.
    Value::Dictionary readInfo(const std::string& folder)
    {
        const std::string path = appendPathComponent(folder, "Info.plist");
        const auto text = readFileContents(path);
        if (!text)
            return {};
        auto parsed = parsePropertyList(*text);
        if (!parsed || !parsed->dictionary()) {
            logError(format("cannot read %@: %@", path, parsed ? "no dictionary" : parsed.error().message));
            return {};
        }
        return std::move(*parsed->dictionary());
    }

    std::string defaultResourceFolder()
    {
        if (const char* overridden = std::getenv("QUILLON_RESOURCES"); overridden && *overridden)
            return overridden;
        // If the link cannot be read the path is empty, and `resourceFolderFor` then returns the
        // relative path "resources".
        std::error_code error;
        return Bundle::resourceFolderFor(std::filesystem::read_symlink("/proc/self/exe", error).string());
    }

    std::string lprojFolder(std::string_view localization)
    {
        return std::string(localization) + ".lproj";
    }

} // namespace

Bundle& Bundle::main()
{
    static Bundle bundle(defaultResourceFolder());
    return bundle;
}

std::string Bundle::resourceFolderFor(const std::string& executablePath)
{
    const auto executableFolder = std::filesystem::path(executablePath).parent_path();
    // For "/opt/app/bin/tool" this tries "/opt/app/bin/resources", "/opt/app/resources",
    // "/opt/resources" and "/resources", and the fallback is "/opt/app/resources".
    for (auto folder = executableFolder; !folder.empty(); folder = folder.parent_path()) {
        const auto candidate = folder / "resources";
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate / "Info.plist", error))
            return candidate.lexically_normal().string();
        // The root is its own parent, so without this check the loop would never end.
        if (folder == folder.root_path())
            break;
    }
    return (executableFolder.parent_path() / "resources").lexically_normal().string();
}

// `info` is read from the member `folder`, so `folder` must stay declared before it in the class.
Bundle::Bundle(std::string resourcePath)
    : folder(std::move(resourcePath))
    , info(readInfo(folder))
{
}

std::string Bundle::infoString(std::string_view key) const
{
    const auto found = info.find(key);
    return found != info.end() && found->second.string() ? *found->second.string() : std::string();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view extension) const
{
    const std::string file = extension.empty() ? std::string(name) : format("%@.%@", name, extension);
    // The unlocalized file comes first and hides a localized one of the same name.
    for (const auto& candidate : { appendPathComponent(folder, file),
             appendPathComponent(appendPathComponent(folder, lprojFolder(preferredLocalization())), file) }) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> Bundle::localizations() const
{
    std::lock_guard lock(mutex);
    if (listed)
        return *listed;
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened yields no entries, and that empty list is kept like any
    // other.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_directory(error) && entry.path().extension() == ".lproj")
            found.push_back(entry.path().stem().string());
    }
    // Directory order is unspecified; sorting makes the result stable.
    std::sort(found.begin(), found.end());
    listed = found;
    return found;
}

std::string Bundle::preferredLocalization() const
{
    const auto present = localizations();
    const auto has
        = [&](std::string_view name) { return std::find(present.begin(), present.end(), name) != present.end(); };
    // The user's order decides before exactness does: for "pt-BR" then "de", with "pt" and "de"
    // present, the result is "pt".
    for (const auto& language : preferredLanguages()) {
        if (has(language))
            return language;
        // A tag without a hyphen gives itself again, since `substr` then takes the whole string.
        if (const std::string base = language.substr(0, language.find('-')); has(base))
            return base;
    }
    return std::string(kDevelopmentLocalization);
}

// The returned reference stays valid after the lock is released: map entries do not move when
// others are added, and none is changed or removed. Removing or reloading tables would break
// callers that read without the lock.
const StringsTable& Bundle::tableFor(const std::string& localization, const std::string& table) const
{
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(localization, table);
    if (const auto found = tables.find(key); found != tables.end())
        return found->second;
    StringsTable parsed;
    const std::string path
        = appendPathComponent(appendPathComponent(folder, lprojFolder(localization)), table + ".strings");
    if (const auto bytes = readFileContents(path)) {
        if (auto read = parseStringsTable(*bytes))
            parsed = std::move(*read);
        else
            logError(format("cannot read strings table %@: %@", path, read.error().message));
    }
    // A missing or unparsable table is stored as empty too, so it is not read or logged again.
    return tables.emplace(key, std::move(parsed)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::string_view defaultValue, std::string_view table) const
{
    const std::string tableName = table.empty() ? "Localizable" : std::string(table);
    // When the preferred localization is already "en" its table is searched twice, which costs
    // only a cached lookup.
    for (const std::string& localization :
        { preferredLocalization(), std::string(kDevelopmentLocalization), std::string(kBaseLocalization) }) {
        const auto& strings = tableFor(localization, tableName);
        // A key that is present with an empty text counts as found and ends the search.
        if (const auto found = strings.find(key); found != strings.end())
            return found->second;
    }
    return std::string(defaultValue.empty() ? key : defaultValue);
}

} // namespace kit
