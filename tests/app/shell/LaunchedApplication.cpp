/*
 * Starts, stops and restarts the whole application for a test inside one temporary home. The
 * constructor prepares the folders, the defaults and the recorders, `launch` creates the delegate
 * and hands it to the test host, and `quit` takes both down and makes a new host, so files and
 * defaults carry over to the next launch. Accessors that go through the delegate need a launch
 * first. Thumbnail work is waited for before the application is taken down.
 */
#include "tests/app/shell/LaunchedApplication.h"

#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/CrashReporter.h"
#include "kit/devices/PushMessaging.h"
#include "kit/devices/SocialAppEvents.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"

#include <cstdlib>
#include <stdexcept>

namespace test {

// Members are built in the order of their declaration, so the log capture and the temporary home
// already exist when the test host is made.
LaunchedApplication::LaunchedApplication(const std::string& device, bool setupAssistantSeen)
    : device(device)
    , testHost(std::make_unique<kit::TestHost>(device))
{
    if (!kit::createHomeFolders())
        throw std::runtime_error("cannot create the home folders");
    FMSDCont::resetProcessValuesForTesting(); // folders and device of this home and profile
    kit::analytics().clearRecordedHits();
    kit::crashReporter().clearRecordedCalls();
    kit::pushMessaging().clearRecordedCalls();
    kit::socialAppEvents().clearRecordedCalls();
    // Only a seen assistant is written down. For a new installation the key stays absent, and the
    // application finds the defaults as a first start would.
    if (setupAssistantSeen)
        kit::UserDefaults::standard()->setBool("showSetupAsistant", false);
    // No promotion server: a configuration that names no host. Otherwise every launch would ask the
    // bundle's outside host, and a test's outcome would hang on a network it does not control.
    ::setenv("QUILLON_PROMOTION_CONFIG", (kit::temporaryFolder() + "/no-promotion-server.plist").c_str(), 1);
}

LaunchedApplication::~LaunchedApplication()
{
    // Must come first: the wait needs the delegate, the screen and a running main loop. Without
    // the explicit reset below, the delegate would go before the host, since members are destroyed
    // in reverse order.
    finishThumbnails();
    testHost.reset(); // resets the application before its delegate goes
    FMSDCont::resetProcessValuesForTesting();
}

void LaunchedApplication::launch(kit::Value::Dictionary options)
{
    // Other application options from the caller are kept. A missing entry, or one that is not a
    // dictionary, is replaced by an empty dictionary, and sharing is then switched off whatever
    // the caller passed.
    auto& applicationOptions = options[kit::kLaunchOptionsApplicationOptionsKey];
    if (!applicationOptions.dictionary())
        applicationOptions = kit::Value::Dictionary {};
    (*applicationOptions.dictionary())["--no-sharing"] = true;
    appDelegate = std::make_shared<AppDelegate>();
    testHost->launch(appDelegate, kit::Value(std::move(options)));
}

void LaunchedApplication::quit()
{
    finishThumbnails();
    kit::Application::shared().terminate();
    // The host goes before the delegate, as in the destructor. Until the next `launch` there is no
    // delegate, so the root controller must not be asked for in between.
    testHost.reset();
    appDelegate.reset();
    testHost = std::make_unique<kit::TestHost>(device);
}

std::filesystem::path LaunchedApplication::emptyLocalLibraryAfterFirstStart()
{
    launch();
    testHost->advance(1);
    quit();
    // The application has already quit, so nothing of it works on these folders while they are
    // emptied. Files.xml is left as the first start wrote it.
    const auto support = home() / "Library/Application Support";
    std::filesystem::remove_all(support / "Documents/Local");
    std::filesystem::remove_all(support / "Thumbnails/Local");
    std::filesystem::create_directories(support / "Documents/Local");
    return support;
}

MainViewController& LaunchedApplication::rootController()
{
    return *appDelegate->mainViewController();
}

std::shared_ptr<FileManagerViewController> LaunchedApplication::fileManager()
{
    return rootController().fileManagerController();
}

bool LaunchedApplication::finishThumbnails()
{
    // Before a launch, after `quit` or without a file manager screen there is nothing to wait for,
    // and the answer is true.
    const auto screen = appDelegate && appDelegate->mainViewController() ? fileManager() : nullptr;
    return !screen || kit::RunLoop::main().runUntil([&] { return screen->thumbnailWorkerIdle(); }, 120);
}

std::unique_ptr<kit::UserDefaults> storedDefaults()
{
    return std::make_unique<kit::UserDefaults>(kit::UserDefaults::standard()->path());
}

std::vector<std::string> parkedEntries(const LogCapture& log)
{
    static const std::string kMark = "file manager: entry ";
    std::vector<std::string> entries;
    for (const auto& line : log.lines())
        if (const auto at = line.find(kMark); at != std::string::npos)
            entries.push_back(line.substr(at + kMark.size()));
    return entries;
}

} // namespace test
