/*
 * Turns relative store paths into absolute ones under one of two roots, the user-data folder or
 * the cloud container's folder. dataRoot picks the root from a cloud flag, and resolve builds on
 * it one component at a time, giving up on the first name that isSafeDiskName refuses.
 * createLayout makes the folders of the user-data root and none in the cloud container.
 */
#include "app/library/DocumentFolders.h"

#include "app/library/StoreNames.h"
#include "kit/devices/CloudContainer.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <filesystem>
#include <system_error>

DocumentFolders::DocumentFolders(std::string userDataFolder)
    : userData(std::move(userDataFolder))
{
}

DocumentFolders DocumentFolders::inHome()
{
    return DocumentFolders(kit::applicationSupportFolder());
}

std::optional<std::string> DocumentFolders::iCloudDataFolder() const
{
    const auto container = kit::ubiquityContainerFolder();
    if (!container)
        return std::nullopt;
    return kit::appendPathComponent(*container, kDocumentsFolderName);
}

std::optional<std::string> DocumentFolders::dataRoot(bool iCloud) const
{
    if (iCloud)
        return iCloudDataFolder();
    return userData;
}

std::optional<std::string> DocumentFolders::resolve(bool iCloud, std::string_view relative) const
{
    auto path = dataRoot(iCloud);
    if (!path) {
        kit::logWarning(kit::format("Document store: no cloud container for %@", relative));
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        // Without a further slash find gives npos, which min turns into the length, so the last
        // component is cut there and start then passes the end. Local//Plan.qlf yields Local, an
        // empty part that is skipped, and Plan.qlf.
        const auto end = std::min(relative.find('/', start), relative.size());
        const auto component = relative.substr(start, end - start);
        if (!component.empty()) {
            if (!isSafeDiskName(component)) {
                kit::logWarning(
                    kit::format("Document store: refused a path leaving its root: %@", xmlSafeText(relative)));
                return std::nullopt;
            }
            *path = kit::appendPathComponent(*path, component);
        }
        start = end + 1;
    }
    return path;
}

std::string DocumentFolders::thumbnailForScreen(std::string_view path) const
{
    if (!retina)
        return std::string(path);
    // On a retina screen Local/a.png becomes Local/a_2x.png.
    return kit::format("%@%@.%@", kit::deletingPathExtension(path), "_2x", kit::pathExtension(path));
}

kit::Expected<void> DocumentFolders::createLayout() const
{
    // The empty name stands for the user-data folder itself. create_directories reports no error
    // for a folder that exists, so this can run at each start.
    for (const char* folder : { "", kDocumentsFolderName, kThumbnailsFolderName }) {
        std::error_code error;
        const auto path = kit::appendPathComponent(userData, folder);
        std::filesystem::create_directories(path, error);
        if (error)
            return kit::fail(
                "DocumentStore", error.value(), kit::format("cannot create %@: %@", path, error.message()));
    }
    return {};
}
