#include "app/sharing/volume/LoopbackFileSystem.h"

#include "app/sharing/afp/MRFSVolume.h"
#include "app/sharing/volume/VolumePaths.h"
#include "kit/foundation/ExtendedAttributes.h"
#include "kit/foundation/Log.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the origin of the status dates.
constexpr double kStatDateOrigin = 978307200;
constexpr std::uint32_t kDirectoryMode = 0x41ED; // directory, 0755
constexpr std::uint32_t kFileMode = 0x81A4; // regular file, 0644

// The open file behind a data fork.
struct OpenFile final : MRFSOperations::UserData {
    explicit OpenFile(FileDescriptor descriptor)
        : descriptor(std::move(descriptor))
    {
    }
    FileDescriptor descriptor;
    // Kept while the file is open for writing: the editor does not open the document meanwhile.
    LoopbackFileSystemDelegate::WritingGuard writing;
    bool written = false;
    // A write was refused: the copy never becomes a document, whatever the computer does next.
    bool failed = false;
};

// The fork's file changes: a copy cut off while the fork held it becomes this session's.
void changes(OpenFile& file)
{
    if (file.writing)
        file.writing->changes();
}

int descriptorOf(MRFSOperations::UserData& userData)
{
    return static_cast<OpenFile&>(userData).descriptor.get();
}

// The file the fork has open, wherever it was moved since the open.
LoopbackFileSystemDelegate::OpenedFile openedFile(const OpenFile* file)
{
    return file ? DocumentWriters::FileIdentity::ofOpenFile(file->descriptor.get()) : std::nullopt;
}

// One state of a file: the file itself, its size and its modification time. Not its status-change
// time, which the replacing session's own Finder information (an extended attribute) moves too.
struct DiskVersion final : MRFSOperations::FileVersion {
    struct State {
        DocumentWriters::FileIdentity file;
        std::uint64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::uint32_t modifiedNanoseconds = 0;
        bool operator==(const State&) const = default;
    };
    DiskVersion(State state, std::shared_ptr<const FileDescriptor> item)
        : state(state)
        , item(std::move(item))
    {
    }
    bool isSameAs(const FileVersion& other) const override
    {
        return state == static_cast<const DiskVersion&>(other).state;
    }
    State state;
    // The file itself, held open: it is opened again through it wherever it moved since.
    std::shared_ptr<const FileDescriptor> item;
};

std::optional<DiskVersion::State> stateOf(int descriptor)
{
    const auto file = DocumentWriters::FileIdentity::ofOpenFile(descriptor);
    struct statx info { };
    if (!file || statx(descriptor, "", AT_EMPTY_PATH, STATX_SIZE | STATX_MTIME, &info) != 0)
        return std::nullopt;
    return DiskVersion::State { *file, info.stx_size, info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec };
}

// The file `item` has open, as it is now, held by it; none for no regular file.
std::shared_ptr<const DiskVersion> versionOf(std::shared_ptr<const FileDescriptor> item)
{
    const auto state = item ? stateOf(item->get()) : std::nullopt;
    return state ? std::make_shared<const DiskVersion>(*state, std::move(item)) : nullptr;
}

int errorNumber(const kit::Error& error)
{
    return VolumeFiles::errorNumber(error, EACCES);
}

std::int32_t statDate(const statx_timestamp& time)
{
    return static_cast<std::int32_t>(
        std::trunc(static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9 - kStatDateOrigin));
}

timespec diskTime(std::int32_t statDate)
{
    return timespec { static_cast<time_t>(statDate + static_cast<std::int64_t>(kStatDateOrigin)), 0 };
}

std::string procPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace

kit::Expected<std::unique_ptr<LoopbackFileSystem>> LoopbackFileSystem::create(std::string name, const std::string& path,
    MRFSServer& server, LoopbackFileSystemDelegate& delegate, std::int64_t xmlKey)
{
    auto files = VolumeFiles::open(path);
    if (!files)
        return kit::Unexpected(files.error());
    std::unique_ptr<LoopbackFileSystem> adapter(
        new LoopbackFileSystem(std::move(name), std::move(*files), delegate, xmlKey));
    adapter->mVolume = MRFSVolume::create(server);
    if (!adapter->mVolume)
        return kit::Unexpected(kit::Error { "LoopbackFileSystem", 1, "no free volume ID" });
    adapter->mVolume->setDelegate(adapter.get());
    if (!adapter->mVolume->setVolumeName(adapter->mName))
        kit::logError("Volume name " + adapter->mName + " is taken or empty");
    return adapter;
}

LoopbackFileSystem::LoopbackFileSystem(
    std::string name, VolumeFiles files, LoopbackFileSystemDelegate& delegate, std::int64_t xmlKey)
    : mName(std::move(name))
    , mFiles(std::move(files))
    , delegate(delegate)
    , xmlKey(xmlKey)
    , mExtendedAttributes(kit::ExtendedAttributes::supported(mFiles.rootPath()))
{
}

LoopbackFileSystem::~LoopbackFileSystem() = default;

std::optional<std::string> LoopbackFileSystem::pathForPath(const std::string& path) const
{
    errno = 0;
    auto translated = delegate.translatePath(path, xmlKey);
    if (!translated && errno == 0)
        errno = EACCES;
    return translated;
}

bool LoopbackFileSystem::isReadOnly()
{
    return delegate.isAssetVolume(xmlKey);
}

int LoopbackFileSystem::getVolumeStat(MRFSVolumeStat& stat)
{
    struct statvfs info { };
    stat.blockSize = statvfs(mFiles.rootPath().c_str(), &info) == 0 ? static_cast<std::uint32_t>(info.f_frsize) : 4096;
    stat.totalSize = delegate.totalSpace();
    stat.freeSize = delegate.availableSpace();
    return 0;
}

int LoopbackFileSystem::getFileStat(MRFSFileStat& stat, const std::string& path)
{
    stat = MRFSFileStat {};
    stat.mode = kFileMode;
    const bool root = path == "/";
    if (root) {
        stat.isDir = true;
        stat.mode = kDirectoryMode;
    }
    const auto disk = pathForPath(path);
    if (!disk)
        return root ? 0 : errno;
    const auto info = mFiles.extendedStatus(*disk);
    if (!info)
        return root ? 0 : errorNumber(info.error());
    const bool link = S_ISLNK(info->stx_mode);
    stat.isDir = S_ISDIR(info->stx_mode);
    stat.mode = stat.isDir ? kDirectoryMode : kFileMode;
    stat.creationDate = statDate(VolumeFiles::creationTime(*info));
    stat.modificationDate = statDate(info->stx_mtime);
    stat.userID = info->stx_uid;
    stat.groupID = info->stx_gid;
    stat.size = link ? 0 : info->stx_size;
    return 0;
}

int LoopbackFileSystem::getOffspringNames(std::vector<std::string>& names, const std::string& path)
{
    names = delegate.getContentsOfDirectoryAtPath(path, xmlKey);
    return 0;
}

int LoopbackFileSystem::openFile(const std::string& path, std::uint16_t accessMode, std::unique_ptr<UserData>& userData)
{
    const auto disk = pathForPath(path);
    if (!disk)
        return errno;
    if (const auto info = mFiles.status(*disk); info && S_ISLNK(info->st_mode))
        return ELOOP;
    const bool read = accessMode & 0x01;
    const bool write = accessMode & 0x02;
    const int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    auto opened = mFiles.openFile(*disk, flags);
    if (!opened)
        return errorNumber(opened.error());
    // The hold is on the file opened, wherever another computer moves it or whatever takes its name
    // meanwhile: the writes go to the file it keeps from the editor and the clean-ups. Held, the
    // file stays on the disk; one another computer removed after the open is no document, and
    // takes no write.
    std::optional writing = LoopbackFileSystemDelegate::WritingGuard();
    if (write) {
        const auto identity = DocumentWriters::FileIdentity::ofOpenFile(opened->get());
        writing = identity ? delegate.startWritingFile(*identity) : std::nullopt;
    }
    if (!writing)
        return ETXTBSY;
    if (const int error = write ? VolumeFiles::stillOnDisk(*opened) : 0; error != 0)
        return error;
    auto file = std::make_unique<OpenFile>(std::move(*opened));
    file->writing = std::move(*writing);
    userData = std::move(file);
    return 0;
}

int LoopbackFileSystem::openMadeFile(
    const FileVersion& made, std::uint16_t accessMode, std::unique_ptr<UserData>& userData)
{
    const auto& version = static_cast<const DiskVersion&>(made);
    const bool read = accessMode & 0x01;
    const bool write = accessMode & 0x02;
    auto writing = write ? delegate.startWritingFile(version.state.file) : LoopbackFileSystemDelegate::WritingGuard();
    if (!writing)
        return ETXTBSY;
    // The descriptor's own link in /proc names the file itself, not a path another file can take.
    const int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    FileDescriptor opened(::open(procPath(version.item->get()).c_str(), flags | O_CLOEXEC));
    if (!opened.valid())
        return errno;
    // Held, the file stays on the disk; one removed before is no document, and takes no write.
    if (const int error = VolumeFiles::stillOnDisk(opened); error != 0)
        return error;
    auto file = std::make_unique<OpenFile>(std::move(opened));
    file->writing = std::move(*writing);
    userData = std::move(file);
    return 0;
}

void LoopbackFileSystem::closeFile(
    const std::string& path, std::unique_ptr<UserData> userData, Resume resume, Done done)
{
    const auto* file = static_cast<const OpenFile*>(userData.get());
    const bool failed = file && file->failed;
    const bool written = file && file->written;
    const auto opened = openedFile(file);
    userData.reset();
    auto answer = [done = std::move(done)](int) { done(0); };
    if (failed)
        return delegate.fileWriteFailed(path, xmlKey, opened, std::move(resume), std::move(answer));
    // A document written over is finished at its close as a new one is.
    delegate.closeFileAtPath(path, xmlKey, written, opened, std::move(resume), std::move(answer));
}

void LoopbackFileSystem::dropFile(const std::string& path, std::unique_ptr<UserData> userData)
{
    const auto* file = static_cast<const OpenFile*>(userData.get());
    const bool unfinished = file && (file->written || file->failed);
    const auto opened = openedFile(file);
    userData.reset();
    if (unfinished)
        delegate.fileWriteFailed(path, xmlKey, opened, LoopbackFileSystemDelegate::noAsker(), [](int) {});
}

void LoopbackFileSystem::dropUnwrittenFile(const std::string& path, const FileVersion& made)
{
    delegate.copyLeftUnwritten(path, xmlKey, static_cast<const DiskVersion&>(made).state.file);
}

int LoopbackFileSystem::readFile(const std::string& path, std::span<std::uint8_t> buffer, std::uint64_t offset,
    std::uint64_t& returnedSize, UserData& userData)
{
    delegate.readFileAtPath(path);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = pread(
            descriptorOf(userData), buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && done == 0)
            return errno;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    returnedSize = done;
    return 0;
}

int LoopbackFileSystem::writeFile(const std::string& path, std::span<const std::uint8_t> data, std::uint64_t offset,
    std::uint64_t& writtenSize, UserData& userData)
{
    auto& file = static_cast<OpenFile&>(userData);
    changes(file);
    const int error
        = delegate.hasAvailableSpace() ? writeAt(path, data, offset, writtenSize, file.descriptor.get()) : ENOSPC;
    if (error != 0)
        file.failed = true;
    else
        file.written = true;
    return error;
}

int LoopbackFileSystem::writeAt(const std::string& path, std::span<const std::uint8_t> data, std::uint64_t offset,
    std::uint64_t& writtenSize, int descriptor)
{
    delegate.writeFileAtPath(path);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put
            = pwrite(descriptor, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && done == 0)
            return errno;
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    writtenSize = done;
    return 0;
}

int LoopbackFileSystem::truncateFile(const std::string&, std::uint64_t length, UserData& userData)
{
    auto& file = static_cast<OpenFile&>(userData);
    changes(file);
    if (ftruncate(file.descriptor.get(), static_cast<off_t>(length)) != 0)
        return errno;
    file.written = true; // a new size is a change the close hands back, as a write is
    return 0;
}

std::shared_ptr<const MRFSOperations::FileVersion> LoopbackFileSystem::fileVersion(const std::string& path)
{
    const auto disk = pathForPath(path);
    if (!disk)
        return nullptr;
    auto item = mFiles.openFile(*disk, O_PATH);
    return item ? versionOf(std::make_shared<const FileDescriptor>(std::move(*item))) : nullptr;
}

bool LoopbackFileSystem::isStill(const FileVersion& version, UserData& userData)
{
    return stateOf(descriptorOf(userData)) == static_cast<const DiskVersion&>(version).state;
}

int LoopbackFileSystem::onItem(const std::string& path, const std::function<int(const std::string&)>& operation) const
{
    const auto disk = pathForPath(path);
    if (!disk)
        return errno;
    auto item = mFiles.openFile(*disk, O_PATH);
    if (!item)
        return errorNumber(item.error());
    struct stat info { };
    if (fstat(item->get(), &info) != 0)
        return errno;
    if (S_ISLNK(info.st_mode))
        return EPERM;
    return operation(procPath(item->get()));
}

int LoopbackFileSystem::setFileStat(const MRFSFileStat& stat, std::uint32_t bitmap, const std::string& path)
{
    // The platform keeps the birth time itself: a creation date cannot be set and is let pass.
    if (!(bitmap & (kMRFSSetModificationDate | kMRFSSetUserID | kMRFSSetGroupID | kMRFSSetMode)))
        return 0;
    return onItem(path, [&](const std::string& item) {
        if (bitmap & kMRFSSetModificationDate) {
            const timespec times[2] = { { 0, UTIME_OMIT }, diskTime(stat.modificationDate) };
            if (utimensat(AT_FDCWD, item.c_str(), times, 0) != 0)
                return errno;
        }
        if (bitmap & (kMRFSSetUserID | kMRFSSetGroupID)) {
            const uid_t user = (bitmap & kMRFSSetUserID) ? stat.userID : static_cast<uid_t>(-1);
            const gid_t group = (bitmap & kMRFSSetGroupID) ? stat.groupID : static_cast<gid_t>(-1);
            if (chown(item.c_str(), user, group) != 0)
                return errno;
        }
        // Permission bits only: a client never sets the set-ID or sticky bits of a shared item.
        if ((bitmap & kMRFSSetMode) && chmod(item.c_str(), stat.mode & 0777) != 0)
            return errno;
        return 0;
    });
}

void LoopbackFileSystem::createDirectory(const std::string& path, Resume resume, Done done)
{
    delegate.createDirectoryAtPath(path, xmlKey, std::move(resume), [done = std::move(done)](int error) {
        if (error)
            kit::logError("LoopbackFileSystem createDirectoryAtPath error: " + std::to_string(error));
        done(error);
    });
}

void LoopbackFileSystem::createFile(const std::string& path, Resume resume, Created created)
{
    // A hard create over an existing document replaces it: the catalogue already has it, and the
    // session empties it at its first change (see AFPOpenFork::emptyAtFirstChange), so that a session
    // ending before then leaves the document whole. Never while a writer has it open.
    if (const auto disk = pathForPath(path)) {
        if (const auto info = mFiles.status(*disk)) {
            if (!S_ISREG(info->st_mode))
                return created(EEXIST, nullptr);
            if (delegate.isFileInUse(path, xmlKey))
                return created(ETXTBSY, nullptr);
            auto replaced = fileVersion(path);
            const int status = replaced ? 0 : ENOENT;
            return created(status, std::move(replaced));
        }
    }
    if (!delegate.hasAvailableSpace())
        return created(ENOSPC, nullptr);
    if (!delegate.canCreateFile(path, xmlKey))
        return created(EACCES, nullptr);
    // The controller makes the file on disk together with its catalogue entry, opened in that step:
    // the session's copy is that file wherever another computer moves it before the Mac opens its
    // fork, by name later, as its protocol has it.
    delegate.createFileAtPath(path, xmlKey, std::move(resume),
        [created = std::move(created)](int error, std::shared_ptr<const FileDescriptor> file) {
            auto made = error == 0 ? versionOf(std::move(file)) : nullptr;
            const int status = error != 0 ? error : made ? 0 : EIO;
            created(status, std::move(made));
        });
}

void LoopbackFileSystem::removeDirectory(const std::string& path, Resume resume, Done done)
{
    // The catalogue answers whether the folder is empty, where the creates into it land.
    delegate.removeDirectoryAtPath(path, xmlKey, std::move(resume), std::move(done));
}

void LoopbackFileSystem::removeFile(const std::string& path, Resume resume, Done done)
{
    delegate.removeFileAtPath(path, xmlKey, std::nullopt, std::move(resume), std::move(done));
}

void LoopbackFileSystem::moveItem(const std::string& fromPath, const std::string& toPath, Resume resume, Done done)
{
    if (!delegate.canMoveFile(fromPath, toPath, xmlKey))
        return done(EACCES);
    // The controller moves the item on disk together with its catalogue entry.
    delegate.moveItemAtPath(fromPath, toPath, xmlKey, std::move(resume), std::move(done));
}

int LoopbackFileSystem::listExtendedAttributes(
    const std::string& path, std::span<std::uint8_t> buffer, std::size_t& returnedSize, int options)
{
    const int follow = options & ~kit::ExtendedAttributes::kNoFollow;
    return onItem(path,
        [&](const std::string& item) { return kit::ExtendedAttributes::list(item, buffer, returnedSize, follow); });
}

int LoopbackFileSystem::getExtendedAttribute(const std::string& name, const std::string& path,
    std::span<std::uint8_t> buffer, std::uint64_t position, std::size_t& returnedSize, int options)
{
    const int follow = options & ~kit::ExtendedAttributes::kNoFollow;
    return onItem(path, [&](const std::string& item) {
        return kit::ExtendedAttributes::get(item, name, buffer, position, returnedSize, follow);
    });
}

int LoopbackFileSystem::setExtendedAttribute(const std::string& name, const std::string& path,
    std::span<const std::uint8_t> data, std::uint64_t position, int options)
{
    const int follow = options & ~kit::ExtendedAttributes::kNoFollow;
    return onItem(path,
        [&](const std::string& item) { return kit::ExtendedAttributes::set(item, name, data, position, follow); });
}

int LoopbackFileSystem::removeExtendedAttribute(const std::string& name, const std::string& path, int options)
{
    const int follow = options & ~kit::ExtendedAttributes::kNoFollow;
    return onItem(path, [&](const std::string& item) { return kit::ExtendedAttributes::remove(item, name, follow); });
}
