/*
 * Tracks who is writing which document, so that other work can ask before it replaces or opens
 * one. The editor's document is held by path; arriving copies, writes in place and landings are
 * counted by file identity in `files`, which survives a rename. Writes in place and the editor's
 * documents are also noted in the user defaults, where the constructor picks up what an earlier
 * run left, and the notes stay until `handedBack` or `forgetWritesLeftInPlace` drops them. `mutex`
 * guards the shared state: methods named Locked need it held, while `keepWritesInPlace` takes it
 * itself and so runs after it is let go.
 */
#include "app/library/DocumentWriters.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Works on the text alone: "/a/./b/../c" becomes "/a/c", links are not followed and nothing need
// exist there. A trailing slash is kept, so "/a/b/" and "/a/b" stay different; the folder methods
// below test for it before adding one.
std::string folded(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

// Marks a note of the editor's in the record of the writes in place: it names the document's path,
// not a file, since each save of the editor's makes a new one.
constexpr const char* kEditorField = "editor";
// The path a note of the editor's takes at its hand-back, a new title renaming the file.
constexpr const char* kRenamedToField = "renamedTo";

// A missing or non-integer field gives -1, which `entriesOf` takes for an inode that was not
// recorded.
std::int64_t number(const kit::Value& entry, const char* name)
{
    const auto* value = entry.find(name);
    return value && value->integer() ? *value->integer() : -1;
}

// Gives nothing for a path that cannot be read and for anything but a regular file, so a folder
// has no identity here.
std::optional<DocumentWriters::FileIdentity> identityOf(int folder, const char* path, int flags)
{
    struct statx info { };
    if (::statx(folder, path, flags, STATX_INO | STATX_TYPE | STATX_BTIME, &info) != 0 || !S_ISREG(info.stx_mode))
        return std::nullopt;
    DocumentWriters::FileIdentity file { makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino };
    // An inode number can be given to a new file once the old one is deleted; the birth time tells
    // the two apart. Not every file system reports it, and then the fields keep their defaults.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        file.bornSeconds = info.stx_btime.tv_sec;
        file.bornNanoseconds = info.stx_btime.tv_nsec;
    }
    return file;
}

} // namespace

// Everything taken from the record is marked as left by an earlier run. The editor's notes come
// back as writes by file while `edited` stays empty, so the next record written names those files
// by identity.
DocumentWriters::DocumentWriters()
{
    const auto left = kit::UserDefaults::standard()->objectForKey(kWritesInPlaceKey).value_or(kit::Value());
    for (auto& [path, file] : entriesOf(left))
        writtenInPlace[file] = WriteInPlace { std::move(path), true };
    // Nothing wrote the editor's documents since the run that held them ended: the file at a noted
    // path is the one its last save made, or where its hand-back renamed it when none is left there.
    for (auto& note : editedOf(left)) {
        if (const auto file = FileIdentity::of(note.path)) {
            writtenInPlace[*file] = WriteInPlace { note.path, true };
            // The file is at its noted path, so the new name noted for it no longer matters to
            // whoever reads `editorsNotesLeft`.
            note.renamedTo.clear();
        } else if (const auto renamed = note.renamedTo.empty() ? std::nullopt : FileIdentity::of(note.renamedTo)) {
            writtenInPlace[*renamed] = WriteInPlace { note.renamedTo, true };
        } else {
            // Neither name leads to a file, so there is nothing left to look after and the note is
            // dropped.
            continue;
        }
        editorsLeft.push_back(std::move(note));
    }
}

// A symbolic link at the path is not followed; being no regular file, it has no identity.
std::optional<DocumentWriters::FileIdentity> DocumentWriters::FileIdentity::of(const std::string& fullPath)
{
    return identityOf(AT_FDCWD, fullPath.c_str(), AT_SYMLINK_NOFOLLOW);
}

// The empty path makes statx describe the descriptor itself, so the answer holds even when the
// file has been renamed since it was opened.
std::optional<DocumentWriters::FileIdentity> DocumentWriters::FileIdentity::ofOpenFile(int descriptor)
{
    return identityOf(descriptor, "", AT_EMPTY_PATH);
}

// The pointer leads into `files`: use it only while `mutex` is held and before the entry is
// erased.
const DocumentWriters::Writers* DocumentWriters::writersLocked(const std::optional<FileIdentity>& file) const
{
    const auto found = file ? files.find(*file) : files.end();
    return found == files.end() ? nullptr : &found->second;
}

bool DocumentWriters::writtenLocked(const std::optional<FileIdentity>& file) const
{
    const auto* writers = writersLocked(file);
    return writers && !writers->unused();
}

// The disk is asked before the lock is taken, so other threads do not wait on it. The answer holds
// for the moment only; `startsLanding` makes the same check and claims the file under one lock.
bool DocumentWriters::mayReplace(const std::string& fullPath) const
{
    const auto path = folded(fullPath);
    const auto file = FileIdentity::of(path);
    std::lock_guard lock(mutex);
    return held != path && !writtenLocked(file);
}

// Refuses a document that has another writer. On success the path takes the place of the one held
// before, as there is a single held document.
bool DocumentWriters::hold(const std::string& documentPath)
{
    auto path = folded(documentPath);
    const auto file = FileIdentity::of(path);
    {
        std::lock_guard lock(mutex);
        if (writtenLocked(file))
            return false;
        held = path;
        // A path noted by an earlier hold and not handed back yet is in the record already, so the
        // defaults are not written again.
        if (!edited.try_emplace(std::move(path)).second)
            return true;
    }
    // On disk before the editor's first save can start.
    keepWritesInPlace();
    return true;
}

// The entry keeps the old path as its key and only gains the new one, so `handedBack` must still
// be given the old path to clear it. With both names on disk, the next run finds the file whether
// or not the rename took place.
void DocumentWriters::renamingEdited(const std::string& fromFullPath, const std::string& toFullPath)
{
    {
        std::lock_guard lock(mutex);
        const auto noted = edited.find(folded(fromFullPath));
        if (noted == edited.end())
            return;
        noted->second = folded(toFullPath);
    }
    keepWritesInPlace();
}

// Ends the hold but leaves the note in `edited`: until `handedBack`, a run that ends still leaves
// word of the document.
void DocumentWriters::release()
{
    std::lock_guard lock(mutex);
    held.reset();
}

bool DocumentWriters::holds(const std::string& documentPath) const
{
    const auto path = folded(documentPath);
    std::lock_guard lock(mutex);
    return held == path;
}

bool DocumentWriters::holdsWithin(const std::string& folderPath) const
{
    auto folder = folded(folderPath);
    // Without the slash, the folder "/d/a" would also claim a document in "/d/ab".
    if (!folder.ends_with('/'))
        folder += '/';
    std::lock_guard lock(mutex);
    return held && held->starts_with(folder);
}

bool DocumentWriters::writtenByComputer(const std::string& fullPath) const
{
    const auto file = FileIdentity::of(folded(fullPath));
    std::lock_guard lock(mutex);
    return writtenLocked(file);
}

// `ownHolds` is how many writes in place are the asker's own. With 1, a count of 1 is not open and
// a count of 2 is. The editor's hold and a landing count whatever the number, and a copy that is
// arriving with nobody writing it does not count as open.
bool DocumentWriters::openLocked(const std::string& path, const std::optional<FileIdentity>& file, int ownHolds) const
{
    const auto* writers = writersLocked(file);
    return held == path || (writers && (writers->landing || writers->inPlace > ownHolds));
}

bool DocumentWriters::isOpen(const std::string& fullPath) const
{
    const auto path = folded(fullPath);
    const auto file = FileIdentity::of(path);
    std::lock_guard lock(mutex);
    return openLocked(path, file, 0);
}

// For an asker that has one write in place on the file itself.
bool DocumentWriters::isOpenToOthers(const std::string& fullPath) const
{
    const auto path = folded(fullPath);
    const auto file = FileIdentity::of(path);
    std::lock_guard lock(mutex);
    return openLocked(path, file, 1);
}

// The file must exist already, as its identity is the key; otherwise nothing is recorded. An entry
// already there keeps its count of writes.
void DocumentWriters::copyArriving(const std::string& fullPath)
{
    auto path = folded(fullPath);
    const auto file = FileIdentity::of(path);
    if (!file)
        return;
    std::lock_guard lock(mutex);
    auto& writers = files[*file];
    writers.path = std::move(path);
    writers.arriving = true;
}

// True only for the call that ends the arrival; a second call finds the mark gone and answers
// false.
bool DocumentWriters::finish(const std::string& fullPath)
{
    const auto file = FileIdentity::of(folded(fullPath));
    bool noted = false;
    {
        std::lock_guard lock(mutex);
        const auto found = file ? files.find(*file) : files.end();
        if (found == files.end() || !found->second.arriving)
            return false;
        found->second.arriving = false;
        // A computer that still has the finished copy open writes a document in place from here.
        noted = found->second.inPlace > 0 && noteWriteInPlaceLocked(*file, found->second.path);
        // Comes after the note above, which still reads the path from this entry.
        if (found->second.unused())
            files.erase(found);
    }
    if (noted)
        keepWritesInPlace();
    return true;
}

bool DocumentWriters::isArriving(const std::string& fullPath) const
{
    const auto file = FileIdentity::of(folded(fullPath));
    std::lock_guard lock(mutex);
    const auto* writers = writersLocked(file);
    return writers && writers->arriving;
}

// A size that cannot be read answers false, so a file is not taken for empty because of an error.
bool DocumentWriters::isUnwrittenArrival(const std::string& fullPath) const
{
    std::error_code error;
    const auto size = std::filesystem::file_size(fullPath, error);
    return !error && size == 0 && isArriving(fullPath);
}

// Call it after the move: the identity is read at the new path and finds the entry because a
// rename keeps the inode. A file copied to a new place is another file and changes nothing here.
void DocumentWriters::arrivalMoved(const std::string& toFullPath)
{
    auto path = folded(toFullPath);
    const auto file = FileIdentity::of(path);
    std::lock_guard lock(mutex);
    if (const auto found = file ? files.find(*file) : files.end(); found != files.end())
        found->second.path = std::move(path);
}

// Takes the identity rather than a path, so it also works once the file is gone. Unlike `finish`,
// it notes no write in place, as the copy did not become a document.
void DocumentWriters::forgetArrival(const FileIdentity& file)
{
    std::lock_guard lock(mutex);
    const auto found = files.find(file);
    if (found == files.end() || !found->second.arriving)
        return;
    found->second.arriving = false;
    if (found->second.unused())
        files.erase(found);
}

// Moving a folder leaves the identities of its files alone, so the keys stay and only the paths
// change: from "/d/old" to "/d/new", "/d/old/x/a" becomes "/d/new/x/a". The answer tells whether
// an arriving copy was among them, in which case `arrivalsRecord` now gives other paths.
bool DocumentWriters::folderMoved(const std::string& fromFolder, const std::string& toFolder)
{
    auto from = folded(fromFolder);
    auto to = folded(toFolder);
    if (!from.ends_with('/'))
        from += '/';
    if (!to.ends_with('/'))
        to += '/';
    bool arrivalMoved = false;
    std::lock_guard lock(mutex);
    for (auto& [file, writers] : files) {
        if (!writers.path.starts_with(from))
            continue;
        writers.path = to + writers.path.substr(from.size());
        arrivalMoved = arrivalMoved || writers.arriving;
    }
    return arrivalMoved;
}

std::vector<DocumentWriters::Arrival> DocumentWriters::arrivals() const
{
    std::vector<Arrival> found;
    std::lock_guard lock(mutex);
    for (const auto& [file, writers] : files)
        if (writers.arriving)
            found.push_back({ writers.path, file });
    return found;
}

std::vector<std::string> DocumentWriters::arrivingPaths() const
{
    std::vector<std::string> paths;
    std::lock_guard lock(mutex);
    for (const auto& [file, writers] : files)
        if (writers.arriving)
            paths.push_back(writers.path);
    return paths;
}

kit::Value DocumentWriters::arrivalsRecord() const
{
    std::lock_guard lock(mutex);
    std::vector<Arrival> entries;
    for (const auto& [file, writers] : files)
        if (writers.arriving)
            entries.push_back({ writers.path, file });
    return valueOf(recordOf(entries));
}

// Sorts out a record from `arrivalsRecord`: a copy counts when the file at its path is still the
// recorded one, or when `locate` finds that file elsewhere. The identity is checked again at the
// located path, and an entry that matches nowhere is left out, so another file that took over the
// name is not mistaken for an unfinished copy.
std::vector<std::string> DocumentWriters::stillArriving(const kit::Value& record, const Locate& locate)
{
    std::vector<std::string> paths;
    for (auto& [path, recorded] : entriesOf(record)) {
        if (FileIdentity::of(path) == recorded)
            paths.push_back(std::move(path));
        else if (auto moved = locate ? locate(recorded) : std::nullopt; moved && FileIdentity::of(*moved) == recorded)
            paths.push_back(std::move(*moved));
    }
    return paths;
}

// `entriesOf` reads these same field names back; change the two together.
kit::Value::Array DocumentWriters::recordOf(const std::vector<Arrival>& entries)
{
    kit::Value::Array record;
    for (const auto& [path, file] : entries)
        record.emplace_back(kit::Value::Dictionary { { "path", kit::Value(path) },
            { "device", kit::Value(static_cast<std::int64_t>(file.device)) },
            { "inode", kit::Value(static_cast<std::int64_t>(file.inode)) }, { "born", kit::Value(file.bornSeconds) },
            { "bornNanoseconds", kit::Value(std::int64_t { file.bornNanoseconds }) } });
    return record;
}

// An empty record becomes a null value, in which the readers below find no array and so no
// entries.
kit::Value DocumentWriters::valueOf(kit::Value::Array record)
{
    return record.empty() ? kit::Value() : kit::Value(std::move(record));
}

// A record that is no array gives no entries. The editor's notes have no inode either, so they are
// passed over here and read by `editedOf`.
std::vector<DocumentWriters::Arrival> DocumentWriters::entriesOf(const kit::Value& record)
{
    std::vector<Arrival> entries;
    const auto* recorded = record.array();
    for (std::size_t index = 0; recorded && index < recorded->size(); ++index) {
        const auto& entry = (*recorded)[index];
        const auto* path = entry.find("path") ? entry.find("path")->string() : nullptr;
        // An entry of an older form names no file: nothing shows the file is still the one recorded.
        if (!path || number(entry, "inode") < 0)
            continue;
        entries.push_back({ *path,
            FileIdentity { static_cast<std::uint64_t>(number(entry, "device")),
                static_cast<std::uint64_t>(number(entry, "inode")), number(entry, "born"),
                static_cast<std::uint32_t>(number(entry, "bornNanoseconds")) } });
    }
    return entries;
}

// Takes only the entries marked as the editor's, from the same array `entriesOf` reads. An empty
// `renamedTo` means that no rename was noted.
std::vector<DocumentWriters::EditorsNote> DocumentWriters::editedOf(const kit::Value& record)
{
    std::vector<EditorsNote> notes;
    const auto* recorded = record.array();
    for (std::size_t index = 0; recorded && index < recorded->size(); ++index) {
        const auto& entry = (*recorded)[index];
        const auto* editor = entry.find(kEditorField) ? entry.find(kEditorField)->boolean() : nullptr;
        const auto* path = entry.find("path") ? entry.find("path")->string() : nullptr;
        const auto* renamedTo = entry.find(kRenamedToField) ? entry.find(kRenamedToField)->string() : nullptr;
        if (editor && *editor && path)
            notes.push_back({ *path, renamedTo ? *renamedTo : std::string() });
    }
    return notes;
}

// Gives nothing when the editor holds the file or a landing is about to replace it. Several
// writers may have one file at once: each is counted and needs its own `stopsWriting`.
std::optional<DocumentWriters::FileIdentity> DocumentWriters::startsWriting(const FileIdentity& file)
{
    {
        std::lock_guard lock(mutex);
        // The held path is looked up anew here, because a save by the editor puts a new file there
        // and an identity kept from the hold would no longer match.
        if ((held && FileIdentity::of(*held) == file) || landingLocked(file))
            return std::nullopt;
        // The file is noted already or is still arriving, so the record has not changed and the
        // disk write is spared.
        if (!startsWritingLocked(file, {}))
            return file;
    }
    keepWritesInPlace();
    return file;
}

bool DocumentWriters::landingLocked(const FileIdentity& file) const
{
    const auto* writers = writersLocked(file);
    return writers && writers->landing;
}

// Answers whether the record on disk must be written again. The path may be empty, as
// `startsWriting` knows only the file; one known from the arrival is then kept.
bool DocumentWriters::startsWritingLocked(const FileIdentity& file, const std::string& path)
{
    auto& writers = files[file];
    if (writers.path.empty())
        writers.path = path;
    ++writers.inPlace;
    // A copy still arriving is no document yet: its computer's close finishes it, and a run that
    // ends first leaves it to be taken out.
    return !writers.arriving && noteWriteInPlaceLocked(file, writers.path);
}

// A note left by an earlier run becomes this run's own, so `writesLeftInPlace` and
// `forgetWritesLeftInPlace` pass over it from here on. An empty path does not wipe out a known
// one. True is returned for a new note only.
bool DocumentWriters::noteWriteInPlaceLocked(const FileIdentity& file, const std::string& path)
{
    const auto [noted, isNew] = writtenInPlace.try_emplace(file, WriteInPlace { path });
    noted->second.leftByEarlierRun = false;
    if (!path.empty())
        noted->second.path = path;
    return isNew;
}

// Answers whether this close leaves a cut-off copy that nobody is writing. The note of the write
// in place stays on record until `handedBack`.
bool DocumentWriters::stopsWriting(const FileIdentity& file, bool changed)
{
    std::lock_guard lock(mutex);
    const auto found = files.find(file);
    if (found == files.end())
        return false;
    auto& writers = found->second;
    // An unmatched close leaves the count at 0, so it cannot cancel out a later writer.
    writers.inPlace = std::max(writers.inPlace - 1, 0);
    // A writer that changed the file has taken the copy up again, which lifts the mark; one that
    // closes without a change leaves it cut off.
    writers.cutOff = writers.cutOff && !changed;
    // Worked out before the erase, which would leave `writers` dangling.
    const bool forsaken = forsakenLocked(writers);
    if (writers.unused())
        files.erase(found);
    return forsaken;
}

// Marks only a copy that is still arriving; a finished document is left as it is.
void DocumentWriters::cutOff(const std::string& fullPath)
{
    const auto file = FileIdentity::of(folded(fullPath));
    std::lock_guard lock(mutex);
    if (const auto found = file ? files.find(*file) : files.end(); found != files.end() && found->second.arriving)
        found->second.cutOff = true;
}

bool DocumentWriters::isForsaken(const std::string& fullPath) const
{
    const auto file = FileIdentity::of(folded(fullPath));
    std::lock_guard lock(mutex);
    const auto* writers = writersLocked(file);
    return writers && forsakenLocked(*writers);
}

// A cut-off copy is given up only when no writer has it open: with `inPlace` at 1 it is not
// forsaken yet, and the last `stopsWriting` decides.
bool DocumentWriters::forsakenLocked(const Writers& writers)
{
    return writers.arriving && writers.cutOff && writers.inPlace == 0 && !writers.landing;
}

// Drops the editor's note by path and the file's note by identity; the record is written again
// only if one of them was there.
void DocumentWriters::handedBack(const std::string& fullPath)
{
    const auto path = folded(fullPath);
    const auto file = FileIdentity::of(path);
    {
        std::lock_guard lock(mutex);
        const bool byEditor = edited.erase(path) > 0;
        const auto* writers = writersLocked(file);
        // While a computer is still writing the file, the test stops before the erase and the note
        // stays, since that write may yet be cut short by the end of the run.
        const bool inPlace = file && !(writers && writers->inPlace > 0) && writtenInPlace.erase(*file) > 0;
        if (!byEditor && !inPlace)
            return;
    }
    keepWritesInPlace();
}

// Lists what the constructor took over, less the files that are being written in place again now.
std::vector<DocumentWriters::FileIdentity> DocumentWriters::writesLeftInPlace() const
{
    std::vector<FileIdentity> left;
    std::lock_guard lock(mutex);
    for (const auto& [file, write] : writtenInPlace) {
        const auto* writers = writersLocked(file);
        if (write.leftByEarlierRun && !(writers && writers->inPlace > 0))
            left.push_back(file);
    }
    return left;
}

// Needs no lock, as `editorsLeft` is filled in the constructor and not changed afterwards.
std::vector<DocumentWriters::EditorsNote> DocumentWriters::editorsNotesLeft() const
{
    return editorsLeft;
}

// Call it once the files from `writesLeftInPlace` are dealt with, as they are not listed again
// afterwards. Notes made by this run stay.
void DocumentWriters::forgetWritesLeftInPlace()
{
    {
        std::lock_guard lock(mutex);
        if (std::erase_if(writtenInPlace, [](const auto& noted) { return noted.second.leftByEarlierRun; }) == 0)
            return;
    }
    keepWritesInPlace();
}

// Takes `mutex`, so a caller must not hold it. Notes of files and of the editor share one array.
kit::Value DocumentWriters::writesInPlaceRecord() const
{
    std::lock_guard lock(mutex);
    std::vector<Arrival> entries;
    for (const auto& [file, write] : writtenInPlace)
        entries.push_back({ write.path, file });
    auto record = recordOf(entries);
    // No file identity: a program that reads only notes of files leaves these out.
    for (const auto& [path, renamedTo] : edited) {
        kit::Value::Dictionary note { { "path", kit::Value(path) }, { kEditorField, kit::Value(true) } };
        if (!renamedTo.empty())
            note[kRenamedToField] = kit::Value(renamedTo);
        record.emplace_back(std::move(note));
    }
    return valueOf(std::move(record));
}

void DocumentWriters::keepWritesInPlace() const
{
    const auto defaults = kit::UserDefaults::standard();
    {
        // Building the record and setting it are one step under `recordMutex`; otherwise a thread
        // with an older record could set it over a newer one. The order is `recordMutex` first,
        // then `mutex`.
        std::lock_guard order(recordMutex);
        defaults->setObject(kWritesInPlaceKey, writesInPlaceRecord());
    }
    // Written through before the writer's open is answered: a note only in memory dies with the process.
    if (const auto written = defaults->synchronize(); !written)
        kit::logError("Document writers: the writes in place were not noted: " + written.error().message);
}

// Has three answers: nothing when the editor or another writer has the document, an empty identity
// when no file is there yet, and otherwise the identity of the present file, now marked so that
// `startsWriting` refuses it. Give the answer to `landed` when done.
std::optional<DocumentWriters::FileIdentity> DocumentWriters::startsLanding(const std::string& fullPath)
{
    const auto path = folded(fullPath);
    const auto file = FileIdentity::of(path);
    std::lock_guard lock(mutex);
    if (held == path || writtenLocked(file))
        return std::nullopt;
    // With no file there is nothing to mark, but the landing may go ahead.
    if (!file)
        return FileIdentity {};
    auto& writers = files[*file];
    writers.path = path;
    writers.landing = true;
    return file;
}

// Goes by the identity from `startsLanding`, not the path, which may lead to the new file by now.
// An identity without an entry is ignored.
void DocumentWriters::landed(const FileIdentity& file)
{
    std::lock_guard lock(mutex);
    const auto found = files.find(file);
    if (found == files.end())
        return;
    found->second.landing = false;
    if (found->second.unused())
        files.erase(found);
}
