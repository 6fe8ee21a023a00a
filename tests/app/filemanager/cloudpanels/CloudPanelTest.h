#pragma once

#include "app/filemanager/cloudpanels/FMKoofrLoginViewTextField.h"
#include "app/foundation/FMSDCont.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test::cloud {

// A typing panel's fixture: a fresh home and a test host on a device profile, with the process
// values as the application starts with them. The panel and its owner belong to the test, which
// names the panel's text fields so that teardown ends typing in them.
class CloudPanelTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (auto* field : textFields())
            field->resignFirstResponder();
        // The keyboard's close runs its course under the host that showed it.
        if (host)
            host->advance(0.5);
    }

    // A new test host on the profile, in the GUI theme and the device orientation. The previous
    // host goes first: the test drops its panel before.
    void startHost(const std::string& profile, int theme, int orientation)
    {
        host = nullptr;
        host = std::make_unique<kit::TestHost>(profile);
        FMSDCont::resetProcessValuesForTesting();
        FMSDCont::shared().setGUITheme(theme);
        kit::Device::setOrientation(orientation);
    }

    // The open panel's text fields; none while no panel is open.
    virtual std::vector<FMKoofrLoginViewTextField*> textFields() = 0;

    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
};

} // namespace test::cloud
