#include "kit/host/HostOptions.h"

#include "kit/foundation/Text.h"
#include "kit/ui/Device.h"

namespace kit {

namespace {

    Unexpected refused(const std::string& problem)
    {
        return fail("kit.host", 1, problem + "; try --help");
    }

} // namespace

Expected<HostOptions> HostOptions::parse(std::span<const std::string> arguments)
{
    HostOptions options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--window-scale" || argument == "--exit-after" || argument == "--device";
        if (takesValue && i + 1 >= arguments.size())
            return refused("the option " + argument + " needs a value");
        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--headless")
            options.headless = true;
        else if (argument == "--window-scale")
            options.windowScale = doubleValue(arguments[++i]);
        else if (argument == "--exit-after")
            options.exitAfterSeconds = doubleValue(arguments[++i]);
        else if (argument == "--device")
            ++i; // read by Device::configure
        else
            return refused("unknown option " + argument);
    }
    if (options.help)
        return options;
    if (options.windowScale <= 0)
        return refused("the window scale must be above 0");
    if (auto device = Device::configure(arguments); !device)
        return refused(device.error().message);
    return options;
}

std::string HostOptions::usage(std::string_view program)
{
    std::string profiles;
    for (const auto& profile : Device::profiles())
        profiles += (profiles.empty() ? "" : ", ") + profile.name;
    return format("Usage: %@ [options]\n"
                  "  --help, -h          show this help and exit\n"
                  "  --headless          run without a window\n"
                  "  --device NAME       the device to show (also QUILLON_DEVICE); default %@\n"
                  "                      one of: %@\n"
                  "  --window-scale S    window pixels per point (above 0); default 1\n"
                  "  --exit-after S      quit after S seconds\n"
                  "Environment: QUILLON_HOME (the data folder), QUILLON_RESOURCES (the resources folder),\n"
                  "QUILLON_LOG=debug|info|warning|error (the lowest level logged)\n",
        program, Device::kDefaultProfile, profiles);
}

} // namespace kit
