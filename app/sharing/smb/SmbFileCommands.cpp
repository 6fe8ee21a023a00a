// The file commands of the SMB1 server: open and create, read, write, close, remove, rename.
#include "app/sharing/smb/SmbCommands.h"

#include "app/sharing/smb/SmbStatus.h"
#include "app/sharing/volume/VolumePaths.h"

#include <cerrno>
#include <utility>

namespace {

using smb_detail::fileTime;
using smb_detail::volumePath;

// The largest NetBIOS session message: 17 bits of length.
constexpr std::size_t kLargestMessage = 0x1FFFF;
constexpr std::size_t kReadReplyHeader = 59; // message offset of the data of a READ_ANDX reply

enum Disposition : std::uint32_t { kSupersede, kOpen, kCreate, kOpenIf, kOverwrite, kOverwriteIf };

// Whether an open's desired access asks to write into the file: write or append data, or the
// generic write and all rights.
bool asksToWrite(std::uint32_t desiredAccess)
{
    constexpr std::uint32_t kWriteData = 0x2;
    constexpr std::uint32_t kAppendData = 0x4;
    constexpr std::uint32_t kGenericAll = 0x10000000;
    constexpr std::uint32_t kGenericWrite = 0x40000000;
    return (desiredAccess & (kWriteData | kAppendData | kGenericAll | kGenericWrite)) != 0;
}

// Whether an open's desired access asks to change the file's content or remove it.
bool asksToChange(std::uint32_t desiredAccess)
{
    constexpr std::uint32_t kDelete = 0x10000;
    return asksToWrite(desiredAccess) || (desiredAccess & kDelete) != 0;
}

bool replaces(std::uint32_t disposition)
{
    return disposition == kSupersede || disposition == kOverwrite || disposition == kOverwriteIf;
}

// The string of a request's data bytes after its buffer-format byte (0x04).
std::optional<std::string> bufferName(const SmbRequest& request, std::size_t offset, std::size_t* next = nullptr)
{
    const auto format = request.at(offset, 1);
    if (!format || (*format)[0] != 0x04)
        return std::nullopt;
    return smb_text::read(request, offset + 1, request.bytesOffset() + request.bytes.size(), next);
}

// An unused FID from the connection's counter: 0x3000 + the counter, skipping those open.
std::optional<std::uint16_t> newFid(SmbSessionState& state)
{
    for (int tries = 0; tries < 256; ++tries) {
        const auto fid = static_cast<std::uint16_t>(0x3000 | state.fidCounter);
        state.fidCounter = static_cast<std::uint8_t>(state.fidCounter + 1);
        if (!state.files.contains(fid))
            return fid;
    }
    return std::nullopt;
}

} // namespace

void SmbCommands::ntCreate(const SmbRequest& request, SmbSessionState& state, const Route& route)
{
    const auto refuse = [&](std::uint32_t status) { route.send(SmbReply::status(request, status)); };
    const auto desiredAccess = request.dword(15);
    const auto disposition = request.dword(35);
    const auto options = request.dword(39);
    if (!desiredAccess || !disposition || !options)
        return refuse(smb_status::kInvalidParameter);
    std::string name = smb_text::read(request, request.bytesOffset(), request.bytesOffset() + request.bytes.size());
    std::erase(name, '*');
    SmbFileSystem* volume = delegateForKey(request.tid);
    const auto path = volumePath(name);
    if (!volume && request.tid == 1)
        return route.send(pipeOpen(request, name, state));
    if (!volume)
        return refuse(smb_status::kObjectNameNotFound);
    if (!path)
        return refuse(smb_status::kObjectNameInvalid);
    if (*disposition > kOverwriteIf)
        return refuse(smb_status::kInvalidParameter);

    auto stat = volume->getFileStatForItemAtPath(*path);
    const bool exists = stat && (stat->directory || stat->regular);
    if (stat && !exists)
        return refuse(smb_status::kAccessDenied); // a link or device: never opened
    if (!exists && (*disposition == kOpen || *disposition == kOverwrite))
        return refuse(smb_status::kObjectNameNotFound);
    // A create hears of a full disk before whether its name is taken: no create can succeed then.
    if ((!exists || *disposition == kCreate) && !controller.hasAvailableSpace())
        return refuse(smb_status::kDiskFull);
    if (!exists) {
        if (volume->isReadOnly(*path))
            return refuse(smb_status::kAccessDenied);
        // Only a plain folder (0x01) is made; a folder asked for with further options is refused.
        // Any options without the directory bit make a file, not only 0x40 and 0x44: the other bits
        // (write-through, sequential access, synchronous I/O, no buffering) ask nothing of a file
        // created here, and a client that sets them (0x60, 0x42) would otherwise hear that its new
        // file's name was not found and lose its copy.
        const std::uint8_t kind = *options & 0xFF;
        const bool folder = kind == 0x01;
        if (!folder && (kind & 0x01) != 0)
            return refuse(smb_status::kObjectNameNotFound);
        const auto header = replyHeader(request);
        if (folder) {
            volume->createDirectoryAtPath(
                *path, route.resume, [header, &state, route, volume, path = *path](int error) {
                    if (error != 0)
                        return route.send(SmbReply::status(header, smb_status::fromErrno(error)));
                    const auto made = volume->getFileStatForItemAtPath(path);
                    if (!made)
                        return route.send(SmbReply::status(header, smb_status::kObjectNameNotFound));
                    route.send(opened(header, state, path, *made, 2, std::nullopt, std::nullopt));
                });
            return;
        }
        volume->createFileAtPath(*path, route.resume,
            [this, header, &state, route, path = *path](int error, std::shared_ptr<const FileDescriptor> file) {
                if (error == EACCES)
                    return route.send(SmbReply::status(header, smb_status::kObjectNameNotFound));
                if (error != 0)
                    return route.send(SmbReply::status(header, smb_status::fromErrno(error)));
                // The copy is this computer's file from its create, found once, as it was made: its
                // reads, writes and first change go to it, and its clean-up finds it so, wherever
                // another computer moved it meanwhile, never a file that took its name.
                const auto made = file ? SmbFileSystem::statusOf(*file) : std::nullopt;
                const auto identity = file ? DocumentWriters::FileIdentity::ofOpenFile(file->get()) : std::nullopt;
                if (!made || !identity)
                    return route.send(SmbReply::status(header, smb_status::kObjectNameNotFound));
                controller.writeFileAtPath(path);
                state.unwrittenFiles.push_back({ header.tid, path, *identity });
                route.send(registered(
                    header, state, { .path = path, .tid = header.tid, .writer = file, .reader = file }, *made, 2));
            });
        return;
    }
    std::uint32_t action = 1; // opened
    if (*disposition == kCreate)
        return refuse(smb_status::kObjectNameCollision);
    // The path is looked up once: the reads, the writes and the writer's hold all go to the file it
    // named at the open, wherever another computer moves that file or whatever takes its name.
    std::optional<SmbFileSystem::ReadableFile> readable;
    if (stat->regular) {
        auto opened = volume->openFileForReading(*path);
        if (!opened)
            return refuse(smb_status::fromErrno(opened.error().code));
        readable = std::move(*opened);
    }
    // The editor's project may be read, but neither written nor replaced: the computer hears so at
    // the open, not halfway through its copy. An open that may write counts as writing from here
    // on, taken in the step that asks after the editor: the editor may take the document between
    // the open and the first write no more than during the copy. Held, the file stays on the disk;
    // one another computer removed after the lookup is no document, and takes no write.
    std::optional<LoopbackFileSystemDelegate::WritingGuard> writing;
    std::shared_ptr<const FileDescriptor> writer;
    if (stat->regular && (asksToWrite(*desiredAccess) || replaces(*disposition))) {
        auto opened = SmbFileSystem::reopenForWriting(readable->file);
        if (!opened)
            return refuse(smb_status::fromErrno(opened.error().code));
        writer = std::make_shared<const FileDescriptor>(std::move(*opened));
        writing = volume->startWriting(*writer);
        if (!writing)
            return refuse(smb_status::kSharingViolation);
        if (const int error = VolumeFiles::stillOnDisk(*writer); error != 0)
            return refuse(smb_status::fromErrno(error));
    } else if (stat->regular && asksToChange(*desiredAccess) && volume->isFileInUse(*path))
        return refuse(smb_status::kSharingViolation);
    const bool replacing = replaces(*disposition);
    if (replacing) {
        if (stat->directory)
            return refuse(smb_status::kFileIsADirectory);
        if (volume->isReadOnly(*path))
            return refuse(smb_status::kAccessDenied);
        action = 3;
    }
    route.send(opened(
        request, state, *path, *stat, action, std::move(readable), std::move(writing), std::move(writer), replacing));
}

SmbCommands::Frame SmbCommands::opened(const SmbRequest& request, SmbSessionState& state, const std::string& path,
    SmbFileSystem::FileStat stat, std::uint32_t action, std::optional<SmbFileSystem::ReadableFile> readable,
    std::optional<LoopbackFileSystemDelegate::WritingGuard> writing, std::shared_ptr<const FileDescriptor> writer,
    bool replaced)
{
    SmbSessionState::OpenFile file { .path = path,
        .tid = request.tid,
        .directory = stat.directory,
        .writer = std::move(writer),
        .writing = std::move(writing),
        .emptyAtFirstWrite = replaced };
    if (readable) {
        stat = readable->stat; // the size of the version the reads will see
        if (replaced) {
            file.replacedVersion = stat;
            stat.size = 0;
        }
        file.reader = std::make_shared<const FileDescriptor>(std::move(readable->file));
    }
    return registered(request, state, std::move(file), stat, action);
}

SmbCommands::Frame SmbCommands::registered(const SmbRequest& request, SmbSessionState& state,
    SmbSessionState::OpenFile file, const SmbFileSystem::FileStat& stat, std::uint32_t action)
{
    const auto fid = newFid(state);
    if (!fid)
        return SmbReply::status(request, smb_status::kAccessDenied);
    state.files[*fid] = std::move(file);

    const bool folder = stat.directory;
    const std::uint64_t size = folder ? 0 : stat.size;
    SmbReply reply(request, smb_status::kSuccess);
    reply.setWordCount(42).andX();
    reply.byteWord(folder ? 0 : 2).word(*fid).dword(action);
    reply.qword(fileTime(stat.created)).qword(fileTime(stat.accessed)).qword(fileTime(stat.modified));
    reply.qword(fileTime(stat.changed)).dword(folder ? 0x10 : 0x80).qword(size).qword(size);
    reply.word(0).word(0x0007).byteWord(folder ? 1 : 0);
    for (int index = 0; index < 3; ++index)
        reply.qword(0); // VolumeGUID, FileId
    reply.dword(0x001F01FF).dword(0);
    return reply.frame();
}

SmbCommands::Frame SmbCommands::readAndX(const SmbRequest& request, SmbSessionState& state)
{
    const auto fid = request.word(4);
    const auto offsetLow = request.dword(6);
    const auto maxCount = request.word(10);
    if (!fid || !offsetLow || !maxCount)
        return SmbReply::status(request, smb_status::kInvalidParameter);
    if (isPipeFid(*fid))
        return pipeRead(request, *fid, state);
    const auto open = state.files.find(*fid);
    SmbFileSystem* volume = open == state.files.end() ? nullptr : delegateForKey(open->second.tid);
    if (!volume)
        return SmbReply::status(request, smb_status::kInvalidHandle);
    if (!open->second.reader)
        return SmbReply::status(request, smb_status::kFileIsADirectory);
    std::uint64_t offset = *offsetLow;
    if (const auto high = request.dword(20))
        offset |= static_cast<std::uint64_t>(*high) << 32;
    std::size_t wanted = *maxCount;
    if (const auto high = request.word(14); high && *high != 0xFFFF)
        wanted |= static_cast<std::size_t>(*high) << 16;
    wanted = std::min(wanted, kLargestMessage - kReadReplyHeader);
    if (open->second.emptyAtFirstWrite)
        wanted = 0; // replaced: it reads as empty while its old bytes wait for the first change
    // The file is read straight into the reply's frame, behind the room for the frame's head.
    constexpr std::size_t kHead = SmbReply::kNetbiosHeaderSize + kReadReplyHeader;
    Frame frame(kHead + wanted);
    const auto count
        = volume->readFile(open->second.path, *open->second.reader, offset, std::span(frame).subspan(kHead));
    if (!count)
        return SmbReply::status(request, smb_status::fromErrno(count.error().code));
    frame.resize(kHead + *count);
    SmbReply reply(request, smb_status::kSuccess, 0x8001);
    reply.andX().word(0).word(0).word(0).word(static_cast<std::uint16_t>(*count & 0xFFFF)).word(kReadReplyHeader);
    reply.word(static_cast<std::uint16_t>(*count >> 16)).qword(0);
    reply.putHead(frame, *count);
    return frame;
}

void SmbCommands::writeAndX(const SmbRequest& request, Frame message, SmbSessionState& state, const Route& route)
{
    const auto refuse = [&](std::uint32_t status) { route.send(SmbReply::status(request, status)); };
    const auto fid = request.word(4);
    const auto offsetLow = request.dword(6);
    const auto lengthHigh = request.word(18);
    const auto lengthLow = request.word(20);
    const auto dataOffset = request.word(22);
    if (!fid || !offsetLow || !lengthHigh || !lengthLow || !dataOffset)
        return refuse(smb_status::kInvalidParameter);
    if (isPipeFid(*fid))
        return route.send(pipeWrite(request, *fid, state));
    const auto open = state.files.find(*fid);
    SmbFileSystem* volume = open == state.files.end() ? nullptr : delegateForKey(open->second.tid);
    if (!volume || open->second.directory)
        return refuse(smb_status::kInvalidHandle);
    std::uint64_t offset = *offsetLow;
    if (const auto high = request.dword(24))
        offset |= static_cast<std::uint64_t>(*high) << 32;
    const std::size_t length = *lengthLow | (static_cast<std::size_t>(*lengthHigh) << 16);
    const auto data = request.at(*dataOffset, length);
    if (!data)
        return refuse(smb_status::kInvalidParameter);
    auto& file = open->second;
    if (const auto status = startChanging(*volume, file); status != smb_status::kSuccess)
        return refuse(status);
    if (!route.disk)
        return wrote(request, *fid, offset, SmbFileSystem::writeToFile(*file.writer, offset, *data), state, route);
    // The data goes to the disk thread inside its message, without a copy.
    route.disk(std::move(message),
        [this, writer = file.writer, start = *dataOffset, length, header = replyHeader(request), fid = *fid, offset,
            &state, route](const Frame& message) {
            auto written = SmbFileSystem::writeToFile(*writer, offset, std::span(message).subspan(start, length));
            route.resume([this, header, fid, offset, written = std::move(written), &state, route] {
                wrote(header, fid, offset, written, state, route);
            });
        });
}

void SmbCommands::wrote(const SmbRequest& header, std::uint16_t fid, std::uint64_t offset,
    const kit::Expected<std::size_t>& written, SmbSessionState& state, const Route& route)
{
    // A close is handled only once the writes before it were answered, so the file is still open.
    const auto open = state.files.find(fid);
    if (!written) {
        if (open != state.files.end())
            open->second.failed = true;
        return route.send(SmbReply::status(header, smb_status::fromErrno(written.error().code)));
    }
    SmbReply reply(header, smb_status::kSuccess);
    reply.andX().word(static_cast<std::uint16_t>(*written & 0xFFFF)).word(0);
    reply.word(static_cast<std::uint16_t>(*written >> 16)).word(0);
    SmbFileSystem* volume = open == state.files.end() ? nullptr : delegateForKey(open->second.tid);
    if (!volume)
        return route.send(reply.frame());
    auto& file = open->second;
    volume->fileWritten(file.path);
    changed(state, file);
    file.writtenRanges.add(offset, *written);
    // A copy whose every byte up to the end of file it set came is finished, before its close.
    if (file.announcedSize && file.writtenRanges.coversUpTo(*file.announcedSize) && !file.completed) {
        file.completed = true;
        file.written = false; // what comes after this write is handed back at the close
        // The client hears the write succeeded once the catalogue took the finished document.
        volume->closeFileAtPath(file.path, true, file.writer.get(), route.resume,
            [route, frame = reply.frame()](int) { route.send(frame); });
        return;
    }
    route.send(reply.frame());
}

void SmbCommands::close(const SmbRequest& request, SmbSessionState& state, const Route& route)
{
    auto reply = SmbReply::status(request, smb_status::kSuccess, 0x0801);
    const auto fid = request.word(0);
    if (!fid)
        return route.send(std::move(reply));
    state.pipes.erase(*fid);
    const auto open = state.files.find(*fid);
    if (open == state.files.end())
        return route.send(std::move(reply));
    auto file = std::move(open->second);
    state.files.erase(open);
    SmbFileSystem* volume = delegateForKey(file.tid);
    if (volume && file.failed) {
        // Its own hold is no other writer's: it goes before the clean-up asks after those.
        file.writing.reset();
        return volume->fileWriteFailed(
            file.path, file.writer.get(), route.resume, [route, reply = std::move(reply)](int) { route.send(reply); });
    }
    // Closed as replaced without a write: the computer asked for it empty, and has it so now.
    const bool emptied = volume && file.emptyAtFirstWrite;
    if (const auto status = emptied ? startChanging(*volume, file) : smb_status::kSuccess;
        status != smb_status::kSuccess)
        return route.send(SmbReply::status(request, status));
    // The computer's write ends here: its hold goes before the finish is asked for, so that the
    // finish finds the document free to be handed back.
    file.writing.reset();
    // A file changed since it was last handed back (its end of file never set, or changed after its
    // bytes up to it came) is finished now, or what came last would never reach the catalogue.
    if (!volume || (!file.written && !emptied))
        return route.send(std::move(reply));
    volume->closeFileAtPath(file.path, true, file.writer.get(), route.resume,
        [route, reply = std::move(reply)](int) { route.send(reply); });
}

std::uint32_t SmbCommands::startChanging(SmbFileSystem& volume, SmbSessionState::OpenFile& file)
{
    if (!file.writer) {
        // A file opened only to be read counts as written from its first change, which goes to the
        // file it opened, wherever it was moved since, never to another that took its name. One gone
        // from the disk takes no write: there is no copy of this open's to take out.
        if (!file.reader)
            return smb_status::kFileIsADirectory;
        auto opened = SmbFileSystem::reopenForWriting(*file.reader);
        if (!opened)
            return smb_status::fromErrno(opened.error().code);
        file.writer = std::make_shared<const FileDescriptor>(std::move(*opened));
    }
    // The hold is on the file itself. Refused because the editor holds the document: the copy never
    // began, so nothing of it is to be taken out. Held, the file stays on the disk; one another
    // computer removed before is no document, and takes no write either.
    if (!file.writing) {
        file.writing = volume.startWriting(*file.writer);
        if (!file.writing)
            return smb_status::kSharingViolation;
        if (const int error = VolumeFiles::stillOnDisk(*file.writer); error != 0) {
            file.writing.reset();
            return smb_status::fromErrno(error);
        }
    }
    // A copy cut off while this open held it becomes this computer's from this change.
    if (const auto& hold = *file.writing)
        hold->changes();
    if (!std::exchange(file.emptyAtFirstWrite, false)
        || SmbFileSystem::changedSince(*file.writer, file.replacedVersion))
        return smb_status::kSuccess;
    if (const int error = SmbFileSystem::truncateFile(*file.writer, 0); error != 0) {
        file.failed = true;
        return smb_status::fromErrno(error);
    }
    return smb_status::kSuccess;
}

void SmbCommands::changed(SmbSessionState& state, SmbSessionState::OpenFile& file)
{
    file.written = true;
    if (state.unwrittenFiles.empty() || !file.writer)
        return;
    const auto written = DocumentWriters::FileIdentity::ofOpenFile(file.writer->get());
    std::erase_if(state.unwrittenFiles, [&](const auto& copy) { return copy.file == written; });
}

void SmbCommands::connectionEnded(SmbSessionState& state)
{
    // Each file once, by the descriptor one of its opens wrote, found by it wherever it moved. An
    // open whose first change found its file gone has none: it wrote nothing of its own.
    struct CutShort {
        std::uint16_t tid = 0;
        std::string path;
        std::shared_ptr<const FileDescriptor> writer;
    };
    std::map<DocumentWriters::FileIdentity, CutShort> cutShort;
    for (const auto& [fid, file] : state.files) {
        const bool unfinished = file.writer && (file.failed || file.written);
        if (const auto identity
            = unfinished ? DocumentWriters::FileIdentity::ofOpenFile(file.writer->get()) : std::nullopt)
            cutShort.try_emplace(*identity, CutShort { file.tid, file.path, file.writer });
    }
    // Its holds go first: a clean-up asks whether another writer has the file open, and this
    // connection is none any more.
    state.files.clear();
    for (const auto& [identity, copy] : cutShort) {
        if (SmbFileSystem* volume = delegateForKey(copy.tid))
            volume->fileWriteFailed(copy.path, copy.writer.get(), LoopbackFileSystemDelegate::noAsker(), [](int) {});
    }
    // A file this connection made and never wrote may have been written or finished by another
    // since: it goes only while it is still the empty copy this connection left.
    for (const auto& copy : std::exchange(state.unwrittenFiles, {})) {
        if (SmbFileSystem* volume = delegateForKey(copy.tid); volume && !cutShort.contains(copy.file))
            volume->copyLeftUnwritten(copy.path, copy.file);
    }
}

std::variant<SmbCommands::NamedItem, SmbCommands::Frame> SmbCommands::namedItem(const SmbRequest& request) const
{
    SmbFileSystem* volume = delegateForKey(request.tid);
    const auto name = bufferName(request, request.bytesOffset());
    auto path = name ? volumePath(*name) : std::nullopt;
    if (!volume)
        return SmbReply::status(request, smb_status::kAccessDenied);
    if (!path || lastVolumePathComponent(*path).empty())
        return SmbReply::status(request, smb_status::kObjectNameInvalid);
    return NamedItem { volume, std::move(*path) };
}

void SmbCommands::createDirectory(const SmbRequest& request, const Route& route)
{
    auto named = namedItem(request);
    if (auto* refused = std::get_if<Frame>(&named))
        return route.send(std::move(*refused));
    auto& [volume, path] = std::get<NamedItem>(named);
    if (volume->fileExistAtPath(path))
        return route.send(SmbReply::status(request, smb_status::kObjectNameCollision));
    volume->createDirectoryAtPath(path, route.resume, statusReply(request, route));
}

void SmbCommands::deleteDirectory(const SmbRequest& request, const Route& route)
{
    const auto refuse = [&](std::uint32_t status) { route.send(SmbReply::status(request, status)); };
    auto named = namedItem(request);
    if (auto* refused = std::get_if<Frame>(&named))
        return route.send(std::move(*refused));
    auto& [volume, path] = std::get<NamedItem>(named);
    if (volume->isReadOnly(path))
        return refuse(smb_status::kMediaWriteProtected);
    const auto stat = volume->getFileStatForItemAtPath(path);
    if (!stat || !(stat->directory || stat->regular))
        return refuse(smb_status::kObjectNameNotFound);
    if (!stat->directory)
        return refuse(smb_status::kNotADirectory);
    volume->removeDirectoryAtPath(path, route.resume, statusReply(request, route, 0x8001));
}

void SmbCommands::deleteFile(const SmbRequest& request, const Route& route)
{
    const auto refuse = [&](std::uint32_t status) { route.send(SmbReply::status(request, status)); };
    auto named = namedItem(request);
    if (auto* refused = std::get_if<Frame>(&named))
        return route.send(std::move(*refused));
    auto& [volume, path] = std::get<NamedItem>(named);
    const auto stat = volume->getFileStatForItemAtPath(path);
    if (!stat || !(stat->directory || stat->regular))
        return refuse(smb_status::kObjectNameNotFound); // links are never served
    if (stat->directory)
        return refuse(smb_status::kFileIsADirectory);
    volume->removeFileAtPath(path, nullptr, false, route.resume, statusReply(request, route));
}

void SmbCommands::rename(const SmbRequest& request, const Route& route)
{
    const auto refuse = [&](std::uint32_t status) { route.send(SmbReply::status(request, status)); };
    SmbFileSystem* volume = delegateForKey(request.tid);
    std::size_t next = 0;
    const auto oldName = bufferName(request, request.bytesOffset(), &next);
    const auto newName = oldName ? bufferName(request, next) : std::nullopt;
    if (!volume)
        return refuse(smb_status::kAccessDenied);
    const auto from = oldName ? volumePath(*oldName) : std::nullopt;
    const auto to = newName ? volumePath(*newName) : std::nullopt;
    if (!from || !to || lastVolumePathComponent(*from).empty() || lastVolumePathComponent(*to).empty())
        return refuse(smb_status::kObjectNameInvalid);
    if (volume->isReadOnly(*from))
        return refuse(smb_status::kMediaWriteProtected);
    if (!volume->fileExistAtPath(*from))
        return refuse(smb_status::kObjectNameNotFound);
    if (volume->fileExistAtPath(*to))
        return refuse(smb_status::kObjectNameCollision);
    if (!volume->canMoveFile(*from, *to))
        return refuse(smb_status::kAccessDenied);
    volume->moveItemAtPath(*from, *to, route.resume, statusReply(request, route, 0x8001));
}
