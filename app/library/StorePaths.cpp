/*
 * Turns a folder and a name into an absolute path in three steps: placeOf reduces a folder item or
 * a tree element to its key, cloud flag and titles, underFolder checks and joins the pieces
 * beneath a base directory, and DocumentFolders resolves the result under the root that the cloud
 * flag selects. The public methods differ in the base they pass, in how they reach the folder and
 * in whether an empty name is accepted. No path is kept between calls, so each one is built from
 * what the tree holds at that moment.
 */
#include "app/library/StorePaths.h"

#include "app/library/StoreNames.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

StorePaths::StorePaths(const DocumentFolders& folders, const CatalogueTree& tree)
    : folders(folders)
    , tree(tree)
{
}

std::optional<FolderItem> StorePaths::getFolderFromXMLWithKey(int key) const
{
    // Key 0 is answered before the tree is asked, so a caller may pass on a key that stands for no
    // folder.
    const auto* element = key == 0 ? nullptr : tree.getFolderByKey(key);
    return element ? getFolderFromXMLElement(*element) : std::nullopt;
}

std::optional<FileItem> StorePaths::getFileFromXMLWithKey(int fileKey, int folderKey) const
{
    // The file is looked up within the given folder, and here a folder key of 0 goes to the tree
    // like any other.
    const auto* element = tree.getFileByKey(fileKey, folderKey);
    return element ? getFileFromXMLElement(*element) : std::nullopt;
}

std::optional<StorePaths::FolderPlace> StorePaths::placeOf(const FolderItem& folder) const
{
    // The titles come from the tree by key, while the cloud flag below is the item's own copy. A
    // title stored in an older item therefore has no effect on the path.
    auto titles = tree.getFolderPathComponents(folder.xmlKey);
    if (!titles)
        return std::nullopt;
    return FolderPlace { folder.xmlKey, folder.isCloud, std::move(*titles) };
}

std::optional<StorePaths::FolderPlace> StorePaths::placeOf(const CatalogueElement& folder)
{
    if (!folder.isFolder())
        return std::nullopt;
    // The titles are read from the element itself, so this overload needs no tree instance and
    // cannot fail once the element is known to be a folder.
    return FolderPlace { folder.intAttribute("key"), isCloudFolder(folder),
        CatalogueTree::folderPathComponents(folder) };
}

std::optional<std::string> StorePaths::underFolder(
    const char* base, const FolderPlace& place, std::string_view name) const
{
    // With base "Documents", titles "Work" and "2024" and name "a.note", this grows to
    // "Documents/Work/2024" and ends as "Documents/Work/2024/a.note". It stays relative until
    // every piece has passed its check.
    std::string relative = base;
    for (const auto& title : place.titles) {
        // A title is one directory: "a/b" must not turn into two.
        if (!isSafeDiskName(title)) {
            kit::logWarning(
                kit::format("Document store: no path for folder %d: its path holds \"%@\"", place.key, title));
            return std::nullopt;
        }
        relative = kit::appendPathComponent(relative, title);
    }
    // An empty name asks for the folder's directory, so it skips the check. Callers that need a
    // file must refuse an empty name themselves.
    if (!name.empty() && !isSafeDiskName(name)) {
        kit::logWarning(kit::format("Document store: no path for the name \"%@\"", xmlSafeText(name)));
        return std::nullopt;
    }
    return folders.resolve(place.isCloud, kit::appendPathComponent(relative, name));
}

std::optional<std::string> StorePaths::underFolder(
    const char* base, const FolderItem& folder, std::string_view name) const
{
    const auto place = placeOf(folder);
    return place ? underFolder(base, *place, name) : std::nullopt;
}

std::optional<std::string> StorePaths::thumbnailFile(const FolderPlace& place, std::string_view name) const
{
    const auto path = underFolder(DocumentFolders::kThumbnailsFolderName, place, name);
    // The screen's variant is derived from the finished path, so the check in underFolder sees the
    // name as the catalogue gives it.
    return path ? std::optional(folders.thumbnailForScreen(*path)) : std::nullopt;
}

std::optional<std::string> StorePaths::thumbnailFile(const FolderItem& folder, std::string_view name) const
{
    // An empty name would otherwise yield the path of the thumbnail directory as if it were a
    // picture.
    const auto place = name.empty() ? std::nullopt : placeOf(folder);
    return place ? thumbnailFile(*place, name) : std::nullopt;
}

std::optional<std::string> StorePaths::getFullFilePathWithFileName(
    std::string_view name, const FolderItem& folder) const
{
    if (name.empty())
        return std::nullopt;
    return underFolder(DocumentFolders::kDocumentsFolderName, folder, name);
}

std::optional<std::string> StorePaths::getFullPathOfFile(const FileItem& file, const FolderItem& folder) const
{
    return getFullFilePathWithFileName(file.filePath, folder);
}

std::optional<std::string> StorePaths::getFullPathOfFile(const FileItem& file, int folderKey) const
{
    // The whole item is fetched because its cloud flag is needed too; placeOf then uses its key to
    // find the titles.
    const auto folder = getFolderFromXMLWithKey(folderKey);
    return folder ? getFullPathOfFile(file, *folder) : std::nullopt;
}

std::optional<std::string> StorePaths::getFullThumbnailPathWithFileName(
    std::string_view name, const FolderItem& folder) const
{
    return thumbnailFile(folder, name);
}

std::optional<std::string> StorePaths::getFullThumbnailPathOfFile(const FileItem& file, const FolderItem& folder) const
{
    return thumbnailFile(folder, file.thumbnailPath);
}

std::optional<std::string> StorePaths::getFullThumbnailPathOfFile(const FileItem& file, int folderKey) const
{
    const auto folder = getFolderFromXMLWithKey(folderKey);
    return folder ? getFullThumbnailPathOfFile(file, *folder) : std::nullopt;
}

std::optional<std::string> StorePaths::getFullFolderPath(const FolderItem& folder) const
{
    return underFolder(DocumentFolders::kDocumentsFolderName, folder, "");
}

std::optional<std::string> StorePaths::getFullFolderPathWithKey(int key) const
{
    const auto folder = getFolderFromXMLWithKey(key);
    return folder ? getFullFolderPath(*folder) : std::nullopt;
}

std::optional<std::string> StorePaths::getFullFolderThumbnailImagePath(const FolderItem& folder) const
{
    if (folder.thumbnailPath.empty())
        return std::nullopt;
    // The picture lies beside the folder, not inside it: for "2024" within "Work" the directory is
    // "Thumbnails/Work". The parent's cloud flag, not the folder's own, therefore selects the
    // root.
    const auto parent = getFolderFromXMLWithKey(tree.getParentKey(folder.xmlKey));
    return parent ? thumbnailFile(*parent, folder.thumbnailPath) : std::nullopt;
}

std::optional<std::string> StorePaths::getFullFolderThumbnailPath(const FolderItem& folder) const
{
    return underFolder(DocumentFolders::kThumbnailsFolderName, folder, "");
}

std::optional<std::string> StorePaths::getFullFolderThumbnailPathWithKey(int key) const
{
    const auto folder = getFolderFromXMLWithKey(key);
    return folder ? getFullFolderThumbnailPath(*folder) : std::nullopt;
}

std::optional<std::string> StorePaths::getFullFilePathInFolder(
    std::string_view name, const CatalogueElement& folder) const
{
    // Testing the name first keeps an empty one from reaching underFolder, which would answer with
    // the directory.
    const auto place = name.empty() ? std::nullopt : placeOf(folder);
    return place ? underFolder(DocumentFolders::kDocumentsFolderName, *place, name) : std::nullopt;
}

std::optional<std::string> StorePaths::getFullThumbnailPathInFolder(
    std::string_view name, const CatalogueElement& folder) const
{
    const auto place = name.empty() ? std::nullopt : placeOf(folder);
    return place ? thumbnailFile(*place, name) : std::nullopt;
}
