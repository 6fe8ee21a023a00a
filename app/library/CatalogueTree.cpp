/*
 * Answers questions about one catalogue tree by walking its elements, without changing them. Key
 * lookups go down depth-first from the root, path lookups go down one name at a time, and folder
 * paths are read upwards through the parents. Most methods start from getFolderByKey, where key 0
 * gives the root element; that element is not a folder, and the upward walks use this to know
 * where to stop. Listings first resolve a folder's absolute directories, then carry them along
 * while descending and build one record per document. Returned pointers refer into the tree and
 * live no longer than their elements.
 */
#include "app/library/CatalogueTree.h"

#include "app/library/DocumentFolders.h"
#include "app/library/StoreNames.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>

namespace {

// The one permission bit that passes from a folder to everything below it.
constexpr int kReadOnly = 1;

// The parent of a top-level folder is the XML element, which is not a folder; an element without a
// parent counts as top-level too.
bool isTopLevel(const CatalogueElement& folder)
{
    return !folder.parent() || !folder.parent()->isFolder();
}

// State of one walk of getListOfFilesInFolder.
struct ListingPaths {
    // Absolute directories of the folder being listed, in the documents and the thumbnail tree.
    std::string documents;
    std::string thumbnails;
    // Path of that folder as the caller wants it reported; empty means records start at the disk
    // name.
    std::string relative;
};

} // namespace

CatalogueTree::CatalogueTree(std::unique_ptr<CatalogueElement> xmlElement)
    : root(std::move(xmlElement))
{
}

// Tests each folder before its contents, so the first in document order wins if a key occurs
// twice. The element `below` itself is not tested, only what lies beneath it.
const CatalogueElement* CatalogueTree::getFolderByKey(int key, const CatalogueElement& below) const
{
    // Key 0 is answered before the search, so it gives the root element even if `below` is some
    // other folder.
    if (key == 0)
        return root.get();
    for (std::size_t index = 0; index < below.childCount(); ++index) {
        const auto& child = below.child(index);
        if (!child.isFolder())
            continue;
        if (child.intAttribute("key") == key)
            return &child;
        if (const auto* found = getFolderByKey(key, child))
            return found;
    }
    return nullptr;
}

// Looks only at direct children, since another folder may use the same file key. With folder key 0
// it searches the documents that sit directly in the XML element.
const CatalogueElement* CatalogueTree::getFileByKey(int fileKey, int folderKey) const
{
    const auto* folder = getFolderByKey(folderKey);
    if (!folder)
        return nullptr;
    for (std::size_t index = 0; index < folder->childCount(); ++index) {
        const auto& child = folder->child(index);
        if (child.name() == "File" && child.intAttribute("key") == fileKey)
            return &child;
    }
    return nullptr;
}

// The result 0 covers three cases: key 0 itself, an absent folder and a top-level folder. Callers
// that must tell them apart need getFolderByKey.
int CatalogueTree::getParentKey(int folderKey) const
{
    const auto* folder = folderKey == 0 ? nullptr : getFolderByKey(folderKey);
    if (!folder || isTopLevel(*folder))
        return 0;
    return folder->parent()->intAttribute("key");
}

bool CatalogueTree::itemWithKeyHasParentWithKey(int folderKey, int otherKey) const
{
    const auto* folder = folderKey == 0 ? nullptr : getFolderByKey(folderKey);
    // Starts at the parent, so a folder is not its own ancestor, and ends before the XML element,
    // whose place in the tree is therefore not reported as an ancestor.
    for (const auto* ancestor = folder ? folder->parent() : nullptr; ancestor && ancestor->isFolder();
         ancestor = ancestor->parent()) {
        if (ancestor->intAttribute("key") == otherKey)
            return true;
    }
    return false;
}

const CatalogueElement* CatalogueTree::getItemAtPath(std::string_view path) const
{
    const CatalogueElement* current = root.get();
    std::size_t start = 0;
    while (start < path.size()) {
        // Without a further slash, find gives npos and the minimum turns it into the path's
        // length. For "Local/Kitchen" the parts end at 5 and 13; start then becomes 14 and the
        // loop ends.
        const auto end = std::min(path.find('/', start), path.size());
        const auto part = path.substr(start, end - start);
        start = end + 1;
        // Leading, trailing and doubled slashes give empty parts, which are skipped:
        // "/Local//Kitchen/" finds the same element as "Local/Kitchen".
        if (part.empty())
            continue;
        current = getChildNamed(*current, part, NameMatch::caseSensitive);
        if (!current)
            return nullptr;
    }
    return current;
}

const CatalogueElement* CatalogueTree::getChildNamed(
    const CatalogueElement& folder, std::string_view name, NameMatch match)
{
    // One function brings both sides into the same form, so the wanted name is converted once and
    // each child's name as it is met.
    const auto form = match == NameMatch::anyCase ? caselessComposedText : composedText;
    const std::string wanted = form(name);
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        // Folders and documents share one set of names here; if a folder's title equals a
        // document's disk name, the one that comes first is returned.
        if (form(child.attribute(child.isFolder() ? "title" : "file")) == wanted)
            return &child;
    }
    return nullptr;
}

// Looks up the document and, with the last component cut off, its folder: "Local/Kitchen/Plan.qlf"
// and "Local/Kitchen". A document directly in the XML element gives none, because that element is
// not a folder.
std::optional<CatalogueTree::DocumentKeys> CatalogueTree::getDocumentKeysAtPath(std::string_view path) const
{
    const auto* file = getItemAtPath(path);
    const auto* folder = getItemAtPath(kit::deletingLastPathComponent(path));
    if (!file || !folder || file->isFolder() || !folder->isFolder())
        return std::nullopt;
    return DocumentKeys { file->intAttribute("key"), folder->intAttribute("key") };
}

// Needs the "YES" flag, so a top-level folder without it is not among the roots; getLocalRootKey,
// in contrast, goes by the title alone.
std::vector<const CatalogueElement*> CatalogueTree::getRootNodes() const
{
    std::vector<const CatalogueElement*> roots;
    for (std::size_t index = 0; index < root->childCount(); ++index) {
        const auto& child = root->child(index);
        if (child.isFolder() && child.attribute("isRoot") == "YES")
            roots.push_back(&child);
    }
    return roots;
}

const CatalogueElement* CatalogueTree::getRootByTitle(std::string_view title) const
{
    for (const auto* folder : getRootNodes()) {
        // Compared byte for byte, without the Unicode forms that getChildNamed treats as equal.
        if (folder->attribute("title") == title)
            return folder;
    }
    return nullptr;
}

int CatalogueTree::getLocalRootKey() const
{
    for (std::size_t index = 0; index < root->childCount(); ++index) {
        const auto& child = root->child(index);
        if (child.isFolder() && child.attribute("title") == "Local")
            return child.intAttribute("key");
    }
    return 0;
}

// Climbs from the parent until the next step would leave the folders. For "Local/Kitchen/Walls" it
// returns "Local"; for "Local" itself it returns null.
const CatalogueElement* CatalogueTree::getRootForFolderWithKey(int folderKey) const
{
    const auto* folder = folderKey == 0 ? nullptr : getFolderByKey(folderKey);
    if (!folder || isTopLevel(*folder))
        return nullptr;
    const auto* top = folder->parent();
    while (!isTopLevel(*top))
        top = top->parent();
    return top;
}

// The folder's own bits are kept whole, but ancestors add only the read-only bit. A folder with 2
// below one with 3 gives 3; a folder with 0 below one with 2 stays 0.
int CatalogueTree::getPermissionsForFolderWithKey(int folderKey) const
{
    const auto* folder = folderKey == 0 ? nullptr : getFolderByKey(folderKey);
    if (!folder)
        return 0;
    int permissions = folder->intAttribute("permissions");
    for (const auto* ancestor = folder->parent(); ancestor && ancestor->isFolder(); ancestor = ancestor->parent()) {
        if (ancestor->intAttribute("permissions") & kReadOnly)
            permissions |= kReadOnly;
    }
    return permissions;
}

// Whether a folder is a package is decided by its title. Two documents, one package and a plain
// folder with three documents count as 3, or as 6 when recursive.
int CatalogueTree::getFileCountInFolder(const CatalogueElement& element, bool recursive)
{
    int count = 0;
    for (std::size_t index = 0; index < element.childCount(); ++index) {
        const auto& child = element.child(index);
        if (!child.isFolder() || isPackageFromName(child.attribute("title")))
            ++count;
        else if (recursive)
            count += getFileCountInFolder(child, true);
    }
    return count;
}

bool CatalogueTree::holdsThumbnailName(std::string_view thumbnail) const
{
    // A lambda has no name for itself inside its body, so it receives itself as the first argument
    // in order to recurse.
    const auto holds = [thumbnail](const auto& self, const CatalogueElement& element) -> bool {
        for (std::size_t index = 0; index < element.childCount(); ++index) {
            const auto& child = element.child(index);
            if (child.attribute("thumbnail") == thumbnail || (child.isFolder() && self(self, child)))
                return true;
        }
        return false;
    };
    // An empty name must be refused first: entries without a thumbnail have an empty attribute and
    // would all match it.
    return !thumbnail.empty() && holds(holds, *root);
}

// An absent key gives none, while key 0 gives an empty list; callers rely on the difference.
std::optional<std::vector<std::string>> CatalogueTree::getFolderPathComponents(int folderKey) const
{
    const auto* folder = getFolderByKey(folderKey);
    if (!folder)
        return std::nullopt;
    return folderPathComponents(*folder);
}

std::vector<std::string> CatalogueTree::folderPathComponents(const CatalogueElement& folder)
{
    std::vector<std::string> titles;
    // Collected from the folder upwards and stopped at the XML element, so the titles come out in
    // reverse and are turned round below.
    for (const auto* element = &folder; element && element->isFolder(); element = element->parent())
        titles.push_back(element->attribute("title"));
    std::reverse(titles.begin(), titles.end());
    return titles;
}

std::optional<std::string> CatalogueTree::getFolderPath(int folderKey) const
{
    const auto titles = getFolderPathComponents(folderKey);
    if (!titles)
        return std::nullopt;
    std::string path;
    // The first title is taken alone, which keeps a slash from the front: "Local", then
    // "Local/Kitchen".
    for (const auto& title : *titles)
        path = path.empty() ? title : kit::format("%@/%@", path, title);
    return path;
}

// The name is only joined on, not looked up, so the path may be that of a document the catalogue
// does not hold.
std::optional<std::string> CatalogueTree::getFullPath(int folderKey, std::string_view fileName) const
{
    const auto folderPath = getFolderPath(folderKey);
    if (!folderPath)
        return std::nullopt;
    return kit::format("%@/%@", *folderPath, fileName);
}

// The repair uses this form with the thumbnail folder as base and a picture's name in place of a
// document's.
std::optional<std::string> CatalogueTree::getFullPath(
    std::string_view base, int folderKey, std::string_view fileName) const
{
    const auto folderPath = getFolderPath(folderKey);
    if (!folderPath)
        return std::nullopt;
    return kit::format("%@/%@/%@", base, *folderPath, fileName);
}

namespace {

// Builds the record of one document from the directories of the folder that holds it. Each bit
// adds its own keys, so a caller finds only what it asked for; the subfolder bit has no effect
// here.
kit::Value fileRecord(const CatalogueElement& file, int folderKey, int attributes, const ListingPaths& paths,
    const DocumentFolders& folders)
{
    const auto& diskName = file.attribute("file");
    kit::Value::Dictionary record;
    if (attributes & CatalogueTree::kFilePath)
        record["filePath"] = kit::appendPathComponent(paths.documents, diskName);
    if (attributes & CatalogueTree::kRelativePath)
        record["relativePath"] = paths.relative.empty() ? diskName : paths.relative + "/" + diskName;
    if (attributes & CatalogueTree::kTitle)
        record["title"] = file.attribute("title");
    if (attributes & CatalogueTree::kThumbnailPath) {
        const auto& thumbnail = file.attribute("thumbnail");
        // An empty name is not joined on, since the result would then point to the thumbnail
        // directory instead of a picture.
        record["thumbnailPath"] = thumbnail.empty()
            ? std::string()
            : folders.thumbnailForScreen(kit::appendPathComponent(paths.thumbnails, thumbnail));
    }
    if (attributes & CatalogueTree::kKeys) {
        record["fileKey"] = file.intAttribute("key");
        record["folderKey"] = folderKey;
    }
    // A document without a stored size is reported as 0, so this record cannot tell an unknown
    // size from an empty file.
    if (attributes & CatalogueTree::kFileSize)
        record["fileSize"] = static_cast<std::int64_t>(file.uint64Attribute("fileSize").value_or(0));
    return kit::Value(std::move(record));
}

// Returns new paths and leaves the caller's as they are, so the next sibling starts again from the
// right folder. With relative "Walls" and title "East" the new relative path is "Walls/East".
ListingPaths descend(const ListingPaths& paths, std::string_view title)
{
    return { kit::appendPathComponent(paths.documents, title), kit::appendPathComponent(paths.thumbnails, title),
        paths.relative.empty() ? std::string(title) : paths.relative + "/" + std::string(title) };
}

void listFolder(const CatalogueElement& folder, int attributes, const ListingPaths& paths, kit::Value::Array& list,
    const DocumentFolders& folders)
{
    const int folderKey = folder.isFolder() ? folder.intAttribute("key") : 0;
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        const auto& name = child.attribute(child.isFolder() ? "title" : "file");
        // Tested before the name becomes part of any path. For a folder this leaves out the whole
        // subtree, as nothing below it could be given a path either.
        if (!isSafeDiskName(name)) {
            kit::logWarning(kit::format("Catalogue: left out an entry whose name cannot be a path: %@", name));
            continue;
        }
        if (!child.isFolder()) {
            list.push_back(fileRecord(child, folderKey, attributes, paths, folders));
            continue;
        }
        // Uses the paths of the folder being listed, not the descended ones, because a subfolder's
        // picture lies beside the subfolder's own thumbnail directory. Its record comes before
        // those of its contents.
        if (attributes & CatalogueTree::kSubfolderThumbnails) {
            const auto thumbnail = kit::appendPathComponent(paths.thumbnails, child.attribute("thumbnail"));
            kit::Value::Dictionary record;
            record["thumbnailPath"] = folders.thumbnailForScreen(thumbnail);
            list.emplace_back(std::move(record));
        }
        listFolder(child, attributes, descend(paths, name), list, folders);
    }
}

// The absolute directories of a folder under the store-wide root; none when a title of its path
// cannot be a path component.
std::optional<ListingPaths> folderPaths(
    const std::vector<std::string>& titles, std::string_view relativePath, const DocumentFolders& folders)
{
    std::string folderPath;
    for (const auto& title : titles)
        folderPath = kit::appendPathComponent(folderPath, title);
    // Read once, so that documents and thumbnails are resolved under the same root.
    const bool iCloud = folders.iCloud();
    auto documents
        = folders.resolve(iCloud, kit::appendPathComponent(DocumentFolders::kDocumentsFolderName, folderPath));
    auto thumbnails
        = folders.resolve(iCloud, kit::appendPathComponent(DocumentFolders::kThumbnailsFolderName, folderPath));
    if (!documents || !thumbnails)
        return std::nullopt;
    return ListingPaths { std::move(*documents), std::move(*thumbnails), std::string(relativePath) };
}

} // namespace

// Records are appended, so what the list already holds stays; an absent folder or a path that
// cannot be resolved adds nothing. For "Local/Kitchen" with an empty relativePath, a document in
// its subfolder is reported as "Walls/Plan.qlf".
void CatalogueTree::getListOfFilesInFolder(int folderKey, int attributes, std::string_view relativePath,
    kit::Value::Array& list, const DocumentFolders& folders) const
{
    const auto* folder = getFolderByKey(folderKey);
    const auto titles = getFolderPathComponents(folderKey);
    if (!folder || !titles)
        return;
    if (const auto paths = folderPaths(*titles, relativePath, folders))
        listFolder(*folder, attributes, *paths, list, folders);
}

std::optional<kit::Value> CatalogueTree::getFileInfo(
    int fileKey, int folderKey, int attributes, const DocumentFolders& folders) const
{
    const auto* file = getFileByKey(fileKey, folderKey);
    const auto titles = getFolderPathComponents(folderKey);
    if (!file || !titles || !isSafeDiskName(file->attribute("file")))
        return std::nullopt;
    // Passed on as the relative path, so a single record gives "Local/Kitchen/Plan.qlf" whereas a
    // listing starts from whatever its caller chose.
    const auto folderPath = getFolderPath(folderKey).value_or("");
    const auto paths = folderPaths(*titles, folderPath, folders);
    if (!paths)
        return std::nullopt;
    return fileRecord(*file, folderKey, attributes, *paths, folders);
}

// Goes through the whole subtree because folder keys must be unique across the tree. With start 1
// and folders 3 and 7, in whatever nesting, the result is 8.
int CatalogueTree::getNewFolderKey(int start, const CatalogueElement& element)
{
    int next = std::max(start, 1);
    for (std::size_t index = 0; index < element.childCount(); ++index) {
        const auto& child = element.child(index);
        if (!child.isFolder())
            continue;
        const int key = child.intAttribute("key");
        // Adding 1 to the largest int would overflow, so a folder with that key does not raise the
        // result.
        if (key < INT32_MAX)
            next = std::max(next, key + 1);
        // The value reached so far is handed down as the new start, so the deeper call cannot
        // return less.
        next = std::max(next, getNewFolderKey(next, child));
    }
    return next;
}

// Ignores subfolders, whose keys are numbered separately. Documents 1 and 4 give 5; an empty or
// absent folder gives 1. Nothing remembers past keys, so once the document with the largest key is
// removed its number can be handed out again.
int CatalogueTree::getFileKeyForFolder(int folderKey) const
{
    const auto* folder = getFolderByKey(folderKey);
    int next = 1;
    for (std::size_t index = 0; folder && index < folder->childCount(); ++index) {
        const auto& child = folder->child(index);
        const int key = child.intAttribute("key");
        if (!child.isFolder() && key < INT32_MAX)
            next = std::max(next, key + 1);
    }
    return next;
}
