#pragma once

#include "app/library/DocumentLibrary.h"
#include "app/sharing/FileServer.h"
#include "tests/app/sharing/RecordingFileServerDelegate.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/FakeDnsSd.h"

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace test {

// A started sharing controller over a volume folder in a temporary home, its map given as the
// Volume's content, the recording delegate standing in for the screen and the library (doing the
// library's disk work in the volume folder) and a fake DNS-SD.
struct SharingFixture {
    explicit SharingFixture(const std::string& volumeContent);

    // The map text of a Volume (key 1) over `volume` holding `content`.
    std::string mapText(const std::string& content) const;

    TempHome home;
    std::filesystem::path volume = home.path() / "volume";
    std::shared_ptr<FakeDnsSd> dnsSd = std::make_shared<FakeDnsSd>();
    std::shared_ptr<RecordingFileServerDelegate> delegate = std::make_shared<RecordingFileServerDelegate>();
    std::unique_ptr<FileServer> server;
    // The SMB server answers on a thread of its own, so a test's waits on the main loop are woken.
    LoopWaker waker;
};

// The library of the test's temporary home, with its "Local" root in the catalogue and its folder on
// disk; null, with the failure recorded, when either cannot be made.
std::shared_ptr<DocumentLibrary> libraryWithLocalRoot();
// A controller over the volume map `xmlString`, on loopback ports the system chooses, started.
std::unique_ptr<FileServer> startedOnLoopback(std::weak_ptr<FileServerDelegate> delegate,
    std::weak_ptr<FileServerCatalogue> catalogue, const std::string& xmlString, std::shared_ptr<FakeDnsSd> dnsSd);

enum class NameWait { stepped, neverEnds };

// Runs shell commands at once against the server while the main loop serves it; held connections
// are let through by stepping the name-lookup time unless the wait should never end. Each output
// ends with "exit=N".
std::vector<std::string> peers(FileServer& server, ManualClockScope& time, const std::vector<std::string>& commands,
    NameWait nameWait = NameWait::stepped);
// The options that reach the server's SMB port with the NT1 dialect, as a guest.
std::string nt1Options(FileServer& server);
// Runs `commands` in one smbclient session on the "Quillon" share from `localFolder`.
std::string smbclient(
    FileServer& server, ManualClockScope& time, const std::string& commands, const std::filesystem::path& localFolder);

// Runs `commands` in one smbclient session on the "Quillon" share from `localFolder`, on a thread of
// its own, so that the main loop need not be turned meanwhile; its output, ending with "exit=N".
std::future<std::string> smbclientAside(
    FileServer& server, const std::string& commands, const std::filesystem::path& localFolder);

// The controller's changes on volume 1 asked with no `resume`: at once on this thread, whose
// catalogue answers here. Each returns the error number its `done` got (0: done).
int createFileAtOnce(FileServer& server, const std::string& path);
int closeFileAtOnce(FileServer& server, const std::string& path, bool forceCreateThumbnail = false);
int createDirectoryAtOnce(FileServer& server, const std::string& path);
int removeAtOnce(FileServer& server, const std::string& path, bool folder);
int moveAtOnce(FileServer& server, const std::string& fromPath, const std::string& toPath);

} // namespace test
