/*
 * Builds the application's folder paths from the environment and joins, splits and cleans path
 * strings. Every folder hangs off homeFolder, so one variable moves them all. The string functions
 * work on the text alone: they do not look at the disk or resolve "." and "..". Only
 * createHomeFolders touches the file system.
 */
#include "kit/foundation/Paths.h"

#include <unicode/utf8.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kit {

namespace {

    std::string environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    }

    std::string_view trimTrailingSeparators(std::string_view path)
    {
        // The last character stays, so that "/" or "//" ends as the root and not as an empty path.
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        return path;
    }

} // namespace

std::string homeFolder()
{
    if (auto home = environment("QUILLON_HOME"); !home.empty())
        return home;
    if (auto data = environment("XDG_DATA_HOME"); !data.empty())
        return appendPathComponent(data, "quillon");
    return appendPathComponent(appendPathComponent(environment("HOME"), ".local/share"), "quillon");
}

std::string documentsFolder() { return appendPathComponent(homeFolder(), "Documents"); }
std::string libraryFolder() { return appendPathComponent(homeFolder(), "Library"); }
std::string applicationSupportFolder() { return appendPathComponent(libraryFolder(), "Application Support"); }
std::string cachesFolder() { return appendPathComponent(libraryFolder(), "Caches"); }
std::string temporaryFolder() { return appendPathComponent(homeFolder(), "tmp"); }

bool createHomeFolders()
{
    // The home and Library need no entry of their own, since create_directories makes missing
    // parents. A folder that exists already is no error.
    for (const auto& folder : { documentsFolder(), applicationSupportFolder(), cachesFolder(), temporaryFolder() }) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return false;
    }
    return true;
}

std::string appendPathComponent(std::string_view base, std::string_view component)
{
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    if (component.empty())
        return std::string(base);
    if (base.empty())
        return std::string(component);
    std::string joined(base);
    // Only the root keeps its separator here: "a//" and "b" give "a/b", "/" and "b" give "/b".
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    if (joined != "/")
        joined += '/';
    joined += component;
    return joined;
}

std::string lastPathComponent(std::string_view path)
{
    path = trimTrailingSeparators(path);
    if (path == "/")
        return "/";
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path)
{
    auto last = lastPathComponent(path);
    auto dot = last.rfind('.');
    // A dot in front marks a hidden file, not an extension: ".profile" has none.
    if (dot == std::string::npos || dot == 0)
        return {};
    return last.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view path)
{
    path = trimTrailingSeparators(path);
    auto extension = pathExtension(path);
    // A bare dot at the end counts as no extension, so "a." comes back unchanged.
    if (extension.empty())
        return std::string(path);
    // The extra one is the dot: "a/b.qlf" has 7 characters, less 3 and 1 leaves "a/b".
    return std::string(path.substr(0, path.size() - extension.size() - 1));
}

std::string deletingLastPathComponent(std::string_view path)
{
    path = trimTrailingSeparators(path);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string safePathComponent(std::string_view name, std::string_view fallback, std::size_t maxBytes)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::string safe;
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // Moves at past one code point; c is negative when the bytes are malformed.
        U8_NEXT(bytes, at, length, c);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        std::string_view piece = name.substr(std::size_t(start), std::size_t(at - start));
        if (c < 0 || control || c == '/' || c == '\\')
            piece = "_";
        else if (c == '.' && safe.empty())
            continue;
        // Stops before a character that does not fit whole: with 4 bytes allowed, "aaaé" becomes
        // "aaa", as "é" takes two.
        if (safe.size() + piece.size() > maxBytes)
            break;
        safe += piece;
    }
    // A name of dots alone ends up here empty. The fallback is returned as given, neither cleaned
    // nor cut.
    return safe.empty() ? std::string(fallback) : safe;
}

} // namespace kit
