/*
 * Builds the simulated phone that the lock tests run on, with a fresh host, a reset theme and a
 * root view, and times password blocks by the host's run loop.
 */
#include "tests/app/filemanager/lock/LockTestSupport.h"

#include "app/filemanager/lock/PasswordAttempts.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/Artefacts.h"

void LockTest::start(const std::string& profile, int theme)
{
    // A test may call start again, so the old view and then its host are let go before the next
    // host is made.
    root = nullptr;
    host = nullptr;
    host = std::make_unique<kit::TestHost>(profile);
    FMSDCont::resetProcessValuesForTesting();
    FMSDCont::shared().setGUITheme(theme);
    PasswordAttempts::setClock([] { return kit::Date { 1.8e9 + kit::RunLoop::main().now() }; });
    root = std::make_shared<kit::View>();
    root->setBackgroundColor(theme >= 2 ? kit::Color::rgb255(39, 40, 45) : kit::Color::rgb255(242, 242, 247));
    host->show(root);
}

void LockTest::TearDown()
{
    PasswordAttempts::setClock({});
}

std::vector<std::uint8_t> LockTest::keepScreenshot(const std::string& name)
{
    auto png = host->screenshot();
    EXPECT_TRUE(png);
    if (!png)
        return {};
    test::keepArtefact(*png, name.c_str());
    return *png;
}
