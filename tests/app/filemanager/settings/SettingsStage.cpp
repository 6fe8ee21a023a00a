/*
 * Puts the settings screen on a test host in a known state. The constructor resets what the
 * process shares and writes the first-start values, a test then adjusts owner or defaults, and
 * open() builds the screen and shows it. The owner answers the screen's questions and records its
 * announcements; open() empties announced and data but leaves requests as opening filled it.
 */
#include "tests/app/filemanager/settings/SettingsStage.h"

#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/Biometrics.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

namespace test {

kit::Value::Dictionary RecordingOwner::getCustomValues(const kit::Value::Dictionary& wanted)
{
    // A key with nothing to give is left out of the answer, not set to an empty value. Asking for
    // koofrUserName brings the whole of cloudUser.
    kit::Value::Dictionary answers;
    if (whatsNewPages && wanted.contains("whatsNewLastVersion"))
        answers["whatsNewLastVersion"] = kit::Value(*whatsNewPages);
    if (loggedIn && wanted.contains("koofrUserName"))
        answers.insert(cloudUser.begin(), cloudUser.end());
    return answers;
}

SettingsStage::SettingsStage(const std::string& profile, bool firstStart)
    : host(std::make_unique<kit::TestHost>(profile))
{
    FMSDCont::resetProcessValuesForTesting();
    // Tests that want biometrics set them after constructing the stage, since this would undo an
    // earlier choice.
    kit::biometrics().setBiometryType(kit::BiometryType::none);
    kit::analytics().clearRecordedHits();
    if (firstStart) {
        auto defaults = kit::UserDefaults::standard();
        defaults->setBool("showPathExtensions", false);
        defaults->setBool("parentMode", false);
        defaults->setBool("wifiDriveEnabled", true);
        defaults->setInteger("ql_export_quality", 2);
    }
}

SettingsStage::~SettingsStage()
{
    // The screen goes while its owner and host still exist. The temporary home is a member, so it
    // outlives this body.
    screen.reset();
    owner.reset();
    host.reset();
    kit::biometrics().reset();
    FMSDCont::resetProcessValuesForTesting();
}

FMSettings& SettingsStage::open()
{
    screen = FMSettings::create(kit::Device::screenBounds(), owner);
    host->show(std::make_shared<kit::View>());
    // The owner presents the feedback mail from the window's root controller.
    kit::ViewController::setRootViewController(host->window(), owner->root);
    owner->root->view()->addSubview(screen);
    host->runPostedWork();
    // Building the Security page with the lock off announces "usePasswordLock"; tests look at
    // what comes after.
    owner->announced.clear();
    owner->data.clear();
    return *screen;
}

void SettingsStage::keepScreenshot(const std::string& name)
{
    auto png = host->screenshot();
    ASSERT_TRUE(png) << name;
    keepArtefact(*png, name.c_str());
}

std::vector<std::string> SettingsStage::events()
{
    std::vector<std::string> sent;
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event)
            sent.push_back(hit.category + "/" + hit.action + "/" + hit.label);
    return sent;
}

} // namespace test
