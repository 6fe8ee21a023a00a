#pragma once

#include <cstdint>

namespace test {

// Whether every byte the end of a TCP connection on 127.0.0.1 at `senderPort` sent has reached the
// end at `receiverPort` and was read from there by its owner: the kernel holds none of it, neither
// unacknowledged at the sender nor unread at the receiver. A test waits for it to know that a socket
// read ahead what its peer sent, before its owner asked for it. False while either end is not found.
[[nodiscard]] bool readByPeer(std::uint16_t senderPort, std::uint16_t receiverPort);

} // namespace test
