/*
 * Compares a catalogue snapshot with the files below the user-data folder and turns the
 * differences into lists of missing and new entries, which a second step applies to the live
 * catalogue. The survey changes nothing; apply checks each finding again against both catalogue
 * and disk, because either may have moved on in between. Findings are carried by key and by path,
 * never by element pointer, so they do not depend on the snapshot's lifetime. A third, separate
 * pass gathers the thumbnail paths the snapshot names and deletes files and directories that have
 * no counterpart. Name comparisons go through composed text, while paths used on disk keep the
 * disk's spelling.
 */
#include "app/library/CatalogueRepair.h"

#include "app/library/FMFileManager.h"
#include "app/library/FMXml.h"
#include "app/library/StoreNames.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The two trees mirror each other: a folder's path is the same below both, which lets
// deleteGhostThumbnails test a thumbnail directory by looking for its twin here.
constexpr const char* kDocuments = DocumentFolders::kDocumentsFolderName;
constexpr const char* kThumbnails = DocumentFolders::kThumbnailsFolderName;

// The repair works on the user-data folder alone, whatever the store-wide cloud switch says.
DocumentFolders userDataOnly(const DocumentFolders& folders)
{
    DocumentFolders local(folders.userDataFolder());
    // Carried over because the thumbnail paths are chosen for the screen: with another setting the
    // listed paths would not match the files being kept.
    local.setRetinaDisplay(folders.retinaDisplay());
    return local;
}

// Goes by the flag, not by the position: a top-level folder without "YES" is treated as an
// ordinary folder, and findGhosts may drop it.
bool isRoot(const CatalogueElement& folder)
{
    return folder.attribute("isRoot") == "YES";
}

// Anything at the path counts, a link as itself: a link is never taken for a missing entry.
bool existsAt(const fs::path& path)
{
    // The status of the link itself is asked for, so a link whose target is gone still exists
    // here.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Whether `relative` names something beneath `base`, each component matching a name on disk in
// either Unicode form: the catalogue may hold "é" composed where the disk has it decomposed.
bool existsCanonically(const fs::path& base, const std::string& relative)
{
    // Grows by one component at a time and always holds the disk's own spelling, so a directory
    // found in the other Unicode form is the one searched for the next component.
    fs::path path = base;
    for (const auto& component : fs::path(relative)) {
        if (existsAt(path / component)) {
            path /= component;
            continue;
        }
        // The exact spelling failed, so the directory is listed and each name compared in composed
        // form. This costs a listing, which is why the direct test comes first.
        const auto wanted = composedText(component.string());
        std::error_code error;
        fs::directory_iterator it(path, error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error))
            if (composedText(it->path().filename().string()) == wanted)
                break;
        // Reaching the end means no name matched. An error, such as a path that is not a
        // directory, gives the same answer.
        if (error || it == fs::directory_iterator())
            return false;
        path = it->path();
    }
    return true;
}

// Walks the catalogue, not the disk, and records entries whose path is missing. Called first on
// the XML element, with an empty path, then on itself for each folder that is present. A missing
// folder is recorded once and not entered, since removing it takes its contents along.
void findGhosts(const CatalogueElement& folder, const std::string& path, int localKey, const fs::path& documents,
    std::vector<CatalogueRepair::Drop>& drops)
{
    // A document's key is unique only inside its folder, so each drop needs the holder's key too;
    // 0 stands for the XML element.
    const int folderKey = folder.isFolder() ? folder.intAttribute("key") : 0;
    for (std::size_t index = folder.childCount(); index-- > 0;) {
        const auto& child = folder.child(index);
        const bool isFolder = child.isFolder();
        if (!isFolder && child.name() != "File")
            continue;
        const auto& name = child.attribute(isFolder ? "title" : "file");
        const int key = child.intAttribute("key");
        // Roots are left alone but for "Local": the cloud owns what lies under "Shared".
        if ((isFolder && isRoot(child) && key != localKey) || !isSafeDiskName(name))
            continue;
        const auto childPath = kit::appendPathComponent(path, name);
        // The "Local" root is entered without a look at the disk. If its directory is gone, the
        // entries inside are dropped one by one but the root itself stays.
        if (isFolder && isRoot(child)) {
            findGhosts(child, childPath, localKey, documents, drops);
        } else if (!existsCanonically(documents, childPath)) {
            drops.push_back({ isFolder, key, folderKey, childPath });
        } else if (isFolder) {
            findGhosts(child, childPath, localKey, documents, drops);
        }
    }
}

// The birth time where the file system keeps one, else the modification time.
std::string creationText(const fs::path& path, const kit::DateFormatter& formatter)
{
    // Stays 0 seconds when statx fails, so the text is then that of the zero date, not an empty
    // string.
    struct statx info { };
    double seconds = 0;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) == 0) {
        // The mask tells which fields the file system really filled in; a birth time without its
        // bit must not be read.
        const auto& moment = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
        seconds = static_cast<double>(moment.tv_sec) + static_cast<double>(moment.tv_nsec) / 1e9;
    }
    return formatter.stringFromDate(kit::Date { seconds });
}

// Walks the disk, the counterpart of findGhosts. Every directory is entered whether the catalogue
// knows it or not, because a known folder may hold new documents. An unknown directory is recorded
// before its contents, so that applyAddition finds the parent when their turn comes.
void findNew(const CatalogueTree& snapshot, const fs::path& documents, const std::string& path,
    const kit::DateFormatter& formatter, std::vector<CatalogueRepair::Addition>& additions)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    // The listing is finished before the recursion starts. If it breaks off with an error, the
    // entries read so far are still examined.
    for (fs::directory_iterator it(documents / path, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error)
        kit::logWarning(kit::format("Repair: cannot list %@: %@", path, error.message()));
    // Directory iteration has no defined order; sorting makes two surveys of the same disk give
    // equal results.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        const auto status = entry.symlink_status(error);
        const auto name = entry.path().filename().string();
        // A name that begins with a dot is no document: it is the store's own (a file being
        // replaced, the original kept beside a damaged project) or a computer's bookkeeping.
        if (error || fs::is_symlink(status) || !isSafeDiskName(name) || name.front() == '.')
            continue;
        const auto childPath = kit::appendPathComponent(path, name);
        // Asked by path, with composed and decomposed names equal, so a document stored in the
        // other Unicode form is not added a second time.
        const bool known = snapshot.getItemAtPath(childPath) != nullptr;
        if (fs::is_directory(status)) {
            if (!known)
                additions.push_back({ true, path, name, {}, 0 });
            findNew(snapshot, documents, childPath, formatter, additions);
        } else if (fs::is_regular_file(status) && !known) {
            additions.push_back({ false, path, name, creationText(entry.path(), formatter), entry.file_size(error) });
        }
    }
}

// A folder's composed picture shows its first children; once they change it is drawn anew.
void deleteComposedThumbnail(const FMXml& catalogue, const FMFileManager& files, int folderKey)
{
    // The key is looked up afresh after each change. Key 0 yields the XML element, which is no
    // folder and ends here, as does a folder without a picture.
    const auto* folder = catalogue.getFolderByKey(folderKey);
    if (!folder || !folder->isFolder() || isRoot(*folder) || folder->attribute("thumbnail").empty())
        return;
    // A folder's picture lies in the thumbnail directory of its parent, not in its own: for
    // "Local/Kitchen" that is "Thumbnails/Local" plus the stored name.
    if (const auto path
        = catalogue.getFullPath(kThumbnails, catalogue.getParentKey(folderKey), folder->attribute("thumbnail")))
        files.deleteThumbnail(*path, false);
}

// Removes one entry and returns true only if the catalogue really changed. The key finds the
// element, and its present path must equal the surveyed one: a document moved or renamed since
// then has another path and stays.
bool applyDrop(const CatalogueRepair::Drop& drop, FMXml& catalogue, const fs::path& documents)
{
    const auto* element
        = drop.isFolder ? catalogue.getFolderByKey(drop.key) : catalogue.getFileByKey(drop.key, drop.folderKey);
    const auto path = !element ? std::nullopt
        : drop.isFolder        ? catalogue.getFolderPath(drop.key)
                               : catalogue.getFullPath(drop.folderKey, element->attribute("file"));
    // Changed since the survey, or back on disk: not the entry the survey found missing.
    if (!path || *path != drop.path || existsCanonically(documents, drop.path))
        return false;
    if (drop.isFolder) {
        if (!catalogue.removeFolderWithKey(drop.key))
            return false;
        kit::logInfo(kit::format("delete %@", drop.path));
    } else {
        if (!catalogue.removeFileWithKey(drop.key, drop.folderKey))
            return false;
        kit::logInfo(kit::format("delete file %@", drop.path));
    }
    return true;
}

// Adds one entry and returns the key of the folder that received it, or 0 when nothing was added.
// The parent is found by path because a folder added earlier in the same survey had no key yet
// when the survey was made.
int applyAddition(const CatalogueRepair::Addition& addition, FMXml& catalogue, const fs::path& documents)
{
    const auto* parent = catalogue.getItemAtPath(addition.parentPath);
    const auto path = kit::appendPathComponent(addition.parentPath, addition.name);
    std::error_code error;
    const auto status = fs::symlink_status(documents / path, error);
    // The kind must match as well: a directory that has since given way to a file of the same name
    // is not added as a folder. Links are not followed, so they pass neither test.
    const bool stillThere = addition.isFolder ? fs::is_directory(status) : fs::is_regular_file(status);
    if (!parent || !parent->isFolder() || catalogue.getItemAtPath(path) || !stillThere)
        return 0;
    const int parentKey = parent->intAttribute("key");
    if (addition.isFolder) {
        if (catalogue.insertFolderToFolder(parentKey,
                { .title = addition.name,
                    .color = 0,
                    .thumbnail = "",
                    .iCloud = false,
                    .password = "",
                    .passwordType = 0,
                    .permissions = 0 },
                0)
            == 0)
            return 0;
        kit::logInfo(kit::format("add direcotory %@", path));
    } else {
        CatalogueFileFields fields;
        // The title loses the extension while the disk name keeps it: "Plan.qlf" gives the title
        // "Plan" and the file "Plan.qlf". Lookups by path use the disk name.
        fields.title = kit::deletingPathExtension(addition.name);
        fields.file = addition.name;
        fields.modifiedDate = addition.modified;
        fields.fileSize = addition.size;
        fields.thumbnail = "";
        fields.note = "";
        fields.customData = "";
        if (catalogue.addFileToFolder(parentKey, fields) == 0)
            return 0;
        kit::logInfo(kit::format("add file %@", path));
    }
    return parentKey;
}

} // namespace

CatalogueRepair::Survey CatalogueRepair::survey(const CatalogueTree& snapshot, const DocumentFolders& folders)
{
    const fs::path documents = fs::path(folders.userDataFolder()) / kDocuments;
    Survey found;
    const int localKey = snapshot.getLocalRootKey();
    findGhosts(snapshot.xmlDocument(), "", localKey, documents, found.drops);
    const auto* local = snapshot.getLocalRoot();
    // Without a "Local" folder the key is 0 and getLocalRoot returns the XML element, so the key
    // is tested first; otherwise the scan could start at the wrong directory.
    if (localKey != 0 && local && isSafeDiskName(local->attribute("title"))) {
        kit::DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd HH:mm");
        findNew(snapshot, documents, local->attribute("title"), formatter, found.additions);
    }
    return found;
}

bool CatalogueRepair::apply(const Survey& survey, FMXml& catalogue, const FMFileManager& files)
{
    const fs::path documents = fs::path(catalogue.documentFolders().userDataFolder()) / kDocuments;
    bool changed = false;
    // Drops go first. A document renamed on disk shows up as one drop and one addition, so its old
    // entry goes and a new one, with a new key, comes in.
    for (const auto& drop : survey.drops) {
        if (applyDrop(drop, catalogue, documents)) {
            // The picture belongs to the folder that held the entry and still exists, not to the
            // entry just removed.
            deleteComposedThumbnail(catalogue, files, drop.folderKey);
            changed = true;
        }
    }
    for (const auto& addition : survey.additions) {
        if (const int parentKey = applyAddition(addition, catalogue, documents)) {
            deleteComposedThumbnail(catalogue, files, parentKey);
            changed = true;
        }
    }
    return changed;
}

int CatalogueRepair::deleteGhostThumbnails(const CatalogueTree& snapshot, const DocumentFolders& folders)
{
    const auto local = userDataOnly(folders);
    kit::Value::Array records;
    // Key 0 lists the whole catalogue, "Shared" included, so thumbnails of cloud entries count as
    // named too. The paths are absolute below the user-data folder.
    snapshot.getListOfFilesInFolder(
        0, CatalogueTree::kThumbnailPath | CatalogueTree::kSubfolderThumbnails, "", records, local);
    std::set<std::string> referenced;
    for (const auto& record : records) {
        const auto* fields = record.dictionary();
        if (!fields)
            continue;
        const auto found = fields->find("thumbnailPath");
        // Paths are normalised and composed before they enter the set; the files below go through
        // the same forms, or equal paths could differ as text.
        if (found != fields->end() && found->second.string() && !found->second.string()->empty())
            referenced.insert(composedText(fs::path(*found->second.string()).lexically_normal().string()));
    }

    const fs::path root = fs::path(local.userDataFolder());
    const fs::path thumbnails = (root / kThumbnails).lexically_normal();
    // Everything is collected before anything is deleted, so the iterator does not walk a tree
    // that is changing under it.
    std::vector<fs::path> files;
    std::vector<fs::path> directories;
    std::error_code error;
    for (fs::recursive_directory_iterator it(thumbnails, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const auto relative = it->path().lexically_relative(thumbnails);
        // Asks about the link itself, so a link to a directory lands among the files and is not
        // treated as a directory.
        if (fs::is_directory(it->symlink_status(error)))
            directories.push_back(relative);
        else
            files.push_back(relative);
    }
    const FMFileManager fileManager(local);
    int deleted = 0;
    for (const auto& file : files) {
        if (referenced.contains(composedText((thumbnails / file).string())))
            continue;
        deleted += fileManager.deleteFile((fs::path(kThumbnails) / file).string(), false) ? 1 : 0;
    }
    for (const auto& directory : directories) {
        // The iteration gives parents before their children. If a parent has already gone with all
        // it held, the second test skips the child and keeps it out of the count.
        if (existsCanonically(root / kDocuments, directory.string()) || !existsAt(thumbnails / directory))
            continue;
        deleted += fileManager.deleteFile((fs::path(kThumbnails) / directory).string(), false) ? 1 : 0;
    }
    return deleted;
}
