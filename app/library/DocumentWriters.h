#pragma once

#include "kit/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The register of who writes which document file on this device, the one answer to "may this file
// be replaced now". A writer holds a document's file open to change it: the editor (its project, by
// path, since a new project has no file yet), a computer's new copy until it is finished, a computer
// writing in place or a download landing, these by the file itself. A file is told by its device,
// inode and birth time, so that a file taking an old one's path, key or reused inode later is
// another file: a clean-up asks here whether what it would take out is still its own unfinished
// copy. Every step that replaces, renames or removes a document's file asks `mayReplace` first.
// Paths are compared as written, after "." and ".." and doubled separators are folded.
// Thread: any; locked inside (the servers ask from their own threads, the library from main).
class DocumentWriters final {
public:
    // The settings key of the writes in place not yet handed back (see `handedBack`).
    static constexpr const char* kWritesInPlaceKey = "writesInPlaceNotHandedBack";

    // Takes back from the settings the writes in place an earlier run left without their hand-back.
    DocumentWriters();

    // One file, whatever its path. The birth time tells a file from a later one given the same
    // inode; on a file system that keeps none it is zero, and the inode alone tells them apart.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t bornSeconds = 0;
        std::uint32_t bornNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
        auto operator<=>(const FileIdentity&) const = default;
        // None when nothing (or no regular file) is at the path.
        static std::optional<FileIdentity> of(const std::string& fullPath);
        // The file an open descriptor has open, wherever it was moved since; none for no regular file.
        static std::optional<FileIdentity> ofOpenFile(int descriptor);
    };

    // True when no writer holds the file at the full path (or the editor's new project's name).
    bool mayReplace(const std::string& fullPath) const;

    // The editor. Takes the hold of the document: false, and nothing held, while a computer writes it.
    // The editor's saves change the document from here, each replacing its file whole: a document
    // is noted in the settings before this answers, by its path, until its hand-back (see
    // `handedBack`), so that a process ended before its entry holds the change leaves the file its
    // last save made to the next start: a new project too, whose first save makes its file before
    // its entry.
    bool hold(const std::string& documentPath);
    // The document the editor took at `fromFullPath` takes `toFullPath` (a new title at its
    // hand-back) before its entry does: from here until its hand-back its note names the new path
    // too, on disk before this answers, so that a process ended between the file's rename and its
    // entry leaves the saves' file to be found. Nothing for a document the editor did not take.
    void renamingEdited(const std::string& fromFullPath, const std::string& toFullPath);
    void release();
    bool holds(const std::string& documentPath) const;
    // Whether the held document lies inside the folder at `folderPath`, at any depth: the folder
    // cannot be renamed, moved or removed under the editor without its saves losing their place.
    bool holdsWithin(const std::string& folderPath) const;
    // Whether a computer writes the file now, a copy arriving or in place, or a download lands over
    // it: the editor does not take it.
    bool writtenByComputer(const std::string& fullPath) const;
    // Whether a writer has the file open now: the editor its document, a computer writing it in place,
    // a download landing. No one else removes it meanwhile, or that writer's bytes go to a file no
    // longer there. A copy arriving that nobody has open may still be taken out.
    bool isOpen(const std::string& fullPath) const;
    // The same, asked for a computer that writes the file in place itself: its own hold is no other's.
    bool isOpenToOthers(const std::string& fullPath) const;

    // A computer's new copy: the file it just made at the full path arrives until it is finished.
    void copyArriving(const std::string& fullPath);
    // The file at the full path is finished by whoever wrote it: true when it was a copy arriving.
    bool finish(const std::string& fullPath);
    // Whether the file at the full path is a copy still arriving, or one still as its computer made
    // it (arriving and empty): a clean-up of a copy its computer never wrote takes out only that.
    bool isArriving(const std::string& fullPath) const;
    bool isUnwrittenArrival(const std::string& fullPath) const;
    // The copy arriving moved to `toFullPath` (a rename keeps the file), or left the disk.
    void arrivalMoved(const std::string& toFullPath);
    void forgetArrival(const FileIdentity& file);
    // The folder at `fromFolder` was renamed or moved to `toFolder`, with the files in it at any
    // depth: whether a copy arriving was among them.
    bool folderMoved(const std::string& fromFolder, const std::string& toFolder);
    // A copy arriving: its file, and where it was last seen.
    struct Arrival {
        std::string path;
        FileIdentity file;
    };
    std::vector<Arrival> arrivals() const;
    // The full paths of the copies arriving now.
    std::vector<std::string> arrivingPaths() const;
    // The copies arriving, to be kept across a run that ends mid-copy, and of such a record the
    // full paths of the very files recorded (never of one that took a path since). A file no longer
    // at its recorded path (its folder renamed or moved since) is where `locate` finds it, if given.
    using Locate = std::function<std::optional<std::string>(const FileIdentity& file)>;
    kit::Value arrivalsRecord() const;
    static std::vector<std::string> stillArriving(const kit::Value& record, const Locate& locate = {});

    // A computer writing in place the file it has open, wherever it was moved: none, and nothing
    // taken, while the editor holds the document that file is or a download lands over it; else the
    // file, which `stopsWriting` lets go. While any write goes on the editor does not take the file.
    // A document's file (not a copy still arriving) is noted in the settings before this answers,
    // once until its hand-back, never per write: see `handedBack`.
    std::optional<FileIdentity> startsWriting(const FileIdentity& file);
    // A writer in place lets go of the file, having changed it or not: true when that leaves a copy
    // cut off (see `cutOff`) open to no writer, and unchanged by every writer it waited for: still the
    // half copy left, which its clean-up takes out now.
    [[nodiscard]] bool stopsWriting(const FileIdentity& file, bool changed);
    // The clean-up of the copy arriving at the full path found it open to another writer, which it
    // is then: a writer that changes it through its hold makes it its own (its close finishes it,
    // its own cut-off takes it out). Until one does, the copy is still the one cut off.
    void cutOff(const std::string& fullPath);
    // Whether the file at the full path is a copy cut off that no writer has open or changed since.
    bool isForsaken(const std::string& fullPath) const;

    // What a computer wrote in place outlives the process until it was handed back: its file stays
    // noted in the settings from the first writer's start until its change reached the catalogue and
    // the cloud's queue after the last writer let go. The hand-back of the file at the full path is
    // done: the note goes unless a computer writes the file in place still, and the editor's note of
    // the document at that path goes (its entry holds what its saves left, or they left nothing).
    // Thread: any; writes the settings when a note goes.
    void handedBack(const std::string& fullPath);
    // The files an earlier run's computers wrote in place and never handed back, that no computer
    // writes now, and the files the editor's saves left at the paths of the documents it held (or
    // where a hand-back not done renamed them): the next start hands their changes back. `forgetWritesLeftInPlace` lets
    // their notes go once it did.
    std::vector<FileIdentity> writesLeftInPlace() const;
    void forgetWritesLeftInPlace();
    // Of those, the notes of the editor's documents whose files were found: each by the path its
    // note names, and the path its hand-back renamed it to when it was found there instead (the
    // entry, if any, may name either). A new project's file may have no entry yet.
    struct EditorsNote {
        std::string path;
        std::string renamedTo;
    };
    std::vector<EditorsNote> editorsNotesLeft() const;

    // A download landing over the document at the full path, from its last check until its file is
    // in place: none, and nothing taken, while any other writer has the file (the editor, a computer
    // writing it or copying it in, another landing); else the file it replaces, which `landed` lets
    // go (all zeros, taking nothing, when no file is there yet). Meanwhile no computer starts
    // writing the file and the editor does not take it: what they wrote would go to the file the
    // landing replaces.
    std::optional<FileIdentity> startsLanding(const std::string& fullPath);
    void landed(const FileIdentity& file);

private:
    struct Writers {
        std::string path; // where the file was last seen, for the record kept across runs
        bool arriving = false;
        int inPlace = 0;
        bool landing = false;
        bool cutOff = false; // arriving, its clean-up waits for the writers that have it open
        bool unused() const { return !arriving && inPlace == 0 && !landing; }
    };
    // With the lock held.
    bool writtenLocked(const std::optional<FileIdentity>& file) const;
    const Writers* writersLocked(const std::optional<FileIdentity>& file) const;
    // Whether the editor holds the path, a download lands over its file, or more than `ownHolds`
    // writers write its file in place.
    bool openLocked(const std::string& path, const std::optional<FileIdentity>& file, int ownHolds) const;
    bool landingLocked(const FileIdentity& file) const;
    static bool forsakenLocked(const Writers& writers);
    // Also notes a document's file written in place: whether the note is new.
    bool startsWritingLocked(const FileIdentity& file, const std::string& path);
    bool noteWriteInPlaceLocked(const FileIdentity& file, const std::string& path);
    // The settings take the notes of the writes in place as they are now.
    void keepWritesInPlace() const;
    kit::Value writesInPlaceRecord() const;
    // The entries of a record of files (see `arrivalsRecord`); one of an older form that names no
    // file is left out, and so is a note of the editor's.
    static kit::Value::Array recordOf(const std::vector<Arrival>& entries);
    static kit::Value valueOf(kit::Value::Array record);
    static std::vector<Arrival> entriesOf(const kit::Value& record);
    // The editor's notes in a record of the writes in place: each document's path, and the path its
    // hand-back renames it to (empty when none).
    static std::vector<EditorsNote> editedOf(const kit::Value& record);

    // A document's file a computer began writing in place, its change not handed back yet.
    struct WriteInPlace {
        std::string path; // where it was last seen
        bool leftByEarlierRun = false;
    };

    mutable std::mutex mutex; // guards `held`, `files`, `writtenInPlace` and `edited`
    std::optional<std::string> held;
    std::map<FileIdentity, Writers> files;
    std::map<FileIdentity, WriteInPlace> writtenInPlace;
    // The documents the editor took in this run, their changes not handed back yet, by path: each
    // save of the editor's is a new file there. With each, the path its hand-back renames it to.
    std::map<std::string, std::string> edited;
    // Set at construction only.
    std::vector<EditorsNote> editorsLeft;
    // Taken before `mutex`: the notes' snapshots reach the settings in the order they were taken.
    mutable std::mutex recordMutex;
};
