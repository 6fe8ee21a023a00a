/*
 * Implements a test double that logs requests as text, hands out keys and, when a disk root is
 * set, mirrors changes on disk. File and folder keys come from one counter, and the path maps turn
 * them into paths below the disk root. Changes to the catalogue go through one helper that picks
 * the thread, and their results come back in locals captured by reference. The mutex is not
 * recursive, so a step that already holds it appends to the log itself rather than through
 * record().
 */
#include "tests/app/sharing/RecordingFileServerDelegate.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>

namespace test {

// Returns a copy made under the lock, so a test can walk through it while other threads keep
// recording.
std::vector<std::string> RecordingFileServerDelegate::calls() const
{
    std::lock_guard lock(mutex);
    return log;
}

// Empties the log only: the key counter and the stored paths carry on unchanged.
void RecordingFileServerDelegate::clearCalls()
{
    std::lock_guard lock(mutex);
    log.clear();
}

void RecordingFileServerDelegate::record(std::string line)
{
    std::lock_guard lock(mutex);
    log.push_back(std::move(line));
}

void RecordingFileServerDelegate::moveOnDisk(const std::string& from, const std::string& to) const
{
    std::error_code ignored; // an item the test did not put on disk has nothing to move
    // Stored paths start with a slash, so they are joined as strings: the path operator / would
    // drop the root. An empty source is the root folder or an unknown folder key, and without this
    // check the disk root itself would be renamed.
    if (!diskRoot.empty() && !from.empty())
        std::filesystem::rename(diskRoot.string() + from, diskRoot.string() + to, ignored);
}

void RecordingFileServerDelegate::onCatalogueThread(const std::function<void()>& change)
{
    // Both branches return only after the change has run, so callers can read their captured
    // locals afterwards.
    if (hopToMainThread)
        kit::dispatchMainSync(change);
    else
        change();
}

void RecordingFileServerDelegate::canConnectToIp(const std::string& address, const std::string& name)
{
    record("canConnect " + address + " " + name);
}

void RecordingFileServerDelegate::computerGaveUp(const std::string& address)
{
    record("gaveUp " + address);
}

void RecordingFileServerDelegate::messageReceived(const std::string& server)
{
    record("message " + server);
}

void RecordingFileServerDelegate::tickleReceived(const std::string& server)
{
    record("tickle " + server);
}

bool RecordingFileServerDelegate::hasAvailableSpace()
{
    return spaceAvailable;
}

std::uint64_t RecordingFileServerDelegate::getRealAvailableStorageSpace()
{
    return 1'000'000;
}

std::uint64_t RecordingFileServerDelegate::getTotalStorageSpace()
{
    return 2'000'000;
}

void RecordingFileServerDelegate::showWarningMessage(const std::string& text)
{
    record("warning " + text);
}

int RecordingFileServerDelegate::fileServerCreateFileStart(
    const std::string& fileName, int folderKey, std::string& systemName, FileDescriptor* opened)
{
    int key = 0;
    onCatalogueThread([&] {
        const bool clash = std::ranges::find(diskNameClashes, fileName) != diskNameClashes.end();
        // With "Plan.qlf" listed as a clash, systemName becomes "Plan 2.qlf", while the log line
        // below keeps the requested name.
        systemName = clash ? kit::deletingPathExtension(fileName) + " 2." + kit::pathExtension(fileName) : fileName;
        std::lock_guard lock(mutex);
        key = nextKey++;
        filePaths[{ folderKey, key }] = folderPaths[folderKey] + "/" + systemName;
        log.push_back("createFileStart " + fileName + " " + std::to_string(folderKey));
        // Leaves only the lambda: the key is still returned, and `opened` stays untouched.
        if (diskRoot.empty())
            return;
        const auto made = diskRoot.string() + filePaths[{ folderKey, key }];
        // The temporary stream creates the file and closes it at once; the open below has no
        // O_CREAT, so it needs the file to exist.
        std::ofstream { made };
        if (opened)
            *opened = FileDescriptor(::open(made.c_str(), O_RDWR | O_CLOEXEC));
    });
    return key;
}

void RecordingFileServerDelegate::fileServerCreateFileComplete(int fileKey, int folderKey)
{
    onCatalogueThread(
        [&] { record("createFileComplete " + std::to_string(fileKey) + " " + std::to_string(folderKey)); });
}

bool RecordingFileServerDelegate::fileServerAbandonFile(int fileKey, int folderKey)
{
    onCatalogueThread([&] {
        record("abandonFile " + std::to_string(fileKey) + " " + std::to_string(folderKey));
        // A document the map was given at the start has no path here: its file stays.
        const auto known = filePaths.find({ folderKey, fileKey });
        if (!diskRoot.empty() && known != filePaths.end())
            std::filesystem::remove(diskRoot.string() + known->second);
    });
    return true;
}

int RecordingFileServerDelegate::fileServerRemoveFile(int fileKey, int folderKey)
{
    onCatalogueThread([&] {
        record("removeFile " + std::to_string(fileKey) + " " + std::to_string(folderKey));
        if (!diskRoot.empty())
            std::filesystem::remove(diskRoot.string() + filePaths[{ folderKey, fileKey }]);
    });
    return 0;
}

int RecordingFileServerDelegate::fileServerCreateFolderStart(
    const std::string& folderName, int parentKey, std::string& systemName)
{
    int key = 0;
    onCatalogueThread([&] {
        const auto title = folderTitles.find(folderName);
        systemName = title == folderTitles.end() ? folderName : title->second;
        std::lock_guard lock(mutex);
        key = nextKey++;
        // With nextKey at 100, a folder "Docs" in the root gets key 100 and "/Docs"; a file
        // "Plan.qlf" made next inside it gets key 101 and "/Docs/Plan.qlf".
        folderPaths[key] = folderPaths[parentKey] + "/" + systemName;
        if (!diskRoot.empty())
            std::filesystem::create_directory(diskRoot.string() + folderPaths[key]);
        log.push_back("createFolderStart " + folderName + " " + std::to_string(parentKey));
    });
    return key;
}

int RecordingFileServerDelegate::fileServerRemoveFolder(int folderKey)
{
    int error = 0;
    onCatalogueThread([&] {
        record("removeFolder " + std::to_string(folderKey));
        // As the library, a folder holding anything stays.
        std::error_code failed;
        // A folder that holds items sets `failed`, and its non-zero code is returned. One that is
        // not on disk makes remove() return false without an error, so the answer stays 0.
        if (!diskRoot.empty() && !std::filesystem::remove(diskRoot.string() + folderPaths[folderKey], failed))
            error = failed ? failed.value() : 0;
    });
    return error;
}

int RecordingFileServerDelegate::fileServerMoveFile(
    int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName)
{
    int key = 0;
    onCatalogueThread([&] {
        std::lock_guard lock(mutex);
        key = nextKey++;
        filePaths[{ toFolderKey, key }] = folderPaths[toFolderKey] + "/" + newFileName;
        // The file's old key is dropped in favour of the new one, even for a rename within one
        // folder. A file with no stored path still gets a key and path, but nothing moves on disk.
        if (const auto source = filePaths.find({ fromFolderKey, fileKey }); source != filePaths.end()) {
            moveOnDisk(source->second, filePaths[{ toFolderKey, key }]);
            filePaths.erase(source);
        }
        log.push_back("moveFile " + std::to_string(fileKey) + " " + std::to_string(fromFolderKey) + " "
            + std::to_string(toFolderKey) + " " + newFileName);
    });
    return key;
}

int RecordingFileServerDelegate::fileServerMoveFolder(
    int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName)
{
    onCatalogueThread([&] {
        {
            // Held for this block only, because record() below takes the same lock.
            std::lock_guard lock(mutex);
            const std::string moved = folderPaths[toFolderKey] + "/" + newFolderName;
            // Must come before the map is updated, as it reads the old path. Unlike a moved file,
            // the folder keeps its key.
            moveOnDisk(folderPaths[folderKey], moved);
            folderPaths[folderKey] = moved;
        }
        record("moveFolder " + std::to_string(folderKey) + " " + std::to_string(fromFolderKey) + " "
            + std::to_string(toFolderKey) + " " + newFolderName);
    });
    return 1;
}

void RecordingFileServerDelegate::writingFileAtPath(const std::string& path)
{
    record("writing " + path);
}

void RecordingFileServerDelegate::readingFileAtPath(const std::string& path)
{
    record("reading " + path);
}

bool RecordingFileServerDelegate::canCreateFile(const std::string& path)
{
    record("canCreate " + path);
    return createAllowed;
}

bool RecordingFileServerDelegate::canMoveFile(const std::string& fromPath, const std::string& toPath)
{
    record("canMove " + fromPath + " " + toPath);
    return moveAllowed;
}

bool RecordingFileServerDelegate::canAccessVolumeWithKey(std::int64_t volumeKey)
{
    record("canAccess " + std::to_string(volumeKey));
    return true;
}

} // namespace test
