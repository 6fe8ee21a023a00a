#pragma once

#include <cstdint>
#include <string>

// What the sharing controller asks of the file manager screen and reports to it: whether a
// computer may come in, storage figures, and every file and folder a computer creates, changes,
// moves or removes. Paths are volume-relative display paths; keys are catalogue keys, folder key 0
// standing for the shared root.
//
// Thread: the caller's. File operations of AFP computers arrive on their session threads, the rest
// on the main thread; an implementation that changes the catalogue hops to the main thread and
// waits there, so the caller sees the result at once. The controller holds none of its locks
// during these calls.
class FileServerDelegate {
public:
    virtual ~FileServerDelegate() = default;

    // Once per address not seen before; `name` may be empty.
    virtual void canConnectToIp(const std::string& address, const std::string& name) = 0;
    // "AFP" for every AFP request, "SMB" for every SMB reply.
    virtual void messageReceived(const std::string& server) = 0;
    // "AFP" for every keep-alive; ignored unless overridden.
    virtual void tickleReceived(const std::string&) { }
    virtual bool hasAvailableSpace() = 0;
    virtual std::uint64_t getRealAvailableStorageSpace() = 0;
    virtual std::uint64_t getTotalStorageSpace() = 0;
    virtual void showWarningMessage(const std::string& text) = 0;
    // Adds the catalogue entry for a new document named `fileName` in folder `folderKey`; returns its
    // key and sets `systemName` to the disk name chosen for it.
    virtual int fileServerCreateFileStart(const std::string& fileName, int folderKey, std::string& systemName) = 0;
    // The first close after the new document was written.
    virtual void fileServerCreateFileComplete(int fileKey, int folderKey) = 0;
    virtual void fileServerRemoveFile(int fileKey, int folderKey) = 0;
    // Creates the folder on disk and in the catalogue; returns its key (below 1: refused) and sets
    // `systemName` to the title the catalogue gave it, which is also its name on disk.
    virtual int fileServerCreateFolderStart(const std::string& folderName, int parentKey, std::string& systemName) = 0;
    virtual void fileServerRemoveFolder(int folderKey) = 0;
    // Moves or renames a document; returns its new key.
    virtual int fileServerMoveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName) = 0;
    virtual void fileServerMoveFolder(
        int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName)
        = 0;
    virtual void writingFileAtPath(const std::string& path) = 0;
    virtual void readingFileAtPath(const std::string& path) = 0;
    virtual bool canCreateFile(const std::string& path) = 0;
    virtual bool canMoveFile(const std::string& fromPath, const std::string& toPath) = 0;
    // Asked before every listing; the answer is not used.
    virtual bool canAccessVolumeWithKey(std::int64_t volumeKey) = 0;
    // A forced close of a document that was not being created: its thumbnail is made anew.
    virtual void fileServerUpdateThumbnailForFile(int fileKey, int folderKey) = 0;
};
