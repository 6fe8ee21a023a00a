#pragma once

#include <string>
#include <sys/types.h>

namespace test {

// The system-bus address every DNS-SD test of this process uses: libdbus reads the address once
// per process, so tests with and without a daemon must agree on it. Nothing listens there unless
// an AvahiTestDaemon runs. Also sets DBUS_SYSTEM_BUS_ADDRESS to it.
const std::string& privateSystemBusAddress();

// A private dbus-daemon on privateSystemBusAddress() and an avahi-daemon on it, both in a
// network and mount namespace of their own with one veth interface (10.77.0.1), so nothing
// reaches the real network or a system daemon. Stopped by the destructor.
class AvahiTestDaemon final {
public:
    AvahiTestDaemon();
    ~AvahiTestDaemon();
    AvahiTestDaemon(const AvahiTestDaemon&) = delete;
    AvahiTestDaemon& operator=(const AvahiTestDaemon&) = delete;

    bool running() const { return avahiPid > 0; }
    // Why it does not run: missing programs or no right to make namespaces.
    const std::string& problem() const { return whyNot; }
    // `command` prefixed so that it talks to this daemon.
    static std::string onBus(const std::string& command);

private:
    std::string folder;
    pid_t busPid = -1;
    pid_t avahiPid = -1;
    std::string whyNot;
};

} // namespace test
