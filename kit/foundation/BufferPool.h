#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace kit {

// Byte buffers that work is done with, kept for later work to fill: a fresh buffer is filled with
// zeros first, which for a large frame or picture costs as much as a copy of it.
// Thread: any; locked inside.
class BufferPool final {
public:
    explicit BufferPool(std::size_t mostKept = std::numeric_limits<std::size_t>::max());

    // A kept buffer, or an empty one when none is kept.
    std::vector<std::uint8_t> take();
    // Keeps `buffer` unless `mostKept` are kept already.
    void give(std::vector<std::uint8_t> buffer);

private:
    const std::size_t mostKept;
    std::mutex mutex; // guards kept
    std::vector<std::vector<std::uint8_t>> kept;
};

} // namespace kit
