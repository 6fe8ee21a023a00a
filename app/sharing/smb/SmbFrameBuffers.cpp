/*
 * Keeps used buffers as a stack under one lock; a taken buffer still has its old size and
 * contents.
 */
#include "app/sharing/smb/SmbFrameBuffers.h"

std::vector<std::uint8_t> SmbFrameBuffers::take()
{
    std::lock_guard lock(mutex);
    if (kept.empty())
        return {};
    auto buffer = std::move(kept.back());
    kept.pop_back();
    return buffer;
}

void SmbFrameBuffers::give(std::vector<std::uint8_t> buffer)
{
    std::lock_guard lock(mutex);
    if (kept.size() < kMostKept)
        kept.push_back(std::move(buffer));
}
