#pragma once

#include "app/library/FMXml.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The catalogue of the older layout, which the version migration builds from the oldest one before
// turning it into the current layout. Folders sit directly under the `XML` element (no roots, no
// permissions), so a top-level folder's path on disk is its title. It shares the tree, format,
// name checks and document operations of FMXml, has no delegate and differs only in how a free
// document name is found. Thread: the thread that made it.
class FMXml500 final : public FMXml {
public:
    // The empty catalogue of this layout, as stored: the `XML` element with no folders.
    static constexpr const char* kEmptyCatalogue = "<XML version=\"2.00\"></XML>";

    // Parses catalogue bytes; absent or unreadable bytes give the empty catalogue. `folders` must
    // outlive the catalogue.
    static std::unique_ptr<FMXml500> initWithData(
        std::optional<std::span<const std::uint8_t>> bytes, const DocumentFolders& folders);
    FMXml500(std::unique_ptr<CatalogueElement> xmlElement, const DocumentFolders& folders);

    // Appends a top-level folder with the next folder key; its key, or 0 when the title or the
    // thumbnail name cannot be a directory or file name.
    int addFolder(std::string_view title, int color, std::optional<std::string_view> thumbnail, bool iCloud,
        std::optional<std::string_view> password, int passwordType);

    // As FMXml's, except that an empty name (or one that is only an extension) is the localised
    // "Project" with the extension "qlf", and only a last word that reads as a count of at least 1
    // is left out of the base ("Kitchen 3" → "Kitchen"; "Kitchen 0" and "Kitchen Plan" stay whole).
    std::optional<std::string> getAvailableFileNameInsideFolder(
        int folderKey, std::string_view name, std::span<const std::string> planned = {}) const override;
};
