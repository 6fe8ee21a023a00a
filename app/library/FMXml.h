#pragma once

#include "app/library/CatalogueFileWriter.h"
#include "app/library/CatalogueItems.h"
#include "app/library/CatalogueTree.h"
#include "app/library/FMXmlDelegate.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>

class DocumentFolders;

// The values of a document element. Absent texts are written empty when an element is created and
// left as they are by an update (the title excepted: an update always stores it).
struct CatalogueFileFields {
    std::optional<std::string> title;
    int color = 0;
    std::optional<std::string> file; // the disk name, with extension
    std::optional<std::string> modifiedDate; // "yyyy-MM-dd HH:mm", local time
    std::uint64_t fileSize = 0;
    std::optional<std::string> thumbnail; // stored without "_2x"
    std::optional<std::string> note;
    int curlAngle = 0; // 0: not set (an update keeps the stored angle)
    std::optional<std::string> koofrHash; // the empty text clears it
    std::optional<std::string> customData;

    // Every value of a document's record.
    static CatalogueFileFields of(const FileItem& item);
};

// The values of a folder element.
struct CatalogueFolderFields {
    std::optional<std::string> title; // also the directory name on disk
    int color = 0;
    std::optional<std::string> thumbnail;
    bool iCloud = false;
    std::optional<std::string> password; // in the stored form of the passcode views
    int passwordType = 0;
    std::optional<int> permissions; // none (or negative): an update keeps the stored value

    // A folder record's shown fields, as an update that keeps the stored permissions.
    static CatalogueFolderFields of(const FolderItem& folder);
};

// The catalogue "Files.xml": the one index of the document store. Holds the tree (the lookups of
// CatalogueTree), changes it, reports every change to its delegate, picks free names on disk, and
// reads and writes the file. Changes never write: the owner writes once per user-level operation.
// Names from outside are checked where they enter: a folder title, disk name or thumbnail name that
// cannot be one path component is refused (logged, nothing changed), and text XML 1.0 cannot hold
// is stripped. An operation whose folder or document is absent logs and changes nothing.
// Thread: the thread that made it, asserted on every change and write (the screen's catalogue:
// main). Other threads read a `snapshot()`, never the live tree.
// The catalogue of the older layout (FMXml500) shares all of this but its free file names.
class FMXml : public CatalogueTree {
public:
    struct Loaded {
        std::unique_ptr<FMXml> catalogue;
        // Set when an unreadable catalogue was moved aside to this path: the user must be told,
        // and the library rebuilt from the documents on disk.
        std::optional<std::string> damagedCopy;
    };
    // The tree of a stored "Files.xml", read as `init` reads it.
    struct StoredTree {
        std::unique_ptr<CatalogueElement> tree; // none when there is no file, it is empty or unreadable
        bool unreadable = false;
        std::optional<std::string> damagedCopy; // where an unreadable file was kept aside
    };

    // Reads "Files.xml" from the cloud container's "Documents" folder (`iCloud`) or the user-data
    // folder. A missing or empty file gives the empty catalogue. An unreadable one is moved aside
    // to "Files.damaged-<yyyyMMdd-HHmmss>.xml" beside it and reported; when that move fails the
    // catalogue refuses every write, so the damaged file is never replaced. `folders` must outlive
    // the catalogue.
    static Loaded init(const DocumentFolders& folders, bool iCloud, std::weak_ptr<FMXmlDelegate> delegate);
    // What `init` finds on disk, without making a catalogue of it; an unreadable file is kept
    // aside (or, when that fails, left in place) as `init` does.
    static StoredTree readStoredTree(const DocumentFolders& folders, bool iCloud);
    // Parses catalogue bytes (an archive's catalogue, an older layout); malformed bytes give the
    // empty catalogue, as a missing file does.
    static std::unique_ptr<FMXml> initWithData(
        std::span<const std::uint8_t> bytes, const DocumentFolders& folders, std::weak_ptr<FMXmlDelegate> delegate);
    FMXml(std::unique_ptr<CatalogueElement> xmlElement, const DocumentFolders& folders,
        std::weak_ptr<FMXmlDelegate> delegate);

    // The folders the catalogue names files in.
    const DocumentFolders& documentFolders() const { return folders; }
    // An immutable copy of the tree now, for readers on other threads. The copy is kept until the
    // next change, so readers between changes (a search at every keystroke) share one.
    std::shared_ptr<const CatalogueTree> snapshot() const;
    // The stored bytes of the whole catalogue.
    std::string xmlData() const;
    // Replaces "Files.xml" in the user-data folder atomically, once the delegate was told it will
    // (`xmlFileWillBeWritten`) and stored what goes ahead of it. A failure, the delegate's too, is
    // logged and returned; the file on disk is then the previous one and this tree stays
    // authoritative, for a later write to take.
    [[nodiscard]] kit::Expected<void> writeXmlFile() const;
    // The same with the tree as it is now, written on the catalogue's own queue: the main thread
    // does not wait for the disk. Writes land in the order asked, these and `writeXmlFile`'s alike.
    // `written` is called on the main thread with the outcome.
    void writeXmlFileLater(CatalogueFileWriter::Written written) const;

    // Changes. Keys returned are 0 when nothing was added.
    int addRoot(std::string_view title);
    int addFileToFolder(int folderKey, const CatalogueFileFields& fields);
    int insertFileToFolder(int folderKey, const CatalogueFileFields& fields, int atIndex);
    // `key` below 1 takes the next file key of the folder.
    int insertFileWithKey(int key, int folderKey, const CatalogueFileFields& fields, int atIndex);
    bool updateFileWithKey(int key, int folderKey, const CatalogueFileFields& fields);
    // Gives a document a new disk name and title and leaves every other value as stored: an old
    // entry without a size stays without one, rather than read as an empty document. Callbacks
    // as for an update.
    bool renameFileWithKey(int key, int folderKey, const std::string& file, const std::string& title);
    bool removeFileWithKey(int key, int folderKey);
    int insertFolderToFolder(int parentKey, const CatalogueFolderFields& fields, int atIndex);
    bool updateFolderWithKey(int key, const CatalogueFolderFields& fields);
    bool removeFolderWithKey(int key);
    // Moves a folder under `toSubFolder` (an absent key: the top level) right after its
    // `atFolderIndex`-th folder (below 1: first), titled `newFolderName`. Refused when the
    // destination is the folder itself or lies inside it.
    bool moveFolder(int folderKey, int toSubFolder, int atFolderIndex, std::string_view newFolderName);
    // Puts the child at `fromIndex` (folders and documents alike) at `toIndex`, clamped.
    bool moveFileFromIndex(int fromIndex, int toIndex, int folderKey);

    // Names. A name is free when nothing exists at it on disk in the folder's documents directory
    // (under the root of the store-wide cloud switch) and it is not among `planned`: the names an
    // operation moving several items there gives those it moves first, before any of them is there.
    // None when the wanted name is not a safe disk name or no free name fits in a file name.
    // "Walls", "Walls 2", "Walls 3" ...; an absent name is the localised "New Folder".
    std::optional<std::string> getAvailableFolderNameInsideFolder(
        int folderKey, std::optional<std::string_view> name, std::span<const std::string> planned = {}) const;
    // The name itself when free; else "<base> N.<extension>" for N = 2, 3 ..., where a last word
    // holding a digit is not part of the base ("Kitchen 2.qlf" → "Kitchen 3.qlf"). An empty name
    // is the default file name.
    virtual std::optional<std::string> getAvailableFileNameInsideFolder(
        int folderKey, std::string_view name, std::span<const std::string> planned = {}) const;
    // A new thumbnail name, drawn again while a file of that name is in the folder's thumbnails, the
    // catalogue names it or it is reserved.
    std::string getThumbnailFileName(int folderKey);
    // A new thumbnail name held for a picture made off this thread, which the catalogue does not name
    // yet: no other draw gives it until it is released, once the catalogue names it or the picture
    // was not made.
    std::string reserveThumbnailName(int folderKey);
    void releaseThumbnailName(const std::string& name);

    // Where the default document name comes from (the file-name template); the localised "Project"
    // until set.
    void setDefaultFileName(std::function<std::string()> defaultFileName);
    // Logs and answers true when `name` may not become a path component (absent or empty names
    // are refused only when `required`).
    static bool refusesName(const std::optional<std::string>& name, bool required, std::string_view what);
    // Where thumbnail names draw their random numbers and their time; tests give fixed ones.
    void setRandomSource(std::function<std::uint32_t()> source);
    void setDateSource(std::function<kit::Date()> source);

protected:
    void assertOwnerThread() const;
    // Every change starts here: on the owner thread, and the kept snapshot no longer holds.
    void changing();
    CatalogueElement* editableFolder(int key);
    // `wanted` when free, else "<base> N.<extension>" from N = 2, where the base is the name
    // without extension less its last blank-separated word when `isCounter` says that word is a
    // copy number.
    std::optional<std::string> freeFileName(int folderKey, const std::string& wanted,
        bool (*isCounter)(std::string_view word), std::span<const std::string> planned) const;

private:
    template <typename Callback> void notify(Callback&& callback);
    // The document element an update changes, once the change has begun; none (logged) when the
    // document is absent or `fields` hold a name that cannot be one.
    CatalogueElement* fileToUpdate(int key, int folderKey, const CatalogueFileFields& fields);
    // Rename callback when the disk name changed from `oldFileName`, then the update callback.
    void notifyFileUpdated(int key, int folderKey, const std::string& oldFileName, const CatalogueElement& file);
    void notifyChildCount(const CatalogueElement& folder);
    // Whether something exists at `name` in the folder's documents directory; none when no path can be built.
    std::optional<bool> existsOnDisk(int folderKey, std::string_view name) const;
    // Whether `name` is not free in the folder (see `getAvailableFolderNameInsideFolder`); none when no
    // path can be built.
    std::optional<bool> isTaken(int folderKey, std::string_view name, std::span<const std::string> planned) const;

    // The error of a write refused (logged): the unreadable file could not be kept aside, or the
    // delegate, told the catalogue will be written, could not store what goes ahead of it.
    std::optional<kit::Error> refuseWrite() const;
    CatalogueFileWriter& fileWriter() const;

    const DocumentFolders& folders;
    std::weak_ptr<FMXmlDelegate> delegate;
    const std::thread::id ownerThread = std::this_thread::get_id();
    bool writeRefused = false;
    // The tree as it was at the last change, once a reader asked for it (owner thread).
    mutable std::shared_ptr<const CatalogueTree> keptSnapshot;
    std::set<std::string, std::less<>> reservedThumbnailNames; // owner thread
    std::function<std::string()> defaultFileName; // none: the localised "Project"
    std::function<std::uint32_t()> randomNumber;
    std::function<kit::Date()> now = &kit::Date::now;
    // Made at the first write; last, so that its queued writes land while the rest is still here.
    mutable std::unique_ptr<CatalogueFileWriter> writer;
};
