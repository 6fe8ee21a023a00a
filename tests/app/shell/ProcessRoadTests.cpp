// The application as real processes: a running Quillon takes what later starts in its home hand
// over, and the search index answers the command line.
#include "kit/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A started program, its output in files; ended by SIGTERM when dropped.
class Process final {
public:
    Process(std::vector<std::string> arguments, const fs::path& output)
        : output(output)
    {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = output.string() + ".out";
        const std::string err = output.string() + ".err";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process()
    {
        if (pid > 0 && !exitStatus) {
            kill(pid, SIGTERM);
            wait(std::chrono::seconds(60));
        }
    }

    // The exit status once it ended within `limit`; none otherwise.
    std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid > 0 && !exitStatus && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return exitStatus;
    }
    // Asks the program to end, as a user's Ctrl-C or the system's shutdown does.
    void terminate() const
    {
        if (pid > 0 && !exitStatus)
            kill(pid, SIGTERM);
    }
    std::string out() const { return test::readFile(output.string() + ".out"); }
    std::string err() const { return test::readFile(output.string() + ".err"); }

private:
    fs::path output;
    pid_t pid = 0;
    std::optional<int> exitStatus;
};

// Real time for real processes: true once `done` holds, false after a minute.
bool eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

TEST(QuillonProcess, ALaterStartHandsItsRequestToTheRunningOne)
{
    const char* executable = std::getenv("QUILLON_EXECUTABLE");
    if (!executable)
        GTEST_SKIP() << "needs the application; run by the app_shell_process_roads test";
    test::TempHome home;
    const fs::path outside = home.path() / "outside";
    const auto run = [&](std::vector<std::string> arguments, const char* name) {
        arguments.insert(arguments.begin(), executable);
        return std::make_unique<Process>(std::move(arguments), outside / name);
    };
    fs::create_directories(outside);
    {
        // A user who has been through the setup assistant: the start opens on the file manager.
        fs::create_directories(home.path() / "Library/Preferences");
        kit::UserDefaults stored((home.path() / "Library/Preferences/quillon.plist").string());
        stored.setBool("showSetupAsistant", false);
        ASSERT_TRUE(stored.synchronize().has_value());
    }
    Process first({ executable, "--headless", "--no-sharing" }, outside / "first");
    const fs::path socket = home.path() / "tmp/quillon.socket";
    ASSERT_TRUE(eventually([&] { return fs::exists(socket); })) << first.err();
    const fs::path catalogue = home.path() / "Library/Application Support/Files.xml";
    ASSERT_TRUE(eventually([&] { return fs::exists(catalogue); }));

    // A project file: taken by the running process from a copy; the user's own stays.
    const fs::path plan = outside / "plan.qlf";
    ASSERT_TRUE(fs::copy_file(home.path() / "Library/Application Support/Documents/Local/Room-example.qlf", plan));
    const std::string original = test::readFile(plan);
    EXPECT_EQ(run({ "--open", plan.string() }, "open")->wait(), 0);
    EXPECT_TRUE(eventually([&] { return test::readFile(catalogue).find("title=\"plan\"") != std::string::npos; }))
        << first.err();
    EXPECT_EQ(test::readFile(plan), original);
    EXPECT_TRUE(fs::exists(home.path() / "Library/Application Support/Documents/Local/plan.qlf"));

    // An outside URL action only asks.
    EXPECT_EQ(run({ "--url", "quillon://migrate" }, "url")->wait(), 0);
    EXPECT_TRUE(eventually([&] { return first.err().find("asking before an outside action") != std::string::npos; }));

    // The search index answers the command line; a pick is handed to the running one.
    std::string identifier;
    ASSERT_TRUE(eventually([&] {
        auto search = run({ "--search", "room" }, "search");
        if (search->wait() != 0)
            return false;
        const auto found = search->out();
        const auto at = found.find("\tRoom-example");
        if (at == std::string::npos)
            return false;
        identifier = found.substr(found.rfind('\n', at) == std::string::npos ? 0 : found.rfind('\n', at) + 1);
        identifier = identifier.substr(0, identifier.find('\t'));
        return true;
    }));
    EXPECT_EQ(identifier.substr(0, 2), "1_");
    const auto pick = run({ "--search-item", identifier }, "pick");
    EXPECT_EQ(pick->wait(), 0) << pick->out() << pick->err() << first.err();
    EXPECT_TRUE(eventually(
        [&] { return first.err().find("file manager: entry openFromSpotlight " + identifier) != std::string::npos; }));

    EXPECT_TRUE(fs::is_empty(home.path() / "Documents/Inbox"));
}

// The application program the process roads run, or none outside them.
const char* executable()
{
    return std::getenv("QUILLON_EXECUTABLE");
}

// A start with no display runs as a start with "--headless" does.
TEST(QuillonProcess, AHeadlessFirstStartServesFromTheFileManagerAndLeavesTheAssistantForAWindow)
{
    if (!executable())
        GTEST_SKIP() << "needs the application; run by the app_shell_process_roads test";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool display;
    };
    const Case cases[] = {
        { "--headless", { executable(), "--headless", "--no-sharing" }, true },
        { "no display", { executable(), "--no-sharing" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const fs::path outside = home.path() / "outside";
        fs::create_directories(outside);
        // The promotion server is out of reach, as it is here anyway: nothing listens on the port.
        const fs::path promotion = outside / "promotion.plist";
        std::ofstream(promotion) << "<plist version=\"1.0\"><dict><key>host</key><string>127.0.0.1:9</string>"
                                    "</dict></plist>";
        test::ScopedEnvironment unreachable("QUILLON_PROMOTION_CONFIG", promotion.c_str());
        // Unset, SDL still starts video: with a driver that draws into memory.
        std::optional<test::ScopedEnvironment> noX;
        std::optional<test::ScopedEnvironment> noWayland;
        if (!c.display) {
            noX.emplace("DISPLAY", nullptr);
            noWayland.emplace("WAYLAND_DISPLAY", nullptr);
        }

        Process first(c.arguments, outside / "first");
        // The file manager writes its catalogue and asks the promotion server as soon as its screen
        // is made.
        ASSERT_TRUE(eventually([&] { return first.err().find("sendBrivolaRequest ERROR") != std::string::npos; }))
            << first.err();
        const fs::path catalogue = home.path() / "Library/Application Support/Files.xml";
        EXPECT_TRUE(eventually([&] { return fs::exists(catalogue); })) << first.err();
        std::istringstream lines(first.err());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("sendBrivolaRequest") != std::string::npos) {
                EXPECT_EQ(line.rfind("[info] ", 0), 0u) << "an absent optional server is no error: " << line;
            }
        }
        first.terminate();
        ASSERT_EQ(first.wait(), 0) << first.err();

        kit::UserDefaults stored((home.path() / "Library/Preferences/quillon.plist").string());
        EXPECT_FALSE(stored.hasKey("showSetupAsistant") && !stored.boolForKey("showSetupAsistant"))
            << "the setup assistant waits for a start with a window";
    }
}

TEST(QuillonProcess, HelpNamesEveryEnvironmentVariableOfTheReadme)
{
    if (!executable())
        GTEST_SKIP() << "needs the application; run by the app_shell_process_roads test";
    const char* source = std::getenv("QUILLON_SOURCE_DIR");
    ASSERT_TRUE(source);
    const std::string readme = test::readFile(fs::path(source) / "README.md");
    // Every QUILLON_ name the README spells out: capitals and underscores, ending in a capital.
    std::set<std::string> named;
    for (auto at = readme.find("QUILLON_"); at != std::string::npos; at = readme.find("QUILLON_", at + 1)) {
        auto end = readme.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 8);
        end = end == std::string::npos ? readme.size() : end;
        while (end > at + 8 && readme[end - 1] == '_')
            --end;
        if (end > at + 8)
            named.insert(readme.substr(at, end - at));
    }
    ASSERT_GE(named.size(), 10u);
    test::TempHome home;
    Process help({ executable(), "--help" }, home.path() / "help");
    ASSERT_EQ(help.wait(), 0) << help.err();
    const std::string usage = help.out();
    for (const auto& name : named)
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

} // namespace
