#pragma once

#include "app/library/CatalogueItems.h"

#include <optional>
#include <string>

// One wish for a thumbnail, queued on the file manager screen until its worker takes it. A
// document request carries the document's record (`file`) and its folder (`sourceFolder`, or only
// `sourceFolderKey`); a folder request the folder's record (`folder`) or only its key
// (`folderKey`). Records, not item views: the worker runs off the main thread and finds the tiles
// on screen by key when it has a picture for them. Thread: any (value).
struct ThumbnailRequest {
    // Identity: an equal key arriving while one waits is dropped. "file%d,folder%d", formatted
    // from -1 and the folder key for a folder.
    std::string key;
    std::optional<FileItem> file;
    std::optional<FolderItem> folder;
    std::optional<FolderItem> sourceFolder;
    std::optional<int> sourceFolderKey;
    std::optional<int> folderKey;
    // How many of the folder's first children get requests of their own; negative means all.
    int maxFilesInFolder = 0;
    // How many levels of sub-folders below also get folder requests.
    int numLevels = 0;
    // Compose even when the folder's picture exists.
    bool overwrite = false;
    bool withOverlay = false;

    static std::string keyFor(int fileKey, int folderKey);
    // A folder request by key: what the worker appends for a folder whose child changed.
    static ThumbnailRequest forFolderKey(int folderKey, int maxFilesInFolder, int numLevels, bool overwrite);
};
