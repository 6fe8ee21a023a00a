#pragma once

#include "app/library/ChangeOrigin.h"
#include "app/library/PlannedMove.h"
#include "kit/foundation/Error.h"

#include <optional>
#include <span>
#include <string>

class CatalogueElement;

// One subscriber of the library's change feed: told each catalogue change and each report of the
// store operations with its origin, on the library's thread, inside the change. Within one change the child count comes
// first, then the specific callback; for a document update the rename before the update. Every callback is optional:
// the defaults do nothing.
class LibraryListener {
public:
    virtual ~LibraryListener() = default;

    // A folder now has `count` children (documents and folders alike).
    virtual void folderWithKeyChangedChildCound(ChangeOrigin, int /*folderKey*/, int /*count*/) { }
    virtual void xmlFileWithKeyAddedToFolderWithKey(ChangeOrigin, int /*fileKey*/, int /*folderKey*/) { }
    // `koofrHash` is none when the document carried no cloud hash.
    virtual void xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(ChangeOrigin, const std::string& /*fileName*/,
        int /*fileKey*/, const std::optional<std::string>& /*koofrHash*/, int /*folderKey*/)
    {
    }
    virtual void xmlFileWithKeyInFolderRenamedFromName(
        ChangeOrigin, int /*fileKey*/, int /*folderKey*/, const std::string& /*oldFileName*/)
    {
    }
    virtual void xmlFileWithKeyUpdatedInFolder(ChangeOrigin, int /*fileKey*/, int /*folderKey*/) { }
    virtual void xmlFolderWithKeyAdded(ChangeOrigin, int /*folderKey*/) { }
    virtual void xmlFolderWithKeyRenamedOldFolderName(ChangeOrigin, int /*folderKey*/, const std::string& /*oldTitle*/)
    {
    }
    virtual void xmlFolderWithNameAndKeyRemovedFromFolderWithKey(
        ChangeOrigin, const std::string& /*title*/, int /*folderKey*/, int /*parentKey*/)
    {
    }
    // The same removal, right after: the folder as it left the catalogue, with everything it held.
    virtual void xmlFolderRemovedWithItems(ChangeOrigin, const CatalogueElement& /*removed*/, int /*parentKey*/) { }
    virtual void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
        ChangeOrigin, int /*folderKey*/, int /*oldParentKey*/, const std::string& /*oldTitle*/)
    {
    }
    // The catalogue as it is now, whoever writes it, is about to go to disk: what must be there
    // ahead of its changes is written now. No change, so no origin. A failure holds the catalogue
    // back: it is not written.
    [[nodiscard]] virtual kit::Expected<void> catalogueWillBeWritten() { return {}; }
    // A user operation of this origin is about to move or delete documents or folders, asked
    // once before any of them changes on disk: whatever must be stored of it once made (records of
    // it) must be storable now, and what must be on disk before a file or a folder's directories
    // move (the records of `documents` and `folders`, a folder's rename among them) is stored now. A
    // failure refuses the whole operation, nothing changed.
    [[nodiscard]] virtual kit::Expected<void> moveWillChangeTheDisk(
        ChangeOrigin, std::span<const PlannedMove> /*documents*/, std::span<const PlannedFolderMove> /*folders*/)
    {
        return {};
    }
    // The user operation that asked `moveWillChangeTheDisk` ended, every change of it made or failed:
    // what it told of is all there is of it.
    virtual void diskChangeEnded(ChangeOrigin) { }
    // A document's file at `documentPath` was written anew from outside this device (a download)
    // and its content is in place: what counts or draws the documents follows.
    virtual void documentFileArrived(
        ChangeOrigin, int /*fileKey*/, int /*folderKey*/, const std::string& /*documentPath*/)
    {
    }
    // A document's content was written anew in place, on this side of the cloud (a computer wrote
    // over it): its entry already holds its new size.
    virtual void documentRewritten(ChangeOrigin, int /*fileKey*/, int /*folderKey*/) { }

    // The store operations' reports, each meaning what `StoreOperationsDelegate` states, with the
    // origin of the operation that made it.
    virtual void operationFailed(ChangeOrigin, const std::string& /*title*/) { }
    virtual void unableToPaste(ChangeOrigin, const std::string& /*title*/) { }
    virtual void catalogueNotSaved(ChangeOrigin) { }
    virtual void fileAdded(ChangeOrigin, int /*fileKey*/, int /*folderKey*/, int /*sourceKey*/, int /*sourceFolderKey*/)
    {
    }
    virtual void folderAdded(ChangeOrigin, int /*folderKey*/, int /*sourceKey*/) { }
    virtual void fileMoving(ChangeOrigin, int /*fileKey*/, int /*folderKey*/, int /*oldKey*/, int /*oldFolderKey*/) { }
    virtual void fileRemoved(ChangeOrigin, int /*fileKey*/, int /*folderKey*/) { }
    virtual void folderRemoved(ChangeOrigin, int /*folderKey*/) { }
    virtual void folderThumbnailCleared(ChangeOrigin, int /*folderKey*/) { }
    virtual void thumbnailNeededForFile(ChangeOrigin, int /*fileKey*/, int /*folderKey*/) { }
    virtual void thumbnailNeededForFolder(ChangeOrigin, int /*folderKey*/) { }
    virtual void fileOrDirChanged(ChangeOrigin) { }
};
