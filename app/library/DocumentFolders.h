#pragma once

#include "kit/foundation/Error.h"

#include <optional>
#include <string>
#include <string_view>

// Where the document store keeps its files, and the one place that turns a relative store path
// into an absolute one. Two data roots: the user-data folder (the application-support folder of
// the home: "Files.xml", "Documents", "Thumbnails") and, when the platform offers a cloud
// container, its "Documents" folder. Every relative path is checked component by component, so
// no path built here leaves its root, whatever a title or disk name holds.
// Thread: any once configured (the settings are set before the store is shared).
class DocumentFolders final {
public:
    static constexpr const char* kCatalogueFileName = "Files.xml";
    static constexpr const char* kDocumentsFolderName = "Documents";
    static constexpr const char* kThumbnailsFolderName = "Thumbnails";

    explicit DocumentFolders(std::string userDataFolder);
    // The user-data folder of the current home.
    static DocumentFolders inHome();

    const std::string& userDataFolder() const { return userData; }
    // The cloud container's "Documents" folder, asked anew on every call; none without a container.
    std::optional<std::string> iCloudDataFolder() const;
    // The root a path of an item with the given cloud flag lives under; none for the cloud root
    // when there is no container.
    std::optional<std::string> dataRoot(bool iCloud) const;
    // The root chosen by the store-wide cloud-container switch (naming, listing, folder moves).
    std::optional<std::string> globalDataRoot() const { return dataRoot(iCloud()); }

    // `relative` under the chosen root. None (with a log line) when the root is missing or a
    // component is ".", "..", holds a NUL or is longer than a file name may be; empty components
    // are skipped. An empty `relative` gives the root itself.
    std::optional<std::string> resolve(bool iCloud, std::string_view relative) const;
    // The file name the current screen uses for a stored thumbnail name: "_2x" before the
    // extension on retina screens ("%@%@.%@"), the name unchanged elsewhere.
    std::string thumbnailForScreen(std::string_view path) const;

    // Creates the user-data folder with its "Documents" and "Thumbnails" folders where missing.
    [[nodiscard]] kit::Expected<void> createLayout() const;

    // Whether stored thumbnails carry "_2x" (the screen's scale is 2 or 3).
    bool retinaDisplay() const { return retina; }
    void setRetinaDisplay(bool value) { retina = value; }
    // The store-wide cloud-container switch.
    bool iCloud() const { return cloudContainerMode; }
    void setICloud(bool value) { cloudContainerMode = value; }

private:
    std::string userData;
    bool retina = false;
    bool cloudContainerMode = false;
};
