#pragma once

#include "app/library/DocumentFolders.h"
#include "app/library/FMFileManager.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CatalogueElement;
class FMXml;
class FMXml500;

// Brings the data an older version stored up to the layout of this one, once per version change,
// before the file manager screen reads the catalogue. The steps: the oldest catalogue (folders
// listed anywhere under the user-data folder) to the 5.00 layout (one directory per folder under
// "Documents" and "Thumbnails"), projects stored as "pdf" renamed to "qlf", everything moved under
// the "Local" root for 6.00, and a few preferences reset.
//
// A project that cannot be moved or renamed stays where it was, named in one log line, and the
// step goes on with the rest: every other project moves and shows. Such projects are kept in the
// defaults ("migrationProjectsLeftBehind") and only they are tried again at every later start,
// before anything else, until they move. Otherwise each step either completes or leaves the disk
// and the catalogue as it found them: a directory that cannot be made or emptied, a layout move,
// or a catalogue that cannot be written undoes the step's own moves, and the chain stops there.
// Each completed step stamps "currentVersion" with the version it reached, so the next start
// resumes at the step that failed. Paths from an
// old catalogue are only followed inside the user-data folder and never through a link; names
// pass the store's checks. A catalogue a step cannot read is kept aside, as the store keeps a
// damaged one, and told to the file manager screen.
// Thread: main.
class VersionMigration final {
public:
    // The action parked for the file manager screen when its local structure must be rebuilt.
    static constexpr const char* kRebuildLocalStructureAction = "quillon://rebuildlocalstructure";
    // The projects left behind, as records of how to bring each in.
    static constexpr const char* kLeftBehindKey = "migrationProjectsLeftBehind";

    explicit VersionMigration(DocumentFolders folders);
    VersionMigration(const VersionMigration&) = delete;
    VersionMigration& operator=(const VersionMigration&) = delete;

    // A version text without its dots, read as a number ("6.08" → 608); 0 when it has no digits.
    static int versionNumber(std::string_view text);

    // Tries the projects left behind by earlier starts again, then runs the steps between the
    // stored "currentVersion" (absent: "4.10") and the installed version. True when the file
    // manager screen is to rebuild its local structure.
    bool upgradeToNewVersion();
    // The steps; false when the step could not complete (and changed nothing).
    bool upgradeTo500();
    bool upgradeTo505();
    // Renames the "pdf" projects of the folder element and its folders to free "qlf" names in the
    // catalogue and on disk; true when it changed something. A project whose rename the disk
    // refuses keeps its name and is left behind.
    bool upgradeFolderTo505(const CatalogueElement& folder, FMXml& xml);
    bool upgradeTo600();

    // Where a catalogue found unreadable was kept aside.
    const std::optional<std::string>& damagedCatalogue() const { return damagedCopy; }
    // The file names of the projects still left behind after this start's migration.
    std::vector<std::string> projectsLeftBehind() const;

    // Test seams: the disk steps, and where new thumbnail names draw their numbers and time.
    FMFileManager& fileManager() { return files; }
    void setRandomSource(std::function<std::uint32_t()> source) { randomSource = std::move(source); }
    void setDateSource(std::function<kit::Date()> source) { dateSource = std::move(source); }
    // The installed version text; the bundle's "CFBundleShortVersionString" unless set.
    void setInstalledVersion(std::string version) { installedVersion = std::move(version); }

private:
    // What a step did on disk, undone in reverse order when the step cannot complete.
    struct Change {
        enum class Kind { moved, created, removed } kind;
        std::string path; // relative to the user-data folder; the source of a move
        std::string to; // the destination of a move
    };

    // The relative path of an item an old catalogue names, when it lies inside the user-data folder
    // and no component on the way is a link; none otherwise (logged).
    std::optional<std::string> insideUserData(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    bool isDirectory(std::string_view relative) const;
    bool isEmptyDirectory(std::string_view relative) const;
    // Sorted names of the directory's entries; none when it is no directory.
    std::optional<std::vector<std::string>> entriesOf(std::string_view relative) const;

    // Disk steps recorded for undoing; false on failure.
    bool move(const std::string& from, const std::string& to);
    // Undoes the disk steps recorded after the first `kept`.
    void undoAfter(std::size_t kept);
    bool createDirectory(const std::string& path);
    // Removes the directory when it is empty; one still holding something stays (logged).
    bool removeWhenEmpty(const std::string& path);
    void undo();
    bool stepFailed(std::string_view step);

    // A project the current step could not bring in: logged, and kept for the next start once
    // the step completes. `record` says how to try it again; its "file" is where it lies.
    void leaveBehind(kit::Value::Dictionary record);
    // The current step completed: its projects left behind are stored with the earlier ones.
    void keepLeftBehind();
    void storeLeftBehind() const;
    void retryLeftBehind();
    // Tries one stored project again in `catalogue`; false when it was left behind again.
    bool retryProject(const kit::Value::Dictionary& record, FMXml& catalogue);
    // Step 6.00 moved "Documents" and "Thumbnails" under "Local": the stored places follow.
    void relocateLeftBehindUnderLocal();

    void prepareNames(FMXml& catalogue) const;
    // Step 5.00's parts; false when a disk step failed.
    bool migrateOldFolder(const CatalogueElement& folder, FMXml500& catalogue, std::vector<std::string>& unlisted);
    // Moves a project the old catalogue lists into the folder; a project (or its thumbnail) that
    // does not move is left behind. True when it was entered.
    bool migrateListedFile(const CatalogueElement& file, int folderKey, FMXml& catalogue);
    // Moves the directory's "qlf" projects into the folder under free names made from `baseName`.
    void adoptProjects(const std::string& directory, int folderKey, const std::string& baseName, FMXml& catalogue);
    // One of them; true when it was entered.
    bool adoptProject(const std::string& source, int folderKey, const std::string& baseName, FMXml& catalogue);
    // Renames one "pdf" project entry to a free "qlf" name; true when it was renamed.
    bool renameToQlf(const CatalogueElement& file, int folderKey, FMXml& xml);
    bool adoptDirectory(const std::string& name, FMXml500& catalogue);
    int makeFolder(const std::string& title, int color, FMXml500& catalogue, bool& failed);
    // The stored catalogue's tree (none when there is none); false when it is unreadable and could
    // not be kept aside, so nothing may replace it.
    bool readCatalogue(bool iCloud, std::unique_ptr<CatalogueElement>& tree);

    DocumentFolders folders;
    FMFileManager files { folders };
    std::function<std::uint32_t()> randomSource;
    std::function<kit::Date()> dateSource;
    std::string installedVersion;
    std::optional<std::string> damagedCopy;
    std::vector<Change> changes;
    kit::Value::Array leftBehind; // stored: earlier starts' and completed steps'
    kit::Value::Array stepLeftBehind; // the current step's
};
