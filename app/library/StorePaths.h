#pragma once

#include "app/library/CatalogueItems.h"
#include "app/library/CatalogueTree.h"
#include "app/library/DocumentFolders.h"

#include <optional>
#include <string>
#include <string_view>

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

private:
    std::optional<std::string> underFolder(const char* base, const FolderItem& folder, std::string_view name) const;
    std::optional<std::string> thumbnailFile(const FolderItem& folder, std::string_view name) const;

    const DocumentFolders& folders;
    const CatalogueTree& tree;
};
