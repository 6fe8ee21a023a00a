#include "kit/foundation/UserDefaults.h"
#include "tests/support/LoopWaker.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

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

// The libraries mapped into the running process `pid`, one path a line; empty once it has ended.
std::string mappedLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string libraries, line;
    while (std::getline(maps, line))
        if (const auto path = line.find('/'); path != std::string::npos)
            libraries += line.substr(path) + "\n";
    return libraries;
}

TEST(Quillon, AWindowOnTheFileManagerLoadsNoGLDriver)
{
    const char* executable = std::getenv("QUILLON_EXECUTABLE");
    if (!executable || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the application and a display; run by the app_shell_window_smoke test under xvfb-run";
    test::TempHome home;
    std::string program = executable, noSharing = "--no-sharing";
    char* argv[] = { program.data(), noSharing.data(), nullptr };
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, executable, nullptr, nullptr, argv, environ), 0);

    // The window and its renderer are made before the application launches and writes its defaults.
    const auto defaults = home.path() / "Library/Preferences/quillon.plist";
    test::LoopWaker waker;
    const bool launched
        = test::waitFor([&] { return kit::UserDefaults(defaults.string()).boolForKey("defaultSettingsSet"); });
    const std::string libraries = mappedLibraries(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    ASSERT_TRUE(launched);
    ASSERT_NE(libraries.find(executable), std::string::npos) << "the application had ended before it was looked at";
    EXPECT_EQ(libraries.find("_dri.so"), std::string::npos) << libraries;
}

} // namespace
