#pragma once

#include "kit/graphics/Image.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit {

// Copies of pictures resampled onto the device pixels they are drawn on. A picture drawn the same
// way frame after frame (an icon an animation moves, the thumbnails of a list) is filtered once and
// then copied pixel for pixel, at a fraction of the cost of filtering it at every draw. A placement's
// copy is kept the second time in a row it is asked for, so a picture whose drawn size changes every
// frame (a zoom) keeps none. Every draw goes through a copy, kept or not: filtered straight onto the
// surface, a picture can come out a shade apart, and it would change when its copy is kept. A copy
// lives no longer than its picture's pixels, and the copies share a budget of memory, the least
// recently drawn going first.
// Thread: any; locked inside.
class ImageRenditions final {
public:
    static constexpr std::size_t kBudgetBytes = 16u << 20;
    static constexpr std::int64_t kLargestCopyPixels = 512 * 512;
    // Pictures asked for once and gone are forgotten when this many are known.
    static constexpr std::size_t kEntriesBeforeSweep = 1024;

    // How a picture lies on the device pixels: its pixels scaled along the axes, its top left corner
    // `offsetX`, `offsetY` (each in [0, 1)) into the device pixel where it starts; repeated as a
    // pattern's tile, or once.
    struct Placement {
        double scaleX = 1;
        double scaleY = 1;
        double offsetX = 0;
        double offsetY = 0;
        bool repeats = false;
        bool operator==(const Placement&) const = default;
    };

    static ImageRenditions& shared();

    // What drawing `image` at `placement` over transparent pixels gives, from the pixel where it
    // starts: drawn pixel for pixel from there, it covers what drawing the picture itself would. A
    // tile's copy is one tile, repeated as the tile is. None for a tile whose scaled size is not
    // whole pixels and for a copy larger than kLargestCopyPixels. Kept when the last ask for the
    // same pixels was for the same placement.
    std::optional<Image> at(const Image& image, const Placement& placement);
    // The memory the copies of pictures still alive hold; the others' is let go now.
    std::size_t bytesHeld();

private:
    struct Entry {
        std::weak_ptr<const std::vector<std::uint8_t>> source;
        std::optional<Placement> asked;
        std::optional<Image> copy;
        std::uint64_t lastUse = 0;
    };

    // Forgets the entries whose pictures went, then the least recently drawn copies until the
    // budget holds.
    void trim();
    void dropCopy(Entry& entry);

    mutable std::mutex mutex;
    std::unordered_map<const void*, Entry> entries; // by the address of the picture's pixels
    std::size_t held = 0;
    std::size_t sweepAt = kEntriesBeforeSweep;
    std::uint64_t uses = 0;
};

} // namespace kit
