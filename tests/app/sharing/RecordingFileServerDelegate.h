#pragma once

#include "app/sharing/FileServerCatalogue.h"
#include "app/sharing/FileServerDelegate.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// Stands in for the file manager screen and the document library: records every call as one line ("createFileStart
// Plan.qlf 0"), in order, and answers as configured. Catalogue-changing calls run on the main
// thread, the caller waiting, when `hopToMainThread` is set: a stress of the controller's locks
// against a main thread that changes the map meanwhile.
// Thread: any; locked inside.
class RecordingFileServerDelegate final : public FileServerDelegate, public FileServerCatalogue {
public:
    std::vector<std::string> calls() const;
    void clearCalls();

    // Answers. Disk names of new files are the name with " 2" before the extension when listed in
    // `diskNameClashes`; new folder titles are taken from `folderTitles` when listed.
    bool hopToMainThread = false;
    bool spaceAvailable = true;
    bool createAllowed = true;
    bool moveAllowed = true;
    int nextKey = 100; // keys handed out for new files, folders and moved files
    std::vector<std::string> diskNameClashes;
    std::map<std::string, std::string> folderTitles;

    // With a disk root the delegate also does the library's disk work: it makes new files and
    // folders, moves and removes them there. Folder disk paths by key (0: the root) and file disk paths
    // by folder and file key; new items are added as they are created.
    std::filesystem::path diskRoot;
    std::map<int, std::string> folderPaths { { 0, "" } };
    std::map<std::pair<int, int>, std::string> filePaths;

    void canConnectToIp(const std::string& address, const std::string& name) override;
    void computerGaveUp(const std::string& address) override;
    void messageReceived(const std::string& server) override;
    void tickleReceived(const std::string& server) override;
    bool hasAvailableSpace() override;
    std::uint64_t getRealAvailableStorageSpace() override;
    std::uint64_t getTotalStorageSpace() override;
    void showWarningMessage(const std::string& text) override;
    int fileServerCreateFileStart(
        const std::string& fileName, int folderKey, std::string& systemName, FileDescriptor* opened = nullptr) override;
    void fileServerCreateFileComplete(int fileKey, int folderKey) override;
    int fileServerRemoveFile(int fileKey, int folderKey) override;
    int fileServerCreateFolderStart(const std::string& folderName, int parentKey, std::string& systemName) override;
    int fileServerRemoveFolder(int folderKey) override;
    int fileServerMoveFile(int fileKey, int fromFolderKey, int toFolderKey, const std::string& newFileName) override;
    int fileServerMoveFolder(
        int folderKey, int fromFolderKey, int toFolderKey, const std::string& newFolderName) override;
    void writingFileAtPath(const std::string& path) override;
    void readingFileAtPath(const std::string& path) override;
    bool canCreateFile(const std::string& path) override;
    bool canMoveFile(const std::string& fromPath, const std::string& toPath) override;
    bool canAccessVolumeWithKey(std::int64_t volumeKey) override;
    bool fileServerAbandonFile(int fileKey, int folderKey) override;

private:
    void record(std::string line);
    // With the lock held.
    void moveOnDisk(const std::string& from, const std::string& to) const;
    // Runs a catalogue change where the screen would: on the main thread.
    void onCatalogueThread(const std::function<void()>& change);

    mutable std::mutex mutex; // guards log and nextKey
    std::vector<std::string> log;
};

} // namespace test
