#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Raw deflate (no zlib header) of a whole buffer at zlib's default level, compressed in blocks of
// fixed size on several threads. Each block is primed with the 32 KiB before it, so matches reach
// back across block borders as in one stream, and every block but the last ends on a byte
// boundary without the final-block bit, so the blocks joined are one valid deflate stream. The
// output depends only on the input, never on the number of threads.
// Thread: any; the worker threads are joined before it returns.
struct DeflatedData {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0; // CRC-32 of the input
};

[[nodiscard]] bool deflateInParallel(std::span<const std::uint8_t> input, DeflatedData& output);
