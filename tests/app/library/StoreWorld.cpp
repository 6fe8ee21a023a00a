/*
 * Builds a document store in a temporary home and adds folders and documents to the catalogue and
 * the disk together, so tests of file operations can compare the two sides afterwards. The
 * constructor makes the store, then the operations over it, then the directories of the root
 * folders. The lookups read one item through the store's paths, while the catalogued sets come
 * from a walk over the whole tree. The recording delegate logs additions and removals into one
 * list.
 */
#include "tests/app/library/StoreWorld.h"

#include "kit/foundation/Text.h"
#include "tests/support/Files.h"

#include <functional>

namespace fs = std::filesystem;

namespace test {

// The folder comes before the file in the text, the reverse of the argument order: fileAdded(7, 2,
// 3, 1) gives "added 2/7 from 1/3", file 7 in folder 2 made from file 3 in folder 1.
void RecordingOperationsDelegate::fileAdded(int fileKey, int folderKey, int sourceKey, int sourceFolderKey)
{
    changes.push_back(kit::format("added %d/%d from %d/%d", folderKey, fileKey, sourceFolderKey, sourceKey));
}

// Shares the list with the additions, so a test also sees which of the two was told first.
void RecordingOperationsDelegate::fileRemoved(int fileKey, int folderKey)
{
    changes.push_back(kit::format("removed %d/%d", folderKey, fileKey));
}

StoreWorld::StoreWorld()
{
    // The temporary home is a member, so it already exists when this body asks for the folders in
    // the home.
    auto created = DocumentStore::create(DocumentFolders::inHome(), {});
    if (created)
        store = std::move(*created);
    operations = std::make_unique<StoreOperations>(*store, told);
    local = tree().getLocalRootKey();
    // pathsOnDisk iterates "Documents" with the throwing iterator, so that directory has to be
    // there even before a test adds anything.
    for (const auto* root : tree().getRootNodes())
        makeDirectories(root->intAttribute("key"));
    operations->setOpenFolderKey(local);
}

// The key must already be in the catalogue, because the path is looked up there and dereferenced
// at once. Missing parents are created on the way and existing directories are left as they are.
void StoreWorld::makeDirectories(int folderKey)
{
    const auto path = *tree().getFolderPath(folderKey);
    fs::create_directories(fs::path(store->folders().userDataFolder()) / "Documents" / path);
    fs::create_directories(fs::path(store->folders().userDataFolder()) / "Thumbnails" / path);
}

int StoreWorld::addFolder(int parentKey, const std::string& title, const std::string& password)
{
    // The insert has to come first, since makeDirectories finds the path by the new key. An empty
    // password gives password type 0, any other gives 2.
    const int key = tree().insertFolderToFolder(
        parentKey, { .title = title, .password = password, .passwordType = password.empty() ? 0 : 2 }, 1000);
    makeDirectories(key);
    return key;
}

int StoreWorld::addDocument(int folderKey, const std::string& title, std::string bytes, const std::string& note)
{
    // The name is asked for before the document is added, because it is stored in the new entry
    // and used again for the picture on disk.
    const auto thumbnail = tree().getThumbnailFileName(folderKey);
    const auto key = tree().addFileToFolder(folderKey,
        { .title = title,
            .file = title + ".qlf",
            .fileSize = bytes.size(),
            .thumbnail = thumbnail,
            .note = note,
            .koofrHash = "hash-" + title });
    const auto root = fs::path(store->folders().userDataFolder());
    const auto path = *tree().getFolderPath(folderKey);
    // With the title "plan" and no bytes, "plan.qlf" holds "bytes of plan". Documents with
    // different titles therefore differ in content and can be recognised after a copy or move.
    writeFile(root / "Documents" / path / (title + ".qlf"), bytes.empty() ? "bytes of " + title : bytes);
    writeFile(root / "Thumbnails" / path / thumbnail, "picture of " + title);
    return key;
}

// An unknown key gives a default item instead of a failure, so a test can check that a document is
// gone by looking at the fields.
FileItem StoreWorld::file(int fileKey, int folderKey) const
{
    return store->paths().getFileFromXMLWithKey(fileKey, folderKey).value_or(FileItem {});
}

FolderItem StoreWorld::folder(int key) const
{
    return store->paths().getFolderFromXMLWithKey(key).value_or(FolderItem {});
}

std::string StoreWorld::bytesOf(int fileKey, int folderKey) const
{
    const auto path = store->paths().getFullPathOfFile(file(fileKey, folderKey), folderKey);
    return path ? readFile(*path) : std::string();
}

// Lists one level only, subfolders and documents alike. An unknown folder gives an empty list,
// just as an empty folder does.
std::vector<std::string> StoreWorld::titlesIn(int folderKey) const
{
    std::vector<std::string> titles;
    if (const auto* folder = store->getXMLTree().getFolderByKey(folderKey))
        for (std::size_t index = 0; index < folder->childCount(); ++index)
            titles.push_back(folder->child(index).attribute("title"));
    return titles;
}

bool StoreWorld::hasThumbnailFile(int fileKey, int folderKey) const
{
    const auto item = file(fileKey, folderKey);
    const auto path = store->paths().getFullThumbnailPathOfFile(item, folderKey);
    // An entry without a thumbnail name counts as having no thumbnail, whatever path was built for
    // it.
    return !item.thumbnailPath.empty() && path && fs::is_regular_file(*path);
}

fs::path StoreWorld::documentsFolder() const
{
    return fs::path(store->folders().userDataFolder()) / "Documents";
}

namespace {

    // Calls `visit(folder key, folder path, element)` for every document and folder below the roots.
    void walk(const CatalogueElement& folder, const std::string& path,
        const std::function<void(const CatalogueElement&, const std::string&, int)>& visit)
    {
        for (std::size_t index = 0; index < folder.childCount(); ++index) {
            const auto& child = folder.child(index);
            // The first level gets no leading slash, so paths read "Folder/Sub" and can be joined
            // to the documents folder or compared with relative paths from disk.
            const auto childPath = path.empty() ? child.attribute("title") : path + "/" + child.attribute("title");
            if (child.isFolder()) {
                // A folder is visited before its contents, and its title serves as its directory
                // name. Documents go by their "file" attribute instead, which carries the
                // extension.
                visit(child, childPath, folder.intAttribute("key"));
                walk(child, childPath, visit);
            } else {
                visit(child, path + "/" + child.attribute("file"), folder.intAttribute("key"));
            }
        }
    }

} // namespace

// A multiset keeps duplicates, so two documents with equal bytes count twice and a lost copy
// shows.
std::multiset<std::string> StoreWorld::cataloguedBytes() const
{
    std::multiset<std::string> bytes;
    walk(store->getXMLTree().xmlDocument(), "", [&](const CatalogueElement& element, const std::string& path, int) {
        if (!element.isFolder())
            bytes.insert(
                fs::is_regular_file(documentsFolder() / path) ? readFile(documentsFolder() / path) : "<missing>");
    });
    return bytes;
}

std::set<std::string> StoreWorld::cataloguedPaths() const
{
    std::set<std::string> paths;
    walk(store->getXMLTree().xmlDocument(), "",
        [&](const CatalogueElement&, const std::string& path, int) { paths.insert(path); });
    return paths;
}

// Paths are relative to "Documents" and include directories, the same form as cataloguedPaths. An
// orphan on disk or an entry without its file shows up as a difference between the two sets.
std::set<std::string> StoreWorld::pathsOnDisk() const
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(documentsFolder()))
        paths.insert(fs::relative(entry.path(), documentsFolder()).string());
    return paths;
}

} // namespace test
