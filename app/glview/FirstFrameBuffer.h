#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The frame-sized buffer a surface's first presented frame is read back into, made on a worker of
// the global queue while the draw thread sets up and loads. A new buffer of width × height × 4
// bytes is touched page by page at its first write: made on the draw thread at the first frame,
// those page faults were a tenth of the time from a tap to the editor shown. If the worker has not
// finished when the frame asks, the frame makes its own, as every frame did before; a buffer the
// worker finishes after that is freed on the worker, unused.
// Thread: `prepare` and `take` on the draw thread; the worker hands its buffer over through a
// shared state guarded by its mutex.
class FirstFrameBuffer final {
public:
    // Starts making a buffer of `bytes`; a later call does nothing.
    void prepare(std::size_t bytes);
    // The buffer when the worker has finished it, once; from then on none is wanted.
    std::optional<std::vector<std::uint8_t>> take();

private:
    struct Shared {
        std::mutex mutex;
        std::optional<std::vector<std::uint8_t>> made; // guarded by mutex
        bool taken = false; // guarded by mutex
    };
    std::shared_ptr<Shared> shared;
};
