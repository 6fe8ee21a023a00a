/*
 * Checks that the reachability monitor reports the right status and announces its changes. One
 * test changes real routes and links with shell commands inside a private network namespace, and
 * is skipped where that is not permitted. The other sets the status through the simulation hook.
 * Both count notifications, which arrive as the main run loop turns or during the simulated
 * change.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/Reachability.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

using kit::net::Reachability;

// Moves the calling thread into a new, empty network namespace for its lifetime; commands it
// starts run there too. `entered()` is false where the system does not allow it.
class ScopedNetworkNamespace final {
public:
    // Keeps a descriptor of the current namespace as the way back. It is read through thread-self
    // because a namespace belongs to a thread, not to the whole process.
    ScopedNetworkNamespace()
        : original(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        // The order matters: without an open descriptor of the old namespace the thread must not
        // leave it.
        inside = original >= 0 && ::unshare(CLONE_NEWNET) == 0;
    }
    ~ScopedNetworkNamespace()
    {
        if (inside) {
            EXPECT_EQ(::setns(original, CLONE_NEWNET), 0);
        }
        if (original >= 0)
            ::close(original);
    }
    ScopedNetworkNamespace(const ScopedNetworkNamespace&) = delete;
    ScopedNetworkNamespace& operator=(const ScopedNetworkNamespace&) = delete;

    bool entered() const { return inside; }

private:
    int original = -1;
    bool inside = false;
};

// Counts change notifications of one monitor.
struct Changes {
    // Observes this one monitor. The handler captures this object, so it has to stay at its
    // address until the destructor removes the observer.
    explicit Changes(const Reachability& monitor)
        : id(kit::NotificationCenter::defaultCenter().addObserver(
            Reachability::kChangedNotification, &monitor, [this](const auto&) { ++count; }))
    {
    }
    ~Changes() { kit::NotificationCenter::defaultCenter().removeObserver(id); }
    kit::NotificationCenter::ObserverId id;
    int count = 0;
};

} // namespace

TEST(Reachability, FollowsTheDefaultRouteInANetworkNamespace)
{
    ScopedNetworkNamespace space;
    if (!space.entered())
        GTEST_SKIP() << "cannot make a network namespace here (needs CAP_SYS_ADMIN)";
    if (std::system("ip link add q0 type veth peer name q1 && ip link set lo up && ip link set q1 up && ip link set q0 "
                    "up && ip addr add 10.9.0.1/24 dev q0")
        != 0)
        GTEST_SKIP() << "cannot make a network interface here (needs iproute2 and the veth driver)";

    // Created after the namespace was entered, so it watches the routes in there and starts out
    // unreachable.
    auto monitor = Reachability::create();
    ASSERT_TRUE(monitor.has_value());
    Changes changes(**monitor);
    EXPECT_EQ((*monitor)->currentStatus(), Reachability::kNotReachable);

    struct Step {
        const char* command;
        int status;
    };
    const Step steps[] = {
        { "ip route add default via 10.9.0.254 dev q0", Reachability::kReachableViaWiFi },
        { "ip route del default", Reachability::kNotReachable },
        { "ip route add default dev lo", Reachability::kNotReachable },
        { "ip route replace default via 10.9.0.254 dev q0", Reachability::kReachableViaWiFi },
        { "ip link set q0 down", Reachability::kNotReachable },
    };
    // The steps lead to WiFi, none, none, WiFi, none. The third keeps the status, so the expected
    // count runs 1, 2, 2, 3, 4. A default route through the loopback does not count as reachable.
    int expectedChanges = 0;
    int status = Reachability::kNotReachable;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        ASSERT_EQ(std::system(step.command), 0);
        expectedChanges += step.status != status ? 1 : 0;
        status = step.status;
        // A step that keeps the status posts nothing; a wrong change would upset a later count.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return changes.count == expectedChanges && (*monitor)->currentStatus() == step.status; },
            test::kPatience));
    }
    EXPECT_EQ(changes.count, 4);
}

TEST(Reachability, TestSeamSetsTheStatusAndPostsTheChange)
{
    auto monitor = Reachability::create();
    ASSERT_TRUE(monitor.has_value());
    Changes changes(**monitor);
    // The real status depends on the machine, so it is remembered instead of assumed. Three
    // simulated values and the return to the real one make the four expected notifications.
    const int real = (*monitor)->currentStatus();
    for (const int status :
        { Reachability::kNotReachable, Reachability::kReachableViaWiFi, Reachability::kReachableViaWWAN }) {
        Reachability::simulateStatus(status);
        EXPECT_EQ((*monitor)->currentStatus(), status);
    }
    Reachability::simulateStatus(std::nullopt);
    EXPECT_EQ((*monitor)->currentStatus(), real);
    EXPECT_EQ(changes.count, 4);
}
