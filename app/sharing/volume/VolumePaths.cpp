/*
 * Splits paths at "/" and builds every other answer on that split, so all functions agree on what
 * a component is. Nothing is normalised: "a/../b" is refused by `isSafeVolumePath`, not shortened
 * to "b".
 */
#include "app/sharing/volume/VolumePaths.h"

std::vector<std::string_view> volumePathComponents(std::string_view path)
{
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash `find` gives npos, which min turns into the end of the path;
        // `start` then passes the size and ends the loop. "/a//b" gives "a" and "b".
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool isSafeComponent(std::string_view component)
{
    return component != "." && component != ".." && component.find('\0') == std::string_view::npos
        && component.find('/') == std::string_view::npos;
}

bool isSafeVolumePath(std::string_view path)
{
    for (const auto component : volumePathComponents(path)) {
        if (!isSafeComponent(component))
            return false;
    }
    return path.find('\0') == std::string_view::npos;
}

std::string parentVolumePath(std::string_view path)
{
    auto components = volumePathComponents(path);
    // "a" and "/" both give "/", while "a/b/c" gives "/a/b": the result has a leading slash even
    // when the input has none.
    if (components.size() < 2)
        return "/";
    std::string parent;
    for (std::size_t index = 0; index + 1 < components.size(); ++index) {
        parent += '/';
        parent += components[index];
    }
    return parent;
}

std::string lastVolumePathComponent(std::string_view path)
{
    const auto components = volumePathComponents(path);
    return components.empty() ? std::string() : std::string(components.back());
}
