/*
 * Compresses a buffer block by block on up to eight threads and joins the results in input order.
 * deflateInParallel lets the threads draw block numbers from one shared counter, and each block
 * writes to its own Block slot, so the counter and the failure flag are what the threads change
 * together. Once the threads have joined, the bytes are appended and the CRCs combined.
 */
#include "app/library/ParallelDeflate.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <zlib.h>

namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kWindowBytes = 32 * 1024;
constexpr unsigned kMostThreads = 8;

struct Block {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0;
    bool done = false;
};

bool deflateBlock(std::span<const std::uint8_t> input, std::size_t offset, bool last, Block& block)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const auto data = input.subspan(offset, std::min(kBlockBytes, input.size() - offset));
    bool ok = true;
    if (offset > 0) {
        const auto window = input.subspan(offset - std::min(offset, kWindowBytes), std::min(offset, kWindowBytes));
        ok = deflateSetDictionary(&stream, window.data(), static_cast<uInt>(window.size())) == Z_OK;
    }
    // Room for the block plus the sync marker a non-final block ends with.
    block.bytes.resize(deflateBound(&stream, data.size()) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = block.bytes.data();
    stream.avail_out = static_cast<uInt>(block.bytes.size());
    const int result = ok ? deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    // A final block must report the end of the stream, a sync-flushed one plain success; input
    // left over means the output buffer did not take the whole block.
    ok = (last ? result == Z_STREAM_END : result == Z_OK) && stream.avail_in == 0;
    block.bytes.resize(stream.total_out);
    block.crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    deflateEnd(&stream);
    return ok;
}

} // namespace

bool deflateInParallel(std::span<const std::uint8_t> input, DeflatedData& output)
{
    // Rounded up: 600 KiB gives three blocks of 256, 256 and 88 KiB. Empty input still gets one
    // block, which writes the end of the stream.
    const std::size_t count = std::max<std::size_t>(1, (input.size() + kBlockBytes - 1) / kBlockBytes);
    std::vector<Block> blocks(count);
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto work = [&] {
        for (std::size_t index = next++; index < count && !failed; index = next++) {
            if (!deflateBlock(input, index * kBlockBytes, index + 1 == count, blocks[index]))
                failed = true;
        }
    };
    {
        // The calling thread works too, so three blocks on eight cores start two helpers. An
        // unknown core count reads as 0 and is clamped to 1. Leaving this scope joins the helpers
        // before the results are read.
        const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(
                                     count, std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads)))
            - 1;
        std::vector<std::jthread> threads;
        for (unsigned helper = 0; helper < helpers; ++helper)
            threads.emplace_back(work);
        work();
    }
    if (failed)
        return false;
    output.bytes.clear();
    output.crc = 0;
    for (std::size_t index = 0; index < count; ++index) {
        output.bytes.insert(output.bytes.end(), blocks[index].bytes.begin(), blocks[index].bytes.end());
        const auto length = std::min(kBlockBytes, input.size() - index * kBlockBytes);
        output.crc
            = static_cast<std::uint32_t>(crc32_combine(output.crc, blocks[index].crc, static_cast<z_off_t>(length)));
    }
    return true;
}
