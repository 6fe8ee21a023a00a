#pragma once

#include "app/foundation/FMSDCont.h"
#include "kit/host/TestHost.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A phone screen under the test host on the manual clock, in its own home, with a root view to put
// the lock's views in. Password blocks are measured on a calendar clock that moves with the manual
// clock, so advancing the host also ends blocks.
class LockTest : public testing::Test {
protected:
    void SetUp() override { start("iphone-se", 1); }
    void TearDown() override;

    void start(const std::string& profile, int theme);
    std::vector<std::uint8_t> keepScreenshot(const std::string& name);

    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::View> root;
};
