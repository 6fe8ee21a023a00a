/*
 * Starts a private message bus and an Avahi daemon on it through one shell script, and stops both
 * by process id. The constructor checks for the needed programs, writes both configurations into a
 * folder named after this process, runs the script and reads the two ids from its output. A
 * missing program or a failed start doesn't throw: it leaves a reason in whyNot and both ids at
 * -1, so callers ask running() first.
 */
#include "tests/support/net/AvahiTestDaemon.h"

#include "tests/support/net/ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace test {

namespace {

    std::string busFolder()
    {
        return (std::filesystem::temp_directory_path() / ("quillon-bus-" + std::to_string(::getpid()))).string();
    }

    bool hasProgram(const char* name)
    {
        return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
    }

    constexpr const char* kBusConfig
        = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>ADDRESS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

    constexpr const char* kAvahiConfig = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=q0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

} // namespace

const std::string& privateSystemBusAddress()
{
    // The folder is made once, before the address is first handed out, because the constructor's
    // configuration files and the bus socket both go into it.
    static const std::string address = [] {
        std::filesystem::create_directories(busFolder());
        return "unix:path=" + busFolder() + "/system_bus_socket";
    }();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    return address;
}

// A shell assignment prefix reaches only the first simple command. In `a && b`, b gets the address
// from the environment that privateSystemBusAddress() set, which child processes inherit.
std::string AvahiTestDaemon::onBus(const std::string& command)
{
    return "DBUS_SYSTEM_BUS_ADDRESS='" + privateSystemBusAddress() + "' " + command;
}

AvahiTestDaemon::AvahiTestDaemon()
    : folder(busFolder())
{
    for (const char* program : { "dbus-daemon", "avahi-daemon", "avahi-browse", "avahi-publish", "unshare", "ip" })
        if (!hasProgram(program)) {
            whyNot = std::string("needs ") + program;
            return;
        }
    const auto address = privateSystemBusAddress();
    std::string busConfig = kBusConfig;
    busConfig.replace(busConfig.find("ADDRESS"), 7, address);
    std::ofstream(folder + "/bus.conf") << busConfig;
    std::ofstream(folder + "/avahi.conf") << kAvahiConfig;
    // Both daemons return once they serve; the script then prints their process ids.
    const std::string script
        = "mkdir -p /run/avahi-daemon && exec timeout 20 unshare --net --mount sh -ec '"
          "mount -t tmpfs tmpfs /run/avahi-daemon; "
          "ip link set lo up; ip link add q0 type veth peer name q1; ip link set q1 up; ip link set q0 up; "
          "ip addr add 10.77.0.1/24 dev q0; "
          "dbus-daemon --config-file="
        + folder
        + "/bus.conf --fork --print-pid=1; "
          "avahi-daemon -D -f "
        + folder
        + "/avahi.conf --no-drop-root --no-chroot --no-rlimits >&2; "
          "cat /run/avahi-daemon/pid' 2>"
        + folder + "/daemon.log";
    ChildProcess starter(onBus(script));
    std::istringstream pids(starter.readAll());
    // The bus prints its id first, then `cat` prints Avahi's; other output goes to the log, so
    // just two numbers arrive. The script makes no process-id namespace, so kill() can use them
    // here.
    pids >> busPid >> avahiPid;
    if (starter.wait() != 0 || busPid <= 0 || avahiPid <= 0) {
        std::ifstream log(folder + "/daemon.log");
        whyNot = "cannot start the daemons in a namespace: " + std::string(std::istreambuf_iterator<char>(log), {});
        if (busPid > 0)
            ::kill(busPid, SIGTERM);
        // Resetting both ids makes running() false and keeps the destructor from signalling a
        // process that has already been dealt with.
        busPid = avahiPid = -1;
    }
}

AvahiTestDaemon::~AvahiTestDaemon()
{
    if (avahiPid > 0)
        ::kill(avahiPid, SIGTERM);
    if (busPid > 0)
        ::kill(busPid, SIGTERM);
    std::error_code ignored;
    std::filesystem::remove(folder + "/system_bus_socket", ignored);
}

} // namespace test
