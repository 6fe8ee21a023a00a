#pragma once

#include "app/cloud/CloudRecords.h"
#include "app/library/CatalogueItems.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class CatalogueElement;
class CloudSynchroniser;

// What a folder-synchronise record does: lists one cloud folder, compares it with the catalogue's
// folder, makes locally the folders only the cloud holds and queues a cloud action for every
// other difference. A document that never reached the cloud, or whose change is not known to have
// reached it, goes up, unless the cloud file of its name holds its very content; one whose content differs from the
// cloud file of its name goes the way of the newer modification date; an equal content under another name is renamed on
// the cloud only when the local file is newer; a cloud file with no local counterpart comes down. Nothing is ever
// deleted here: deletions travel through the activity feed and the change capture. Cloud names are outside input: one
// that cannot be a single path component is passed over. Thread: main; several comparisons may be in flight.
class CloudFolderComparison final {
public:
    explicit CloudFolderComparison(CloudSynchroniser& owner);

    // Lists the folder (key 0: the catalogue's top) one level and compares it; refused while the
    // network, the sign-in or the reloaded mounts are missing, and for a folder with
    // synchronisation switched off. A failed listing does nothing.
    void syncFolderWithKoofr(int folderKey, bool recursive);
    // Listings asked for whose comparison has not run yet: work may still be queued from them.
    int listingsInFlight() const { return pendingListings; }
    // Signed out: the listings asked for are answered no more.
    void clientGone() { pendingListings = 0; }
    // The comparison of the folder with its cloud listing.
    void compareWithListing(int folderKey, bool recursive, const std::vector<kItem>& listing);
    // The folder at the catalogue path `path`, which the cloud holds. The folders on the way that
    // the catalogue lacks (made in the cloud since this home compared their parent) are made here
    // first, as a listing would make them, each with the permissions of the folder it is in until
    // its own comparison tells the cloud's. None where the path leaves the roots, passes a document
    // or a folder whose synchronisation is off, or names a folder that cannot be made.
    std::optional<FolderItem> folderMadeAsInCloud(const std::string& path);

    // 0 when the cloud lets the user write, else 1 (read-only).
    static int convertKoofrPermissionsToLocal(const kPermissions& permissions);
    // Whether some cloud file with content `hash` has a local document of its name and some
    // local document has that content (not necessarily the same one).
    static bool koofrNameAndHashMatchExistsForHash(
        const std::string& hash, const std::vector<kItem>& koofrItems, const std::vector<FileItem>& loaclItems);

private:
    struct LocalItems {
        std::vector<FolderItem> folders;
        std::vector<FileItem> files;
    };
    // The cloud versions the unsent changes of the folder's documents were made from, by document
    // key (see `CloudConflicts::baseOf`), read once per comparison.
    using Bases = std::map<int, std::string>;

    const CatalogueElement* folderElement(int folderKey) const;
    static LocalItems localItemsOf(const CatalogueElement& folder);
    // In catalogue order: creations of folders the cloud lacks, uploads of documents never sent.
    // `folderPath` is the folder's catalogue path; `listing` the cloud's, every name in it.
    void queueLocalSide(int folderKey, const std::string& folderPath, bool recursive, const CatalogueElement& folder,
        const std::vector<kItem>& listing, const Bases& bases);
    // A document not in step with the cloud whose content is that of the cloud file of its name
    // (size and content hash) is that file: one never sent that the catalogue lost and its repair
    // took in again, or one whose upload landed while the answer that would have told it did not.
    // It takes the file's content hash, and nothing is sent or kept twice. Answers whether it did.
    // Reads the document's file.
    bool takeCloudCopy(FileItem file, int folderKey, const std::vector<kItem>& listing);
    // Answers whether a local folder was made.
    bool compareCloudFolder(int folderKey, bool recursive, LocalItems& local, const kItem& cloud);
    void updatePermissions(FolderItem& folder, const kItem& cloud);
    // The folder only the cloud holds, made in the folder `folderKey`, shown and compared: its key.
    std::optional<int> createLocalFolder(int folderKey, const kItem& cloud);
    void compareCloudFile(int folderKey, const LocalItems& local, const std::vector<kItem>& listing, const Bases& bases,
        const kItem& cloud);
    // The cloud file, under a name the document no longer has, is the version the document's unsent
    // change was made from: the document was renamed here while nothing could tell the cloud.
    static bool isRenamedFrom(const FileItem& file, const Bases& bases, const kItem& cloud);
    // The document's disk file is strictly later than the cloud file; a missing file never is.
    bool isLocalNewer(const FileItem& file, int folderKey, const kItem& cloud) const;

    CloudSynchroniser& owner;
    int pendingListings = 0;
};
