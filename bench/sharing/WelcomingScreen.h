#pragma once

#include "app/sharing/FileServerCatalogue.h"
#include "app/sharing/FileServerDelegate.h"

// The screen's and the library's sides as the benchmark needs them: every computer and every
// document welcome.
class WelcomingScreen final : public FileServerDelegate, public FileServerCatalogue {
public:
    void canConnectToIp(const std::string&, const std::string&) override { }
    void messageReceived(const std::string&) override { }
    bool hasAvailableSpace() override { return true; }
    std::uint64_t getRealAvailableStorageSpace() override { return std::uint64_t(1) << 40; }
    std::uint64_t getTotalStorageSpace() override { return std::uint64_t(1) << 41; }
    void showWarningMessage(const std::string&) override { }
    int fileServerCreateFileStart(const std::string& name, int, std::string& systemName) override
    {
        systemName = name;
        return ++keys;
    }
    void fileServerCreateFileComplete(int, int) override { }
    void fileServerRemoveFile(int, int) override { }
    int fileServerCreateFolderStart(const std::string& name, int, std::string& systemName) override
    {
        systemName = name;
        return ++keys;
    }
    void fileServerRemoveFolder(int) override { }
    int fileServerMoveFile(int, int, int, const std::string&) override { return ++keys; }
    void fileServerMoveFolder(int, int, int, const std::string&) override { }
    void writingFileAtPath(const std::string&) override { }
    void readingFileAtPath(const std::string&) override { }
    bool canCreateFile(const std::string&) override { return true; }
    bool canMoveFile(const std::string&, const std::string&) override { return true; }
    bool canAccessVolumeWithKey(std::int64_t) override { return true; }
    void fileServerUpdateThumbnailForFile(int, int) override { }

private:
    int keys = 100;
};
