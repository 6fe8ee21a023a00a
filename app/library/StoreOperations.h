#pragma once

#include "app/library/CatalogueItems.h"
#include "app/library/ClipboardState.h"
#include "app/library/DocumentStore.h"
#include "app/library/StoreOperationsDelegate.h"
#include "kit/foundation/Value.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The operations that change documents and folders on disk and in the catalogue together: delete,
// move, copy, duplicate, paste of the clipboard, and the free and total space of the disk.
//
// The disk comes first: the catalogue changes only after the disk change succeeded, so a refusal of
// the disk changes nothing else and is told to the user once per user-level operation. Before a move
// or a user's delete changes the disk, the listeners are asked whether what they must store of it can
// be stored, with the documents and folders a move takes and the names they take there (a cut's
// paste, or a drop of a selection, asks once for all it moves, each item under the name it finds
// free once the items moved before it took theirs); a refusal is told as that operation's failure,
// nothing changed. A copy is made under a free name and is complete before the catalogue refers to
// it; a folder copy that fails part-way removes what it made. A cut deletes its source only after its
// copy is complete, and is a move of each document in it only once the source is gone from the disk;
// a source the disk keeps leaves a copy. A thumbnail that cannot be moved or copied never undoes a
// document operation: it is drawn again.
// Only paste writes the catalogue; the callers of the other operations write it once they are done.
// Thread: main.
class StoreOperations final {
public:
    StoreOperations(DocumentStore& store, std::weak_ptr<StoreOperationsDelegate> delegate);

    // Drops the composed pictures of `changedFolders` and of every folder above them, each once, and
    // tells the listeners of each.
    void clearComposedThumbnails(std::initializer_list<int> changedFolders);

    // The folder the screen shows: the source of `moveFile:toFolder:` and the destination of
    // `duplicateSubFolder:`.
    void setOpenFolderKey(int key) { openFolderKey = key; }
    int getOpenFolderKey() const { return openFolderKey; }

    // Clipboard records, as the screen's commands make them: a document record has "file" →
    // "File", "fileXmlKey" and "folderXmlKey"; a folder record "folder" → "Folder", "folderXmlKey"
    // and "parentFolderXmlKey".
    kit::Value::Array& clipboard() { return clipboardRecords; }
    int clipboardState() const { return state; }
    void setClipboardState(int value) { state = value; }
    static kit::Value fileRecord(int fileKey, int folderKey);
    static kit::Value folderRecord(int folderKey, int parentKey);

    // False when the document is absent, or a listener or the disk refuses.
    bool deleteFileWithKey(int fileKey, int folderKey);
    // False for a root folder, an absent one, or a refusal of a listener or of the disk.
    bool deleteFolderWithKey(int folderKey);
    // Updates the item's title, disk name, thumbnail name and key; false (the item unchanged) when
    // the disk refuses.
    bool moveFile(FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder);
    bool moveFile(FileItem& item, const FolderItem& toFolder);
    // The catalogue's part of a move whose disk part is done, the document's file already
    // `fileName` in `toFolder`: the entry follows as `moveFile` moves it, its picture drawn again.
    // False (nothing changed) when the catalogue refuses the entry.
    bool enterMovedFile(
        FileItem& item, const FolderItem& fromFolder, const FolderItem& toFolder, const std::string& fileName);
    // The new document's key; 0 when the document is absent or the copy failed.
    int copyFile(int fileKey, int fromFolderKey, int toFolderKey, bool ignoreSpaceLimitations);
    // The new folder's key; 0 when the folder is absent, the destination lies inside it or the
    // copy failed.
    int copyFolder(int folderKey, int toFolderKey, bool ignoreSpaceLimitations);
    int duplicateSubFolder(const FolderItem& folder);
    // The name the folder got in the destination; none when refused.
    std::optional<std::string> moveSubFolder(const FolderItem& folder, const FolderItem& toFolder);
    // An absent destination is the top level; the composed picture is not moved.
    std::optional<std::string> moveSubFolder(
        const FolderItem& folder, const std::optional<FolderItem>& toFolder, int atFolderIndex);
    // Copies or moves the clipboard's items into the folder, then writes the catalogue.
    void pasteFromClipboardToFolder(int folderKey);

    // Of the file system holding the user-data folder; 0 when it cannot be read. Thread: any: they
    // read only the folders' fixed paths, so a server thread asks without waiting for the main one.
    std::uint64_t getRealAvailableStorageSpace() const;
    std::uint64_t getTotalStorageSpace() const;

    // One user-level operation: the first failure inside it is told when the outermost ends. A
    // caller that runs several operations as one (a drop of many tiles) holds one around them.
    class UserOperation;
    // Within a user operation, before a selection (`records`, as the clipboard's) moves into the
    // folder by a move of each item: asked as a cut is, once for all of it, each document under the
    // name its move gives it there; refused, told as the failure of the first item to move, and
    // nothing of it may move. Granted, each move of it that goes as planned asks no more until the
    // outermost operation ends.
    bool selectionMayMove(const kit::Value::Array& records, int folderKey);
    // Within a user operation, before a folder's rename (`renamed`: what the folder becomes) moves
    // its directories: asked as a move is; refused, nothing of it may move.
    bool folderRenameMayChangeTheDisk(const PlannedFolderMove& renamed);

private:
    // A document's entry and the one made for it in another place, by a move or a copy.
    struct Relocation {
        int key = 0;
        int folderKey = 0;
        int newKey = 0;
        int newFolderKey = 0;
    };

    // What a user operation is about to move, asked of the listeners at once.
    struct PlannedMoves {
        std::vector<PlannedMove> documents;
        std::vector<PlannedFolderMove> folders;
    };

    std::shared_ptr<StoreOperationsDelegate> listener() const { return delegate.lock(); }
    void failed(const std::string& title);
    // Asks the listeners whether a move may change the disk now: what they must store of it, and of
    // `documents` and `folders` before their files and directories move, can be stored; granted
    // without an ask where a selection's check of this user operation granted all of them. The
    // caller tells a refusal as the move's failure.
    bool moveMayChangeTheDisk(std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders = {});
    // A user's delete takes the item `title` off the disk: refused as a move is, told as its failure,
    // before anything of it changes.
    bool removalMayChangeTheDisk(const std::string& title);
    // The cut of the clipboard's `records` into the folder moves them: asked as a move is, once for
    // them all, before any copy is made; refused, told as the failure of the first item pasted.
    bool cutMayChangeTheDisk(const kit::Value::Array& records, int folderKey);
    // How a selection reaches the folder: a cut's copy of a document takes a name made of its title,
    // a move keeps its file's name, either made free there; a folder, copied and removed by a cut,
    // moved by a move, is asked as its move either way.
    enum class Landing { copy, move };
    // The selection `records` moves into the folder as `landing` says, walked as a paste or a drop
    // walks it, from the last: asked once for all of it, each item under the name its move gives
    // it there once the items before it took theirs, granted for the rest of the operation.
    bool selectionMayChangeTheDisk(const kit::Value::Array& records, int folderKey, Landing landing);
    // Plans the move of the item `record` names into the folder after the items before it, which took
    // `namesTaken` there: `plan` and `namesTaken` gain what its move gives it. The item's title; none
    // when it is gone or stays where it is.
    std::optional<std::string> planMove(const kit::Value& record, int folderKey, Landing landing, PlannedMoves& plan,
        std::vector<std::string>& namesTaken) const;
    // Whether a selection's check granted every one of `documents` and `folders` in this user
    // operation already.
    bool granted(std::span<const PlannedMove> documents, std::span<const PlannedFolderMove> folders) const;
    // The name a copy of `source` titled `title` takes in the folder, `planned` taken there already
    // (see `FMXml::getAvailableFileNameInsideFolder`).
    std::optional<std::string> freeCopyName(const FileItem& source, const std::string& title, int toFolderKey,
        std::span<const std::string> planned = {}) const;
    // The name a move of `item` gives it in the folder.
    std::optional<std::string> freeMoveName(
        const FileItem& item, int toFolderKey, std::span<const std::string> planned = {}) const;
    // The title a move of `folder` gives it in the folder; none into itself or one it holds.
    std::optional<std::string> freeFolderName(
        const FolderItem& folder, int toFolderKey, std::span<const std::string> planned = {}) const;
    void tellMoving(std::span<const Relocation> moved);
    // The entry a move makes for `item` as `fileName`, without its picture or a cloud version.
    static FileItem movedAs(const FileItem& item, const std::string& fileName);
    // The entry of `item` replaced by `moved` in the other folder, told as a move; `item` becomes
    // the new entry. False (nothing changed) when the catalogue refuses it.
    bool moveEntry(FileItem& item, int fromFolderKey, int toFolderKey, FileItem moved);
    // `moved`: the documents whose move the removal completes, told once they are gone from the disk.
    bool removeFile(int fileKey, int folderKey, std::span<const Relocation> moved = {});
    bool removeFolder(int folderKey, std::span<const Relocation> moved = {});
    int copyFileInto(int fileKey, int fromFolderKey, int toFolderKey);
    // `copies` gains every document copied, with its copy.
    int copyFolderInto(int folderKey, int toFolderKey, std::vector<Relocation>& copies);
    bool copyChildren(const FolderItem& source, const FolderItem& copy, std::vector<Relocation>& copies);
    void undoFolderCopy(const FolderItem& copy, int parentKey);
    std::vector<std::string> titlesIn(int folderKey, bool foldersOnly) const;
    std::optional<std::string> moveFolderOnDisk(
        const FolderItem& folder, int toFolderKey, int atFolderIndex, bool movePicture);
    void pasteRecord(const kit::Value& record, int folderKey, bool cutting, kit::Value::Array& pasted);
    std::string copyWord() const;
    std::optional<std::string> relative(const char* base, int folderKey, std::string_view name) const;

    DocumentStore& store;
    std::weak_ptr<StoreOperationsDelegate> delegate;
    int openFolderKey = 0;
    kit::Value::Array clipboardRecords;
    int state = kClipboardCopy;
    int operationDepth = 0;
    std::optional<std::string> failedTitle;
    // The listeners were asked whether the disk may change within the outermost operation: they are
    // told when it ends.
    bool diskChangeAsked = false;
    // The moves a selection's check of this user operation granted, stored by the listeners already.
    std::optional<PlannedMoves> grantedMoves;
};

class StoreOperations::UserOperation final {
public:
    explicit UserOperation(StoreOperations& operations);
    ~UserOperation();
    UserOperation(const UserOperation&) = delete;
    UserOperation& operator=(const UserOperation&) = delete;

private:
    StoreOperations& operations;
};
