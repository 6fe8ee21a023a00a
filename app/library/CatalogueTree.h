#pragma once

#include "app/library/CatalogueElement.h"
#include "kit/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DocumentFolders;

// The read side of the catalogue: lookups by key and by path, folder paths, permissions, counts,
// the next keys and the file-information records, over one tree whose root is the `XML` element.
// Folder keys are unique in the whole tree; file keys only among the documents of one folder; the
// folder key 0 stands for the `XML` element. Every lookup walks the tree depth-first in document
// order (catalogues hold hundreds of entries, so no index is kept).
// Thread: the tree's owner. The live catalogue is main-thread only; a snapshot (an immutable copy
// from `FMXml::snapshot`) may be read on any thread.
class CatalogueTree {
public:
    // Bits of the file-information mask: which keys a record holds.
    enum FileInfoAttribute : int {
        kFilePath = 1, // "filePath": absolute documents directory + "/" + disk name
        kRelativePath = 2, // "relativePath": relative folder path + "/" + disk name
        kTitle = 4, // "title"
        kThumbnailPath = 8, // "thumbnailPath": absolute, for the current screen; "" without one
        kKeys = 16, // "fileKey" and "folderKey"
        kFileSize = 32, // "fileSize"
        kSubfolderThumbnails = 64, // listing only: one "thumbnailPath" record per subfolder met
    };

    explicit CatalogueTree(std::unique_ptr<CatalogueElement> xmlElement);
    CatalogueTree(const CatalogueTree&) = delete;
    CatalogueTree& operator=(const CatalogueTree&) = delete;
    virtual ~CatalogueTree() = default;

    // The `XML` element, for components that walk the tree.
    const CatalogueElement& xmlDocument() const { return *root; }

    // The `Folder` with `key` below `root` (key 0: the `XML` element, whatever `root` is).
    const CatalogueElement* getFolderByKey(int key, const CatalogueElement& below) const;
    const CatalogueElement* getFolderByKey(int key) const { return getFolderByKey(key, *root); }
    // The document `fileKey` directly in folder `folderKey`.
    const CatalogueElement* getFileByKey(int fileKey, int folderKey) const;
    // The parent folder's key; 0 for a top-level folder and for an absent key.
    int getParentKey(int folderKey) const;
    // Whether `otherKey` names an ancestor folder of `folderKey` (the folder itself does not count).
    bool itemWithKeyHasParentWithKey(int folderKey, int otherKey) const;
    // The element at "Local/Kitchen/Plan.qlf": folders by title, documents by disk name, compared
    // case-sensitively with composed and decomposed Unicode forms equal; "/" is the `XML` element.
    const CatalogueElement* getItemAtPath(std::string_view path) const;
    // How two names of items in one folder are the same: as the disk and this catalogue tell them
    // apart (in letter case, either Unicode form of a letter one name), or as the cloud does (in
    // any letter case too).
    enum class NameMatch { caseSensitive, anyCase };
    // The item of `folder` named `name`, a folder by its title and a document by its disk name.
    static const CatalogueElement* getChildNamed(
        const CatalogueElement& folder, std::string_view name, NameMatch match);
    // The keys of the document at such a path; none when no document is there.
    struct DocumentKeys {
        int fileKey = 0;
        int folderKey = 0;
    };
    std::optional<DocumentKeys> getDocumentKeysAtPath(std::string_view path) const;

    std::vector<const CatalogueElement*> getRootNodes() const;
    const CatalogueElement* getRootByTitle(std::string_view title) const;
    const CatalogueElement* getRootByKey(int key) const { return getFolderByKey(key); }
    // The key of the first top-level folder titled "Local", 0 when there is none.
    int getLocalRootKey() const;
    // The "Local" root; the `XML` element when there is none, so callers then see everything.
    const CatalogueElement* getLocalRoot() const { return getRootByKey(getLocalRootKey()); }
    // The top-most folder above `folderKey`; none for a top-level or absent folder.
    const CatalogueElement* getRootForFolderWithKey(int folderKey) const;
    // The folder's permissions with the read-only bit (1) of any ancestor added; 0 when absent.
    int getPermissionsForFolderWithKey(int folderKey) const;
    // Documents below `element`: a document package folder counts as one and is not entered;
    // other folders add their own count only when `recursive`.
    static int getFileCountInFolder(const CatalogueElement& element, bool recursive);

    // "Local/Kitchen/Walls"; "" for key 0; none for an absent key.
    std::optional<std::string> getFolderPath(int folderKey) const;
    // The titles of that path, top-most first; none for an absent key.
    std::optional<std::vector<std::string>> getFolderPathComponents(int folderKey) const;
    // The same for a folder already at hand, read up its parents without a lookup.
    static std::vector<std::string> folderPathComponents(const CatalogueElement& folder);
    // folder path + "/" + name; none for an absent folder.
    std::optional<std::string> getFullPath(int folderKey, std::string_view fileName) const;
    // base + "/" + folder path + "/" + name; none for an absent folder.
    std::optional<std::string> getFullPath(std::string_view base, int folderKey, std::string_view fileName) const;

    // One record per document of the folder's whole subtree (key 0: the whole catalogue), with the
    // keys `attributes` selects, appended to `list`. Directories are absolute under the root of the
    // store-wide cloud switch. Entries whose titles or disk names cannot be a path are left out.
    void getListOfFilesInFolder(int folderKey, int attributes, std::string_view relativePath, kit::Value::Array& list,
        const DocumentFolders& folders) const;
    // The record of one document, its "relativePath" starting with the folder path.
    std::optional<kit::Value> getFileInfo(
        int fileKey, int folderKey, int attributes, const DocumentFolders& folders) const;

    // Whether a document or folder of the catalogue names `thumbnail` as its thumbnail file (stored
    // names carry no "_2x").
    bool holdsThumbnailName(std::string_view thumbnail) const;

    // 1 + the largest folder key below `element` (roots included), and at least `start`.
    static int getNewFolderKey(int start, const CatalogueElement& element);
    // 1 + the largest document key of the folder, at least 1.
    int getFileKeyForFolder(int folderKey) const;

private:
    std::unique_ptr<CatalogueElement> root;
};
