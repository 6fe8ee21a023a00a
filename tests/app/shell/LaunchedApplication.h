#pragma once

#include "kit/foundation/Value.h"
#include "kit/host/TestHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <memory>
#include <string>

class AppDelegate;
class FileManagerViewController;
class MainViewController;
namespace kit {
class UserDefaults;
}

namespace test {

// The outside entries the file manager screen reported receiving in the captured log, in order.
std::vector<std::string> parkedEntries(const LogCapture& log);
// The user defaults as the running application last stored them, read afresh from its file.
std::unique_ptr<kit::UserDefaults> storedDefaults();
// Seconds of real time a road's renders (exports, mail attachments) may take on a busy machine.
inline constexpr double kRenderDeadline = 120;

// The whole application on the test host, in a fresh home, on a device profile: the stand-ins'
// records and the analytics hits start empty. Sharing is off in every launch, as it should be in a
// test process. Unless told it is a new installation, the home is one whose first-run setup
// assistant was already seen ("showSetupAsistant" NO), so a launch opens on the file manager.
class LaunchedApplication final {
public:
    explicit LaunchedApplication(
        const std::string& device = kit::Device::kDefaultProfile, bool setupAssistantSeen = true);
    ~LaunchedApplication();

    // Launches a new AppDelegate with the given launch options.
    void launch(kit::Value::Dictionary options = {});
    // Ends the running application (terminate) and forgets it, so the next `launch` is a new start
    // in the same home.
    void quit();

    // Starts once and quits, so the first start's samples and version stamps are done, then empties
    // the "Local" library (documents and thumbnails) for the test to fill in its own way; returns the
    // folder holding "Documents" and "Files.xml".
    std::filesystem::path emptyLocalLibraryAfterFirstStart();

    const std::filesystem::path& home() const { return temporaryHome.path(); }
    kit::TestHost& host() { return *testHost; }
    AppDelegate& delegate() { return *appDelegate; }
    MainViewController& rootController();
    // The screen shown over the root controller; none before it is pushed.
    std::shared_ptr<FileManagerViewController> fileManager();
    // Runs the main thread until the file manager's thumbnail worker is idle (deadline 120 s);
    // false when it is still busy then.
    bool finishThumbnails();
    // The outside entries the file manager screen received since this object was made, in order
    // ("importFromUrl <url>", "openFromShortcut <type>", ...).
    std::vector<std::string> parkedEntries() const { return test::parkedEntries(log); }

private:
    LogCapture log;
    TempHome temporaryHome;
    std::string device;
    std::unique_ptr<kit::TestHost> testHost;
    std::shared_ptr<AppDelegate> appDelegate;
};

} // namespace test
