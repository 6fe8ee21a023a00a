#pragma once

#include "app/library/CatalogueFeed.h"
#include "app/library/CatalogueRepair.h"
#include "app/library/ClipboardState.h"
#include "app/library/DocumentStore.h"
#include "app/library/DocumentWriters.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class StoreOperations;

// The document library of the home: the document store with its catalogue "Files.xml", the
// operations that change disk and catalogue together, and the change feed that tells each
// subscriber (the file manager screen, the cloud synchroniser, the search index) every catalogue
// change with its origin. The application's shell makes it before any screen and keeps it for the
// life of the process; the screens, the file servers and the cloud call it, and it calls none of
// them but through the feed.
// Thread: main, its one serial owner (asserted by the catalogue). Work on another thread posts its
// request to the main thread with the inputs it needs and gets its answer posted back; it reads a
// `snapshot()` of the catalogue, never the live tree.
class DocumentLibrary final {
public:
    static constexpr const char* kErrorDomain = "DocumentLibrary";

    // Creates the folders' layout where missing and reads the catalogue (an unreadable one is kept
    // aside: see `DocumentStore::damagedCatalogueCopy`).
    [[nodiscard]] static kit::Expected<std::shared_ptr<DocumentLibrary>> create(DocumentFolders folders);
    // The library of the current home, its thumbnails named for a retina screen or not. A home that
    // refuses its folders gives an empty library in the temporary folder, logged, so that the
    // screens still open.
    static std::shared_ptr<DocumentLibrary> openInHome(bool retinaDisplay);
    ~DocumentLibrary();
    DocumentLibrary(const DocumentLibrary&) = delete;
    DocumentLibrary& operator=(const DocumentLibrary&) = delete;

    DocumentStore& store() { return *documents; }
    const DocumentStore& store() const { return *documents; }
    FMXml& catalogue() { return documents->getXMLTree(); }
    CatalogueFeed& feed() { return *changes; }
    // Who writes which document file: the editor's project, which computers may only read, and the
    // computers' copies and writes, which nothing replaces meanwhile. Thread: any.
    DocumentWriters& writers() { return documentWriters; }

    // The file operations of `StoreOperations`, each a change of the user's origin on this device
    // unless it states another (a computer's removal over the network, what the cloud's pass brings
    // down). What they could not do is told on the feed.
    bool deleteFileWithKey(int fileKey, int folderKey, ChangeOrigin origin = ChangeOrigin::user);
    bool deleteFolderWithKey(int folderKey, ChangeOrigin origin = ChangeOrigin::user);
    bool moveFile(FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder,
        ChangeOrigin origin = ChangeOrigin::user);
    int copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations);
    int copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations);
    std::optional<std::string> moveSubFolder(
        const FolderItem& folder, const FolderItem& toFolder, ChangeOrigin origin = ChangeOrigin::user);
    std::optional<std::string> moveSubFolder(
        const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex);
    void pasteFromClipboardToFolder(int folderKey);
    // A new document's entry, entered at the top of the folder, with the catalogue written: its key.
    // On failure the catalogue holds no entry for it and the error is returned (a write that failed
    // is also told on the feed).
    [[nodiscard]] kit::Expected<int> enterNewDocument(int folderKey, const CatalogueFileFields& fields);
    // The document's entry takes `fields` and the catalogue is written. On failure the entry holds
    // `before` again, a file renamed for `fields` (see `renameDocumentFile`) takes its old name
    // back, and the error is returned (a write that failed is also told on the feed).
    [[nodiscard]] kit::Expected<void> storeCatalogueEntry(
        int fileKey, int folderKey, const CatalogueFileFields& fields, const CatalogueFileFields& before);
    // A document's rename on disk, which its entry then follows through `storeCatalogueEntry`: the
    // file `fileName` of the folder moves to a free name made of `title` and its extension. The name
    // it has now; none (logged) when the disk refused, the file keeping its name.
    std::optional<std::string> renameDocumentFile(int folderKey, const std::string& fileName, const std::string& title);
    // A sample project of the application's resources at `sourcePath`, copied into the folder under
    // `fields.file` and entered last with `fields` (its size is the copy's), with `thumbnailPng`
    // stored as its thumbnail when given; the folder's directories are made where missing and the
    // catalogue is written. `madeFile` is told the path of each file made (the copy, its thumbnail),
    // which the caller keeps out of backups. Its key; none (logged) when the name is taken or a step
    // failed: nothing of it stays. A copy without a thumbnail asks for one on the feed.
    using FileMade = std::function<void(const std::string& path)>;
    std::optional<int> enterSampleDocument(int folderKey, const std::string& sourcePath, CatalogueFileFields fields,
        std::span<const std::uint8_t> thumbnailPng, const FileMade& madeFile);
    // The folder's entry takes `fields` (its colour, passcode, synchronisation, the cloud's
    // permissions) and the catalogue is written. On failure the entry holds `before` again and the
    // error is returned (a write that failed is also told on the feed).
    [[nodiscard]] kit::Expected<void> storeFolderEntry(int folderKey, const CatalogueFolderFields& fields,
        const CatalogueFolderFields& before, ChangeOrigin origin = ChangeOrigin::user);
    // Takes a folder's content off this device, not out of the cloud: its documents and folders leave
    // the disk and the catalogue as the cloud's change, so nothing of it is sent back; its documents
    // and thumbnails directories stay, empty, and its composed picture goes while it keeps its name,
    // colour and passcode. The catalogue is written. False (logged) when its documents cannot be
    // removed from the disk: then nothing changed.
    bool emptyFolder(int folderKey);
    // Deletes the folder's composed picture, named by `folder.thumbnailPath`, and those of the folders
    // above it: its first documents changed, and each is composed again when next shown. The
    // catalogue is not changed.
    void dropFolderPicture(const FolderItem& folder);
    // The documents and thumbnails directories of the folder, made where missing: whether both are
    // there. A documents directory made here is removed again when the thumbnails one cannot be.
    bool makeFolderDirectories(int folderKey);
    // The opened document's picture, stored in the folder's thumbnails under `name` (a new name when
    // empty), replacing an older picture of that name with its other resolution. The name; none
    // (logged) when it was not written, and then the older picture stays.
    std::optional<std::string> storeDocumentThumbnail(
        int folderKey, std::string name, std::span<const std::uint8_t> png, bool iCloud);
    // A picture the thumbnail worker composed, written atomically at `relative` under the
    // thumbnails, replacing the one there: whether it was (logged when not). Thread: any.
    bool storeThumbnail(std::span<const std::uint8_t> png, const std::string& relative, bool iCloud) const;
    // The thumbnails directory of the folder at the catalogue path `folderPath`, made where missing,
    // for the pictures of the documents in it. Thread: any.
    bool makeThumbnailDirectory(const std::string& folderPath, bool iCloud) const;
    // A copy of the document's file at `to`, outside the store, replacing what is there: on failure
    // nothing is left at `to` and the error is returned. `dropCopy` removes such a copy, or an
    // archive of the library (see `DocumentArchive`), once it served.
    [[nodiscard]] kit::Expected<void> copyDocumentOut(
        const FileItem& file, const FolderItem& folder, const std::string& to) const;
    static void dropCopy(const std::string& path);
    // A file from outside the store (made by the editor side, received from another application)
    // moved to the document's place in the folder, which must be free; across file systems it is
    // copied, then removed. The place; else the error tells why (logged), the file staying where
    // it was and nothing left at the place. `moveFileOut` takes it back out the same way when its
    // entry could not be made.
    [[nodiscard]] kit::Expected<std::string> moveFileIn(
        const std::string& from, const FileItem& file, const FolderItem& folder) const;
    [[nodiscard]] kit::Expected<void> moveFileOut(
        const FileItem& file, const FolderItem& folder, const std::string& to) const;
    // Runs several of the user's operations as one (a drop of many tiles) and writes the catalogue
    // once they are done: the first failure among them is told once, when all are done.
    void asOneUserOperation(const std::function<void()>& operations);
    // The same for the user's moves of a selection into the folder (a drop of tiles), each item by
    // its own move, last first: `selection` holds its items as the clipboard's records (see
    // `StoreOperations::fileRecord`), in the order the user sees them. The listeners are asked once for
    // all of it before any of it moves; refused, `moves` does not run and the failure of the first
    // item to move is told. Whether it was granted.
    bool moveSelectionAsOneUserOperation(
        const kit::Value::Array& selection, int toFolderKey, const std::function<void()>& moves);
    // Writes the catalogue as it stands: after changes that are not written one by one (the
    // containers' reordering, the thumbnail worker's names). A failure is told on the feed and
    // returned; the live catalogue stays authoritative.
    [[nodiscard]] kit::Expected<void> writeCatalogue();
    // The user's order of a folder: its child at `fromIndex` (folders and documents alike) goes to
    // `toIndex`, clamped. Not written.
    bool moveFileFromIndex(int fromIndex, int toIndex, int folderKey);
    // A new folder first in the folder under a free "New Folder" name, with its documents and
    // thumbnails directories, and the catalogue written: its key. None when a step failed: nothing
    // of it stays, and the failure is told on the feed.
    std::optional<int> enterNewFolder(int parentKey, bool iCloud);
    // Gives the folder `fields` (colour, passcode) and a free name for `wanted` among its siblings
    // (a root keeps its title: the screen and the cloud know the roots by it), its thumbnails and
    // documents directories moving first, and writes the catalogue: the title it has now. None
    // when a step failed: disk and catalogue are as before, and the failure is told on the feed.
    std::optional<std::string> renameFolder(int folderKey, const std::string& wanted, CatalogueFolderFields fields);
    // A rename made in the cloud account, brought down by the synchroniser's pass as the cloud's
    // change: the folder's directories or the document's file take `name` first, then the entry
    // follows and the catalogue is written. A root, a name taken in the folder or a refusal of the
    // disk changes nothing (false, logged); a write that fails puts disk and entry back (false, told
    // on the feed).
    bool renameFolderFromCloud(int folderKey, const std::string& name);
    bool renameDocumentFromCloud(int fileKey, int folderKey, const std::string& name);
    // A root of the cloud account, entered last among the roots and written: false (logged) when its
    // title is refused or it cannot be written, and then it is not entered.
    bool addRootFromCloud(const std::string& title);
    // A folder the cloud account holds, entered first in the folder with its documents and thumbnails
    // directories, and written: its key. None when a step failed: nothing of it stays, logged.
    std::optional<int> enterFolderFromCloud(int parentKey, const std::string& title, int permissions);
    // What the cloud tells of its documents, changed in the catalogue but not written: the
    // synchroniser writes its changes in batches, a download's or upload's each. A document coming
    // down is entered first in the folder with `fields`: its key, none (logged) when refused. A
    // document's entry takes the values of `item` but its date: false (logged) when it is gone.
    std::optional<int> enterDocumentFromCloud(int folderKey, const CatalogueFileFields& fields);
    bool storeDocumentFromCloud(const FileItem& item, int folderKey);
    // A document a computer finished writing over the network: its entry takes `item`'s values (its
    // size now), then the feed tells the network's change, as an added document when the computer
    // made it (`made`), else as a document rewritten in place, so that the cloud sends what the disk
    // holds now. Not written. False (logged) when the entry is gone.
    bool finishNetworkDocument(const FileItem& item, int folderKey, bool made);
    // A document a computer wrote in place, or the editor saved, in an earlier run that ended before
    // its hand-back (see `DocumentWriters::handedBack`), its bytes no longer the cloud version its
    // entry names: the entry as it stands but for its file's size and date now (not stored), and its
    // folder's key. The caller that keeps such changes lets the notes go once it kept them
    // (`forgetWritesLeftInPlace`).
    struct LeftWrittenInPlace {
        FileItem changed;
        int folderKey = 0;
    };
    std::vector<LeftWrittenInPlace> documentsLeftWrittenInPlace() const;
    // The document's entry takes `fields` with its note, keeping its date and cloud hash (a note is
    // no edit of the document), and the catalogue is written. False (logged) when the catalogue
    // holds no such entry; a failed write is told on the feed.
    bool storeNote(int fileKey, int folderKey, CatalogueFileFields fields, const std::string& note);
    // The thumbnail worker's findings, each the user's change and not written (the worker writes
    // once it runs dry): a document's picture stored as `name` with its page curl, a folder's
    // composed picture named by `folder.thumbnailPath`. False when the entry is gone.
    bool nameDocumentThumbnail(int fileKey, int folderKey, const std::string& name, int curlAngle);
    bool nameFolderPicture(const FolderItem& folder);
    // Applies a repair's findings as upkeep of the library (the maintenance origin) and writes the
    // catalogue when it changed: whether it did.
    bool applyRepair(const CatalogueRepair::Survey& survey);
    // A document file at the catalogue path ("Local/Sub/Plan.qlf") that no entry names, left by a
    // run that ended before its catalogue landed, is entered as the repair enters one: whether an
    // entry names a document at that path now.
    bool enterUnnamedFileAt(const std::string& cataloguePath);
    // The disk path of a document file at the catalogue path that no entry names, if any.
    std::optional<std::string> unnamedFileAt(const std::string& cataloguePath) const;
    // The document `moved` names, whose file a run that ended before its catalogue landed moved to
    // the catalogue path, where no entry names it: the entry follows its file as the user's move
    // takes it there, as upkeep of the library. Not written: the start step that brings the catalogue
    // to such a run's changes writes it once, when all of them are in. Whether it moved: not while
    // a file is still at its old place, unless `namedByItsKeys`: that run's records named this very
    // entry as the one the move left, and a file there now is another document, made or moved there
    // after it.
    bool enterMovedFileAt(
        const CatalogueTree::DocumentKeys& moved, const std::string& cataloguePath, bool namedByItsKeys = false);
    // The copy at the catalogue path, where no entry names it, that a cut of `original` made before a
    // run that ended before its catalogue landed removed the original, still at its place: the cut had
    // not become a move, and the copy goes when it holds the original's bytes, so that the document is
    // not doubled and nothing of it is lost. Whether it went.
    bool dropCutCopyAt(const CatalogueTree::DocumentKeys& original, const std::string& cataloguePath);
    // The folder at the catalogue path `oldPath`, whose directory a run that ended before its
    // catalogue landed moved or renamed to `newPath`, where no entry names one: the entry follows its
    // directory with all it holds, each document keeping the cloud version it names, as upkeep of
    // the library; not written, as `enterMovedFileAt`. Whether it moved: not while a directory is still
    // at the old place.
    bool enterMovedFolderAt(const std::string& oldPath, const std::string& newPath);
    // Whether the folder at the catalogue path `oldPath` never left it for `newPath`: its entry and its
    // directory are still at the old place, and neither an entry nor a directory is at the new one.
    bool folderStayedAt(const std::string& oldPath, const std::string& newPath);
    // The copy at the catalogue path `copyPath`, where no entry names one, that a cut of the folder at
    // `originalPath` made before a run that ended before its catalogue landed removed the original,
    // still at its place: the cut had not become a move, and the copy goes with its pictures when each
    // file in it holds its original's bytes or the start of them (a copy the end cut short), so that
    // nothing is doubled and nothing lost. Whether it went.
    bool dropCutFolderCopyAt(const std::string& originalPath, const std::string& copyPath);
    // The folder at the catalogue path, whose directory a run that ended before its catalogue landed
    // removed: its entry goes with all it holds, as upkeep of the library; not written, as
    // `enterMovedFileAt`. Whether it went: not while its directory is there.
    bool dropFolderGoneAt(const std::string& cataloguePath);
    // The same for the document at the catalogue path whose file that run removed or moved away:
    // its entry goes. Whether it went: not while its file is there.
    bool dropDocumentGoneAt(const std::string& cataloguePath);
    // The documents of an archive extracted into `extractedFolder` (see `DocumentArchive`), added
    // below the "Local" root as the user's change and written: how many. An error when the folder
    // holds no readable catalogue; a write that failed is told on the feed.
    [[nodiscard]] kit::Expected<int> importArchive(const std::string& extractedFolder);
    // Items cut or copied, and whether they were cut (`kClipboardCut`).
    kit::Value::Array& clipboard();
    int clipboardState() const;
    void setClipboardState(int state);
    // Of the file system holding the documents. Thread: any.
    std::uint64_t getRealAvailableStorageSpace() const;
    std::uint64_t getTotalStorageSpace() const;

    // Reads the note a document file carries: none when it carries none or cannot be read. The
    // project file's format is the editor's, so the shell gives the reader; until then no note is
    // read. Thread: any, as the reader must be.
    using NoteReader = std::function<std::optional<std::string>(const std::string& documentPath)>;
    void setNoteReader(NoteReader reader) { noteReader = std::move(reader); }
    std::optional<std::string> noteOfDocument(const std::string& documentPath) const;

private:
    struct Token { };
    // Runs an operation as a change of `origin` and answers its result.
    template <typename Operation> auto as(ChangeOrigin origin, Operation&& operation);
    template <typename Operation> auto asUser(Operation&& operation);
    // Moves a folder's thumbnails and documents directories from one catalogue path to another,
    // putting back what moved when a move fails; a directory that is not there has nothing to move.
    bool moveFolderDirectories(const std::string& oldPath, const std::string& newPath);
    // The (folder key, file key) of each document whose file is one of `files`.
    std::map<DocumentWriters::FileIdentity, std::pair<int, int>> documentsOfFiles(
        const std::vector<DocumentWriters::FileIdentity>& files) const;
    // At the start: a file the editor's saves left in an earlier run that no entry names goes back
    // under its entry's name where its hand-back renamed it, else is entered as a new document.
    void takeBackEditorsFilesLeft();
    // Whether an entry names the file at the full path.
    bool isDocumentFile(const std::string& fullPath) const;
    // Enters the file at the full path, in the folder whose directory holds it, as the repair enters
    // a document it finds.
    void enterFileLeft(const std::string& fullPath);
    // Moves a document's file within its folder; false (logged) when the disk refused.
    bool moveDocumentFile(int folderKey, const std::string& from, const std::string& to);
    // `storeCatalogueEntry` within the origin of its caller.
    kit::Expected<void> writeEntry(
        int fileKey, int folderKey, const CatalogueFileFields& fields, const CatalogueFileFields& before);
    // Enters a folder first in the parent with its documents and thumbnails directories and writes
    // the catalogue: its key; none when a step failed, nothing of it staying.
    std::optional<int> makeFolder(int parentKey, const CatalogueFolderFields& fields);
    // Whether a directory is at the store path already, so that undoing a step removes only what the
    // step made.
    bool directoryThere(const std::string& relative, bool iCloud) const;
    // Whether the listeners let the folder's directories move to the catalogue path of its new
    // title, asked before they do.
    bool folderMayMove(const FolderItem& folder, const std::string& newPath);
    enum class Retitled { done, refused, notWritten };
    // Gives the folder `fields` under the title that ends `newPath`, its directories moving from
    // `oldPath` first, and writes the catalogue; when a step fails, disk and entry are as `before`.
    Retitled retitleFolder(const FolderItem& before, const std::string& oldPath, const std::string& newPath,
        const CatalogueFolderFields& fields);

public:
    DocumentLibrary(Token, std::shared_ptr<CatalogueFeed> feed, std::unique_ptr<DocumentStore> store);

private:
    // Made first: the catalogue and the operations hold it as their delegate.
    std::shared_ptr<CatalogueFeed> changes;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<StoreOperations> storeOperations;
    NoteReader noteReader;
    DocumentWriters documentWriters;
};
