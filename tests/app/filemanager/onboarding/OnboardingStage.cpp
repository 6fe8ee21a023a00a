/*
 * Runs onboarding views under a test host, with process-wide state cleared around each stage. The
 * constructor starts the host and then resets the process values and the analytics record, so a
 * value a test sets must come after it. Both event lists filter the same shared record and leave
 * out hits of other kinds.
 */
#include "tests/app/filemanager/onboarding/OnboardingStage.h"

#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/ui/Device.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

namespace test {

OnboardingStage::OnboardingStage(const std::string& profile)
    : testHost(std::make_unique<kit::TestHost>(profile))
{
    FMSDCont::resetProcessValuesForTesting();
    kit::analytics().clearRecordedHits();
}

OnboardingStage::~OnboardingStage()
{
    // The host goes before the reset, so process values changed while it is torn down do not reach
    // the next test.
    testHost.reset();
    FMSDCont::resetProcessValuesForTesting();
}

void OnboardingStage::show(const std::shared_ptr<kit::View>& view)
{
    shown = view;
    testHost->show(view);
    testHost->runPostedWork();
}

void OnboardingStage::turn(int orientation)
{
    kit::Device::setOrientation(orientation);
    // Before the first show there is no view to resize, and only the device turns.
    if (shown)
        shown->setFrame(kit::Device::screenBounds());
    testHost->advance(0.3);
}

std::vector<std::string> labelledEvents()
{
    std::vector<std::string> sent;
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event)
            sent.push_back(hit.category + "/" + hit.action + "/" + hit.label);
    return sent;
}

std::vector<std::string> OnboardingStage::events() const
{
    std::vector<std::string> sent;
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event)
            sent.push_back(hit.category + "/" + hit.action);
    return sent;
}

std::vector<std::uint8_t> OnboardingStage::keepScreenshot(const std::string& name)
{
    auto png = testHost->screenshot();
    EXPECT_TRUE(png) << name;
    if (!png)
        return {};
    keepArtefact(*png, name.c_str());
    return *png;
}

} // namespace test
