#include "app/library/EditorHold.h"

#include <filesystem>

namespace {

std::string folded(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

} // namespace

void EditorHold::hold(const std::string& documentPath)
{
    auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    held = std::move(path);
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
