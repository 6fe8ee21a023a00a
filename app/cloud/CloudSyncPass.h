#pragma once

#include "app/cloud/CloudRecords.h"

#include <string>
#include <vector>

class CatalogueElement;
class CloudSynchroniser;

// The synchronisation pass: reloads the account's mounts and makes the library's roots and share
// folders match them, applies to the library the renames, deletions and moves of the account's
// activity feed that this system did not make itself, and queues folder synchronisation for every
// root or for the open folder. Feed entries are read from the stored cursor on (the newest entry
// seen, kept with the id of its user); the own-change records of the queue's executor are the
// echo filter. Paths and names from the feed are outside input: a new name that cannot be one
// path component, or that is taken in its folder by an item in step with the cloud, changes
// nothing; one that a document not sent yet holds here is given up by that document first. A move
// into a folder this home lacks makes it first, as the cloud holds it. The pass's own catalogue
// edits carry the cloud origin, so they are not sent back. Thread: main.
class CloudSyncPass final {
public:
    static constexpr const char* kLastActivityIDKey = "lastKoofrActivityID";
    static constexpr const char* kLastActivityTimeKey = "lastKoofrActivityTime";
    static constexpr const char* kLastActivityUserKey = "lastKoofrActivityUserID";
    // The feed entries waiting for a writer's hand-back, kept with the feed position past them.
    static constexpr const char* kWaitingActivitiesKey = "koofrWaitingActivities";
    static constexpr const char* kWaitingActivitiesUserKey = "koofrWaitingActivitiesUserID";

    explicit CloudSyncPass(CloudSynchroniser& owner);

    // The full pass; refused while the network, the sign-in or another pass's mount reload is missing.
    void syncKoofrMountsAndActivities(bool recursive, bool fromRoots);
    // The feed step and the folder synchronisation; refused until the mounts were reloaded. Asked
    // while a read is under way, it runs once that read is done (several such asks run as one,
    // with the wider folder synchronisation).
    void syncKoofrActivities(bool recursive, bool fromRoots);

    // The entries of a feed reply (newest first) after the cursor, oldest first: the walk stops
    // at the stored id or at an entry older than the stored time.
    static std::vector<kActivity> newEntries(
        const std::vector<kActivity>& reply, const std::string& storedID, double storedTime);

    // Applies one feed entry made elsewhere (a rename, deletion or move) to the library, unless it
    // is an own change; answers whether a rename was applied. An entry that would touch a document
    // a writer holds (the project open in the editor, a document a computer writes), or a folder
    // holding one, waits for the writer's hand-back instead, and so does one that takes its item
    // from where a waiting entry put it (renamed or moved again), or puts its item where a waiting
    // entry takes one from (a name the open project still holds): the entries of one chain apply
    // together, in their order. An entry giving its item the name of a document a writer holds here
    // waits too: that document gives the name up at its hand-back; so does one giving it the name
    // of a document whose upload is in flight, until a feed read after the upload. The waiting
    // entries are stored with the settings, so that they outlive a process that ends before the
    // hand-back. A rename to or from a folder's aside name (a folder delete on its way elsewhere,
    // see `CloudFolderRemoval`) changes nothing, and a path through an aside name is read under
    // the folder's own name.
    bool apply(const kActivity& reported);

    // A writer handed back the document (the editor's closing save written and its hold let go, or
    // a computer's write in place finished): the feed entries that waited for it are applied in
    // their order first, then its replacing upload is queued where the document now is, guarded by
    // `replacedHash`, the cloud version it was opened from. Signed in, the record is on disk before
    // this returns, and that version, kept since before the entry went without it, is kept no more.
    void handBack(int fileKey, int folderKey, const std::string& replacedHash);
    // The editor let the document go unchanged: the feed entries that waited for it are applied in
    // their order, and the folder where the document now is (else where it was) is compared again,
    // for what the cloud brought that was kept out while it was open.
    void letGo(int fileKey, int folderKey);
    // The user or a computer renamed a document here (`oldFileName` its name before) while changes
    // made elsewhere wait for its hand-back: the new name is the newest change, so it goes after
    // theirs. The waiting changes take the document from where it is now and keep its new name, and
    // at the hand-back the cloud's copy, wherever they put it, takes that name. Answers whether the
    // rename was taken up so; it then goes to the cloud from there, not now.
    bool renamedWhileChangesWait(int fileKey, int folderKey, const std::string& oldFileName);
    // Whether a change waiting for a hand-back takes something from or to the catalogue path
    // `path`, or from or to a folder holding it: both places are the writer's until then.
    bool awaitsHandBack(const std::string& path) const;
    // Signing in to another account drops the changes still waiting: they name the other account's
    // places, which this account's documents may take. Signed out, they stay (the feed position past
    // them stays too) and a hand-back applies none of them: they are applied once their account is
    // back, at its hand-back or its next feed read.
    void forgetWaitingChanges();

    bool fetchingMounts = false;
    bool fetchingActivities = false;
    // Fetch the share links in the next pass.
    bool refreshCloudLinks = false;

private:
    // A feed step asked for while a read was under way.
    struct WaitingRead {
        bool recursive = false;
        bool fromRoots = false;
        bool wanted = false;
    };

    void mountsReloaded(const std::vector<std::shared_ptr<kMount>>& mounts);
    void removeStaleShares(const std::vector<std::string>& shareNames);
    void refreshLinks();
    void activitiesRead(const std::vector<kActivity>& reply, bool recursive, bool fromRoots);
    void readWaitingFeed();
    // Applies the entries that waited for a hand-back, in their order; those that still touch a
    // document in use wait on. Answers whether a rename was applied; `path` (a catalogue path) follows
    // the renames and moves applied to it or to a folder holding it.
    bool applyWaiting(std::string& path);
    // Applies the waiting entries for the document that was handed back (none while signed out):
    // its element where they left it.
    const CatalogueElement* applyWaitingFor(int fileKey, int folderKey);
    // Whether the entry's item is where a waiting entry puts it, or inside it; or the entry puts it
    // where a waiting entry takes an item from, or inside that.
    bool followsWaitingChange(const kActivity& entry) const;
    // The cloud's copy of the document `item`, at `cloudPath`, takes the name the document was given
    // here while changes made elsewhere waited for it.
    void sendNameGivenHere(const CatalogueElement& item, const std::string& cloudPath);
    // The waiting entries go to the settings (written with the next save); read back at the start.
    void storeWaiting() const;
    void loadWaiting();
    bool touchesDocumentInUse(const CatalogueElement& item) const;
    // Whether the entry gives its item the name of a document that cannot give it up now (see
    // `freeNameHeldUnsent`): a writer holds it, until its hand-back, or a transfer of it runs, until
    // the next feed read after it.
    bool takesNameOfBusyDocument(const kActivity& entry) const;
    // The entries after the stored cursor; none without a cursor of this user.
    std::vector<kActivity> unseenEntries(const std::vector<kActivity>& reply) const;
    // In memory only: the settings save that follows writes it.
    void storeCursor(const kActivity& newest);
    // Finds and removes the own-change record of the entry.
    bool isOwnChange(const kActivity& entry);
    void applyMove(const CatalogueElement& item, const std::string& newPath);
    // The cloud gives `item` the name `name` in the folder `folderKey`, where a document holding a
    // change not sent yet has it here: that document first goes up as a new one under a free name, as
    // a new document meeting a taken name in the cloud does, so that the item takes the cloud's name
    // and neither is left under a name no side gave it. A document a writer holds keeps its name.
    void freeNameHeldUnsent(int folderKey, const std::string& name, const CatalogueElement& item);
    void applyDeletion(const CatalogueElement& item);
    bool applyRename(const CatalogueElement& item, const std::string& newPath);
    // The cloud's rename of the folder or document with these keys, shown at once.
    bool renameFolder(int folderKey, const std::string& newName);
    bool renameDocument(int fileKey, int folderKey, const std::string& newName);
    void queueFolderSynchronisation(bool recursive, bool fromRoots);
    void writeCatalogue() const;

    CloudSynchroniser& owner;
    WaitingRead waitingRead;
    // Feed entries passed by while they touched a document in use, oldest first. A process that
    // ends before the hand-back applies them at its next feed read, the document no longer open.
    std::vector<kActivity> waitingForHandBack;
};
