/*
 * Carries out the file operations on documents, folders and thumbnails. A path and its cloud flag
 * are resolved to an absolute path through `folders`, the step runs on that path with an error
 * code, and the public methods log a failure and answer with a plain result. Moves, renames and
 * copies meet in `transfer`, which hands them to `moveNoReplace` or `copyNoReplace`; both refuse a
 * destination that exists. Deletions end in `removeAll`, which also takes away the original after
 * a move across file systems.
 */
#include "app/library/FMFileManager.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::error_code systemError(int code)
{
    return std::error_code(code, std::generic_category());
}

// Whether the tree at `path` is or holds a symbolic link.
bool holdsLink(const std::string& path, std::error_code& error)
{
    if (fs::is_symlink(fs::symlink_status(path, error)))
        return true;
    if (!fs::is_directory(fs::symlink_status(path, error)))
        return false;
    // The iterator does not descend into linked folders. A walk that cannot start or go on also
    // ends in false, so the caller has to look at `error` as well.
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (it->is_symlink(error))
            return true;
    return false;
}

// Whether every regular file at or below `to` has the size of its counterpart at or below `from`.
// A link is not followed: a move carries it over as a link.
bool copiedWhole(const std::string& from, const std::string& to)
{
    std::error_code error;
    const auto status = fs::symlink_status(from, error);
    // A size that cannot be read comes back as the largest value. One failed read therefore makes
    // the sizes differ, and if both fail, `error` is still set.
    if (fs::is_regular_file(status))
        return fs::file_size(from, error) == fs::file_size(to, error) && !error;
    // Neither a file nor a folder, such as a link: there is no size to compare.
    if (!fs::is_directory(status))
        return !error;
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        if (!fs::is_regular_file(it->symlink_status(error)))
            continue;
        // The same place below the other root: for `/a/doc/x/1.png` copied from `/a/doc` to
        // `/b/doc`, this is `/b/doc/x/1.png`. A missing counterpart has no readable size and so
        // counts as different.
        const auto copy = fs::path(to) / fs::relative(it->path(), from, error);
        if (error || it->file_size(error) != fs::file_size(copy, error) || error)
            return false;
    }
    return !error;
}

// Copies the tree `from` to the free path `to` whole or not at all: a copy cut short (a full disk,
// an unreadable file) goes again, so the name stays free for another try and no half-copied
// document is ever taken for one.
std::error_code copyWholeOrNothing(const std::string& from, const std::string& to, fs::copy_options options)
{
    // The caller must have found `to` free: on failure everything at that path is removed, which
    // would include whatever stood there before.
    std::error_code error;
    fs::copy(from, to, options | fs::copy_options::recursive, error);
    // A copy that reports success is still compared by size, and a difference is turned into an
    // I/O error.
    if (!error && !copiedWhole(from, to))
        error = systemError(EIO);
    if (error) {
        // A second variable, so that the clean-up cannot overwrite the error that is returned.
        std::error_code ignored;
        fs::remove_all(to, ignored);
    }
    return error;
}

std::error_code copyNoReplace(const std::string& from, const std::string& to)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        return systemError(EEXIST);
    // A copy refuses a tree with a link in it, while a move carries links over.
    if (holdsLink(from, error))
        return systemError(ELOOP);
    // This is the outcome of `holdsLink`, for example a source that does not exist. The look at a
    // free `to` may have left "no such file" in `error`, but the calls in `holdsLink` have set it
    // anew.
    if (error)
        return error;
    return copyWholeOrNothing(from, to, fs::copy_options::none);
}

} // namespace

// Across file systems the copy is made whole or not at all, and the original then leaves its place
// in one step (`removeAll` takes a folder aside before emptying it): the move is done, or it failed
// and the copy went again. Never a whole copy beside an original half removed in its place.
std::error_code FMFileManager::moveNoReplace(const std::string& from, bool fromCloud, const std::string& to) const
{
    // Within one file system, the kernel checks the destination and renames in a single step, so
    // nothing can take the name in between. Only EXDEV, two different file systems, leads on to
    // the copy; any other failure is returned with the source still in place.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EXDEV)
        return systemError(errno);
    std::error_code error;
    // Needed before copying: an existing folder would be merged into, and then removed with the
    // copy if that failed.
    if (fs::exists(fs::symlink_status(to, error)))
        return systemError(EEXIST);
    error = copyWholeOrNothing(from, to, fs::copy_options::copy_symlinks);
    if (error)
        return error;
    // `fromCloud` must name the tree that `from` lies in, because `removeAll` uses it to find
    // where to set a folder aside.
    error = removeAll(from, fromCloud);
    if (error) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
    }
    return error;
}

FMFileManager::FMFileManager(const DocumentFolders& folders)
    : folders(folders)
{
}

// No state is looked up and no download is started: the answer is the same for every path.
FMFileManager::CloudFileState FMFileManager::downloadFileIfNotAvailable(std::string_view) const
{
    return kCloudFileNotTracked;
}

FMFileManager::CloudFileState FMFileManager::isiCloudFileAvailable(std::string_view) const
{
    return kCloudFileNotTracked;
}

bool FMFileManager::createDirectory(std::string_view path, bool iCloud) const
{
    if (const auto absolute = folders.resolve(iCloud, path); absolute && !injectedFault("create")) {
        std::error_code error;
        fs::create_directories(*absolute, error);
        // Success is judged by the folder being there, so one that already existed counts as made.
        if (fs::is_directory(*absolute, error))
            return true;
    }
    kit::logError(kit::format("Error: Create folder failed %@", path));
    return false;
}

// Gives nothing when the path or its data root cannot be resolved, or when both are the same after
// folding. Callers take that as a refusal, which keeps the root itself from being deleted, moved
// or written over.
std::optional<std::string> FMFileManager::removablePath(std::string_view path, bool iCloud) const
{
    const auto absolute = folders.resolve(iCloud, path);
    const auto root = folders.dataRoot(iCloud);
    if (!absolute || !root || fs::path(*absolute).lexically_normal() == fs::path(*root).lexically_normal())
        return std::nullopt;
    return absolute;
}

// Without an injector this is an empty code, meaning no error. Callers ask before they touch the
// disk, so an injected failure leaves the files as they were.
std::error_code FMFileManager::injectedFault(std::string_view step) const
{
    return faultInjector ? faultInjector(step) : std::error_code();
}

// One route serves both, since `removeAll` looks for itself whether it has a file or a folder.
bool FMFileManager::deleteDirectory(std::string_view path, bool iCloud) const
{
    return deleteFile(path, iCloud);
}

bool FMFileManager::deleteFile(std::string_view path, bool iCloud) const
{
    const auto absolute = path.empty() ? std::nullopt : removablePath(path, iCloud);
    if (!absolute)
        return false;
    std::error_code error = injectedFault("delete");
    if (!error)
        error = removeAll(*absolute, iCloud);
    // A path with nothing at it also ends here: `removeAll` reports no error for it.
    if (!error)
        return true;
    kit::logWarning(kit::format("Unable to delete %@: %@", *absolute, error.message()));
    return false;
}

std::error_code FMFileManager::removeAll(const std::string& absolute, bool iCloud) const
{
    std::error_code error;
    const auto status = fs::symlink_status(absolute, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return error;
    if (!fs::exists(status))
        return {};
    // The status was read without following links, so a link is removed itself and its target
    // stays.
    if (!fs::is_directory(status)) {
        fs::remove(absolute, error);
        return error;
    }
    // Resolved with the item's own cloud flag, because the rename below works only within one file
    // system.
    const auto removing = folders.resolve(iCloud, ".removing");
    if (!removing)
        return systemError(EINVAL);
    fs::create_directories(*removing, error);
    if (error)
        return error;
    // Named by process and sequence; a name left by an earlier process is passed over.
    static std::atomic<std::uint64_t> sequence { 0 };
    std::string aside;
    int failure = EEXIST;
    // `failure` starts as EEXIST to let the first try run, and only a taken name earns another. In
    // process 812, with the sequence at 4, `812-5` is tried first and, if taken, `812-6`. After
    // eight taken names the directory is still whole in its place and EEXIST is returned.
    for (int attempt = 0; attempt < 8 && failure == EEXIST; ++attempt) {
        aside = *removing + "/" + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
        const int result = ::renameat2(AT_FDCWD, absolute.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        failure = result == 0 ? 0 : errno;
    }
    if (failure != 0)
        return systemError(failure);
    // The directory is out of its folder now; what cannot be emptied only wastes room there.
    fs::remove_all(aside, error);
    // Logged, not returned: on an error `moveNoReplace` would remove its finished copy, although
    // the original has already left its place.
    if (error)
        kit::logWarning(kit::format("Unable to empty %@: %@", aside, error.message()));
    return {};
}

void FMFileManager::deleteThumbnail(std::string_view path, bool iCloud) const
{
    // Paths with another extension are left alone; the comparison ignores case, so `PNG` passes
    // too.
    if (kit::lowercased(kit::pathExtension(path), "en") != "png")
        return;
    deleteFile(path, iCloud);
    // The double-size picture beside it: `a/b.png` goes together with `a/b_2x.png`. Either may be
    // missing, as that is no failure.
    deleteFile(kit::format("%@_2x.%@", kit::deletingPathExtension(path), kit::pathExtension(path)), iCloud);
}

std::optional<std::string> FMFileManager::saveThumbnail(
    std::span<const std::uint8_t> png, std::string_view path, bool iCloud) const
{
    // The file may be written under another name than `path`, so the caller gets back the absolute
    // path really used.
    const auto absolute = removablePath(folders.thumbnailForScreen(path), iCloud);
    if (absolute && !injectedFault("write") && kit::writeFileAtomically(*absolute, png))
        return absolute;
    kit::logError("unable to save image");
    return std::nullopt;
}

bool FMFileManager::transfer(Transfer kind, std::string_view from, bool fromCloud, std::string_view to, bool toCloud,
    const char* failureFormat) const
{
    const auto source = removablePath(from, fromCloud);
    const auto destination = removablePath(to, toCloud);
    // Stands as the result when either path is refused; otherwise the next step replaces it, with
    // no error unless a fault is injected.
    std::error_code error = systemError(EINVAL);
    if (source && destination)
        error = injectedFault(kind == Transfer::move ? "move" : "copy");
    if (source && destination && !error)
        error = kind == Transfer::move ? moveNoReplace(*source, fromCloud, *destination)
                                       : copyNoReplace(*source, *destination);
    if (!error)
        return true;
    kit::logError(kit::format(failureFormat, error.message()));
    return false;
}

bool FMFileManager::moveThumbnail(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const
{
    // Both names go through `thumbnailForScreen`, as in `saveThumbnail`, so the move looks for the
    // name that was used for saving.
    return transfer(Transfer::move, folders.thumbnailForScreen(from), fromCloud, folders.thumbnailForScreen(to),
        toCloud, "Unable to move thumbnail file: %@");
}

bool FMFileManager::copyThumbnail(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const
{
    return transfer(Transfer::copy, folders.thumbnailForScreen(from), fromCloud, folders.thumbnailForScreen(to),
        toCloud, "Unable to copy thumbnail file: %@");
}

bool FMFileManager::createFile(std::string_view path, bool iCloud) const
{
    const auto absolute = removablePath(path, iCloud);
    std::error_code error = absolute ? injectedFault("create") : systemError(EINVAL);
    if (!error) {
        // With O_EXCL an existing name, even a link, is an error, so no file is emptied by this.
        // The descriptor is closed at once and leaves an empty file.
        const int descriptor = ::open(absolute->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor < 0)
            error = systemError(errno);
        else
            ::close(descriptor);
    }
    if (!error)
        return true;
    kit::logError(kit::format("Unable to create file %@: %@", path, error.message()));
    return false;
}

bool FMFileManager::renameItem(std::string_view from, std::string_view to, bool iCloud) const
{
    return transfer(Transfer::move, from, iCloud, to, iCloud, "Unable to rename: %@");
}

bool FMFileManager::moveFile(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const
{
    if (!transfer(Transfer::move, from, fromCloud, to, toCloud, "Unable to move file: %@"))
        return false;
    std::error_code error;
    // A rename keeps the old modification time, so the moved file is stamped with the present one.
    // A failure here is ignored, because the move itself is done. `to` can be used without a
    // check, as `transfer` succeeds only once it has resolved.
    fs::last_write_time(*folders.resolve(toCloud, to), fs::file_time_type::clock::now(), error);
    return true;
}

bool FMFileManager::moveFolder(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const
{
    return transfer(Transfer::move, from, fromCloud, to, toCloud, "Unable to move folder: %@");
}

bool FMFileManager::copyFile(std::string_view from, bool fromCloud, std::string_view to, bool toCloud) const
{
    return transfer(Transfer::copy, from, fromCloud, to, toCloud, "Unable to copy file: %@");
}

bool FMFileManager::importFile(std::string_view absoluteSource, std::string_view to, bool toCloud) const
{
    const std::string source(absoluteSource);
    const auto destination = removablePath(to, toCloud);
    std::error_code error = injectedFault("move");
    // The source is an absolute path that does not go through `folders`. Only a regular file is
    // accepted: a folder, a link or a missing source ends as EINVAL.
    if (!error && (!destination || !fs::is_regular_file(fs::symlink_status(source, error))))
        error = systemError(EINVAL);
    // `toCloud` stands where the source's flag belongs; `removeAll` reads that flag only for
    // directories, which the check above has ruled out.
    if (!error)
        error = moveNoReplace(source, toCloud, *destination); // a regular file: removed in one step
    if (!error)
        return true;
    kit::logError(kit::format("Unable to move file: %@", error.message()));
    return false;
}
