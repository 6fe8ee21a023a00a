/*
 * Serves file operations on one shared volume, split between a delegate and the kernel. Changes of
 * structure, listings and permission questions go to the delegate, mostly with the volume key.
 * Status queries and opens by path have the delegate translate the path first, then work on the
 * disk path through the volume's own file access. Calls that take an open descriptor use the
 * system calls on it directly, so they follow the file rather than its name. Because writeToFile
 * and truncateFile are static and know no delegate, a write is reported separately, through
 * fileWritten and closeFileAtPath.
 */
#include "app/sharing/smb/SmbFileSystem.h"

#include "app/sharing/volume/VolumePaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

timespec timeOf(const statx_timestamp& time)
{
    return timespec { static_cast<time_t>(time.tv_sec), static_cast<long>(time.tv_nsec) };
}

// Anything that is neither a folder nor a plain file, such as a socket, leaves both `directory`
// and `regular` false.
SmbFileSystem::FileStat fileStatOf(const struct statx& status)
{
    SmbFileSystem::FileStat stat;
    stat.directory = S_ISDIR(status.stx_mode);
    stat.regular = S_ISREG(status.stx_mode);
    stat.size = status.stx_size;
    stat.accessed = timeOf(status.stx_atime);
    stat.modified = timeOf(status.stx_mtime);
    stat.changed = timeOf(status.stx_ctime);
    stat.created = timeOf(VolumeFiles::creationTime(status));
    return stat;
}

// A null `writer` and a descriptor whose identity cannot be read both come out as no file, so the
// delegate cannot tell the two cases apart.
LoopbackFileSystemDelegate::OpenedFile openedFile(const FileDescriptor* writer)
{
    return writer ? DocumentWriters::FileIdentity::ofOpenFile(writer->get()) : std::nullopt;
}

} // namespace

kit::Expected<std::unique_ptr<SmbFileSystem>> SmbFileSystem::create(
    std::string name, const std::string& rootPath, std::int64_t volumeKey, LoopbackFileSystemDelegate& delegate)
{
    // The root is opened before the adapter is built, so a failure returns its error and no
    // half-made adapter exists.
    auto files = VolumeFiles::open(rootPath);
    if (!files)
        return kit::Unexpected(files.error());
    // The constructor is private, out of reach of std::make_unique, hence the plain `new`. The
    // delegate is kept by reference and must outlive the adapter.
    return std::unique_ptr<SmbFileSystem>(new SmbFileSystem(std::move(name), std::move(*files), volumeKey, delegate));
}

std::optional<std::string> SmbFileSystem::pathForPath(const std::string& path) const
{
    return delegate.translatePath(path, volumeKey);
}

std::vector<std::string> SmbFileSystem::getContentsOfDirectoryAtPath(const std::string& path) const
{
    return delegate.getContentsOfDirectoryAtPath(path, volumeKey);
}

// True for folders as well as files. A refused path or a failed status query counts as absent, so
// false does not prove that the name is free.
bool SmbFileSystem::fileExistAtPath(const std::string& path) const
{
    return getFileStatForItemAtPath(path).has_value();
}

// A path the delegate refuses and a file whose status cannot be read give the same empty result;
// the reason is lost here.
std::optional<SmbFileSystem::FileStat> SmbFileSystem::getFileStatForItemAtPath(const std::string& path) const
{
    const auto disk = pathForPath(path);
    if (!disk)
        return std::nullopt;
    const auto status = files.extendedStatus(*disk);
    if (!status)
        return std::nullopt;
    return fileStatOf(*status);
}

void SmbFileSystem::createDirectoryAtPath(const std::string& path, Resume resume, Done done)
{
    delegate.createDirectoryAtPath(path, volumeKey, std::move(resume), std::move(done));
}

// The checks run from the cheapest to tell: space, then permission, then the parent folder. A
// refusal calls `created` directly, before this method returns and without `resume`, so the caller
// must be ready for its callback during the call itself.
void SmbFileSystem::createFileAtPath(const std::string& path, Resume resume, Created created)
{
    if (!delegate.hasAvailableSpace())
        return created(ENOSPC, nullptr);
    if (!delegate.canCreateFile(path, volumeKey))
        return created(EACCES, nullptr);
    // A folder missing on disk is told as such before the catalogue is asked.
    const auto parent = getFileStatForItemAtPath(parentVolumePath(path));
    // A parent that exists but is a plain file is refused like a missing one.
    if (!parent || !parent->directory)
        return created(ENOENT, nullptr);
    // The controller makes the file on disk together with its catalogue entry.
    delegate.createFileAtPath(path, volumeKey, std::move(resume), std::move(created));
}

std::optional<SmbFileSystem::FileStat> SmbFileSystem::statusOf(const FileDescriptor& file)
{
    struct statx status { };
    // The empty name with AT_EMPTY_PATH makes statx examine the descriptor itself, so renaming the
    // file makes no difference. The creation time is outside the basic set and has to be asked for
    // with STATX_BTIME.
    if (statx(file.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    return fileStatOf(status);
}

kit::Expected<SmbFileSystem::ReadableFile> SmbFileSystem::openFileForReading(const std::string& path) const
{
    const auto disk = pathForPath(path);
    if (!disk)
        return kit::Unexpected(VolumeFiles::posixError(EACCES));
    auto file = files.openFile(*disk, O_RDONLY);
    if (!file)
        return kit::Unexpected(file.error());
    // The status comes from the descriptor, not from the path again: were the name replaced after
    // the open, a second lookup could pair one file's size with another's content.
    const auto stat = statusOf(*file);
    if (!stat)
        return kit::Unexpected(VolumeFiles::posixError(errno));
    return ReadableFile { std::move(*file), *stat };
}

kit::Expected<std::size_t> SmbFileSystem::readFile(
    const std::string& path, const FileDescriptor& file, std::uint64_t offset, std::span<std::uint8_t> into)
{
    // The delegate hears of the read before it happens, so it is told even when the read then
    // fails or finds nothing.
    delegate.readFileAtPath(path);
    std::size_t done = 0;
    // One pread may return less than asked, so the loop goes on until the span is full or the file
    // ends. With 65536 bytes wanted and 10000 left in the file, the first call gives 10000, the
    // second gives 0, and 10000 is returned. An offset at or past the end returns 0, not an error.
    while (done < into.size()) {
        const ssize_t got
            = pread(file.get(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // An error drops the count of what was already read in earlier rounds; the caller gets the
        // error alone.
        if (got < 0)
            return kit::Unexpected(VolumeFiles::posixError(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

kit::Expected<FileDescriptor> SmbFileSystem::reopenForWriting(const FileDescriptor& opened)
{
    // The descriptor's own link in /proc names the file itself, not a path another file can take.
    const std::string self = "/proc/self/fd/" + std::to_string(opened.get());
    // Opening the link makes a new open file description with its own access mode; duplicating the
    // descriptor would keep the read-only one. Permissions are checked anew, so this can fail
    // although `opened` is valid.
    FileDescriptor file(::open(self.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.valid())
        return kit::Unexpected(VolumeFiles::posixError(errno));
    return file;
}

kit::Expected<std::size_t> SmbFileSystem::writeToFile(
    const FileDescriptor& file, std::uint64_t offset, std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put
            = pwrite(file.get(), data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A pwrite that takes nothing would make the loop spin forever, so it ends as EIO; errno
        // is not set in that case. After a failure, bytes from earlier rounds may already be in
        // the file.
        if (put <= 0)
            return kit::Unexpected(VolumeFiles::posixError(put < 0 ? errno : EIO));
        done += static_cast<std::size_t>(put);
    }
    return done;
}

void SmbFileSystem::fileWritten(const std::string& path)
{
    delegate.writeFileAtPath(path);
}

// Compares against a status taken earlier, such as the one from openFileForReading. A rewrite that
// keeps the size at 100 bytes still counts as a change once the modification time differs, even by
// nanoseconds alone.
bool SmbFileSystem::changedSince(const FileDescriptor& file, const FileStat& then)
{
    struct statx status { };
    if (statx(file.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) != 0)
        return false; // nothing shows a change: the replace goes on as asked
    const auto now = fileStatOf(status);
    // The content's time, not the status change's: the computer setting the file's attributes or
    // extended attributes itself between its open and its first write does not undo its replace.
    return now.size != then.size || now.modified.tv_sec != then.modified.tv_sec
        || now.modified.tv_nsec != then.modified.tv_nsec;
}

// Shrinking discards what lies beyond `size`; growing adds bytes that read as zero. The delegate
// is not told from here.
int SmbFileSystem::truncateFile(const FileDescriptor& file, std::uint64_t size)
{
    return ftruncate(file.get(), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

// An empty result means either that the file's identity could not be read or that the delegate
// gave no hold. The file is identified by its descriptor, so no path or volume key is needed.
std::optional<LoopbackFileSystemDelegate::WritingGuard> SmbFileSystem::startWriting(const FileDescriptor& opened)
{
    const auto file = DocumentWriters::FileIdentity::ofOpenFile(opened.get());
    return file ? delegate.startWritingFile(*file) : std::nullopt;
}

bool SmbFileSystem::isFileInUse(const std::string& path)
{
    return delegate.isFileInUse(path, volumeKey);
}

void SmbFileSystem::moveItemAtPath(const std::string& fromPath, const std::string& toPath, Resume resume, Done done)
{
    delegate.moveItemAtPath(fromPath, toPath, volumeKey, std::move(resume), std::move(done));
}

bool SmbFileSystem::canMoveFile(const std::string& fromPath, const std::string& toPath)
{
    return delegate.canMoveFile(fromPath, toPath, volumeKey);
}

bool SmbFileSystem::canCreateFile(const std::string& path)
{
    return delegate.canCreateFile(path, volumeKey);
}

// `writing` reaches the delegate only inside OwnOpen, so it has no effect when `opened` is null or
// its identity cannot be read.
void SmbFileSystem::removeFileAtPath(
    const std::string& path, const FileDescriptor* opened, bool writing, Resume resume, Done done)
{
    const auto file = openedFile(opened);
    const auto open = file ? std::optional(LoopbackFileSystemDelegate::OwnOpen { *file, writing }) : std::nullopt;
    delegate.removeFileAtPath(path, volumeKey, open, std::move(resume), std::move(done));
}

void SmbFileSystem::removeDirectoryAtPath(const std::string& path, Resume resume, Done done)
{
    // The catalogue answers whether the folder is empty, where the creates into it land.
    delegate.removeDirectoryAtPath(path, volumeKey, std::move(resume), std::move(done));
}

void SmbFileSystem::closeFileAtPath(
    const std::string& path, bool forceCreateThumbnail, const FileDescriptor* writer, Resume resume, Done done)
{
    delegate.closeFileAtPath(
        path, volumeKey, forceCreateThumbnail, openedFile(writer), std::move(resume), std::move(done));
}

// The writer is reduced to an identity during the call, so the descriptor itself is not handed on
// to the delegate.
void SmbFileSystem::fileWriteFailed(const std::string& path, const FileDescriptor* writer, Resume resume, Done done)
{
    delegate.fileWriteFailed(path, volumeKey, openedFile(writer), std::move(resume), std::move(done));
}

void SmbFileSystem::copyLeftUnwritten(const std::string& path, const DocumentWriters::FileIdentity& file)
{
    delegate.copyLeftUnwritten(path, volumeKey, file);
}

// The path is ignored: the answer holds for the whole volume.
bool SmbFileSystem::isReadOnly(const std::string&)
{
    return delegate.isAssetVolume(volumeKey);
}

std::uint64_t SmbFileSystem::availableSpace()
{
    return delegate.availableSpace();
}

std::uint64_t SmbFileSystem::totalSpace()
{
    return delegate.totalSpace();
}
