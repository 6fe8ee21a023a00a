/*
 * Follows command-line arguments into the launch options that an application receives. Parsing is
 * checked first by itself, with a small table of application options, and then through a headless
 * run whose delegate keeps what it was given. Refused command lines are recognised by a piece of
 * their error message.
 */
#include "kit/foundation/Dispatch.h"
#include "kit/host/HeadlessHost.h"
#include "kit/host/HostOptions.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each entry holds the option, the placeholder for its value and its help text. An option without
// a placeholder is a switch and arrives as true; one with a placeholder takes the next argument
// and arrives as a string, such as "1445".
const kit::ApplicationOption kKnown[] = {
    { "--no-sharing", "", "sharing off" },
    { "--smb-port", "N", "the SMB port" },
};

TEST(HostOptions, HandsDocumentShortcutAndApplicationOptionsToTheLaunch)
{
    test::TempHome home;
    // The space in the name is deliberate: the launch URL must carry it as %20.
    const auto document = home.path() / "Room plan.qlf";
    // The temporary stream closes at the end of this statement, so the file is on disk before any
    // case is parsed.
    std::ofstream(document) << "x";
    const std::string url = "file://" + home.path().string() + "/Room%20plan.qlf";

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<kit::Value::Dictionary> launch; // none: refused
        const char* refusal = "";
    };
    const Case cases[] = {
        { "existing document", { "quillon", "--open", document.string() },
            kit::Value::Dictionary { { kit::kLaunchOptionsURLKey, url } } },
        { "missing document", { "quillon", "--open", (home.path() / "gone.qlf").string() }, std::nullopt,
            "no such file" },
        { "a folder is no document", { "quillon", "--open", home.path().string() }, std::nullopt, "no such file" },
        { "document without a name", { "quillon", "--open" }, std::nullopt, "--open" },
        { "shortcut", { "quillon", "--shortcut", "Camera" },
            kit::Value::Dictionary { { kit::kLaunchOptionsShortcutItemKey, "Camera" } } },
        { "application options", { "quillon", "--smb-port", "1445", "--no-sharing", "--headless" },
            kit::Value::Dictionary { { kit::kLaunchOptionsApplicationOptionsKey,
                kit::Value::Dictionary { { "--no-sharing", true }, { "--smb-port", "1445" } } } } },
        { "application option without its value", { "quillon", "--smb-port" }, std::nullopt, "--smb-port" },
        { "unknown option", { "quillon", "--afp-port", "548" }, std::nullopt, "unknown option --afp-port" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto options = kit::HostOptions::parse(c.arguments, kKnown);
        // A case without launch options must be refused, and its message must contain the given
        // text; there is no value to compare then.
        if (!c.launch) {
            ASSERT_FALSE(options);
            EXPECT_NE(options.error().message.find(c.refusal), std::string::npos) << options.error().message;
            continue;
        }
        ASSERT_TRUE(options) << options.error().message;
        // The whole value is compared, so an extra key fails too. That is how the case with
        // "--headless" shows that the host's own switch stays out of the application's options.
        EXPECT_EQ(options->launchOptions(), kit::Value(*c.launch));
    }
}

TEST(HostOptions, HelpListsTheDocumentShortcutAndApplicationOptions)
{
    const std::string usage = kit::HostOptions::usage("quillon", kKnown);
    // "--smb-port N" is the option and its placeholder joined by a space, so the help has to show
    // both fields of the table entry.
    for (const char* line : { "--open FILE", "--shortcut NAME", "--no-sharing", "sharing off", "--smb-port N",
             "the SMB port" }) {
        SCOPED_TRACE(line);
        EXPECT_NE(usage.find(line), std::string::npos) << usage;
    }
    // Asking for help is not spoilt by a document that is not there.
    const auto options = kit::HostOptions::parse(
        std::vector<std::string> { "quillon", "--open", "/nonexistent/plan.qlf", "--help" }, kKnown);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->help);
}

// Keeps what the application was launched with and stops the host.
class LaunchRecorder final : public kit::ApplicationDelegate {
public:
    kit::Value launchOptions;
    bool applicationDidFinishLaunchingWithOptions(kit::Application&, const kit::Value& options) override
    {
        // Keeps the options in a member, so the test can read them after the run.
        launchOptions = options;
        // The stop is posted, not made directly, so the launch can finish before the loop ends.
        kit::dispatchMain([] { kit::HostLoop::stop(); });
        return true;
    }
};

TEST(HostLoop, LaunchesTheApplicationWithTheCommandLinesLaunchOptions)
{
    kit::Application::shared().reset();
    auto recorder = std::make_shared<LaunchRecorder>();
    auto options = kit::HostOptions::parse(std::vector<std::string> { "quillon", "--shortcut", "Scan" });
    ASSERT_TRUE(options);
    options->exitAfterSeconds = 10; // a deadline, not a wait
    EXPECT_EQ(kit::HeadlessHost::run(recorder, *options), 0);
    // The headless host adds that no window shows to the application's own options.
    auto withoutWindow = *options;
    // The expected options are the parsed ones plus this entry, built from a copy so that those
    // passed to the host stay as they were.
    withoutWindow.applicationOptions["--headless"] = true;
    EXPECT_EQ(recorder->launchOptions, withoutWindow.launchOptions());
    // Looks for the shortcut by itself, since the comparison above would also hold if both sides
    // had lost it.
    EXPECT_NE(recorder->launchOptions.find(kit::kLaunchOptionsShortcutItemKey), nullptr);
    kit::Application::shared().reset();
}

} // namespace
