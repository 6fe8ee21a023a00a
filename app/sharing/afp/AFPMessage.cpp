/*
 * Builds and sends one DSI frame from a header and an optional block. For a reply, setReplyResult
 * only stores the result and block, and frameBytes derives the header fields from them. For a
 * server request, setRequestBlock fills the header at once, since frameBytes leaves its error code
 * and length alone when there is no reply.
 */
#include "app/sharing/afp/AFPMessage.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/net/TcpSocket.h"

AFPMessage::AFPMessage(const DSIHeader& header, std::vector<std::uint8_t> payload)
    : mHeader(header)
    , mPayload(std::move(payload))
{
}

void AFPMessage::setRequestBlock(std::optional<std::vector<std::uint8_t>> block)
{
    mHeader.flags = 0;
    mHeader.errorCode = 0;
    mHeader.totalDataLength = block ? static_cast<std::uint32_t>(block->size()) : 0;
    mHeader.reserved = 0;
    mBlock = std::move(block);
}

void AFPMessage::setReplyResult(std::int32_t result, std::optional<std::vector<std::uint8_t>> block)
{
    mHasReply = true;
    mResult = result;
    mBlock = std::move(block);
}

std::vector<std::uint8_t> AFPMessage::frameBytes() const
{
    // Works on a copy, so mHeader keeps the request's own flags and length, and isRequest() and
    // payloadLength() answer the same after the reply was sent.
    DSIHeader header = mHeader;
    header.flags = mHasReply ? 1 : 0;
    header.reserved = 0;
    if (mHasReply) {
        header.errorCode = static_cast<std::uint32_t>(mResult);
        header.totalDataLength = mBlock ? static_cast<std::uint32_t>(mBlock->size()) : 0;
    }
    std::vector<std::uint8_t> frame;
    frame.reserve(DSIHeader::kSize + (mBlock ? mBlock->size() : 0));
    header.appendTo(frame);
    if (mBlock)
        frame.insert(frame.end(), mBlock->begin(), mBlock->end());
    return frame;
}

bool AFPMessage::writeOnStream(kit::net::TcpSocket& socket) const
{
    const auto written = socket.writeAll(frameBytes(), kWriteTimeout);
    if (!written)
        kit::logWarning(kit::format("writeReplyOnStream Error: %@", written.error().message));
    return written.has_value();
}

kit::ByteReader AFPMessage::parameters() const
{
    kit::ByteReader reader(mPayload);
    (void)reader.skip(2);
    return reader;
}
