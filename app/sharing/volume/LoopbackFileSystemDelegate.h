#pragma once

#include "app/library/DocumentWriters.h"
#include "app/sharing/volume/FileDescriptor.h"
#include "app/sharing/volume/WritingHold.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the file-system adapters of both servers ask of the sharing controller, with volume-relative
// display paths as computers send them. A failing question answers as stated and sets the
// thread's `errno`.
//
// A change of structure (new, closed, removed or moved items) goes to the catalogue without
// waiting for its thread, so that no connection or session is held up by it. The controller makes
// the change on disk too (the adapters' own part is what a session holds open); what `resume`
// drops is only the map's update and the answer, so a change is whole on disk and in the
// catalogue even when its asker went meanwhile. `resume` takes work back to the asking thread,
// later, and drops it once that thread's connection or session ended;
// `done` gets the system error number (0: done) there, or at once when the request is refused
// before the catalogue is asked. With an empty `resume` the catalogue is asked at once on the
// calling thread, which must then be the catalogue's own.
// Thread: any; the AFP adapters call from session threads, the SMB adapters from the SMB server's.
class LoopbackFileSystemDelegate {
public:
    using Resume = std::function<void(std::function<void()>)>;
    using Done = std::function<void(int error)>;
    // A new file's answer: its error number (0: made), and the file made, opened to read and write in
    // the step that made it (none when refused).
    using Created = std::function<void(int error, std::shared_ptr<const FileDescriptor> file)>;
    // The file a computer had open to write, which a close or a failed write finishes wherever it
    // has moved since; none where it had none open.
    using OpenedFile = std::optional<DocumentWriters::FileIdentity>;

    virtual ~LoopbackFileSystemDelegate() = default;

    // For a change whose asker is gone (its connection or session ended): the change lands all the
    // same, and its answer is dropped.
    static Resume noAsker()
    {
        return [](const std::function<void()>&) {};
    }

    virtual bool hasAvailableSpace() = 0;
    virtual std::uint64_t availableSpace() = 0;
    virtual std::uint64_t totalSpace() = 0;
    // The disk path relative to the volume's folder ("/" for the root); none for a path with a
    // ".", ".." or NUL component, which no disk call may see.
    virtual std::optional<std::string> translatePath(const std::string& path, std::int64_t volumeKey) = 0;
    virtual bool isAssetResource(const std::string& path, std::int64_t volumeKey) = 0;
    virtual bool isAssetVolume(std::int64_t volumeKey) = 0;
    virtual std::vector<std::string> getContentsOfDirectoryAtPath(const std::string& path, std::int64_t volumeKey) = 0;
    virtual void writeFileAtPath(const std::string& path) = 0;
    virtual void readFileAtPath(const std::string& path) = 0;
    virtual void showWarningMessage(const std::string& text) = 0;
    virtual bool canCreateFile(const std::string& path, std::int64_t volumeKey) = 0;
    virtual bool canMoveFile(const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey) = 0;
    virtual void setFileSizeForItemAtPath(const std::string& path, std::int64_t volumeKey, std::uint64_t fileSize) = 0;
    virtual std::uint64_t getFileSizeForItemAtPath(const std::string& path, std::int64_t volumeKey) = 0;
    virtual bool isFolderAtPath(const std::string& path, std::int64_t volumeKey) = 0;
    // Whether a writer has the document open (the editor, a computer writing it, a download):
    // computers may read it then, but not replace or delete it (refused with ETXTBSY).
    virtual bool isFileInUse(const std::string& path, std::int64_t volumeKey) = 0;
    // A computer writes into the file it has open, wherever it was moved, never another file that
    // took its name: none (ETXTBSY) while the editor has the document open; else a guard, kept while
    // the computer may write, for which the editor does not open the document, and told when the
    // computer changes the file through it (null: nothing held).
    using WritingGuard = std::shared_ptr<WritingHold>;
    virtual std::optional<WritingGuard> startWritingFile(const DocumentWriters::FileIdentity& file) = 0;

    // Changes of structure. ENOENT when the parent folder is unknown.
    virtual void createFileAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Created created) = 0;
    virtual void closeFileAtPath(const std::string& path, std::int64_t volumeKey, bool forceCreateThumbnail,
        OpenedFile file, Resume resume, Done done)
        = 0;
    // A computer's write into the file failed (a write error, or the computer went before its
    // close): a new copy still arriving leaves disk, map and catalogue; a document written over keeps
    // what was written and is finished as written over. The document is found by `file` wherever it
    // moved; nothing for one no entry names.
    virtual void fileWriteFailed(
        const std::string& path, std::int64_t volumeKey, OpenedFile file, Resume resume, Done done)
        = 0;
    // A computer created `file`, last known at `path`, and went without writing it: it leaves only
    // while it is still that computer's copy as made (arriving, empty, open to no other writer),
    // found by the file wherever it moved, never another file that took its name.
    virtual void copyLeftUnwritten(const std::string& path, std::int64_t volumeKey, OpenedFile file) = 0;
    // A computer removing a file through its own open of it: the file it has open, and whether that
    // open holds it to write (a hold that is no other writer's).
    struct OwnOpen {
        DocumentWriters::FileIdentity file;
        bool writing = false;
    };
    // ENOENT for an item the map does not hold, ETXTBSY for a document a writer has open. Through an
    // open (`open`), only the file it has open goes: ENOENT once another file took its name.
    virtual void removeFileAtPath(
        const std::string& path, std::int64_t volumeKey, std::optional<OwnOpen> open, Resume resume, Done done)
        = 0;
    virtual void createDirectoryAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Done done) = 0;
    // ENOENT for an item the map does not hold; ENOTEMPTY for a folder holding anything and
    // ETXTBSY for one the editor's project lies in, either asked where the catalogue lives.
    virtual void removeDirectoryAtPath(const std::string& path, std::int64_t volumeKey, Resume resume, Done done) = 0;
    // ETXTBSY for the editor's project, or a folder it lies in.
    virtual void moveItemAtPath(
        const std::string& fromPath, const std::string& toPath, std::int64_t volumeKey, Resume resume, Done done)
        = 0;
};
