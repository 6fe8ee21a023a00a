#pragma once

#include "app/library/LibraryListener.h"

#include "kit/foundation/Value.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

class CloudSynchroniser;

// The synchroniser's place on the library's change feed: turns every change made on this side of
// the cloud (the user's own, or a computer's over the network) into a cloud action, and keeps the
// system search index in step. A change the cloud brought or the library's upkeep made is neither
// queued nor, but for a document's update, indexed. Documents are indexed only on systems from
// major version 9. A document a computer is still writing is known here from its entry's arrival
// to its finish or removal. Thread: main.
class CloudChangeCapture final : public LibraryListener {
public:
    explicit CloudChangeCapture(CloudSynchroniser& owner);
    CloudChangeCapture(const CloudChangeCapture&) = delete;
    CloudChangeCapture& operator=(const CloudChangeCapture&) = delete;

    // Whether a change of this origin goes to the cloud.
    static bool sendsToCloud(ChangeOrigin origin);
    // A computer entered the document over the network and has not finished writing it.
    bool isArriving(int fileKey, int folderKey) const { return arriving.contains({ fileKey, folderKey }); }

    void xmlFileWithKeyAddedToFolderWithKey(ChangeOrigin origin, int fileKey, int folderKey) override;
    void xmlFileWithNameAndKeyKoofrHashRemovedFromFolderWithKey(ChangeOrigin origin, const std::string& fileName,
        int fileKey, const std::optional<std::string>& koofrHash, int folderKey) override;
    void xmlFileWithKeyInFolderRenamedFromName(
        ChangeOrigin origin, int fileKey, int folderKey, const std::string& oldFileName) override;
    void xmlFileWithKeyUpdatedInFolder(ChangeOrigin origin, int fileKey, int folderKey) override;
    void fileAdded(ChangeOrigin origin, int fileKey, int folderKey, int sourceKey, int sourceFolderKey) override;
    void fileMoving(ChangeOrigin origin, int fileKey, int folderKey, int oldKey, int oldFolderKey) override;
    void documentRewritten(ChangeOrigin origin, int fileKey, int folderKey) override;
    void xmlFolderWithKeyAdded(ChangeOrigin origin, int folderKey) override;
    void xmlFolderWithKeyRenamedOldFolderName(ChangeOrigin origin, int folderKey, const std::string& oldTitle) override;
    void xmlFolderRemovedWithItems(ChangeOrigin origin, const CatalogueElement& removed, int parentKey) override;
    void xmlFolderWithKeyMovedFromFolderWithKeyOldFolderName(
        ChangeOrigin origin, int folderKey, int oldParentKey, const std::string& oldTitle) override;
    // Whoever writes the catalogue: the queue's records of the changes in it go to disk first, or
    // the catalogue does not go.
    kit::Expected<void> catalogueWillBeWritten() override;
    // A move or a delete the cloud is sent goes only if its records can be stored: it must not reach
    // the disk while neither its records nor the catalogue can follow it there. The records of its
    // documents' and folders' moves are stored now, in one write for the whole operation, so that a
    // process end once a file or a folder's directories moved leaves them for the next start to bring
    // the catalogue to.
    kit::Expected<void> moveWillChangeTheDisk(ChangeOrigin origin, std::span<const PlannedMove> documents,
        std::span<const PlannedFolderMove> folders) override;
    void diskChangeEnded(ChangeOrigin origin) override;
    // The cloud version this device last saw of the document at `path` whose entry names `hash`: that
    // hash, or the one its unsent change was made from; nothing of it forgotten.
    std::string cloudVersionSeen(
        int fileKey, int folderKey, const std::optional<std::string>& path, const std::string& hash) const;

private:
    // A document left the catalogue from `path` (its place there, none when unknown): what was kept
    // for its next upload goes. Answers the cloud version this device last saw of it (`cloudVersionSeen`).
    std::string documentLeft(
        int fileKey, int folderKey, const std::optional<std::string>& path, const std::string& hash) const;
    // Appends the documents of the removed `folder`, which was at `folderPath`, at any depth whose
    // cloud version this device saw, each with its path inside it and that version under "koofrHash".
    void addKnownDocuments(
        const CatalogueElement& folder, const std::optional<std::string>& folderPath, kit::Value::Array& known) const;
    // The documents moved out of the removed folder first, a cut's paste: the clouds of the accounts
    // signed out that learn of their moves at their return learn of the folder's removal with them.
    void followCutFolder(const CatalogueElement& removed, int parentKey);
    // Adds or refreshes the document's search entry on a system that indexes documents.
    void indexFile(int fileKey, int folderKey) const;
    static bool indexesDocuments();

    CloudSynchroniser& owner;
    std::set<std::pair<int, int>> arriving; // document and folder keys
    // The documents told moving, by document and folder keys, to their new keys: their old entries
    // leave the catalogue next, the folder holding them with them when it is cut whole.
    std::map<std::pair<int, int>, std::pair<int, int>> moving;
};
