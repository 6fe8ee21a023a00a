#pragma once

#include "kit/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <string>

// One search result, made and filled by the search's worker and then only read on the main thread.
// For a folder or a package `fileKey` is the folder's own key and `folderKey` its parent's (0 for a
// root folder, which has no `folderTitle`); for a document `folderKey` is the folder holding it.
struct FMSearchFilesItem {
    std::int64_t folderKey = 0;
    bool isFolder = false;
    std::optional<kit::Image> thumbnail;
    std::string title;
    std::optional<std::string> modifiedDate; // as stored, "yyyy-MM-dd HH:mm"; none for folders
    std::optional<std::string> folderTitle;
    std::int64_t fileKey = 0;
    std::optional<std::string> filePath; // documents and packages only
};
