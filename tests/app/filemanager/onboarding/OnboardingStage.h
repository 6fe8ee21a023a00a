#pragma once

#include "app/filemanager/onboarding/SetupView.h"
#include "kit/host/TestHost.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <string>
#include <vector>

namespace test {

// A device profile under the test host on the manual clock, in a fresh home, in GUI theme 0 as on
// a first start; the analytics record starts empty.
class OnboardingStage final {
public:
    explicit OnboardingStage(const std::string& profile);
    ~OnboardingStage();

    kit::TestHost& host() { return *testHost; }
    // Shows the view alone over the whole screen.
    void show(const std::shared_ptr<kit::View>& view);
    // Turns the device; the shown view takes the new screen size, as its owner would give it.
    void turn(int orientation);
    // The events sent so far, as "category/action".
    std::vector<std::string> events() const;
    // A screenshot of the screen, kept as an artefact under the name.
    std::vector<std::uint8_t> keepScreenshot(const std::string& name);

private:
    TempHome home;
    std::unique_ptr<kit::TestHost> testHost;
    std::shared_ptr<kit::View> shown;
};

// Counts the pages that reported their end.
// The events sent so far, as "category/action/label".
std::vector<std::string> labelledEvents();

class CountingSetupDelegate final : public SetupViewDelegate {
public:
    void setupViewWillEnd() override { ++ended; }
    int ended = 0;
};

} // namespace test
