#include "app/glview/FirstFrameBuffer.h"

#include "kit/foundation/ThreadPool.h"

#include <utility>

void FirstFrameBuffer::prepare(std::size_t bytes)
{
    if (shared)
        return;
    shared = std::make_shared<Shared>();
    kit::globalQueue().dispatch([shared = shared, bytes] {
        // Zero-filled, so every page is faulted in here rather than on the draw thread.
        std::optional<std::vector<std::uint8_t>> made = std::vector<std::uint8_t>(bytes);
        std::lock_guard lock(shared->mutex);
        if (!shared->taken)
            std::swap(shared->made, made);
        // An unwanted buffer goes with `made` at the end of this work, on the worker.
    });
}

std::optional<std::vector<std::uint8_t>> FirstFrameBuffer::take()
{
    if (!shared)
        return std::nullopt;
    std::lock_guard lock(shared->mutex);
    shared->taken = true;
    return std::exchange(shared->made, std::nullopt);
}
