/*
 * Moves stored projects, thumbnails and the catalogue from older layouts to the current one,
 * choosing the steps by comparing the stored version with the installed one. A start first retries
 * the projects that earlier runs could not move, then runs the steps in ascending order, since a
 * later step works on the catalogue and directories an earlier one left. A step begins by clearing
 * `changes` and `stepLeftBehind`, records its disk work in the first and its stuck projects in the
 * second, and writes the catalogue last. On failure `changes` is replayed backwards. After 5.00 or
 * 5.05 succeeds, the stuck projects join `leftBehind` before the version is stamped.
 */
#include "app/shell/VersionMigration.h"

#include "app/foundation/FoundationFirstRunDefaults.h"
#include "app/library/CatalogueCodec.h"
#include "app/library/CatalogueElement.h"
#include "app/library/FMXml500.h"
#include "app/library/StoreNames.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/FileDates.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDocuments = DocumentFolders::kDocumentsFolderName;
constexpr const char* kThumbnails = DocumentFolders::kThumbnailsFolderName;

std::string under(std::string_view base, std::string_view name)
{
    return kit::appendPathComponent(base, name);
}

// "10.3" and "9.3.5" compared part by part as numbers.
bool systemVersionAtLeast(std::string_view version, std::initializer_list<int> least)
{
    // The first part that differs decides. Against 10, 3: "9.3.5" fails at 9, "11" passes at 11,
    // and "10" runs out of text, so its missing second part reads as 0 and fails against 3.
    auto wanted = least.begin();
    while (wanted != least.end()) {
        int part = 0;
        const auto dot = version.find('.');
        const auto text = version.substr(0, dot);
        std::from_chars(text.data(), text.data() + text.size(), part);
        if (part != *wanted)
            return part > *wanted;
        ++wanted;
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    }
    // Every wanted part was equal; further parts of the version, such as the last one in "10.3.1",
    // do not matter.
    return true;
}

// The language is fixed so that comparing extensions and directory names does not depend on the
// user's own language.
std::string lowercase(std::string_view text)
{
    return kit::lowercased(text, "en");
}

// A field of a stored record, which may come from a damaged settings file: missing or of another
// type, it reads as the empty text or 0.
std::string textOf(const kit::Value::Dictionary& record, std::string_view key)
{
    const auto found = record.find(std::string(key));
    const auto* text = found == record.end() ? nullptr : found->second.string();
    return text ? *text : std::string();
}

// Used for keys, for which 0 stands for "no such number" just as it does in a damaged record.
int numberOf(const kit::Value::Dictionary& record, std::string_view key)
{
    const auto found = record.find(std::string(key));
    return found == record.end() || !found->second.isNumber() ? 0 : static_cast<int>(found->second.numberValue());
}

// Written out at once, so that a start cut short later resumes after the step that was stamped.
void stamp(kit::UserDefaults& defaults, std::string version)
{
    defaults.setString("currentVersion", std::move(version));
    // A failed write is logged by the store; the value stays in memory and goes with the next write.
    static_cast<void>(defaults.synchronize());
}

} // namespace

// `files` is built from the member `folders`, which is declared before it and so already holds the
// moved argument.
VersionMigration::VersionMigration(DocumentFolders documentFolders)
    : folders(std::move(documentFolders))
    , installedVersion(kit::Bundle::main().shortVersionString())
{
}

// Comparisons between versions rest on this form: "4.10" gives 410 and "5.05" gives 505, so 410 <
// 500 < 505.
int VersionMigration::versionNumber(std::string_view text)
{
    std::string digits(text);
    std::erase(digits, '.');
    int number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
}

bool VersionMigration::upgradeToNewVersion()
{
    // Runs even when the version has not changed, so stuck projects get a new try at every start.
    // It also fills `leftBehind`, to which the steps below append.
    retryLeftBehind();
    auto defaults = kit::UserDefaults::standard();
    const std::string stored = defaults->stringForKey("currentVersion").value_or("4.10");
    const std::string& installed = installedVersion;
    if (stored == installed)
        return false;
    // Computed once and not raised by the stamps below: a start from "4.10" keeps 410 and so
    // passes through every step in turn. A stored version above the installed one runs no step
    // that its number has passed, and is stamped over at the end.
    const int from = versionNumber(stored);
    kit::logInfo(kit::format("Migration: from %@ to %@", stored, installed));

    if (from < 500) {
        if (!upgradeTo500())
            return false;
        // The list is stored before the stamp. The other way round, a start cut short between the
        // two would count the step as done and lose the records of the projects it left.
        keepLeftBehind();
        stamp(*defaults, "5.00");
    }
    if (from < 505) {
        if (!upgradeTo505())
            return false;
        keepLeftBehind();
        stamp(*defaults, "5.05");
    }
    if (from < 510)
        defaults->setBool("emailSignature", true);
    if (from < 600) {
        if (!upgradeTo600())
            return false;
        // Step 6.00 moves whole directories and leaves no single project behind, so there is
        // nothing new to keep; the places already stored have to follow the move, though.
        relocateLeftBehindUnderLocal();
        stamp(*defaults, "6.00");
    }
    if (from < 602)
        kit::Application::shared().setApplicationIconBadgeNumber(0);
    // Reported only when the chain reaches its end: a failed step returns false earlier, and the
    // next start works this out again from the version stamped so far.
    const bool rebuild = from < 606 && systemVersionAtLeast(kit::Device::systemVersion(), { 10, 3 });
    if (from < 608)
        defaults->setObject("fileNameTemplate", defaultFileNameTemplate());
    stamp(*defaults, installed);
    return rebuild;
}

// Returns false in every case, so that a step can log, undo and report failure in one return
// statement.
bool VersionMigration::stepFailed(std::string_view step)
{
    kit::logError(kit::format("Migration: step %@ could not complete; undoing it", step));
    undo();
    // Undone with the rest: the whole step runs again at the next start.
    stepLeftBehind.clear();
    return false;
}

// Projects left behind.

std::vector<std::string> VersionMigration::projectsLeftBehind() const
{
    // Reads `leftBehind` alone, so it gives the final answer only after `upgradeToNewVersion` has
    // merged in what the steps left.
    std::vector<std::string> names;
    for (const auto& value : leftBehind)
        if (const auto* record = value.dictionary())
            names.push_back(kit::lastPathComponent(textOf(*record, "file")));
    return names;
}

void VersionMigration::leaveBehind(kit::Value::Dictionary record)
{
    kit::logWarning(
        kit::format("Migration: %@ could not be moved; it stays where it is and is tried again at the next start",
            textOf(record, "file")));
    // Held apart from `leftBehind` until the step completes: if the step is undone, these records
    // must vanish with it, because the step will meet the same projects again.
    stepLeftBehind.emplace_back(std::move(record));
}

void VersionMigration::keepLeftBehind()
{
    if (stepLeftBehind.empty())
        return;
    leftBehind.insert(leftBehind.end(), stepLeftBehind.begin(), stepLeftBehind.end());
    stepLeftBehind.clear();
    storeLeftBehind();
}

void VersionMigration::storeLeftBehind() const
{
    auto defaults = kit::UserDefaults::standard();
    // An empty list removes the key instead of storing an empty array; `retryLeftBehind` treats
    // both alike and stops early.
    if (leftBehind.empty())
        defaults->removeObjectForKey(kLeftBehindKey);
    else
        defaults->setObject(kLeftBehindKey, leftBehind);
    // A failed write is logged by the store; the list stays in memory and goes with the next write.
    static_cast<void>(defaults->synchronize());
}

void VersionMigration::retryLeftBehind()
{
    const auto stored = kit::UserDefaults::standard()->arrayForKey(kLeftBehindKey).value_or(kit::Value::Array {});
    if (stored.empty())
        return;
    // From here on `changes` holds this pass's moves alone, so the undo below cannot reach further
    // back.
    changes.clear();
    stepLeftBehind.clear();
    std::unique_ptr<CatalogueElement> tree;
    // Two cases end here: the catalogue is unreadable and could not be kept aside, or there is no
    // tree to enter projects in. The stored list is taken over unchanged and stays in the
    // defaults.
    if (!readCatalogue(false, tree) || !tree) {
        leftBehind = stored; // nothing to enter them in yet
        return;
    }
    FMXml catalogue(std::move(tree), folders, {});
    prepareNames(catalogue);
    bool entered = false;
    // `retryProject` stands left of the "or" so that it runs for each record even after one was
    // entered. A record that fails to move puts itself back through `leaveBehind`; one that is
    // obsolete does not, and so drops out of the list.
    for (const auto& value : stored)
        if (const auto* record = value.dictionary())
            entered = retryProject(*record, catalogue) || entered;
    // The files have moved but the catalogue on disk does not list them at their new places.
    // Moving them back and restoring the full stored list returns both to where they were before
    // the pass.
    if (entered && !catalogue.writeXmlFile()) {
        kit::logError("Migration: the catalogue could not be written; the projects left behind stay where they are");
        undo();
        stepLeftBehind = stored;
    }
    // Swaps the step's list out and leaves it empty, so the first migration step does not inherit
    // these records.
    leftBehind = std::exchange(stepLeftBehind, {});
    storeLeftBehind();
}

bool VersionMigration::retryProject(const kit::Value::Dictionary& record, FMXml& catalogue)
{
    const int folderKey = numberOf(record, "folderKey");
    const std::string kind = textOf(record, "kind");
    const std::string place = textOf(record, "file");
    // The catalogue is asked with the path below "Documents": "Documents/A/b.qlf" is looked up as
    // "A/b.qlf". Records of kind "renamed" skip this test because their entry is still listed
    // under the old name, and finding it would wrongly end the retry.
    const std::string documents = std::string(kDocuments) + "/";
    // Taken into the library where it lies (by the catalogue repair), it shows already.
    if (kind != "renamed" && place.starts_with(documents) && catalogue.getItemAtPath(place.substr(documents.size())))
        return false;
    // Returning without `leaveBehind` drops the record for good; the file itself is not touched.
    if (!catalogue.getFolderByKey(folderKey)) {
        kit::logWarning(kit::format("Migration: the folder of %@ is gone; it stays where it is", place));
        return false;
    }
    if (kind == "adopted")
        return adoptProject(place, folderKey, textOf(record, "title"), catalogue);
    // The entry is looked up afresh by its key, as the record holds no more than keys and the
    // path. If the entry is gone, the record is dropped.
    if (kind == "renamed") {
        const auto* file = catalogue.getFileByKey(numberOf(record, "key"), folderKey);
        return file && renameToQlf(*file, folderKey, catalogue);
    }
    // What remains is kind "listed". An element is rebuilt from the recorded attributes so that
    // the retry takes the same path as the first attempt, thumbnail included.
    CatalogueElement file("File");
    for (const char* attribute : { "title", "file", "color", "modified", "curlAngle", "thumbnail" })
        file.setAttribute(attribute, textOf(record, attribute));
    return migrateListedFile(file, folderKey, catalogue);
}

void VersionMigration::relocateLeftBehindUnderLocal()
{
    if (leftBehind.empty())
        return;
    // "Documents/A/b.qlf" becomes "Documents/Local/A/b.qlf". `place` is read once per field, so a
    // rewritten path is not prefixed a second time. A missing thumbnail reads as empty text,
    // matches neither root and is left alone.
    for (auto& value : leftBehind) {
        auto* record = value.dictionary();
        for (const char* field : { "file", "thumbnail" }) {
            const std::string place = record ? textOf(*record, field) : std::string();
            for (const std::string top : { kDocuments, kThumbnails })
                if (place.starts_with(top + "/"))
                    (*record)[field] = under(under(top, "Local"), place.substr(top.size() + 1));
        }
    }
    storeLeftBehind();
}

void VersionMigration::prepareNames(FMXml& catalogue) const
{
    if (randomSource)
        catalogue.setRandomSource(randomSource);
    if (dateSource)
        catalogue.setDateSource(dateSource);
}

// True with an empty `tree` is a normal result: nothing was stored, or the damaged catalogue was
// kept aside. Callers must test `tree` before using it. `damagedCopy` is set only when there is a
// copy, so a later good read does not wipe out an earlier report.
bool VersionMigration::readCatalogue(bool iCloud, std::unique_ptr<CatalogueElement>& tree)
{
    auto stored = FMXml::readStoredTree(folders, iCloud);
    if (stored.damagedCopy)
        damagedCopy = stored.damagedCopy;
    tree = std::move(stored.tree);
    return !stored.unreadable || stored.damagedCopy;
}

// Step 5.00.

bool VersionMigration::upgradeTo500()
{
    // Drops what an earlier pass or step recorded. Otherwise a failure here would also undo moves
    // that a written catalogue already relies on.
    changes.clear();
    stepLeftBehind.clear();
    auto defaults = kit::UserDefaults::standard();
    defaults->setBool("preloadedFilesCopied", true);
    if (defaults->stringForKey("userEmail").value_or("").empty()) {
        defaults->setBool("showSetupAsistant", true);
        static_cast<void>(defaults->synchronize());
    }
    std::unique_ptr<CatalogueElement> old;
    if (!readCatalogue(false, old))
        return stepFailed("5.00");
    auto catalogue = FMXml500::initWithData(std::nullopt, folders);
    prepareNames(*catalogue);

    // Listed before any new folder is made, so it names the old entries and not the directories
    // created below. `migrateOldFolder` strikes out those it handled. Without an old catalogue the
    // whole list is left for adoption.
    auto unlisted = entriesOf(kDocuments).value_or(std::vector<std::string> {});
    if (old) {
        for (std::size_t index = 0; index < old->childCount(); ++index) {
            if (old->child(index).isFolder() && !migrateOldFolder(old->child(index), *catalogue, unlisted))
                return stepFailed("5.00");
        }
    }
    // What is still named here belongs to no migrated folder; plain files among the names are
    // passed over by `adoptDirectory`.
    for (const auto& name : unlisted) {
        if (!adoptDirectory(name, *catalogue))
            return stepFailed("5.00");
    }
    // Comes after the disk work, so that a failed write can still be answered by moving everything
    // back.
    if (!catalogue->writeXmlFile())
        return stepFailed("5.00");
    return true;
}

bool VersionMigration::migrateOldFolder(
    const CatalogueElement& folder, FMXml500& catalogue, std::vector<std::string>& unlisted)
{
    bool failed = false;
    const int key = makeFolder(folder.attribute("title"), folder.intAttribute("color"), catalogue, failed);
    if (failed)
        return false;
    // The old layout named directories by key: key 7 gives "Folder0007".
    const std::string oldDirectory = kit::format("Folder%04d", folder.intAttribute("key"));
    if (key == 0) {
        // The folder's title cannot name a directory: its projects stay where they are, and its
        // directory is adopted under a name of its own.
        return true;
    }
    // Listed projects go first, because they carry their own titles, colours and thumbnails.
    // Whatever is left in the directory afterwards is adopted under a name made from the folder's
    // new path.
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& file = folder.child(index);
        if (file.name() == "File")
            migrateListedFile(file, key, catalogue);
    }
    const auto newName = catalogue.getFolderPath(key).value_or("");
    adoptProjects(under(kDocuments, oldDirectory), key, newName, catalogue);
    // Leftover items are no failure: `removeWhenEmpty` keeps such a directory and returns true.
    // False means that an empty one could not be deleted, which undoes the step.
    if (isDirectory(under(kDocuments, oldDirectory)) && !removeWhenEmpty(under(kDocuments, oldDirectory)))
        return false;
    // Compared without regard to case, since the name on disk may be written differently from the
    // one built here. Left in the list, a directory kept for its leftovers would be adopted a
    // second time as a new folder.
    const auto listed = std::find_if(unlisted.begin(), unlisted.end(),
        [&](const std::string& name) { return lowercase(name) == lowercase(oldDirectory); });
    if (listed != unlisted.end())
        unlisted.erase(listed);
    return true;
}

// Two outcomes must be told apart: key 0 with `failed` untouched means that the name was refused
// and the migration goes on, while `failed` set means that a directory could not be made and the
// step must stop. The caller therefore starts `failed` at false.
int VersionMigration::makeFolder(const std::string& title, int color, FMXml500& catalogue, bool& failed)
{
    const auto name = catalogue.getAvailableFolderNameInsideFolder(0, title);
    const int key = name ? catalogue.addFolder(*name, color, std::nullopt, false, std::nullopt, 0) : 0;
    if (key == 0) {
        kit::logWarning(
            kit::format("Migration: folder \"%@\" not brought over: its name is refused", xmlSafeText(title)));
        return 0;
    }
    const auto path = *catalogue.getFolderPath(key);
    failed = !createDirectory(under(kDocuments, path)) || !createDirectory(under(kThumbnails, path));
    return key;
}

bool VersionMigration::migrateListedFile(const CatalogueElement& file, int folderKey, FMXml& catalogue)
{
    // An entry whose file is missing, is a directory or is reached through a link is skipped
    // without a record, so it is not tried again.
    const auto source = insideUserData(file.attribute("file"));
    if (!source || !exists(*source) || isDirectory(*source))
        return false;
    const auto name = catalogue.getAvailableFileNameInsideFolder(folderKey, file.attribute("title") + ".qlf");
    if (!name) {
        kit::logWarning(kit::format("Migration: %@ stays where it is: its title is refused", *source));
        return false;
    }
    // Records everything the retry needs to rebuild the entry, with "file" set to the checked path
    // instead of the catalogue's own text. Returns false so that it can end the method directly.
    const auto leave = [&] {
        kit::Value::Dictionary record { { "kind", "listed" }, { "folderKey", std::int64_t(folderKey) } };
        for (const char* attribute : { "title", "color", "modified", "curlAngle", "thumbnail" })
            record[attribute] = file.attribute(attribute);
        record["file"] = *source;
        leaveBehind(std::move(record));
        return false;
    };
    // Marks where this project's changes begin. With 3 changes recorded before, the project's move
    // is the fourth; if its thumbnail then fails, `undoAfter(3)` takes back that one move and
    // keeps the other projects' moves.
    const auto kept = changes.size();
    const auto destination = *catalogue.getFullPath(kDocuments, folderKey, *name);
    if (!move(*source, destination))
        return leave();

    // Thumbnails are stored at the screen's resolution: "_2x" before the extension on retina screens.
    std::string thumbnail;
    // A thumbnail that is not named or not found does not hold the project back; the entry is then
    // made with an empty thumbnail name.
    const std::string oldThumbnail = file.attribute("thumbnail");
    const auto thumbnailSource
        = oldThumbnail.empty() ? std::nullopt : insideUserData(folders.thumbnailForScreen(oldThumbnail));
    if (thumbnailSource && exists(*thumbnailSource) && !isDirectory(*thumbnailSource)) {
        thumbnail = catalogue.getThumbnailFileName(folderKey);
        if (!move(*thumbnailSource,
                folders.thumbnailForScreen(*catalogue.getFullPath(kThumbnails, folderKey, thumbnail)))) {
            // The project goes back beside its thumbnail, and both are tried again together.
            undoAfter(kept);
            return leave();
        }
    }
    std::error_code error;
    CatalogueFileFields fields;
    // Taken from the free name that was granted, not from the old title, so the title shown and
    // the file on disk agree.
    fields.title = kit::deletingPathExtension(*name);
    fields.color = file.intAttribute("color");
    fields.file = *name;
    fields.modifiedDate = file.attribute("modified");
    fields.fileSize = fs::file_size(*folders.resolve(false, destination), error);
    fields.thumbnail = thumbnail;
    fields.note = "";
    fields.curlAngle = file.intAttribute("curlAngle");
    catalogue.addFileToFolder(folderKey, fields);
    return true;
}

void VersionMigration::adoptProjects(
    const std::string& directory, int folderKey, const std::string& baseName, FMXml& catalogue)
{
    // The names are gathered before the first move, so moving files out does not disturb the walk.
    // Subdirectories are not entered: `adoptProject` turns them down.
    for (const auto& entry : entriesOf(directory).value_or(std::vector<std::string> {}))
        adoptProject(under(directory, entry), folderKey, baseName, catalogue);
}

bool VersionMigration::adoptProject(
    const std::string& path, int folderKey, const std::string& baseName, FMXml& catalogue)
{
    const auto source = insideUserData(path);
    // The extension is compared in lower case, so "A.QLF" counts as well. Anything else stays in
    // its directory, which is then kept because it is not empty.
    if (!source || lowercase(kit::pathExtension(*source)) != "qlf" || !exists(*source) || isDirectory(*source))
        return false;
    // A listed project that stayed in its old directory is no unlisted one: it keeps its title.
    const bool listedLeftBehind = std::any_of(stepLeftBehind.begin(), stepLeftBehind.end(),
        [&](const auto& value) { return value.dictionary() && textOf(*value.dictionary(), "file") == *source; });
    const auto name
        = listedLeftBehind ? std::nullopt : catalogue.getAvailableFileNameInsideFolder(folderKey, baseName + ".qlf");
    if (!name)
        return false;
    // The fixed locale keeps the stored text the same whatever the user's region settings.
    kit::DateFormatter formatter("en_US_POSIX");
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    // Read before the move, while the source path still leads to the file.
    const auto created = kit::fileCreationDate(*folders.resolve(false, *source));
    const auto destination = *catalogue.getFullPath(kDocuments, folderKey, *name);
    if (!move(*source, destination)) {
        // The base name is stored as "title", because `retryProject` passes it back here as
        // `baseName`.
        leaveBehind({ { "kind", "adopted" }, { "folderKey", std::int64_t(folderKey) }, { "title", baseName },
            { "file", *source } });
        return false;
    }
    std::error_code error;
    CatalogueFileFields fields;
    fields.title = kit::deletingPathExtension(*name);
    fields.file = *name;
    fields.modifiedDate = created ? formatter.stringFromDate(*created) : "";
    fields.fileSize = fs::file_size(*folders.resolve(false, destination), error);
    fields.thumbnail = "";
    fields.note = "";
    fields.customData = "";
    catalogue.addFileToFolder(folderKey, fields);
    return true;
}

bool VersionMigration::adoptDirectory(const std::string& name, FMXml500& catalogue)
{
    const auto directory = insideUserData(under(kDocuments, name));
    // A plain file, or something reached through a link, is left as it is and counts as success.
    // An empty directory is deleted without making a folder for it.
    if (!directory || !isDirectory(*directory) || isEmptyDirectory(*directory)) {
        if (directory && isDirectory(*directory))
            return removeWhenEmpty(*directory);
        return true;
    }
    bool failed = false;
    const auto& bundle = kit::Bundle::main();
    const int key = makeFolder(bundle.localizedString("Folder", {}, "FileManager"), 0, catalogue, failed);
    if (failed)
        return false;
    // With key 0 the folder name was refused: the projects stay, and `removeWhenEmpty` below logs
    // the directory as kept.
    if (key != 0)
        adoptProjects(*directory, key, bundle.localizedString("File", {}, "FileManager"), catalogue);
    return removeWhenEmpty(*directory);
}

// Step 5.05.

bool VersionMigration::upgradeTo505()
{
    changes.clear();
    stepLeftBehind.clear();
    std::unique_ptr<CatalogueElement> tree;
    if (!readCatalogue(false, tree))
        return stepFailed("5.05");
    // Without a tree there are no entries to rename, so the step counts as complete.
    if (!tree)
        return true;
    FMXml catalogue(std::move(tree), folders, {});
    const bool changed = upgradeFolderTo505(catalogue.xmlDocument(), catalogue);
    // Each successful rename reports a change, so an unchanged catalogue means that no file was
    // moved and nothing needs writing.
    if (changed && !catalogue.writeXmlFile())
        return stepFailed("5.05");
    return true;
}

bool VersionMigration::upgradeFolderTo505(const CatalogueElement& folder, FMXml& xml)
{
    bool changed = false;
    // An element that is no folder, such as the document's root, passes 0 as the folder key of its
    // direct files.
    const int key = folder.isFolder() ? folder.intAttribute("key") : 0;
    for (std::size_t index = 0; index < folder.childCount(); ++index) {
        const auto& child = folder.child(index);
        // The call stands first so that it runs even when something has already changed; the other
        // order would skip the remaining folders and files.
        if (child.isFolder())
            changed = upgradeFolderTo505(child, xml) || changed;
        else if (child.name() == "File")
            changed = renameToQlf(child, key, xml) || changed;
    }
    return changed;
}

bool VersionMigration::renameToQlf(const CatalogueElement& child, int key, FMXml& xml)
{
    const std::string file = child.attribute("file");
    if (lowercase(kit::pathExtension(file)) != "pdf" || !isSafeDiskName(file))
        return false;
    // The entry is changed through its key: one whose key another entry before it holds too is
    // left alone rather than have the other one renamed.
    if (xml.getFileByKey(child.intAttribute("key"), key) != &child) {
        kit::logWarning(kit::format("Migration: %@ left as it is: its key is not its own", file));
        return false;
    }
    const auto path = xml.getFullPath(kDocuments, key, file);
    if (!path || !exists(*path))
        return false;
    const auto name = xml.getAvailableFileNameInsideFolder(key, kit::deletingPathExtension(file) + ".qlf");
    if (!name)
        return false;
    // The new name stays in the same directory: "Documents/A/Plan.pdf" becomes
    // "Documents/A/Plan.qlf" when that name is free.
    if (!move(*path, under(kit::deletingLastPathComponent(*path), *name))) {
        // It keeps its old name, under which it still shows.
        leaveBehind({ { "kind", "renamed" }, { "folderKey", std::int64_t(key) },
            { "key", std::int64_t(child.intAttribute("key")) }, { "file", *path } });
        return false;
    }
    // The entry changes only after the disk has, so a refused move leaves the catalogue naming the
    // file that is still there.
    xml.renameFileWithKey(child.intAttribute("key"), key, *name, kit::deletingPathExtension(*name));
    return true;
}

// Step 6.00.

bool VersionMigration::upgradeTo600()
{
    changes.clear();
    stepLeftBehind.clear();
    for (const auto* name : { kDocuments, kThumbnails }) {
        // A directory cannot be moved into itself, hence the detour: "Documents" becomes
        // "DocumentsTmp", a new "Documents" is made, and "DocumentsTmp" moves in as
        // "Documents/Local". If there was nothing to set aside, no "Local" is made here.
        const std::string aside = std::string(name) + "Tmp";
        if (exists(name) && !move(name, aside))
            return stepFailed("6.00");
        if (!createDirectory(name))
            return stepFailed("6.00");
        if (exists(aside) && !move(aside, under(name, "Local")))
            return stepFailed("6.00");
    }
    std::unique_ptr<CatalogueElement> current;
    if (!readCatalogue(folders.iCloud(), current))
        return stepFailed("6.00");

    auto fresh = CatalogueCodec::emptyCatalogue();
    auto& local = fresh->child(0);
    auto& shared = fresh->child(1);
    // Top-level folders and files are cloned with their contents under the local root; other
    // elements are not carried over. Without a current tree both roots start empty.
    for (std::size_t index = 0; current && index < current->childCount(); ++index) {
        const auto& child = current->child(index);
        if (child.isFolder() || child.name() == "File")
            local.appendChild(child.clone());
    }
    // Asked for after the clones are in place, so that the tree searched for a new key includes
    // theirs. The second key is drawn after the first is set for the same reason: the two roots
    // must not share one.
    local.setAttribute("key", kit::format("%d", CatalogueTree::getNewFolderKey(1, *fresh)));
    shared.setAttribute("key", kit::format("%d", CatalogueTree::getNewFolderKey(1, *fresh)));
    if (!FMXml(std::move(fresh), folders, {}).writeXmlFile())
        return stepFailed("6.00");
    return true;
}

// Disk steps.

std::optional<std::string> VersionMigration::insideUserData(std::string_view relative) const
{
    const auto absolute = relative.empty() ? std::nullopt : folders.resolve(false, relative);
    if (!absolute)
        return std::nullopt;
    const auto relativePath = fs::path(*absolute).lexically_relative(folders.userDataFolder());
    // Each step of the path is checked, not just its end: for "Documents/A/b.qlf" that is
    // "Documents", "Documents/A" and then the file. A component that does not exist passes, so
    // callers test for existence themselves.
    fs::path walked = folders.userDataFolder();
    for (const auto& component : relativePath) {
        walked /= component;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(walked, error))) {
            kit::logWarning(kit::format("Migration: %@ passes through a link; left where it is", relative));
            return std::nullopt;
        }
    }
    return relativePath.string();
}

bool VersionMigration::exists(std::string_view relative) const
{
    const auto absolute = folders.resolve(false, relative);
    std::error_code error;
    // The link itself is looked at, not its target, so a link pointing nowhere still counts as
    // present.
    return absolute && fs::exists(fs::symlink_status(*absolute, error));
}

bool VersionMigration::isDirectory(std::string_view relative) const
{
    const auto absolute = folders.resolve(false, relative);
    std::error_code error;
    // A link to a directory is not taken for one, which keeps `entriesOf` from listing what lies
    // behind it.
    return absolute && fs::is_directory(fs::symlink_status(*absolute, error));
}

bool VersionMigration::isEmptyDirectory(std::string_view relative) const
{
    const auto absolute = folders.resolve(false, relative);
    std::error_code error;
    // A directory that cannot be read counts as not empty, so it is kept rather than deleted.
    return absolute && fs::is_empty(*absolute, error) && !error;
}

std::optional<std::vector<std::string>> VersionMigration::entriesOf(std::string_view relative) const
{
    if (!isDirectory(relative))
        return std::nullopt;
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(*folders.resolve(false, relative), error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    // The file system gives entries in no set order; sorting makes the names handed out to adopted
    // projects repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool VersionMigration::move(const std::string& from, const std::string& to)
{
    // Moved as a folder is: the file keeps its dates, so an undone step leaves it as it was.
    if (!files.moveFolder(from, false, to, false))
        return false;
    // Recorded only once the move has succeeded, so an undo does not try to reverse something that
    // did not happen.
    changes.push_back({ Change::Kind::moved, from, to });
    return true;
}

bool VersionMigration::createDirectory(const std::string& path)
{
    const bool existed = isDirectory(path);
    if (!files.createDirectory(path, false))
        return false;
    // A directory that was already there is not recorded, or an undo could delete one the step did
    // not make.
    if (!existed)
        changes.push_back({ Change::Kind::created, path, {} });
    return true;
}

bool VersionMigration::removeWhenEmpty(const std::string& path)
{
    if (!isEmptyDirectory(path)) {
        kit::logWarning(kit::format("Migration: %@ still holds items; kept", path));
        return true;
    }
    if (!files.deleteDirectory(path, false))
        return false;
    changes.push_back({ Change::Kind::removed, path, {} });
    return true;
}

void VersionMigration::undo()
{
    undoAfter(0);
}

void VersionMigration::undoAfter(std::size_t kept)
{
    // Newest first, so files leave a created directory before it is deleted, and a removed one is
    // back before files return to it. With changes A, B, C and `kept` at 1, C and then B are
    // undone and A stays.
    for (auto change = changes.rbegin(); change != changes.rend() - static_cast<std::ptrdiff_t>(kept); ++change) {
        switch (change->kind) {
        case Change::Kind::moved:
            // The old parent may be gone by now. A top-level name such as "Documents" has no
            // parent, and nothing is made for it.
            if (const auto parent = kit::deletingLastPathComponent(change->path); !parent.empty())
                static_cast<void>(files.createDirectory(parent, false));
            if (!files.moveFolder(change->to, false, change->path, false))
                kit::logError(kit::format("Migration: could not move %@ back to %@", change->to, change->path));
            break;
        case Change::Kind::created:
            // If something still lies in the directory, for instance a file that could not be
            // moved back, it is kept.
            if (isEmptyDirectory(change->path))
                static_cast<void>(files.deleteDirectory(change->path, false));
            break;
        case Change::Kind::removed:
            static_cast<void>(files.createDirectory(change->path, false));
            break;
        }
    }
    // The undone records are dropped, so that a later failure of the whole step does not reverse
    // them again.
    changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(kept), changes.end());
}
