#pragma once

#include "kit/foundation/StringsTable.h"
#include "kit/foundation/Value.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A folder of resources: files, "Info.plist" (the bundle's information, such as
// "CFBundleShortVersionString", "CFBundleName", "CFBundleIdentifier") and localized strings tables
// in "<language>.lproj/<Table>.strings".
//
// Texts are looked up in the table of the best localization for the user's languages (a
// language tag "de-DE" matches "de-DE.lproj", then "de.lproj"), then in "en.lproj", then in
// "Base.lproj"; a key found nowhere gives the default value, or the key itself when the default
// is empty. A table that cannot be parsed is logged and counts as empty. Tables, and the list of
// localization folders, are read on first use and kept: every text looks the list up, and listing a
// folder of hundreds of resources for each one held the editor's opening for tens of milliseconds.
//
// Thread: any; locked inside.
class Bundle final {
public:
    // The application's resources: $QUILLON_RESOURCES, else `resourceFolderFor` the running
    // executable; found on first use and kept for the life of the process.
    static Bundle& main();
    // The nearest "resources" folder holding an "Info.plist", looking beside the executable's
    // folder and then beside each folder above it, so a program anywhere in a build tree (the
    // benchmarks, the tests, the application) or under an install prefix finds the same folder.
    // With none found, "<executable folder>/../resources".
    static std::string resourceFolderFor(const std::string& executablePath);

    explicit Bundle(std::string resourcePath);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& resourcePath() const { return folder; }

    // The path of "<name>.<extension>" (or "<name>" when the extension is empty) in the resource
    // folder, else in the preferred localization's folder; no value when there is no such file.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view extension) const;

    const Value::Dictionary& infoDictionary() const { return info; }
    // A string of the information dictionary; empty when absent or no string.
    std::string infoString(std::string_view key) const;
    std::string shortVersionString() const { return infoString("CFBundleShortVersionString"); }
    std::string bundleIdentifier() const { return infoString("CFBundleIdentifier"); }

    // The localization folders present ("de", "en", "pt-BR"), and the one used for the user's
    // languages (the first present match, else "en").
    std::vector<std::string> localizations() const;
    std::string preferredLocalization() const;

    // `table` empty means "Localizable".
    std::string localizedString(
        std::string_view key, std::string_view defaultValue = {}, std::string_view table = {}) const;

private:
    const StringsTable& tableFor(const std::string& localization, const std::string& table) const;

    const std::string folder;
    const Value::Dictionary info;
    mutable std::mutex mutex; // guards tables and listed
    mutable std::map<std::pair<std::string, std::string>, StringsTable> tables;
    mutable std::optional<std::vector<std::string>> listed; // the localizations, once listed
};

} // namespace kit
