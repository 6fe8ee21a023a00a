#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/SerialQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Replaces one catalogue file atomically: at once on the calling thread, or later on a queue of
// its own, so that the disk's wait (a flush per write) stays off the main thread. Writes land in
// the order they were asked, whichever way: bytes asked before the bytes last written are
// dropped, so an older write still queued never replaces a newer one. The destructor writes what
// is still queued. A failed write is logged and answered; the file is then the previous one.
// Thread: any; locked inside. Asks come from the catalogue's owner thread.
class CatalogueFileWriter final {
public:
    using Written = std::function<void(const kit::Expected<void>& result)>;

    explicit CatalogueFileWriter(std::string path);
    CatalogueFileWriter(const CatalogueFileWriter&) = delete;
    CatalogueFileWriter& operator=(const CatalogueFileWriter&) = delete;

    [[nodiscard]] kit::Expected<void> write(std::string_view bytes);
    // `written` is called on the main thread once the bytes are on disk or were overtaken by newer
    // ones (a success).
    void writeLater(std::string bytes, Written written);

private:
    // The file and the number of the bytes it holds; one write at a time.
    struct Gate {
        kit::Expected<void> write(const std::string& path, std::string_view bytes, std::uint64_t number);

        std::mutex mutex; // guards the file and `newest`
        std::uint64_t newest = 0;
    };

    const std::string path;
    std::atomic<std::uint64_t> asked = 0;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    kit::SerialQueue queue { "catalogue" }; // last: runs what is queued before the rest goes
};
