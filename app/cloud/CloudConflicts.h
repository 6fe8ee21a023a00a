#pragma once

#include "app/library/CatalogueItems.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

class CloudSynchroniser;

// What the synchroniser does where this device and the cloud both changed a document: an edit that
// has not reached the cloud (never sent, its upload failed, an upload of it still queued, or the
// document held by a writer, the editor or a computer writing it, from its open to its hand-back)
// is never deleted or overwritten by something the cloud brings. Where both sides changed, both
// versions are kept: the local one under a new, free name in the same folder, sent as a new
// document, and the cloud's one brought down under the document's name; the user is told once.
// The cloud version a change is based on outlives a failed upload (stored with the settings), so
// that the next replacement is guarded by it. Thread: main.
class CloudConflicts final {
public:
    static constexpr const char* kBaseHashesKey = "koofrBaseHashes";
    // The id of the account signed in last, for which the versions are kept now.
    static constexpr const char* kBaseHashesUserKey = "koofrBaseHashesUserID";

    explicit CloudConflicts(CloudSynchroniser& owner);
    CloudConflicts(const CloudConflicts&) = delete;
    CloudConflicts& operator=(const CloudConflicts&) = delete;

    // Whether a content hash names a version of the cloud (not empty, not one of the markers).
    static bool isCloudHash(const std::string& hash);
    // "Plan.qlf" changed on both sides on 15 December 2026: "Plan (conflict 2026-12-15).qlf".
    static std::string conflictName(const std::string& fileName);

    // The document holds a change the cloud has not seen yet.
    bool hasUnsentChange(int fileKey, int folderKey) const;
    // The editor has the project open: its file and entry are the editor's until the hand-back.
    bool isOpenInEditor(int fileKey, int folderKey) const;
    // A writer holds it (the editor, or a computer copying it in or writing it in place), as the
    // library's hold answers: no comparison sends it or brings the cloud's version over it, no
    // transfer writes its file or entry, and no change from the cloud renames, moves or removes it.
    bool isInUse(int fileKey, int folderKey) const;
    // The cloud version (content hash) the document's unsent change was made from, kept when its
    // upload failed and the entry took the failure's mark; empty when unknown. Kept for the account
    // whose cloud holds it: the one signed in, else the one signed in last. Forgotten once the entry
    // names a version of that account's cloud again, or the document became a new one.
    void rememberBase(int fileKey, int folderKey, const std::string& hash);
    std::string baseOf(int fileKey, int folderKey) const;
    // The same for every document of the folder that has one, by document key, read at once.
    std::map<int, std::string> basesIn(int folderKey) const;
    // The document is new to the cloud of the account the versions are kept for, unless a version
    // of that cloud is kept for it already: kept as a version that names no hash, so that once the
    // entry has taken another account's cloud hash, that account's return still sends it as new.
    void rememberNewDocument(int fileKey, int folderKey);
    void forgetBase(int fileKey, int folderKey);
    // A hand-back is about to write the document's entry without `hash`, the cloud version its new
    // content was made from: that version is kept, and on disk before this returns, so that the
    // next start sends the change as that version's successor, never as a new document, whenever
    // the process ends; until the upload the hand-back queues carries it (`leaveBaseToQueue`).
    // When the settings could not be written the failure is answered, and no catalogue is written
    // until they are: the entry without the version must not reach the disk ahead of it.
    [[nodiscard]] kit::Expected<void> keepBaseOfHandBack(int fileKey, int folderKey, const std::string& hash);
    // The upload the hand-back queued for the document, with the version it was made from, is on
    // disk before this returns, and that version is no longer kept: beside the record it would
    // outlive it, and later comparisons would take the document for one whose upload failed. A
    // failed write of the settings is answered, the catalogue held back as above.
    [[nodiscard]] kit::Expected<void> leaveBaseToQueue(int fileKey, int folderKey);
    // The document left the catalogue: the versions kept for it go, whatever account they were
    // kept for, so that no later document given its key takes one for its own.
    void forgetDocument(int fileKey, int folderKey);
    // The document moved to another folder under a new key, its old entry still in the catalogue.
    // The versions kept for accounts signed out follow it as the move would have gone with each
    // signed in: the copy of that cloud at the old place is set aside for a delete guarded by the
    // kept version, and the document is kept as new to that cloud at its new place. The account
    // the versions are kept for now sends the move itself (a delete and an upload).
    void followMovedDocument(int fileKey, int folderKey, int newKey, int newFolderKey);
    // A copy of the document was made under a new key: for each account signed out that a version
    // is kept for, the copy is kept as new to that cloud, as it would have gone up to each signed
    // in, so that at its return the copy reaches it beside the document.
    void followCopiedDocument(int fileKey, int folderKey, int copyKey, int copyFolderKey);
    // The document is new to the clouds of `accounts`, signed out, unless a version of one of them is
    // kept for it already: at that account's return it goes up to it as new.
    void keepAsNewTo(const std::set<std::string>& accounts, int fileKey, int folderKey);
    // `user` signed in: the versions kept from now on are of its cloud, and those kept for other
    // accounts wait for their return. A change made from a version kept for `user`, whose entry
    // another account's session took in step with that account's cloud since, has still not
    // reached `user`'s cloud: it is marked unsent again, made from that version, or as new where
    // the document was new to `user`'s cloud.
    void claimBases(const std::string& user);
    // The document's change did not reach the cloud's queue or the cloud: its entry takes the mark
    // of an unsent change, and the version the change was made from is kept beside it (`base`, else
    // the one the entry named), so that its next upload replaces only that version.
    void markUnsent(int fileKey, int folderKey, const std::string& base);
    // The same mark with no version the change was made from, as for a change whose entry's cloud
    // hash was taken from another account's cloud: the next comparison sends it as new where the
    // cloud holds none of its name, and keeps both versions where the cloud's differs. False when
    // the document is gone.
    bool markUnsentAsNew(int fileKey, int folderKey);
    // A document the cloud moved (`moved`, in `folderKey` now) is the same cloud file in its new
    // place: its entry takes back the content hash it had (`hash`; the library's move clears it, as
    // for a new document), or the mark of its unsent change (or the hash a hand-back cleared) with
    // `base`, the version that change was made from. Without them it would go up as a new document
    // beside the copy it moved with.
    void keepCloudVersion(FileItem moved, int folderKey, const std::string& hash, const std::string& base);
    // What computers wrote in place, or the editor saved, until the last run ended, never handed
    // back, is a change the cloud has not seen: each such document keeps its file's size and the mark
    // of an unsent change made from the cloud version its entry named, as if its upload had failed,
    // so that no change the cloud brings overwrites or removes it, and the comparison sends it or
    // keeps both versions. The catalogue is written before the notes of those writes go.
    void keepChangesLeftInPlace();
    // An upload of the document is queued or running.
    bool isUploadQueued(int fileKey, int folderKey) const;
    // Some document in the folder or below it does.
    bool holdsUnsentContent(int folderKey) const;
    // Some document in the folder or below it is in use.
    bool holdsDocumentInUse(int folderKey) const;
    // The folder the cloud no longer holds leaves the library as the cloud's change, but for the
    // documents with unsent changes and the folders that hold them: those stay. The catalogue is
    // written.
    void removeFolderKeepingUnsent(int folderKey);
    // The document's own name is the cloud's version from now on: the document takes a free
    // conflict name (the uploads queued for its former path go), is queued for upload as a new
    // document, the cloud's version is queued for download, and the user is told. False when the
    // document could not be renamed (a writer holds it, or no free name): it stays as it is,
    // with its change unsent.
    bool keepBothVersions(int fileKey, int folderKey);
    // The document takes `name`, free in its folder, and goes to the cloud as a new document under
    // it: the cloud version it knew is forgotten, and the uploads queued for its former path go.
    // Its entry as it is now; none (nothing changed) when it could not be renamed.
    std::optional<FileItem> sendAsNew(int fileKey, int folderKey, const std::string& name);

private:
    // The account the versions are kept for now (see `rememberBase`); empty before any sign-in.
    static std::string account();
    void storeBases(const kit::Value::Array& bases) const;
    // The accounts other than the one signed in that a version of the document is kept for.
    static std::set<std::string> signedOutKeepersOf(const kit::Value::Array& bases, int fileKey, int folderKey);
    // Keeps `hash` (none: new to that cloud) for the document, for the account the versions are
    // kept for now, in place of the one kept before.
    void keepBase(int fileKey, int folderKey, const std::optional<std::string>& hash);
    // Forgets the versions kept for the document for `keeper`, or for every account.
    void forgetBases(int fileKey, int folderKey, const std::optional<std::string>& keeper) const;
    std::optional<std::string> fullPathOf(int fileKey, int folderKey) const;
    // Marks the document's change unsent, made from `base` (none: empty; unknown: the version the
    // entry names).
    bool markUnsentWithBase(int fileKey, int folderKey, const std::optional<std::string>& base);
    // Whether `test` holds for some document in the folder or below it.
    bool holdsDocument(int folderKey, const std::function<bool(int fileKey, int folderKey)>& test) const;
    void removeInStepContent(int folderKey);

    CloudSynchroniser& owner;
};
