#pragma once

#include "kit/foundation/Error.h"

#include <memory>
#include <optional>

namespace kit::net {

// Whether the device can reach the network, kept up to date from the kernel's routing table
// through a netlink socket on the main loop: reachable while a default route leaves through an
// interface other than the loopback. On every change the status is posted as
// kReachabilityChangedNotification on kit::NotificationCenter::defaultCenter(), the monitor as
// the notification's object.
// Thread: main.
class Reachability final {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr int kNotReachable = 0;
    static constexpr int kReachableViaWiFi = 1; // any local network, wired or wireless
    static constexpr int kReachableViaWWAN = 2; // a mobile network; there is none here
    static constexpr const char* kChangedNotification = "kReachabilityChangedNotification";

    static Expected<std::unique_ptr<Reachability>> create();

    explicit Reachability(Key);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    int currentStatus() const;

    // Test seam: every monitor reports `status` (none: the real one again) and posts its change.
    static void simulateStatus(std::optional<int> status);

private:
    struct Io;
    void watch();
    void refresh();

    std::unique_ptr<Io> io;
    int status = kNotReachable;
};

} // namespace kit::net
