#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The two frame-sized buffers a surface's first presented frame needs, its read-back and its image,
// made on a worker of the global queue while the draw thread sets up and loads. New buffers of
// width × height × 4 bytes are touched page by page at their first write: made on the draw thread
// at the first frame, those page faults were a tenth of the time from a tap to the editor shown.
// What the worker has not finished when the frame asks, the frame makes itself, as every frame did
// before; buffers the worker finishes after that are freed on the worker, unused.
// Thread: `prepare` and `take` on the draw thread; the worker hands its buffers over through a
// shared state guarded by its mutex.
class FirstFrameBuffers final {
public:
    struct Buffers {
        std::vector<std::uint8_t> readBack;
        std::vector<std::uint8_t> image;
    };

    // Starts making two buffers of `bytes` each; a later call does nothing.
    void prepare(std::size_t bytes);
    // The buffers when the worker has finished them, once; from then on none are wanted.
    std::optional<Buffers> take();

private:
    struct Shared {
        std::mutex mutex;
        std::optional<Buffers> made; // guarded by mutex
        bool taken = false; // guarded by mutex
    };
    std::shared_ptr<Shared> shared;
};
