#pragma once

#include "app/sharing/afp/AFPWire.h"
#include "kit/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kit::net {
class TcpSocket;
}

// One DSI frame. A received request becomes the reply when its handler sets the result and the
// reply data; the server's own requests (tickle, attention) carry their payload as the block.
// Thread: one owner at a time (the connection's thread, then a session's thread); no lock.
class AFPMessage final {
public:
    AFPMessage(const DSIHeader& header, std::vector<std::uint8_t> payload);

    const DSIHeader& header() const { return mHeader; }
    bool isRequest() const { return mHeader.flags == 0; }
    std::uint8_t dsiCommand() const { return mHeader.command; }
    // Payload byte 0, or 0 without payload.
    std::uint8_t afpCommand() const { return mPayload.empty() ? 0 : mPayload[0]; }
    std::uint32_t payloadLength() const { return mHeader.totalDataLength; }
    std::span<const std::uint8_t> payload() const { return mPayload; }
    // A reader over the payload after the command byte and the pad (or flag) byte.
    kit::ByteReader parameters() const;

    bool hasReply() const { return mHasReply; }
    std::int32_t result() const { return mResult; }
    const std::optional<std::vector<std::uint8_t>>& block() const { return mBlock; }

    // Makes the message a server request carrying `block`.
    void setRequestBlock(std::optional<std::vector<std::uint8_t>> block);
    // Called once by the handler that answers the request.
    void setReplyResult(std::int32_t result, std::optional<std::vector<std::uint8_t>> block = std::nullopt);

    // The whole frame as it goes on the wire.
    std::vector<std::uint8_t> frameBytes() const;
    // Writes the frame; false when the socket failed or had no room for `kWriteTimeout` seconds.
    [[nodiscard]] bool writeOnStream(kit::net::TcpSocket& socket) const;

    // A slow client holds the writing thread at most this long per frame; then the write fails.
    static constexpr double kWriteTimeout = 30;

private:
    DSIHeader mHeader;
    std::vector<std::uint8_t> mPayload;
    bool mHasReply = false;
    std::int32_t mResult = 0;
    std::optional<std::vector<std::uint8_t>> mBlock;
};
