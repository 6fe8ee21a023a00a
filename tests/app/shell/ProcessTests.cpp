#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

extern char** environ;

namespace {

// Runs the program with the arguments, ended by `timeout` after a minute at the latest; its exit
// status, or -1 when it could not start or did not exit.
int runProgram(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), { "timeout", "60" });
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "timeout", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(Quillon, StartsInAWindowWritesTheDefaultsAndExits)
{
    const char* executable = std::getenv("QUILLON_EXECUTABLE");
    if (!executable || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the application and a display; run by the app_shell_window_smoke test under xvfb-run";
    test::TempHome home;

    EXPECT_EQ(runProgram({ executable, "--no-sharing", "--exit-after", "1" }), 0);

    kit::UserDefaults stored((home.path() / "Library/Preferences/quillon.plist").string());
    EXPECT_TRUE(stored.boolForKey("defaultSettingsSet"));
    EXPECT_EQ(stored.stringForKey("firstVersion"), "6.08");
}

} // namespace
