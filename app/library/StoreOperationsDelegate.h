#pragma once

#include "app/library/PlannedMove.h"
#include "kit/foundation/Error.h"

#include <span>
#include <string>

// What the file operations tell the library's change feed, which hands it on to its listeners (the
// file manager screen keeps its tiles in step and shows the alerts). Every callback is optional.
// Thread: main.
class StoreOperationsDelegate {
public:
    virtual ~StoreOperationsDelegate() = default;

    // A user-level move is about to change the disk, `documents` and `folders` among what it moves
    // (a folder before its directories leave): what must be stored of it is asked to be storable
    // now. A failure refuses the move before anything changed, told as its failure.
    [[nodiscard]] virtual kit::Expected<void> moveWillChangeTheDisk(
        std::span<const PlannedMove> /*documents*/, std::span<const PlannedFolderMove> /*folders*/)
    {
        return {};
    }
    // The user-level operation that asked `moveWillChangeTheDisk` ended, its changes made or failed.
    virtual void diskChangeEnded() { }

    // A user-level operation failed on disk and changed nothing more; told once per operation, with
    // the title of the item it failed on.
    virtual void operationFailed(const std::string& /*title*/) { }
    // A folder was to be pasted into itself or into one of its folders.
    virtual void unableToPaste(const std::string& /*title*/) { }
    // The catalogue could not be written; the live catalogue stays authoritative.
    virtual void catalogueNotSaved() { }
    // A copy or move is complete on disk and in the catalogue. `sourceKey` is the document or
    // folder it was made from; the copy was put right after it when both share a folder.
    virtual void fileAdded(int /*fileKey*/, int /*folderKey*/, int /*sourceKey*/, int /*sourceFolderKey*/) { }
    virtual void folderAdded(int /*folderKey*/, int /*sourceKey*/) { }
    // A document moved to another folder, by a move or a cut and paste (of it or of a folder holding
    // it), is in the catalogue under its new key in its new folder and gone from its old place on the
    // disk; told right before its old entry (`oldKey` in `oldFolderKey`) leaves. A cut whose original
    // stays on the disk is a copy, and tells no move.
    virtual void fileMoving(int /*fileKey*/, int /*folderKey*/, int /*oldKey*/, int /*oldFolderKey*/) { }
    virtual void fileRemoved(int /*fileKey*/, int /*folderKey*/) { }
    virtual void folderRemoved(int /*folderKey*/) { }
    // The composed picture of the folder was deleted; its item's picture name is now empty.
    virtual void folderThumbnailCleared(int /*folderKey*/) { }
    // A thumbnail is missing (it could not be moved or copied) or to be composed; it can be drawn again.
    virtual void thumbnailNeededForFile(int /*fileKey*/, int /*folderKey*/) { }
    virtual void thumbnailNeededForFolder(int /*folderKey*/) { }
    // Something changed under "Documents" (the network file server rebuilds its volume map).
    virtual void fileOrDirChanged() { }
};
