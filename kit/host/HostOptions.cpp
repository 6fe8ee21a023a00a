/*
 * Turns the command line into HostOptions, and those into the application's launch options; it
 * also writes the help text. `parse` walks the arguments once and only stores what it finds, then
 * checks the values, stopping at the first problem. `launchOptions` carries just the document, the
 * shortcut and the application's own options. The URL and the search pick stay plain fields, which
 * HostLoop delivers through OutsideRequests after the launch.
 */
#include "kit/host/HostOptions.h"

#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"

#include <algorithm>
#include <filesystem>

namespace kit {

namespace {

    // Gives each failure of `parse` the same domain and code, so callers can tell them apart by
    // the message alone. The hint follows a semicolon, so `problem` comes without a closing full
    // stop.
    Unexpected refused(const std::string& problem)
    {
        return fail("kit.host", 1, problem + "; try --help");
    }

    // A document to open must be an existing file; it is handed over by its absolute path.
    Expected<std::string> documentPath(const std::string& given)
    {
        std::error_code error;
        // A relative name is resolved against the current folder. The error code overload reports
        // a failure through `error` instead of throwing.
        const auto path = std::filesystem::absolute(given, error);
        if (error || !std::filesystem::is_regular_file(path, error))
            return refused("--open: no such file " + given);
        // Removes "." and ".." from the text of the path: "/data/a/../plan.pdf" becomes
        // "/data/plan.pdf".
        return path.lexically_normal().string();
    }

    // Lays out an application option like the fixed lines of `usage`, whose help texts start after
    // 22 characters.
    std::string optionLine(const std::string& option, const std::string& help)
    {
        constexpr size_t kHelpColumn = 22;
        std::string line = "  " + option;
        // "  --smb-port N" has 14 characters and gets 8 spaces. A line of 22 or more gets a single
        // space, so the option and its help never run together.
        line.resize(std::max(kHelpColumn, line.size() + 1), ' ');
        return line + help + "\n";
    }

} // namespace

Expected<HostOptions> HostOptions::parse(
    std::span<const std::string> arguments, std::span<const ApplicationOption> known)
{
    HostOptions options;
    std::string document;
    // Argument 0 is the program's name and is skipped. An option given twice keeps its last value.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Application options are looked up first, so one that shares a name with a host option is
        // stored for the application and does not reach the host's branches below.
        const auto applicationOption = std::find_if(
            known.begin(), known.end(), [&](const ApplicationOption& option) { return option.name == argument; });
        const bool isApplicationOption = applicationOption != known.end();
        const bool takesValue = argument == "--window-scale" || argument == "--exit-after" || argument == "--device"
            || argument == "--open" || argument == "--shortcut" || argument == "--url" || argument == "--search-item"
            || argument == "--search"
            || (isApplicationOption && !applicationOption->valueName.empty());
        // This one check covers each `++i` below: a branch that reads a value relies on its option
        // being listed in `takesValue`, otherwise the index could run past the end. The next
        // argument is taken as it stands, even with leading dashes: "--open --headless" asks for a
        // file named "--headless".
        if (takesValue && i + 1 >= arguments.size())
            return refused("the option " + argument + " needs a value");
        if (isApplicationOption)
            options.applicationOptions[argument] = takesValue ? Value(arguments[++i]) : Value(true);
        else if (argument == "--open")
            document = arguments[++i];
        else if (argument == "--shortcut")
            options.shortcut = arguments[++i];
        else if (argument == "--url")
            options.url = arguments[++i];
        else if (argument == "--search-item")
            options.searchItem = arguments[++i];
        else if (argument == "--search")
            options.searchText = arguments[++i];
        else if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--headless")
            options.headless = true;
        else if (argument == "--laser-meter")
            options.laserMeter = true;
        else if (argument == "--window-scale")
            options.windowScale = doubleValue(arguments[++i]);
        else if (argument == "--exit-after")
            options.exitAfterSeconds = doubleValue(arguments[++i]);
        else if (argument == "--device")
            ++i; // read by Device::configure
        else
            return refused("unknown option " + argument);
    }
    // Help wins over bad values, so "--help --window-scale 0" still prints the help. It does not
    // win over an unknown option or a missing value, as those fail during the walk.
    if (options.help)
        return options;
    if (options.windowScale <= 0)
        return refused("the window scale must be above 0");
    // An empty document name counts as no document, so `openFile` is either empty or the absolute
    // path of a file that existed at this moment.
    if (!document.empty()) {
        auto path = documentPath(document);
        if (!path)
            return Unexpected(path.error());
        options.openFile = std::move(*path);
    }
    // A file is handed over only through --open, which gives the application a copy.
    if (!options.url.empty() && !lowercased(options.url).starts_with("quillon:"))
        return refused("--url: only quillon: URLs, not " + options.url);
    // Comes last, so the device is configured only once the other arguments were accepted. It
    // reads the same arguments itself, which is why the walk merely steps over the value of
    // --device. Its message is wrapped again to carry the hint to --help.
    if (auto device = Device::configure(arguments); !device)
        return refused(device.error().message);
    return options;
}

Value HostOptions::launchOptions() const
{
    // A key is present only when there is something to say, so a plain start gives an empty
    // dictionary.
    Value::Dictionary launch;
    // HostLoop sets `openFile` to the Inbox copy before it calls this, so the URL names the copy.
    // If the copying failed the field is empty and the key is left out.
    if (!openFile.empty())
        launch[kLaunchOptionsURLKey] = fileUrlWithPath(openFile);
    if (!shortcut.empty())
        launch[kLaunchOptionsShortcutItemKey] = shortcut;
    if (!applicationOptions.empty())
        launch[kLaunchOptionsApplicationOptionsKey] = applicationOptions;
    return launch;
}

std::string HostOptions::usage(std::string_view program, std::span<const ApplicationOption> known)
{
    // Joins the names with ", ", putting the separator before each name but the first.
    std::string profiles;
    for (const auto& profile : Device::profiles())
        profiles += (profiles.empty() ? "" : ", ") + profile.name;
    std::string applicationLines;
    // The value's name is shown after the option, as in "--smb-port N"; a switch has none and gets
    // no trailing space.
    for (const auto& option : known)
        applicationLines
            += optionLine(option.name + (option.valueName.empty() ? "" : " " + option.valueName), option.help);
    // The placeholders are filled in order: program, default profile, profile list, application
    // options. The last one stands on a line without its own line break, since each application
    // line brings one and an empty list must leave no blank line.
    return format("Usage: %@ [options]\n"
                  "  --help, -h          show this help and exit\n"
                  "  --headless          run without a window\n"
                  "  --device NAME       the device to show (also QUILLON_DEVICE); default %@\n"
                  "                      one of: %@\n"
                  "  --window-scale S    window pixels per point (above 0); default 1\n"
                  "  --exit-after S      quit after S seconds\n"
                  "  --open FILE         start with the document, as if another application handed it over\n"
                  "  --shortcut NAME     start as from the home-screen shortcut NAME\n"
                  "  --laser-meter       put a simulated laser meter in range; lines written to its\n"
                  "                      control socket (path printed at start) measure: distance 1.234,\n"
                  "                      area 12.5, volume 2, angle 0.785, drop, bluetooth off|on\n"
                  "  --url URL           perform a quillon: URL action, such as quillon://migrate\n"
                  "  --search-item ID    open the item picked from the system search\n"
                  "  --search TEXT       print the system search's items whose titles hold TEXT, and exit\n"
                  "                      With --open, --shortcut, --url or --search-item a running Quillon\n"
                  "                      of the same home takes the request and this start exits.\n"
                  "%@"
                  "Environment:\n"
                  "  QUILLON_HOME                 the data folder\n"
                  "  QUILLON_RESOURCES            the resources folder\n"
                  "  QUILLON_LOG                  debug|info|warning|error: the lowest level logged\n"
                  "  QUILLON_DEVICE               the device to show, as --device\n"
                  "  QUILLON_OUTBOX               where sent mail, messages and handed-on files go; default\n"
                  "                               Outbox in the data folder, kept drafts in Saved beside it\n"
                  "  QUILLON_PRINT_FOLDER         where printed pages go as PDF; default Printed in the data folder\n"
                  "  QUILLON_PHOTO_LIBRARY        the photo library folder; default the pictures folder\n"
                  "  QUILLON_PHOTO_AUTHORIZATION  0 not asked yet, 2 denied, 3 allowed\n"
                  "  QUILLON_PHOTO_NETWORK        0: no network, downloads from the cloud fail\n"
                  "  QUILLON_PHOTO_DOWNLOAD_RATE  bytes per second of cloud downloads\n"
                  "  QUILLON_CAMERA_FOLDER        pictures the camera sees in name order; default a test card\n"
                  "  QUILLON_CAMERA_AUTHORIZATION 0 to 3, 2 denied\n"
                  "  QUILLON_CAMERAS              back,front | front | none\n"
                  "  QUILLON_CAMERA_FLASH         0: no flash\n"
                  "  QUILLON_CAMERA_FOCUS_POINT   0: no focus point\n"
                  "  QUILLON_CAMERA_SENSOR        the photo's pixels, such as 4032x3024\n"
                  "  QUILLON_AR                   0: no world tracking for AR measuring\n"
                  "  QUILLON_REVIEW_PROMPT        unavailable: the store's review dialog is missing\n",
        program, Device::kDefaultProfile, profiles, applicationLines);
}

} // namespace kit
