#pragma once

#include "app/sharing/smb/SmbFileSystem.h"
#include "app/sharing/smb/SmbMessage.h"
#include "app/sharing/smb/SmbPipeRpc.h"
#include "app/sharing/smb/WrittenRanges.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// What one SMB connection remembers between its requests; freed when it disconnects, so one
// computer's file and search identifiers mean nothing on another connection.
struct SmbSessionState {
    struct OpenFile {
        std::string path; // volume path
        std::uint16_t tid = 0;
        bool directory = false;
        std::optional<std::uint64_t> announcedSize; // the end of file the client set
        // Changed (written, or its size set) since the catalogue last took the document as finished.
        bool written = false;
        // Every byte up to the announced size was written, which hands the document back once.
        bool completed = false;
        // Opened with `writing` (at an open that may write, else at the first write) and kept while
        // the file is open: the writes go to the file the hold is on and follow it, as a descriptor
        // does, even when it is moved meanwhile; its close finds the document by it. Shared with
        // the writes on their way to the disk.
        std::shared_ptr<const FileDescriptor> writer;
        // A file's version as it was at the open, which every read of the open reads: a save that
        // lands meanwhile (written aside and moved into place) never mixes into a copy. None for
        // a folder.
        std::shared_ptr<const FileDescriptor> reader;
        bool failed = false; // a write was refused: the copy never becomes a document
        // Taken at an open that may write, else at the first write, and kept while the file is
        // open: while the computer writes into the file, the editor does not open it.
        std::optional<LoopbackFileSystemDelegate::WritingGuard> writing;
        // Opened to replace the file (supersede, overwrite): it reads as empty from the open, but
        // its old bytes stay until the first write, a size set or the close, so that a connection
        // ending before any of these leaves the document whole.
        bool emptyAtFirstWrite = false;
        // The file as it was when opened to be replaced. Another writer that changed it since (a copy
        // it finished) came after the replace, as it would have had the file been emptied at the
        // open: the first change then empties nothing.
        SmbFileSystem::FileStat replacedVersion;
        WrittenRanges writtenRanges; // what this open wrote, for a copy finished before its close
    };
    struct Search {
        std::string folder; // volume path of the listed folder
        std::string pattern;
        std::uint16_t tid = 0;
        std::size_t startIndex = 0;
    };

    bool challengeSent = false; // the next SESSION_SETUP_ANDX completes the session
    std::map<std::uint16_t, OpenFile> files; // by FID
    // Documents this connection created that took no write yet, each by its file (with the tree and
    // path it was made at): if it ends before their first write, each was a copy that failed. By the
    // file, so that one another computer renamed away or put in their place is never taken for it.
    struct UnwrittenCopy {
        std::uint16_t tid = 0;
        std::string path;
        DocumentWriters::FileIdentity file;
    };
    std::vector<UnwrittenCopy> unwrittenFiles;
    std::uint8_t fidCounter = 0xA1; // low byte of the next FID (0x30A1 first)
    std::map<std::uint16_t, Search> searches; // by SID
    std::uint64_t internalIndex = 1000;
    // The named pipes this connection opened, by their fixed FIDs.
    struct PipeState {
        std::vector<std::uint8_t> pending; // the answer the next read returns
        std::vector<std::uint8_t> bindAck; // what a read returns when nothing is pending
    };
    std::map<std::uint16_t, PipeState> pipes;
};

// The SMB1 commands: one request message in, one reply frame out (or none for a request that
// gets no reply; an ECHO gets the frames of all its replies, back to back). Requests are read through their own counts
// and offsets; nothing past the message is read, and every name is a volume path checked before any file-system call.
// A request that changes the catalogue gets its reply once the catalogue answered, which the
// connection's thread does not wait for.
// Thread: the SMB server's.
class SmbCommands final {
public:
    using Frame = std::vector<std::uint8_t>;
    // Where a request's reply goes: `send` takes it (none: the request gets no reply) exactly once,
    // at once or later, after the catalogue answered through `resume` (see LoopbackFileSystemDelegate);
    // a continuation `resume` drops never sends. `disk` runs a file write on another thread, with
    // the request's message, in the order given, so that the connection reads on meanwhile; the
    // write comes back through `resume`. Without `disk` a write runs at once.
    using Disk = std::function<void(Frame message, std::function<void(const Frame& message)> write)>;
    struct Route {
        SmbFileSystem::Resume resume;
        std::function<void(std::optional<Frame>)> send;
        Disk disk;
    };

    // `fileSystems` (one per tree, TID = index + 2) outlives this object.
    SmbCommands(const std::vector<std::unique_ptr<SmbFileSystem>>& fileSystems, LoopbackFileSystemDelegate& controller);

    // `state` lives until the reply is sent or its continuation dropped: the connection owns both.
    // The message is taken whole, so that a write's data goes to the disk without a copy.
    void handle(Frame message, SmbSessionState& state, Route route);
    // The reply with the catalogue asked at once on this thread, which must then be the catalogue's.
    std::optional<Frame> handle(std::span<const std::uint8_t> message, SmbSessionState& state);

    // Whether the connection may read the requests after this one before it is answered: a write,
    // whose data the disk thread takes in order while the next request is read. Its reply keeps
    // its place all the same.
    static bool mayReadPast(std::span<const std::uint8_t> message);

    // The connection ended: a copy it left unfinished (written and not closed, refused a write, or
    // created and never written) never becomes a document. Its files are forgotten.
    void connectionEnded(SmbSessionState& state);

    // The adapter of a tree: none for TIDs 0 and 1 (IPC$) and unknown trees.
    SmbFileSystem* delegateForKey(std::int64_t tid) const;

private:
    // The header fields a reply copies (MID, PID, TID, UID, command), kept for a reply made after
    // the request's message is gone; its spans are empty.
    static SmbRequest replyHeader(const SmbRequest& request);
    // The reply to a request answered at once.
    std::optional<Frame> answer(const SmbRequest& request, SmbSessionState& state);
    // Sends the status reply of an operation's error number, `successFlags2` when it succeeded.
    static SmbFileSystem::Done statusReply(
        const SmbRequest& request, Route route, std::uint16_t successFlags2 = 0xC803);

    // An SMB2 NEGOTIATE request, the first message of a computer that does not offer SMB1.
    static bool isSmb2Negotiate(std::span<const std::uint8_t> message);
    Frame negotiate(const SmbRequest& request);
    Frame sessionSetup(const SmbRequest& request, SmbSessionState& state);
    Frame treeConnect(const SmbRequest& request);
    std::optional<Frame> echo(const SmbRequest& request);
    Frame ntCancel(const SmbRequest& request);

    void ntCreate(const SmbRequest& request, SmbSessionState& state, const Route& route);
    // The reply to an open or create that found or made the item at `path`, a file's reads going to
    // `readable`; the open keeps `writing`, and the `writer` opened with it, until its close.
    static Frame opened(const SmbRequest& request, SmbSessionState& state, const std::string& path,
        SmbFileSystem::FileStat stat, std::uint32_t action, std::optional<SmbFileSystem::ReadableFile> readable,
        std::optional<LoopbackFileSystemDelegate::WritingGuard> writing,
        std::shared_ptr<const FileDescriptor> writer = nullptr, bool replaced = false);
    // The reply to an open of an item with the status `stat`, which the connection keeps as `file`.
    static Frame registered(const SmbRequest& request, SmbSessionState& state, SmbSessionState::OpenFile file,
        const SmbFileSystem::FileStat& stat, std::uint32_t action);
    // Readies an open for its first change (a write, a size set, or a replace's close): the computer's
    // hold on the document (refused while the editor has it open), the descriptor its changes follow
    // through a rename, and a file opened to replace it emptied. Success, or the status refusing it.
    static std::uint32_t startChanging(SmbFileSystem& volume, SmbSessionState::OpenFile& file);
    // The open changed its file: the close or the connection's end hands the document back.
    static void changed(SmbSessionState& state, SmbSessionState::OpenFile& file);
    Frame readAndX(const SmbRequest& request, SmbSessionState& state);
    void writeAndX(const SmbRequest& request, Frame message, SmbSessionState& state, const Route& route);
    // The reply to a write of `fid` at `offset` that the disk answered.
    void wrote(const SmbRequest& header, std::uint16_t fid, std::uint64_t offset,
        const kit::Expected<std::size_t>& written, SmbSessionState& state, const Route& route);
    void close(const SmbRequest& request, SmbSessionState& state, const Route& route);
    // The volume and the path a request names in its bytes.
    struct NamedItem {
        SmbFileSystem* volume;
        std::string path;
    };
    // The item a path-naming request is about, or the reply refusing an unknown tree or a name
    // that is not a path beneath the volume.
    std::variant<NamedItem, Frame> namedItem(const SmbRequest& request) const;
    void createDirectory(const SmbRequest& request, const Route& route);
    void deleteDirectory(const SmbRequest& request, const Route& route);
    void deleteFile(const SmbRequest& request, const Route& route);
    void rename(const SmbRequest& request, const Route& route);
    Frame findClose(const SmbRequest& request, SmbSessionState& state);

    // The named pipes of IPC$.
    static bool isPipeFid(std::uint16_t fid);
    Frame pipeOpen(const SmbRequest& request, const std::string& name, SmbSessionState& state);
    Frame pipeRead(const SmbRequest& request, std::uint16_t fid, SmbSessionState& state);
    Frame pipeWrite(const SmbRequest& request, std::uint16_t fid, SmbSessionState& state);
    std::optional<Frame> transaction(const SmbRequest& request, SmbSessionState& state);
    std::vector<smb_pipe_rpc::Share> shareList() const;

    void transaction2(const SmbRequest& request, SmbSessionState& state, const Route& route);
    Frame findFirst(const SmbRequest& request, std::span<const std::uint8_t> parameters, SmbSessionState& state);
    Frame findNext(const SmbRequest& request, std::span<const std::uint8_t> parameters, SmbSessionState& state);
    Frame queryFileSystem(const SmbRequest& request, std::span<const std::uint8_t> parameters);
    Frame queryPath(const SmbRequest& request, std::span<const std::uint8_t> parameters);
    Frame queryFile(const SmbRequest& request, std::span<const std::uint8_t> parameters, SmbSessionState& state);
    void setFile(const SmbRequest& request, std::span<const std::uint8_t> parameters,
        std::span<const std::uint8_t> data, SmbSessionState& state, const Route& route);
    // The information record of one level for an item; none for a level not served.
    std::optional<std::vector<std::uint8_t>> informationLevel(std::uint16_t level, const std::string& path,
        const std::optional<SmbFileSystem::FileStat>& stat, SmbSessionState& state);

    const std::vector<std::unique_ptr<SmbFileSystem>>& fileSystems;
    LoopbackFileSystemDelegate& controller;
    std::mt19937 random { std::random_device {}() };
};

namespace smb_detail {
// A client name ("\Folder\File.qlf") as a volume path ("/Folder/File.qlf"); none when a component
// is ".", ".." or holds NUL.
std::optional<std::string> volumePath(std::string_view clientName);
// FILETIME (100 ns since 1601) of a POSIX time.
std::uint64_t fileTime(const timespec& time);
// A TRANSACTION2 reply with its parameter and data blocks at 4-byte aligned offsets.
std::vector<std::uint8_t> trans2Reply(const SmbRequest& request, std::span<const std::uint8_t> parameters,
    std::span<const std::uint8_t> data, std::uint16_t flags2 = 0xC803);
} // namespace smb_detail
