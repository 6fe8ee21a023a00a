#pragma once

#include "kit/devices/SearchIndex.h"
#include "kit/ui/AlertView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DocumentLibrary;
class FileManagerViewController;

// The entries from outside waiting while the password shade is up, one of each kind: a received
// file's URL, the whole text of a URL-scheme action (and whether the application asked for it
// itself), a search item's identifier and a shortcut's type. The screen keeps them; its entry side
// parks and clears them.
struct ParkedEntries {
    std::optional<std::string> importFromUrl;
    std::optional<std::string> urlScheme;
    bool urlSchemeIsOwn = false;
    std::optional<std::string> openFromSpotlightKey;
    std::optional<std::string> openFromShortcutKey;
};

// The screen's entry side: what the system hands the application from outside (a received file, a
// pick from the system search, a home-screen shortcut, an action of the "quillon" URL scheme) and
// the system search index kept in step with the catalogue. While the password shade is up each
// entry waits in the screen's parked entries, a newer one of the same kind replacing it; when the gate
// opens only the first waiting entry runs (import, search pick, shortcut, URL action).
//
// Every search item lies in the domain of its folder's chain of keys from the root ("1.5.9"), so a
// folder removed or moved takes the items of its whole subtree out of the index at once.
//
// Thread: main.
class FileManagerEntries final : public kit::AlertViewDelegate,
                                 public std::enable_shared_from_this<FileManagerEntries> {
public:
    // The questions before an action asked for from outside: the library exported as one archive,
    // the catalogue rebuilt from the disk.
    static constexpr int kMigrateAlertTag = 1006;
    static constexpr int kRebuildAlertTag = 1011;

    // The screen outlives its entry side; what a received project adds goes into `library`.
    FileManagerEntries(FileManagerViewController& screen, DocumentLibrary& library, ParkedEntries& parked);

    void importFromUrl(const std::string& url);
    void openFromSpotlight(const std::string& identifier);
    void openFromShortcut(const std::string& type);
    void performUrlSchemeAction(const std::string& url, bool ownAction);
    // The gate opened: the first waiting entry runs.
    void actOnFirstParked();
    // The views were built: a shortcut that waited for them runs.
    void actOnParkedShortcut();
    // The import of a received archive ended, whether it was read or not.
    void receivedArchiveImported();

    // The search index (nothing on systems before 9).
    void addToSpotlightItemWithTitle(const std::string& title, const std::string& relativePath,
        const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize);
    void removeFileFromSpotlightWithKey(int fileKey, int folderKey);
    void removeFolderFromSpotlightWithKey(int folderKey, int parentKey);
    // Every document of the folder's subtree; key 0: the whole catalogue.
    void indexFilesToSpotlightForFolder(int folderKey);

    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;

private:
    // The entries' work, also for a waiting entry; the public operations log each arrival first.
    void receiveFile(const std::string& url);
    void pickSearchItem(const std::string& identifier);
    void startFromShortcut(const std::string& type);
    void performAction(const std::string& url, bool ownAction);
    bool shadeUp() const;
    void importProject(const std::string& path);
    void importOther(const std::string& path, const std::string& url);
    void importFailed(const std::string& reason);
    void ask(int tag, const std::string& messageKey, const std::string& actionKey);
    kit::SearchableItem searchItem(const std::string& title, const std::string& relativePath,
        const std::string& thumbnailPath, int fileKey, int folderKey, std::uint64_t fileSize) const;
    void index(std::vector<kit::SearchableItem> items);
    // "1.5.9" for folder 9 in 5 in the root 1.
    std::string domainOf(int folderKey) const;

    FileManagerViewController& screen;
    DocumentLibrary& library;
    ParkedEntries& parked;
    std::optional<std::string> receivedArchive; // while its import runs
};
