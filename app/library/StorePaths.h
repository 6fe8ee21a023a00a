#pragma once

#include "app/library/CatalogueItems.h"
#include "app/library/CatalogueTree.h"
#include "app/library/DocumentFolders.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Item records by catalogue key and the absolute paths of documents, thumbnails and folders:
// root + "Documents" or "Thumbnails" + folder path + name, the root following the folder's own
// cloud flag, thumbnail files carrying "_2x" on retina screens. A path is none when the folder is
// absent, the name is empty, or a title or name on the way cannot be a path component: no path
// built here leaves its data root. Thread: the tree's (any for a snapshot, main for the live
// catalogue); both references must outlive this object.
class StorePaths final {
public:
    StorePaths(const DocumentFolders& folders, const CatalogueTree& tree);

    // None for key 0 and for an absent folder.
    std::optional<FolderItem> getFolderFromXMLWithKey(int key) const;
    std::optional<FileItem> getFileFromXMLWithKey(int fileKey, int folderKey) const;

    std::optional<std::string> getFullFilePathWithFileName(std::string_view name, const FolderItem& folder) const;
    std::optional<std::string> getFullPathOfFile(const FileItem& file, const FolderItem& folder) const;
    std::optional<std::string> getFullPathOfFile(const FileItem& file, int folderKey) const;
    std::optional<std::string> getFullThumbnailPathWithFileName(std::string_view name, const FolderItem& folder) const;
    std::optional<std::string> getFullThumbnailPathOfFile(const FileItem& file, const FolderItem& folder) const;
    std::optional<std::string> getFullThumbnailPathOfFile(const FileItem& file, int folderKey) const;
    // The folder's documents directory.
    std::optional<std::string> getFullFolderPath(const FolderItem& folder) const;
    std::optional<std::string> getFullFolderPathWithKey(int key) const;
    // The folder's composed picture, in its parent's thumbnail directory; none for a folder without
    // a picture name or without a parent folder (a root).
    std::optional<std::string> getFullFolderThumbnailImagePath(const FolderItem& folder) const;
    // The folder's own thumbnail directory.
    std::optional<std::string> getFullFolderThumbnailPath(const FolderItem& folder) const;
    std::optional<std::string> getFullFolderThumbnailPathWithKey(int key) const;

    // A document's (or package's) path and a thumbnail's path in a `Folder` element of this tree,
    // for callers walking the tree that stand on the folder already: no lookup by key. None for
    // an element that is no folder.
    std::optional<std::string> getFullFilePathInFolder(std::string_view name, const CatalogueElement& folder) const;
    std::optional<std::string> getFullThumbnailPathInFolder(
        std::string_view name, const CatalogueElement& folder) const;

private:
    // Where a folder's titles lead: what a path needs of the folder.
    struct FolderPlace {
        int key = 0; // for the log
        bool isCloud = false;
        std::vector<std::string> titles;
    };
    std::optional<FolderPlace> placeOf(const FolderItem& folder) const;
    static std::optional<FolderPlace> placeOf(const CatalogueElement& folder);
    std::optional<std::string> underFolder(const char* base, const FolderPlace& place, std::string_view name) const;
    std::optional<std::string> underFolder(const char* base, const FolderItem& folder, std::string_view name) const;
    // A thumbnail's path for a name its callers found not empty.
    std::optional<std::string> thumbnailFile(const FolderPlace& place, std::string_view name) const;
    std::optional<std::string> thumbnailFile(const FolderItem& folder, std::string_view name) const;

    const DocumentFolders& folders;
    const CatalogueTree& tree;
};
