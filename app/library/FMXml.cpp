/*
 * Holds the library catalogue as a tree of folder and file elements, edits it in memory, loads and
 * stores it, and finds free names for new items. Loading sets an unreadable file aside and starts
 * from an empty tree. An edit drops the cached snapshot, looks up its element, checks the names it
 * was given and only then changes the tree; most edits then tell the delegate. Edits do not write
 * the catalogue file: a caller asks for that separately, and refuseWrite can stop it. The tree,
 * the snapshot and the reserved thumbnail names have no lock and belong to one owner thread.
 */
#include "app/library/FMXml.h"

#include "app/library/CatalogueCodec.h"
#include "app/library/DocumentFolders.h"
#include "app/library/StoreNames.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

namespace {

// Free-name searches give up after this many candidates rather than walk the disk for ever.
constexpr int kMostNameCandidates = 10000;
constexpr int kMostThumbnailDraws = 100;

std::string decimal(std::int64_t value)
{
    return kit::format("%lld", value);
}

// Key 0 stands for the top of the tree, which is what an element that is not a folder answers
// here; addRoot hangs its folders under that same key.
int keyOf(const CatalogueElement& folder)
{
    return folder.isFolder() ? folder.intAttribute("key") : 0;
}

// A negative index means the front: -1 becomes 0, where a bare conversion to size_t would give the
// largest value there is. The upper end is not limited here.
std::size_t clampedIndex(int index)
{
    return static_cast<std::size_t>(std::max(index, 0));
}

// The answer is turned round: true means the name was refused, so callers can use it directly as
// the condition for giving up. The name passes through xmlSafeText before it reaches the log.
bool refuses(bool safe, std::string_view what, std::string_view name)
{
    if (!safe)
        kit::logWarning(kit::format("Catalogue: refused %@ \"%@\": not a safe name", what, xmlSafeText(name)));
    return !safe;
}

// A last word holding a digit is a copy number ("Kitchen 2").
bool holdsDigit(std::string_view word)
{
    return word.find_first_of("0123456789") != std::string_view::npos;
}

// A document's title and its disk name, when they are set, must be safe to name files; a thumbnail
// name may be empty.
} // namespace

// Absent and empty are treated alike: refused when the name is required, otherwise accepted
// without a log line. A name that is present must be safe whether or not it was required.
bool FMXml::refusesName(const std::optional<std::string>& name, bool required, std::string_view what)
{
    if (!name || name->empty())
        return required && refuses(false, what, "");
    return refuses(isSafeDiskName(*name), what, *name);
}

namespace {

// Stops at the first bad name, so one refused call logs one warning.
bool fileFieldsAreSafe(const CatalogueFileFields& fields, bool creating)
{
    // A new document must bring a disk name. An update may leave it out to keep the stored one,
    // but a name that is given and empty is refused, because has_value() makes it required.
    const bool needsDiskName = creating || fields.file.has_value();
    return !(fields.title && refuses(isSafeTitle(*fields.title), "document title", *fields.title))
        && !FMXml::refusesName(fields.file, needsDiskName, "disk name")
        && !FMXml::refusesName(fields.thumbnail, false, "thumbnail name");
}

// Builds the element without attaching it; the caller owns it until it is put into a folder.
std::unique_ptr<CatalogueElement> newFileElement(int key, const CatalogueFileFields& fields, bool inserting)
{
    auto file = std::make_unique<CatalogueElement>("File");
    file->setAttribute("key", decimal(key));
    file->setAttribute("title", fields.title.value_or(""));
    file->setAttribute("color", decimal(fields.color));
    file->setAttribute("file", fields.file.value_or(""));
    file->setAttribute("modified", fields.modifiedDate.value_or(""));
    file->setAttribute("fileSize", kit::format("%llu", fields.fileSize));
    file->setAttribute("thumbnail", fields.thumbnail.value_or(""));
    file->setAttribute("note", fields.note.value_or(""));
    file->setAttribute("curlAngle", decimal(fields.curlAngle));
    // An appended document always gets customData, empty when none was given, and no koofrHash. An
    // inserted one gets either attribute only when its field is set, so "absent" stays distinct
    // from "empty".
    if (!inserting) {
        file->setAttribute("customData", fields.customData.value_or(""));
        return file;
    }
    if (fields.koofrHash)
        file->setAttribute("koofrHash", *fields.koofrHash);
    if (fields.customData)
        file->setAttribute("customData", *fields.customData);
    return file;
}

// "Files.damaged-20240303-210509.xml": when the damage was found, in local time.
std::string damagedCopyName()
{
    // The fixed POSIX locale keeps the digits and the calendar of the file name independent of the
    // user's regional settings.
    kit::DateFormatter formatter("en_US_POSIX");
    formatter.setDateFormat("yyyyMMdd-HHmmss");
    return kit::format("Files.damaged-%@.xml", formatter.stringFromDate(kit::Date::now()));
}

// The tree in the catalogue file; a null tree when there is no file or it is empty (a new library).
kit::Expected<std::unique_ptr<CatalogueElement>> readCatalogueFile(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Only a missing or zero-length file counts as a new library. Any other error must come back
    // as a failure, or an existing catalogue would pass for a new one and be written over.
    if (error == std::errc::no_such_file_or_directory || (!error && size == 0))
        return std::unique_ptr<CatalogueElement>();
    if (error)
        return kit::fail(
            CatalogueCodec::kErrorDomain, 5, kit::format("the catalogue cannot be read: %@", error.message()));
    // Checked before the read, so that an oversized file is never loaded into memory.
    if (size > CatalogueCodec::kLargestCatalogue)
        return kit::fail(CatalogueCodec::kErrorDomain, 2, kit::format("the catalogue is too large (%@ bytes)", size));
    const auto bytes = kit::readFileContents(path);
    if (!bytes)
        return kit::fail(CatalogueCodec::kErrorDomain, 5, "the catalogue cannot be read");
    return CatalogueCodec::read(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

} // namespace

// The random engine lives inside the lambda, which is mutable because every draw advances it. Each
// catalogue seeds its own from the system and so draws its own thumbnail names.
FMXml::FMXml(
    std::unique_ptr<CatalogueElement> xmlElement, const DocumentFolders& folders, std::weak_ptr<FMXmlDelegate> delegate)
    : CatalogueTree(std::move(xmlElement))
    , folders(folders)
    , delegate(std::move(delegate))
    , randomNumber([engine = std::mt19937(std::random_device {}())]() mutable { return std::uint32_t(engine()); })
{
}

// Always hands back a usable catalogue: the stored tree, or an empty one when there was none or it
// could not be read. The damagedCopy beside it tells the caller where an unreadable file was put.
FMXml::Loaded FMXml::init(const DocumentFolders& folders, bool iCloud, std::weak_ptr<FMXmlDelegate> delegate)
{
    auto stored = readStoredTree(folders, iCloud);
    Loaded loaded { std::make_unique<FMXml>(
                        stored.tree ? std::move(stored.tree) : CatalogueCodec::emptyCatalogue(), folders, delegate),
        stored.damagedCopy };
    // Writing is barred only while the unreadable file still lies in its place. Once it has been
    // moved aside, the path is free and a new catalogue may be written there.
    loaded.catalogue->writeRefused = stored.unreadable && !stored.damagedCopy;
    return loaded;
}

// A null tree with unreadable unset means there is nothing stored yet. With unreadable set,
// damagedCopy holds the new path of the file, or stays empty when it could not be moved.
FMXml::StoredTree FMXml::readStoredTree(const DocumentFolders& folders, bool iCloud)
{
    const auto root = folders.dataRoot(iCloud);
    if (!root)
        return {};
    const auto path = kit::appendPathComponent(*root, DocumentFolders::kCatalogueFileName);
    auto tree = readCatalogueFile(path);
    if (tree)
        return { std::move(*tree), false, std::nullopt };

    // Never replace what could not be read: it may hold the only record of titles, notes and order.
    StoredTree stored { nullptr, true, std::nullopt };
    const auto aside = kit::appendPathComponent(*root, damagedCopyName());
    std::error_code error;
    // On POSIX systems a rename replaces its target. The name is only exact to the second, so a
    // copy kept earlier in the same second would be lost without this look.
    if (!std::filesystem::exists(aside, error))
        std::filesystem::rename(path, aside, error);
    else
        error = std::make_error_code(std::errc::file_exists);
    if (!error) {
        kit::logError(
            kit::format("Catalogue: %@ is unreadable (%@); kept it as %@", path, tree.error().message, aside));
        stored.damagedCopy = aside;
    } else {
        kit::logError(kit::format("Catalogue: %@ is unreadable (%@) and could not be kept aside (%@); it will not "
                                  "be written over",
            path, tree.error().message, error.message()));
    }
    return stored;
}

// Bytes that cannot be read give an empty catalogue, the same start as a new library. No file is
// touched.
std::unique_ptr<FMXml> FMXml::initWithData(
    std::span<const std::uint8_t> bytes, const DocumentFolders& folders, std::weak_ptr<FMXmlDelegate> delegate)
{
    auto tree = CatalogueCodec::read(bytes);
    return std::make_unique<FMXml>(
        tree ? std::move(*tree) : CatalogueCodec::emptyCatalogue(), folders, std::move(delegate));
}

// The tree is cloned on the first call after an edit, and later calls share that clone. A holder
// keeps its copy alive through the shared pointer, so the next edit neither changes it nor frees
// it.
std::shared_ptr<const CatalogueTree> FMXml::snapshot() const
{
    assertOwnerThread();
    if (!keptSnapshot)
        keptSnapshot = std::make_shared<const CatalogueTree>(xmlDocument().clone());
    return keptSnapshot;
}

std::string FMXml::xmlData() const
{
    return CatalogueCodec::write(xmlDocument());
}

kit::Expected<void> FMXml::writeXmlFile() const
{
    if (const auto refused = refuseWrite())
        return kit::Unexpected(*refused);
    return fileWriter().write(xmlData());
}

// The text is produced here, on the owner thread, before the writer takes over, so edits made
// after this call are not part of what is written.
void FMXml::writeXmlFileLater(CatalogueFileWriter::Written written) const
{
    if (const auto refused = refuseWrite()) {
        // A refusal reaches the caller through the same callback as the result of a write, posted
        // with dispatchMain.
        kit::dispatchMain([written = std::move(written), error = *refused] { written(kit::Unexpected(error)); });
        return;
    }
    fileWriter().writeLater(xmlData(), std::move(written));
}

// Both ways of writing pass through here first; no value means the write may go ahead. The bar set
// at loading is tested before the delegate is asked, so nothing is sent to disk ahead of a
// catalogue that cannot follow it.
std::optional<kit::Error> FMXml::refuseWrite() const
{
    assertOwnerThread();
    if (writeRefused) {
        kit::logError("Catalogue: not written: the unreadable catalogue on disk could not be kept aside");
        return kit::Error { CatalogueCodec::kErrorDomain, 4, "the unreadable catalogue could not be kept aside" };
    }
    const auto listener = delegate.lock();
    // The delegate gets its chance to store what must be on disk before the catalogue, and its
    // failure cancels the write. With no listener left there is nothing to wait for, which counts
    // as success.
    auto ahead = listener ? listener->xmlFileWillBeWritten(*this) : kit::Expected<void> {};
    if (ahead)
        return std::nullopt;
    kit::logError(kit::format("Catalogue: not written: what goes to disk ahead of it could not be (%@)",
        ahead.error().message));
    return ahead.error();
}

// Made on the first write and kept, so immediate and later writes of this catalogue go through the
// same writer.
CatalogueFileWriter& FMXml::fileWriter() const
{
    if (!writer)
        writer = std::make_unique<CatalogueFileWriter>(
            kit::appendPathComponent(folders.userDataFolder(), DocumentFolders::kCatalogueFileName));
    return *writer;
}

// Edits, snapshots and writes are kept apart only by running on this one thread, so a new method
// that touches the tree should make this check as well.
void FMXml::assertOwnerThread() const
{
    KIT_ASSERT(std::this_thread::get_id() == ownerThread);
}

// Must come first in every edit. Without the reset, snapshot() would go on handing out the tree as
// it was before. It also runs for edits that are then refused, which costs no more than one extra
// clone.
void FMXml::changing()
{
    assertOwnerThread();
    keptSnapshot.reset();
}

CatalogueElement* FMXml::editableFolder(int key)
{
    // The tree belongs to this object; the lookups hand out const views of it.
    return const_cast<CatalogueElement*>(getFolderByKey(key));
}

// Locking the weak pointer keeps the listener alive for the length of the callback; a listener
// that has gone is skipped. The callback runs at once and sees the tree exactly as it stands at
// that point of the edit.
template <typename Callback> void FMXml::notify(Callback&& callback)
{
    if (auto listener = delegate.lock())
        callback(*listener);
}

// The count takes in files and subfolders together, so call this after the child has been added or
// removed.
void FMXml::notifyChildCount(const CatalogueElement& folder)
{
    notify([&](FMXmlDelegate& listener) {
        listener.folderWithKeyChangedChildCound(keyOf(folder), static_cast<int>(folder.childCount()));
    });
}

// Returns the new folder's key, or 0 when the title is refused. The delegate is not told.
int FMXml::addRoot(std::string_view title)
{
    changing();
    if (refusesName(std::string(title), true, "root title"))
        return 0;
    // Folders are looked up by key alone, so a new key is sought over the whole document. A
    // document is found by its key together with its folder's key, so its key is chosen per
    // folder.
    const int key = getNewFolderKey(1, xmlDocument());
    auto folder = std::make_unique<CatalogueElement>("Folder");
    folder->setAttribute("key", decimal(key));
    folder->setAttribute("title", title);
    folder->setAttribute("isRoot", "YES");
    editableFolder(0)->appendChild(std::move(folder));
    return key;
}

int FMXml::addFileToFolder(int folderKey, const CatalogueFileFields& fields)
{
    changing();
    auto* folder = editableFolder(folderKey);
    if (!folder) {
        kit::logWarning(kit::format("Catalogue: no folder %d to add a document to", folderKey));
        return 0;
    }
    if (!fileFieldsAreSafe(fields, true))
        return 0;
    const int key = getFileKeyForFolder(folderKey);
    folder->appendChild(newFileElement(key, fields, false));
    // Both messages follow the append, so a listener can already look the document up by its key.
    notifyChildCount(*folder);
    notify([&](FMXmlDelegate& listener) { listener.xmlFileWithKeyAddedToFolderWithKey(*this, key, folderKey); });
    return key;
}

int FMXml::insertFileToFolder(int folderKey, const CatalogueFileFields& fields, int atIndex)
{
    return insertFileWithKey(getFileKeyForFolder(folderKey), folderKey, fields, atIndex);
}

int FMXml::insertFileWithKey(int key, int folderKey, const CatalogueFileFields& fields, int atIndex)
{
    changing();
    auto* folder = editableFolder(folderKey);
    if (!folder) {
        kit::logWarning(kit::format("Catalogue: no folder %d to insert a document into", folderKey));
        return 0;
    }
    if (!fileFieldsAreSafe(fields, true))
        return 0;
    // A key of 1 or more is kept, so a document can come back under the key it had; the caller
    // must pass one that is free in the folder. With 0 or less a new key is chosen.
    if (key < 1)
        key = getFileKeyForFolder(folderKey);
    folder->insertChild(newFileElement(key, fields, true), clampedIndex(atIndex));
    notifyChildCount(*folder);
    notify([&](FMXmlDelegate& listener) { listener.xmlFileWithKeyAddedToFolderWithKey(*this, key, folderKey); });
    return key;
}

CatalogueFileFields CatalogueFileFields::of(const FileItem& item)
{
    // The values are matched by position, so their order must follow the declaration of
    // CatalogueFileFields. An unknown file size becomes 0.
    return { item.title, item.titleBGColor, item.filePath, item.modifiedDate, item.fileSize.value_or(0),
        item.thumbnailPath, item.note, item.curlAngle, item.koofrHash, item.customData };
}

// The common gate of updating and renaming. Null means either that the document is missing or that
// a name was refused; the reason is logged and nothing has been changed.
CatalogueElement* FMXml::fileToUpdate(int key, int folderKey, const CatalogueFileFields& fields)
{
    changing();
    auto* file = const_cast<CatalogueElement*>(getFileByKey(key, folderKey));
    if (!file) {
        kit::logWarning(kit::format("Catalogue: no document %d in folder %d to update", key, folderKey));
        return nullptr;
    }
    return fileFieldsAreSafe(fields, false) ? file : nullptr;
}

// A changed disk name is reported first, with the old name, and the general update always follows.
// Going from "Plan.pdf" to "Plan 2.pdf" sends both messages; a new colour alone sends only the
// second.
void FMXml::notifyFileUpdated(int key, int folderKey, const std::string& oldFileName, const CatalogueElement& file)
{
    if (file.attribute("file") != oldFileName)
        notify([&](FMXmlDelegate& listener) {
            listener.xmlFileWithKeyInFolderRenamedFromName(*this, key, folderKey, oldFileName);
        });
    notify([&](FMXmlDelegate& listener) { listener.xmlFileWithKeyUpdatedInFolder(*this, key, folderKey); });
}

bool FMXml::updateFileWithKey(int key, int folderKey, const CatalogueFileFields& fields)
{
    auto* file = fileToUpdate(key, folderKey, fields);
    if (!file)
        return false;
    // Taken before the attributes change, because notifyFileUpdated compares it with the new disk
    // name.
    const std::string oldFileName = file->attribute("file");
    // Title, colour and size are overwritten whatever was passed, an absent title as empty text.
    // The fields set through setWhenGiven keep their stored value when absent, while an empty
    // thumbnail, note or date does clear it.
    file->setAttribute("title", fields.title.value_or(""));
    file->setAttribute("color", decimal(fields.color));
    const auto setWhenGiven = [&](const char* name, const std::optional<std::string>& value) {
        if (value)
            file->setAttribute(name, *value);
    };
    setWhenGiven("file", fields.file);
    setWhenGiven("modified", fields.modifiedDate);
    file->setAttribute("fileSize", kit::format("%llu", fields.fileSize));
    setWhenGiven("thumbnail", fields.thumbnail);
    setWhenGiven("note", fields.note);
    // Zero counts as "not given": a stored angle of 5 stays 5 when an update brings 0.
    if (fields.curlAngle != 0)
        file->setAttribute("curlAngle", decimal(fields.curlAngle));
    setWhenGiven("customData", fields.customData);
    setWhenGiven("koofrHash", fields.koofrHash);
    notifyFileUpdated(key, folderKey, oldFileName, *file);
    return true;
}

bool FMXml::renameFileWithKey(int key, int folderKey, const std::string& file, const std::string& title)
{
    // These fields serve only the name checks. Passing them to updateFileWithKey would also
    // overwrite the colour and the size with their defaults, so the two attributes are set by hand
    // below.
    CatalogueFileFields named;
    named.title = title;
    named.file = file;
    auto* element = fileToUpdate(key, folderKey, named);
    if (!element)
        return false;
    const std::string oldFileName = element->attribute("file");
    element->setAttribute("title", title);
    element->setAttribute("file", file);
    notifyFileUpdated(key, folderKey, oldFileName, *element);
    return true;
}

bool FMXml::removeFileWithKey(int key, int folderKey)
{
    changing();
    const auto* file = getFileByKey(key, folderKey);
    if (!file) {
        kit::logWarning(kit::format("Catalogue: no document %d in folder %d to remove", key, folderKey));
        return false;
    }
    auto* folder = file->parent();
    // The index can be taken without a test, since the file was just found and this is its own
    // parent. The detached element stays alive in "removed", from which the listener is given the
    // disk name and the hash.
    const auto removed = folder->removeChild(*folder->indexOfChild(*file));
    notifyChildCount(*folder);
    notify([&](FMXmlDelegate& listener) {
        listener.xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(
            *this, removed->attribute("file"), key, removed->optionalAttribute("koofrHash"), folderKey);
    });
    return true;
}

int FMXml::insertFolderToFolder(int parentKey, const CatalogueFolderFields& fields, int atIndex)
{
    changing();
    auto* parent = editableFolder(parentKey);
    if (!parent) {
        kit::logWarning(kit::format("Catalogue: no folder %d to insert a folder into", parentKey));
        return 0;
    }
    if (refusesName(fields.title, true, "folder title") || refusesName(fields.thumbnail, false, "thumbnail name"))
        return 0;
    const int key = getNewFolderKey(1, xmlDocument());
    auto folder = std::make_unique<CatalogueElement>("Folder");
    folder->setAttribute("key", decimal(key));
    // Safe to dereference, as an absent or empty title was refused above.
    folder->setAttribute("title", *fields.title);
    folder->setAttribute("color", decimal(fields.color));
    folder->setAttribute("thumbnail", fields.thumbnail.value_or(""));
    folder->setAttribute("iCloud", fields.iCloud ? "YES" : "NO");
    folder->setAttribute("password", fields.password.value_or(""));
    folder->setAttribute("passwordType", decimal(fields.passwordType));
    // Absent or negative permissions are stored as 0, so -1 becomes "0". An update treats them
    // differently and keeps what is there.
    folder->setAttribute("permissions", decimal(std::max(fields.permissions.value_or(0), 0)));
    parent->insertChild(std::move(folder), clampedIndex(atIndex));
    notifyChildCount(*parent);
    notify([&](FMXmlDelegate& listener) { listener.xmlFolderWithKeyAdded(*this, key); });
    return key;
}

// Permissions are left unset, so inserting with these fields stores 0 and updating with them
// leaves the stored permissions alone.
CatalogueFolderFields CatalogueFolderFields::of(const FolderItem& folder)
{
    CatalogueFolderFields fields;
    fields.title = folder.title;
    fields.color = folder.titleBGColor;
    fields.thumbnail = folder.thumbnailPath;
    fields.iCloud = folder.isCloud;
    fields.password = folder.password;
    fields.passwordType = folder.passwordType;
    return fields;
}

bool FMXml::updateFolderWithKey(int key, const CatalogueFolderFields& fields)
{
    changing();
    // Key 0, the top of the tree, is no folder that can be updated, moved or removed, so it is
    // handled like an unknown key.
    auto* folder = key == 0 ? nullptr : editableFolder(key);
    if (!folder) {
        kit::logWarning(kit::format("Catalogue: no folder %d to update", key));
        return false;
    }
    // An absent title keeps the stored one; an empty one would leave the folder without a directory name.
    if (refusesName(fields.title, fields.title.has_value(), "folder title")
        || refusesName(fields.thumbnail, false, "thumbnail name"))
        return false;
    const std::string oldTitle = folder->attribute("title");
    if (fields.title)
        folder->setAttribute("title", *fields.title);
    // Only the title and the permissions may be left out to keep their stored values. An absent
    // thumbnail or password is stored as empty, so a caller that wants to keep them has to pass
    // them in.
    folder->setAttribute("color", decimal(fields.color));
    folder->setAttribute("thumbnail", fields.thumbnail.value_or(""));
    folder->setAttribute("iCloud", fields.iCloud ? "YES" : "NO");
    folder->setAttribute("password", fields.password.value_or(""));
    folder->setAttribute("passwordType", decimal(fields.passwordType));
    if (fields.title && *fields.title != oldTitle)
        notify([&](FMXmlDelegate& listener) { listener.xmlFolderWithKeyRenamedOldFolderName(*this, key, oldTitle); });
    if (fields.permissions && *fields.permissions >= 0)
        folder->setAttribute("permissions", decimal(*fields.permissions));
    return true;
}

bool FMXml::removeFolderWithKey(int key)
{
    changing();
    auto* folder = key == 0 ? nullptr : editableFolder(key);
    if (!folder) {
        kit::logWarning(kit::format("Catalogue: no folder %d to remove", key));
        return false;
    }
    auto* parent = folder->parent();
    const int parentKey = keyOf(*parent);
    // Taking the folder out detaches its whole subtree, which "removed" keeps alive until the end
    // of the method, so the second message below can still hand the listener every item that went
    // with it.
    const auto removed = parent->removeChild(*parent->indexOfChild(*folder));
    notifyChildCount(*parent);
    notify([&](FMXmlDelegate& listener) {
        listener.xmlFolderWithNameAndKeyRemovedFromFolderWithKey(*this, removed->attribute("title"), key, parentKey);
    });
    notify([&](FMXmlDelegate& listener) { listener.xmlFolderRemovedWithItems(*this, *removed, parentKey); });
    return true;
}

bool FMXml::moveFolder(int folderKey, int toSubFolder, int atFolderIndex, std::string_view newFolderName)
{
    changing();
    auto* folder = folderKey == 0 ? nullptr : editableFolder(folderKey);
    if (!folder) {
        kit::logWarning(kit::format("Catalogue: no folder %d to move", folderKey));
        return false;
    }
    // An unknown destination key falls back to the top of the tree instead of failing.
    auto* destination = editableFolder(toSubFolder);
    if (!destination)
        destination = editableFolder(0);
    // Putting a folder into itself or one of its descendants would cut the whole branch off from
    // the tree.
    if (destination == folder || destination->hasAncestor(*folder)) {
        kit::logWarning(kit::format("Catalogue: refused to move folder %d into itself", folderKey));
        return false;
    }
    if (refusesName(std::string(newFolderName), true, "folder title"))
        return false;
    auto* oldParent = folder->parent();
    // The old key and title are read before anything changes, because the last message needs them.
    const int oldParentKey = keyOf(*oldParent);
    const std::string oldTitle = folder->attribute("title");
    folder->setAttribute("title", newFolderName);
    // Every check that can refuse the move lies above this line. From here until insertChild the
    // folder is out of the tree and owned only by "moving", so an early return in between would
    // destroy it.
    auto moving = oldParent->removeChild(*oldParent->indexOfChild(*folder));
    notify([&](FMXmlDelegate& listener) {
        listener.folderWithKeyChangedChildCound(folderKey, static_cast<int>(moving->childCount()));
    });

    // atFolderIndex counts folders, not children: 0 or less means the front, n means right after
    // the n-th folder, and too large a number means the end. With folder, file, folder, file as
    // children, 2 gives position 3 and 5 gives position 4. The folder being moved is already out
    // and does not count.
    std::size_t position = 0;
    if (atFolderIndex >= 1) {
        position = destination->childCount();
        int foldersSeen = 0;
        for (std::size_t index = 0; index < destination->childCount(); ++index) {
            if (destination->child(index).isFolder() && ++foldersSeen == atFolderIndex) {
                position = index + 1;
                break;
            }
        }
    }
    destination->insertChild(std::move(moving), position);
    notifyChildCount(*destination);
    notify([&](FMXmlDelegate& listener) {
        listener.xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(*this, folderKey, oldParentKey, oldTitle);
    });
    return true;
}

// Both indexes count files and folders together, and toIndex applies to the list after the item
// was taken out. Moving A from 0 to 2 in A, B, C leaves B, C, and inserting at 2 gives B, C, A.
bool FMXml::moveFileFromIndex(int fromIndex, int toIndex, int folderKey)
{
    changing();
    auto* folder = editableFolder(folderKey);
    if (!folder || fromIndex < 0 || static_cast<std::size_t>(fromIndex) >= folder->childCount()) {
        kit::logWarning(kit::format("Catalogue: no item at %d in folder %d to move", fromIndex, folderKey));
        return false;
    }
    auto moving = folder->removeChild(static_cast<std::size_t>(fromIndex));
    folder->insertChild(std::move(moving), clampedIndex(toIndex));
    return true;
}

// No value means the question cannot be answered, because the folder has no path or the path does
// not resolve. Callers must not read that as "free". A key below 1 looks in the documents folder
// itself.
std::optional<bool> FMXml::existsOnDisk(int folderKey, std::string_view name) const
{
    std::string relative = DocumentFolders::kDocumentsFolderName;
    if (folderKey >= 1) {
        const auto folderPath = getFolderPath(folderKey);
        if (!folderPath)
            return std::nullopt;
        relative = kit::appendPathComponent(relative, *folderPath);
    }
    const auto path = folders.resolve(folders.iCloud(), kit::appendPathComponent(relative, name));
    if (!path)
        return std::nullopt;
    std::error_code error;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // taking the name.
    return std::filesystem::exists(std::filesystem::symlink_status(*path, error));
}

// "planned" holds names already chosen but perhaps not yet on disk, so several names can be picked
// in a row without two being the same.
std::optional<bool> FMXml::isTaken(int folderKey, std::string_view name, std::span<const std::string> planned) const
{
    if (std::ranges::find(planned, name) != planned.end())
        return true;
    return existsOnDisk(folderKey, name);
}

std::optional<std::string> FMXml::getAvailableFolderNameInsideFolder(
    int folderKey, std::optional<std::string_view> name, std::span<const std::string> planned) const
{
    const std::string wanted
        = name ? std::string(*name) : kit::Bundle::main().localizedString("New Folder", {}, "FileManager");
    if (refusesName(wanted, true, "folder name"))
        return std::nullopt;
    // Number 1 is the name as it was asked for, so a taken "New Folder" is followed by "New Folder
    // 2". A number already in the name is kept, unlike with documents: a taken "Kitchen 2" leads
    // to "Kitchen 2 2".
    for (int number = 1; number <= kMostNameCandidates; ++number) {
        const auto candidate = number == 1 ? wanted : kit::format("%@ %d", wanted, number);
        if (!isSafeDiskName(candidate))
            return std::nullopt;
        const auto taken = isTaken(folderKey, candidate, planned);
        // Ends the search both on a free name and when the disk cannot answer; the second case
        // gives no name at all.
        if (!taken || !*taken)
            return taken ? std::optional(candidate) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> FMXml::getAvailableFileNameInsideFolder(
    int folderKey, std::string_view name, std::span<const std::string> planned) const
{
    if (!name.empty())
        return freeFileName(folderKey, std::string(name), holdsDigit, planned);
    // An empty name asks for the default: the one from setDefaultFileName if a function was set,
    // otherwise the localized "Project".
    return freeFileName(folderKey,
        defaultFileName ? defaultFileName() : kit::Bundle::main().localizedString("Project", "", "FileManager"),
        holdsDigit, planned);
}

std::optional<std::string> FMXml::freeFileName(int folderKey, const std::string& wanted,
    bool (*isCounter)(std::string_view word), std::span<const std::string> planned) const
{
    if (refusesName(wanted, true, "document name"))
        return std::nullopt;
    // The wanted name is tried untouched first, so a free "Plan 7.pdf" keeps its number.
    const auto taken = isTaken(folderKey, wanted, planned);
    if (!taken || !*taken)
        return taken ? std::optional(wanted) : std::nullopt;

    const std::string extension = kit::pathExtension(wanted);
    std::string base = kit::deletingPathExtension(wanted);
    // Drops an old copy number so that numbers do not pile up. A taken "Plan 7.pdf" gives the base
    // "Plan", and the search starts again at "Plan 2.pdf", not at 8. "Scan2.pdf" has no blank and
    // keeps its whole base, giving "Scan2 2.pdf".
    if (const auto blank = base.rfind(' ');
        blank != std::string::npos && isCounter(std::string_view(base).substr(blank + 1)))
        base.erase(blank);
    for (int number = 2; number <= kMostNameCandidates; ++number) {
        const auto candidate
            = extension.empty() ? kit::format("%@ %d", base, number) : kit::format("%@ %d.%@", base, number, extension);
        if (!isSafeDiskName(candidate))
            return std::nullopt;
        const auto taken = isTaken(folderKey, candidate, planned);
        if (!taken || !*taken)
            return taken ? std::optional(candidate) : std::nullopt;
    }
    return std::nullopt;
}

// Draws names from the time and a random number, and tests each against the catalogue, the
// reserved names and the disk.
std::string FMXml::getThumbnailFileName(int folderKey)
{
    assertOwnerThread();
    const auto folderPath = getFolderPath(folderKey);
    const auto directory = folderPath ? folders.resolve(folders.iCloud(),
                               kit::appendPathComponent(DocumentFolders::kThumbnailsFolderName, *folderPath))
                                      : std::nullopt;
    std::string name;
    for (int draw = 0; draw < kMostThumbnailDraws; ++draw) {
        name = thumbnailFileName(now(), randomNumber());
        if (holdsThumbnailName(name) || reservedThumbnailNames.contains(name))
            continue;
        // Without a resolvable thumbnail folder the disk cannot be asked, so the catalogue and the
        // reservations have to suffice.
        if (!directory)
            break;
        std::error_code error;
        const auto plain = kit::appendPathComponent(*directory, name);
        // Both resolutions are looked for, since a thumbnail may have been saved only as the plain
        // file or only as the "_2x" one.
        if (!std::filesystem::exists(plain, error)
            && !std::filesystem::exists(kit::format("%@_2x.png", kit::deletingPathExtension(plain)), error))
            break;
    }
    return name;
}

// Until the name is entered in the catalogue or its file is written, only this reservation keeps a
// second draw from returning it. Pair it with releaseThumbnailName.
std::string FMXml::reserveThumbnailName(int folderKey)
{
    auto name = getThumbnailFileName(folderKey);
    reservedThumbnailNames.insert(name);
    return name;
}

// Call this once the name is in the catalogue or no longer wanted. Releasing a name that was not
// reserved does nothing.
void FMXml::releaseThumbnailName(const std::string& name)
{
    assertOwnerThread();
    reservedThumbnailNames.erase(name);
}

void FMXml::setDefaultFileName(std::function<std::string()> defaultName)
{
    defaultFileName = std::move(defaultName);
}

// The function must not be empty: getThumbnailFileName calls it without a test, and an empty
// std::function throws when called. The same goes for the date source below, whereas an empty
// default-name function is allowed.
void FMXml::setRandomSource(std::function<std::uint32_t()> source)
{
    randomNumber = std::move(source);
}

void FMXml::setDateSource(std::function<kit::Date()> source)
{
    now = std::move(source);
}
