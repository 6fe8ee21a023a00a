/*
 * Moves by rename and falls back to copying when the paths lie on different file systems. One
 * error code runs through the steps and decides the result.
 */
#include "app/filemanager/screen/MoveFileInto.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <cerrno>
#include <filesystem>

kit::Expected<void> moveFileInto(const std::string& from, const std::string& to)
{
    std::error_code error;
    // The link itself is examined, not its target, so even a dangling link counts as taken. A
    // plain rename could silently replace what is there.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        kit::logWarning(kit::format("File manager: %@ is taken", to));
        return kit::fail("FileManager", EEXIST, kit::format("%@ exists already", kit::lastPathComponent(to)));
    }
    std::filesystem::rename(from, to, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        // The source goes only after a complete copy, so a failed copy leaves it in place.
        if (std::filesystem::copy_file(from, to, error))
            std::filesystem::remove(from, error);
    }
    if (!error)
        return {};
    kit::logWarning(kit::format("File manager: %@ not moved to %@: %@", from, to, error.message()));
    return kit::fail("FileManager", error.value(), error.message());
}
