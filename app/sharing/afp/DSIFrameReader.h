#pragma once

#include "app/sharing/afp/AFPMessage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Assembles DSI frames from a byte stream that arrives in arbitrary pieces. A frame whose
// announced payload passes `maxPayload` is refused before any buffer is taken: the stream is
// then unusable and the connection closes.
// Thread: the connection's thread.
class DSIFrameReader final {
public:
    using FrameHandler = std::function<void(std::shared_ptr<AFPMessage>)>;

    // The parameter bytes a request may carry besides its data: far above the largest AFP
    // parameter block, so only a frame no client sends is refused.
    static constexpr std::uint32_t kParameterMargin = 4096;

    explicit DSIFrameReader(std::uint32_t maxPayload);

    // Takes the next bytes; every frame they complete goes to `onFrame` in order. False when a
    // frame was refused; the reader then takes nothing more.
    [[nodiscard]] bool read(std::span<const std::uint8_t> bytes, const FrameHandler& onFrame);
    // Whether a frame has begun and is not complete yet.
    bool midFrame() const { return mHeaderReady || mReceivedLength > 0; }

private:
    void finishFrame(const FrameHandler& onFrame);

    const std::uint32_t maxPayload;
    std::array<std::uint8_t, DSIHeader::kSize> mReceivedHeader {};
    DSIHeader header;
    bool mHeaderReady = false;
    std::size_t mReceivedLength = 0;
    std::vector<std::uint8_t> mReceivedPayload;
    bool refused = false;
};
