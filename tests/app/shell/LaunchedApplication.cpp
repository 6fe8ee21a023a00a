#include "tests/app/shell/LaunchedApplication.h"

#include "app/foundation/FMSDCont.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/FileManagerStandInController.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/CrashReporter.h"
#include "kit/devices/PushMessaging.h"
#include "kit/devices/SocialAppEvents.h"
#include "kit/foundation/Paths.h"

#include <stdexcept>

namespace test {

LaunchedApplication::LaunchedApplication(const std::string& device)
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
}

LaunchedApplication::~LaunchedApplication()
{
    testHost.reset(); // resets the application before its delegate goes
    FMSDCont::resetProcessValuesForTesting();
}

void LaunchedApplication::launch(kit::Value::Dictionary options)
{
    auto& applicationOptions = options[kit::kLaunchOptionsApplicationOptionsKey];
    if (!applicationOptions.dictionary())
        applicationOptions = kit::Value::Dictionary {};
    (*applicationOptions.dictionary())["--no-sharing"] = true;
    appDelegate = std::make_shared<AppDelegate>();
    testHost->launch(appDelegate, kit::Value(std::move(options)));
}

void LaunchedApplication::quit()
{
    kit::Application::shared().terminate();
    testHost.reset();
    appDelegate.reset();
    testHost = std::make_unique<kit::TestHost>(device);
}

MainViewController& LaunchedApplication::rootController()
{
    return *appDelegate->mainViewController();
}

std::shared_ptr<FileManagerStandInController> LaunchedApplication::fileManager()
{
    return std::dynamic_pointer_cast<FileManagerStandInController>(rootController().fileManagerController());
}

} // namespace test
