/*
 * Keeps the editor and the computers from writing one document at the same time. Paths are folded
 * first, then compared under one mutex with the editor's single held path and the two collections
 * of paths that computers write. The editor's claim is refused where computers write, and a write
 * in place is refused where the editor holds, so the two shut each other out.
 */
#include "app/library/EditorHold.h"

#include <filesystem>

namespace {

// Works on the text alone, without asking the disk: `/docs/./x/../a` becomes `/docs/a`.
std::string folded(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

} // namespace

bool EditorHold::hold(const std::string& documentPath)
{
    auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    if (written.contains(path) || writing.contains(path))
        return false;
    held = std::move(path);
    return true;
}

void EditorHold::release()
{
    std::lock_guard lock(mutex);
    held.reset();
}

bool EditorHold::holds(const std::string& documentPath) const
{
    const auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    return held == path;
}

bool EditorHold::holdsWithin(const std::string& folderPath) const
{
    auto folder = folded(folderPath);
    // The closing separator keeps siblings out: `/docs/ab/c` does not start with `/docs/a/`.
    if (!folder.ends_with('/'))
        folder += '/';
    std::lock_guard lock(mutex);
    return held && held->starts_with(folder);
}

void EditorHold::setWrittenByComputers(const std::set<std::string>& documentPaths)
{
    std::set<std::string> paths;
    for (const auto& path : documentPaths)
        paths.insert(folded(path));
    std::lock_guard lock(mutex);
    written = std::move(paths);
}

bool EditorHold::writtenByComputer(const std::string& documentPath) const
{
    const auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    return written.contains(path) || writing.contains(path);
}

bool EditorHold::mayReplace(const std::string& documentPath) const
{
    const auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    return held != path && !written.contains(path) && !writing.contains(path);
}

bool EditorHold::computerStartsWriting(const std::string& documentPath)
{
    auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    if (held == path)
        return false;
    writing.insert(std::move(path));
    return true;
}

void EditorHold::computerStopsWriting(const std::string& documentPath)
{
    const auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    // Erasing by iterator drops one entry; erasing by value would drop every start of this path at
    // once.
    if (const auto found = writing.find(path); found != writing.end())
        writing.erase(found);
}
