/*
 * Derives reachability from the kernel's routes: readStatus dumps them over a short-lived netlink
 * socket and looks for a default route out. Each monitor also keeps a second socket subscribed to
 * route and link changes, whose messages only trigger a new dump and are not parsed. The order is
 * watch, refresh, compare, post, then watch again. A simulated status shared by all monitors hides
 * the real one, which is still tracked underneath.
 */
#include "kit/net/Reachability.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kit::net {

namespace {

// NLMSG_OK with the signs spelled out: the macro compares the header's unsigned length with the
// signed count left, which clang reports in every caller.
bool holdsWholeMessage(const nlmsghdr* header, int length)
{
    // The first test also rejects a negative `length`, so the cast to unsigned in the last one is
    // exact.
    return length >= static_cast<int>(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr)
        && header->nlmsg_len <= static_cast<unsigned>(length);
}

    constexpr const char* kReachabilityDomain = "Reachability";

    // While set, it overrides the status of every monitor.
    std::optional<int> simulated;
    std::vector<Reachability*> monitors; // alive, main thread only

    // With `groups` 0 the socket receives only answers to its own requests; otherwise the kernel
    // also sends it the changes of those groups. The caller closes the descriptor; -1 means
    // failure.
    int openNetlink(unsigned groups)
    {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return -1;
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = groups;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // An interface that cannot be looked up, say because it has just gone, counts as not loopback.
    bool isLoopback(int interfaceIndex)
    {
        char name[IF_NAMESIZE] = {};
        if (!::if_indextoname(static_cast<unsigned>(interfaceIndex), name))
            return false;
        // The ioctl needs some socket to go through; this one is never connected or bound.
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request {};
        // if_indextoname wrote at most IF_NAMESIZE bytes with its terminator, the size of ifr_name.
        std::memcpy(request.ifr_name, name, sizeof request.ifr_name);
        const bool loopback
            = probe >= 0 && ::ioctl(probe, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_LOOPBACK);
        if (probe >= 0)
            ::close(probe);
        return loopback;
    }

    // True when the route message is a default route of the main table that leaves through an
    // interface other than the loopback.
    bool isDefaultRouteOut(const nlmsghdr* header)
    {
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
        // A destination prefix of length 0 matches every address, which is what makes a route the
        // default one.
        if (route->rtm_dst_len != 0 || route->rtm_table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST)
            return false;
        // RTA_NEXT lowers `length` by each attribute it steps over, and RTA_OK ends the walk when
        // no whole one is left.
        int length = static_cast<int>(RTM_PAYLOAD(header));
        for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == RTA_OIF)
                return !isLoopback(*static_cast<const int*>(RTA_DATA(attribute)));
            // A multipath route lists its interfaces inside this attribute; it counts as a way out
            // without a look at them.
            if (attribute->rta_type == RTA_MULTIPATH)
                return true;
        }
        return false;
    }

    // Asks the kernel for every route and looks for a default route out.
    int readStatus()
    {
        const int fd = openNetlink(0);
        if (fd < 0)
            return Reachability::kNotReachable;
        struct {
            nlmsghdr header;
            rtmsg route;
        } request {};
        // Header plus route message: 16 + 12 = 28 bytes.
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
        request.header.nlmsg_type = RTM_GETROUTE;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = 1;
        request.route.rtm_family = AF_UNSPEC;
        bool reachable = false;
        // A failed send skips the loop, as no answer would come and recv would block.
        bool done = ::send(fd, &request, request.header.nlmsg_len, 0) < 0;
        std::vector<char> buffer(64 * 1024);
        while (!done) {
            const auto received = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                break;
            // One datagram may carry many route messages, and a long dump spans several datagrams.
            int length = static_cast<int>(received);
            for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); holdsWholeMessage(header, length);
                 header = NLMSG_NEXT(header, length)) {
                // The break leaves only the inner loop; `done` ends the outer one too.
                if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                if (header->nlmsg_type == RTM_NEWROUTE && isDefaultRouteOut(header))
                    reachable = true;
            }
        }
        ::close(fd);
        // Routes do not tell wired, wireless and mobile links apart, so kReachableViaWWAN is not
        // reported from here.
        return reachable ? Reachability::kReachableViaWiFi : Reachability::kNotReachable;
    }

} // namespace

// Takes over the descriptor, which the stream closes when it is destroyed. The buffer lives beside
// it because a pending read writes into it.
struct Reachability::Io {
    explicit Io(int fd)
        : events(RunLoop::main().ioContext(), fd)
    {
    }
    boost::asio::posix::stream_descriptor events; // the routing table's change messages
    std::array<char, 16 * 1024> buffer {};
};

Expected<std::unique_ptr<Reachability>> Reachability::create()
{
    KIT_ASSERT(isMainThread());
    const int fd = openNetlink(RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_LINK);
    if (fd < 0)
        return fail(kReachabilityDomain, errno, std::string("Cannot watch the routing table: ") + std::strerror(errno));
    auto monitor = std::make_unique<Reachability>(Key());
    monitor->io = std::make_unique<Io>(fd);
    // The socket is subscribed already, so a route changing during this first read leaves a
    // message that watch() picks up.
    monitor->status = readStatus();
    monitor->watch();
    return monitor;
}

Reachability::Reachability(Key)
{
    // Registers the monitor for simulateStatus, which posts once for each entry.
    monitors.push_back(this);
}

Reachability::~Reachability()
{
    std::erase(monitors, this);
}

int Reachability::currentStatus() const
{
    return simulated.value_or(status);
}

void Reachability::simulateStatus(std::optional<int> newStatus)
{
    KIT_ASSERT(isMainThread());
    simulated = newStatus;
    // Iterates over a copy, because an observer that creates a monitor would otherwise change the
    // vector under the loop. The post goes out even if the reported value stays the same.
    for (auto* monitor : std::vector(monitors))
        NotificationCenter::defaultCenter().post(kChangedNotification, monitor);
}

void Reachability::watch()
{
    auto& events = io->events;
    // Each batch of messages means something changed; the table is read again as a whole.
    events.async_read_some(
        boost::asio::buffer(io->buffer), [this, &events](boost::system::error_code error, std::size_t) {
            if (error == boost::asio::error::operation_aborted)
                return;
            // Drains what else is queued, so a burst of ten messages costs one dump of the table
            // instead of ten.
            while (::recv(events.native_handle(), io->buffer.data(), io->buffer.size(), MSG_DONTWAIT) > 0) { }
            // Running out of buffer only means messages were lost, which the full read makes up for.
            if (error && error != boost::asio::error::no_buffer_space) {
                logWarning("Reachability: reading the routing table's changes failed: " + error.message());
                return;
            }
            // Refreshing comes before the next wait is armed; changes arriving in between stay
            // queued on the socket.
            refresh();
            watch();
        });
}

void Reachability::refresh()
{
    const int now = readStatus();
    // Many messages leave the answer as it was, for instance a new route to a local subnet; those
    // post nothing.
    if (now == status)
        return;
    // Stored even during a simulation, so that ending it reveals the current status and not an
    // outdated one.
    status = now;
    if (!simulated)
        NotificationCenter::defaultCenter().post(kChangedNotification, this);
}

} // namespace kit::net
