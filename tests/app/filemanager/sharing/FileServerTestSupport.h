#pragma once

#include "app/filemanager/sharing/FileServer.h"
#include "tests/app/filemanager/sharing/RecordingFileServerDelegate.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/FakeDnsSd.h"

#include <filesystem>
#include <memory>
#include <string>

namespace test {

// A started sharing controller over a volume folder in a temporary home, its map given as the
// Volume's content, the recording delegate standing in for the screen and a fake DNS-SD.
struct SharingFixture {
    explicit SharingFixture(const std::string& volumeContent);

    // The map text of a Volume (key 1) over `volume` holding `content`.
    std::string mapText(const std::string& content) const;

    TempHome home;
    std::filesystem::path volume = home.path() / "volume";
    std::shared_ptr<FakeDnsSd> dnsSd = std::make_shared<FakeDnsSd>();
    std::shared_ptr<RecordingFileServerDelegate> delegate = std::make_shared<RecordingFileServerDelegate>();
    std::unique_ptr<FileServer> server;
};

} // namespace test
