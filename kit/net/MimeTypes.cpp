/*
 * Turns a file-name extension into a MIME type by way of a map built from the "mime/globs2" file
 * of each XDG data directory. The first lookup builds the map, reading the directories in list
 * order into it; later lookups only search it. Keys and queries are lowercased alike, so "PDF" and
 * "pdf" find the same entry.
 */
#include "kit/net/MimeTypes.h"

#include "kit/foundation/FileContents.h"
#include "kit/foundation/Text.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace kit::net {

namespace {

    constexpr const char* kUnknown = "application/octet-stream";

    // The starting weight of -1 lets a first line of weight 0 win.
    struct Choice {
        int weight = -1;
        std::string type;
    };

    // Reads "weight:type:glob[:flags]" lines; only plain "*.ext" globs name an extension.
    void readGlobs(const std::filesystem::path& file, std::map<std::string, Choice>& byExtension)
    {
        // A file that cannot be read counts as empty, so its directory adds nothing.
        std::istringstream in(readFileContents(file).value_or(""));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            std::string weight, type, glob;
            if (!std::getline(fields, weight, ':') || !std::getline(fields, type, ':')
                || !std::getline(fields, glob, ':'))
                continue;
            // "*.tar.gz" passes and gives the key "tar.gz"; "*." is too short to name an
            // extension.
            if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0 || glob.find_first_of("*?[", 2) != std::string::npos)
                continue;
            auto& choice = byExtension[lowercased(glob.substr(2), "en")];
            const int value = std::atoi(weight.c_str());
            // On equal weights the earlier line stays, and with it the earlier directory.
            if (value > choice.weight)
                choice = Choice { value, type };
        }
    }

    std::map<std::string, Choice> loadDatabase()
    {
        std::map<std::string, Choice> byExtension;
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
        std::istringstream folders(list);
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (!folder.empty())
                readGlobs(std::filesystem::path(folder) / "mime" / "globs2", byExtension);
        return byExtension;
    }

} // namespace

std::string mimeTypeForExtension(std::string_view extension)
{
    // Initialising a function's static is thread-safe, so concurrent first callers share one load.
    static const auto database = loadDatabase();
    const auto found = database.find(lowercased(extension, "en"));
    return found == database.end() ? kUnknown : found->second.type;
}

} // namespace kit::net
