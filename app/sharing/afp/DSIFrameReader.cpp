/*
 * Rebuilds frames with a two-stage state machine: collect the fixed-size header, then the payload
 * it announces, then hand both over as one message and start again. One counter serves both
 * stages, so it must return to zero at each change of stage.
 */
#include "app/sharing/afp/DSIFrameReader.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <algorithm>

DSIFrameReader::DSIFrameReader(std::uint32_t maxPayload)
    : maxPayload(maxPayload)
{
}

bool DSIFrameReader::read(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame)
{
    while (!refused && !bytes.empty()) {
        // With an 8-byte payload, pieces of 10 and 30 bytes go like this: 10 header bytes, then 6
        // more, 8 of payload, and 16 that form the next header.
        if (!mHeaderReady) {
            const std::size_t count = std::min(bytes.size(), DSIHeader::kSize - mReceivedLength);
            std::copy_n(bytes.begin(), count, mReceivedHeader.begin() + static_cast<std::ptrdiff_t>(mReceivedLength));
            mReceivedLength += count;
            bytes = bytes.subspan(count);
            if (mReceivedLength < DSIHeader::kSize)
                continue;
            header = DSIHeader::read(mReceivedHeader);
            mReceivedLength = 0;
            if (header.totalDataLength > maxPayload) {
                kit::logWarning(kit::format("DSI frame of %u bytes refused", header.totalDataLength));
                refused = true;
                break;
            }
            // An empty frame must finish here, because the payload stage runs only when another
            // byte arrives.
            if (header.totalDataLength == 0) {
                finishFrame(onFrame);
                continue;
            }
            mHeaderReady = true;
            mReceivedPayload.assign(header.totalDataLength, 0);
            continue;
        }
        const std::size_t count = std::min(bytes.size(), header.totalDataLength - mReceivedLength);
        std::copy_n(bytes.begin(), count, mReceivedPayload.begin() + static_cast<std::ptrdiff_t>(mReceivedLength));
        mReceivedLength += count;
        bytes = bytes.subspan(count);
        if (mReceivedLength == header.totalDataLength)
            finishFrame(onFrame);
    }
    return !refused;
}

void DSIFrameReader::finishFrame(const FrameHandler& onFrame)
{
    auto message = std::make_shared<AFPMessage>(header, std::exchange(mReceivedPayload, {}));
    // The state is reset before the handler runs, so `midFrame` is already false inside it.
    mHeaderReady = false;
    mReceivedLength = 0;
    onFrame(std::move(message));
}
