/*
 * Answers a file server's callbacks with fixed approvals and carries out creations and moves
 * directly on disk. Two maps turn integer keys into paths, and one counter numbers both files and
 * folders. A create call stores a path under a fresh key and returns that key, which later calls
 * pass back to find the path again. Removals and notifications leave disk and maps untouched.
 */
#pragma once

#include "app/sharing/FileServerCatalogue.h"
#include "app/sharing/FileServerDelegate.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

// The screen's and the library's sides as the benchmark needs them: every computer and every
// document welcome, new documents, folders and moves made on disk in the volume folder as the
// library makes them.
class WelcomingScreen final : public FileServerDelegate, public FileServerCatalogue {
public:
    explicit WelcomingScreen(std::filesystem::path volume) { folders[0] = std::move(volume); }
    void canConnectToIp(const std::string&, const std::string&) override { }
    void computerGaveUp(const std::string&) override { }
    void messageReceived(const std::string&) override { }
    bool hasAvailableSpace() override { return true; }
    // The cast widens before the shift, since 40 exceeds the width of a 32-bit int; the result is
    // 1 TiB, half the total below.
    std::uint64_t getRealAvailableStorageSpace() override { return std::uint64_t(1) << 40; }
    std::uint64_t getTotalStorageSpace() override { return std::uint64_t(1) << 41; }
    void showWarningMessage(const std::string&) override { }
    int fileServerCreateFileStart(
        const std::string& name, int folderKey, std::string& systemName, FileDescriptor* opened = nullptr) override
    {
        systemName = name;
        files[++keys] = folders[folderKey] / name;
        // The temporary stream creates or empties the file and closes at the semicolon; the open
        // below passes no O_CREAT, so it needs the file to exist.
        std::ofstream(files[keys]).flush();
        if (opened)
            *opened = FileDescriptor(::open(files[keys].c_str(), O_RDWR | O_CLOEXEC));
        return keys;
    }
    void fileServerCreateFileComplete(int, int) override { }
    int fileServerRemoveFile(int, int) override { return 0; }
    bool fileServerAbandonFile(int, int) override { return false; } // every document stays
    int fileServerCreateFolderStart(const std::string& name, int parentKey, std::string& systemName) override
    {
        systemName = name;
        folders[++keys] = folders[parentKey] / name;
        std::error_code ignored;
        std::filesystem::create_directories(folders[keys], ignored);
        return keys;
    }
    int fileServerRemoveFolder(int) override { return 0; }
    int fileServerMoveFile(int fileKey, int, int toFolderKey, const std::string& newName) override
    {
        // A moved file gets a new key: the first file, 101, becomes 102 if moved next. Zero
        // reports a failed rename.
        files[++keys] = folders[toFolderKey] / newName;
        return move(files[fileKey], files[keys]) ? keys : 0;
    }
    int fileServerMoveFolder(int folderKey, int, int toFolderKey, const std::string& newName) override
    {
        const auto to = folders[toFolderKey] / newName;
        // A folder keeps its key, unlike a file: the exchange stores the new path and hands the
        // old one to the rename.
        return move(std::exchange(folders[folderKey], to), to) ? 1 : 0;
    }
    void writingFileAtPath(const std::string&) override { }
    void readingFileAtPath(const std::string&) override { }
    bool canCreateFile(const std::string&) override { return true; }
    bool canMoveFile(const std::string&, const std::string&) override { return true; }
    bool canAccessVolumeWithKey(std::int64_t) override { return true; }

private:
    static bool move(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        std::error_code error;
        std::filesystem::rename(from, to, error);
        return !error;
    }

    // Incremented before use, so the first key is 101 and 0 stays the root's.
    int keys = 100;
    std::map<int, std::filesystem::path> folders; // by key, 0 the volume's root
    std::map<int, std::filesystem::path> files; // by key
};
