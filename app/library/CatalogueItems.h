#pragma once

#include "app/library/CatalogueElement.h"

#include <cstdint>
#include <optional>
#include <string>

// The records the store makes from catalogue elements: plain values with the fields a folder or
// document item shows. They are snapshots (changing one does not change the catalogue) and carry
// no view: the screen builds its item views from them on the main thread, or updates the view it
// already shows. Any thread may make them from a catalogue snapshot.

struct FolderItem {
    int xmlKey = 0;
    std::string title;
    int titleBGColor = 0;
    std::string thumbnailPath; // a file name, not a path
    bool isCloud = false;
    std::string password;
    int passwordType = 0;
    int numSubItems = 0; // documents directly inside, a package folder counting as one
    bool isRoot = false;
    int permissions = 0; // 1 read-only, 2 not synchronised

    bool operator==(const FolderItem&) const = default;
};

struct FileItem {
    int xmlKey = 0;
    std::string title;
    int titleBGColor = 0;
    std::string filePath; // the disk name, not a path
    std::string modifiedDate; // "yyyy-MM-dd HH:mm"
    std::optional<std::uint64_t> fileSize; // set only when the catalogue holds one
    std::string thumbnailPath; // a file name, without "_2x"
    std::string note;
    int curlAngle = 0; // 0: not set
    std::string customData;
    std::string koofrHash;

    bool operator==(const FileItem&) const = default;
};

// None unless `element` is a `Folder`.
std::optional<FolderItem> getFolderFromXMLElement(const CatalogueElement& element);
// A folder record's `isCloud`, read alone.
bool isCloudFolder(const CatalogueElement& element);
// None unless `element` is a `File`.
std::optional<FileItem> getFileFromXMLElement(const CatalogueElement& element);
