/*
 * Looks a loopback connection up twice in the kernel's TCP table, once from each end, and reports
 * it as read when neither the sender's nor the receiver's queue holds a byte. The lookups are
 * separate passes over the table, so the sender should have finished writing before the question
 * is asked.
 */
#include "tests/support/net/LoopbackQueues.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace test {

namespace {

    // The kernel's queues of one end of a connection, as /proc/net/tcp shows them.
    struct Queues {
        unsigned long unacknowledged = 0;
        unsigned long unread = 0;
    };

    // "0100007F:1F90" is 127.0.0.1, port 8080.
    std::optional<std::uint16_t> loopbackPort(const std::string& address)
    {
        if (!address.starts_with("0100007F:"))
            return std::nullopt;
        return static_cast<std::uint16_t>(std::stoul(address.substr(9), nullptr, 16));
    }

    std::optional<Queues> queuesOf(std::uint16_t localPort, std::uint16_t remotePort)
    {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line); // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot;
            std::string local;
            std::string remote;
            std::string state;
            std::string queues;
            fields >> slot >> local >> remote >> state >> queues;
            const auto colon = queues.find(':');
            if (loopbackPort(local) != localPort || loopbackPort(remote) != remotePort || colon == std::string::npos)
                continue;
            // The field is send queue, colon, receive queue, in hexadecimal: 00000000:0000001A
            // means nothing unacknowledged and 26 bytes unread.
            return Queues { std::stoul(queues.substr(0, colon), nullptr, 16),
                std::stoul(queues.substr(colon + 1), nullptr, 16) };
        }
        return std::nullopt;
    }

} // namespace

bool readByPeer(std::uint16_t senderPort, std::uint16_t receiverPort)
{
    // Each end has its own row with its own port as the local one, hence the swapped ports in the
    // second lookup.
    const auto sender = queuesOf(senderPort, receiverPort);
    const auto receiver = queuesOf(receiverPort, senderPort);
    return sender && receiver && sender->unacknowledged == 0 && receiver->unread == 0;
}

} // namespace test
