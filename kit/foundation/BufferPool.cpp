/*
 * Keeps used buffers in a locked stack, so the last one given is the first taken.
 */
#include "kit/foundation/BufferPool.h"

namespace kit {

BufferPool::BufferPool(std::size_t mostKept)
    : mostKept(mostKept)
{
}

std::vector<std::uint8_t> BufferPool::take()
{
    std::lock_guard lock(mutex);
    if (kept.empty())
        return {};
    // The buffer keeps its old size and contents; the caller must overwrite them.
    auto buffer = std::move(kept.back());
    kept.pop_back();
    return buffer;
}

void BufferPool::give(std::vector<std::uint8_t> buffer)
{
    std::lock_guard lock(mutex);
    if (kept.size() < mostKept)
        kept.push_back(std::move(buffer));
}

} // namespace kit
