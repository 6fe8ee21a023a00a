#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// Frame buffers a connection is done with, kept for the next frames to be read into. A write's
// frame goes to the disk thread and is let go there; a fresh buffer for every frame would be
// filled with zeros before each read, which costs the connection's thread as much as a copy of
// the data, and on memory another core just read.
// Thread: any; locked inside.
class SmbFrameBuffers final {
public:
    // A kept buffer, or an empty one when none is kept.
    std::vector<std::uint8_t> take();
    // Keeps `buffer` unless enough are kept already.
    void give(std::vector<std::uint8_t> buffer);

private:
    // As many as the writes of a few connections in flight at once; the rest are let go.
    static constexpr std::size_t kMostKept = 16;

    std::mutex mutex; // guards kept
    std::vector<std::vector<std::uint8_t>> kept;
};
