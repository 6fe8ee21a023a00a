// Image files from outside: any bytes must decode or fail cleanly, within the limits.
#include "kit/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Tight limits keep each run fast; the refusal paths are what matter here.
    const kit::ImageDecodeLimits limits { .maxSide = 2048, .maxPixels = 1 << 20, .maxFileBytes = 1 << 22 };
    const auto image = kit::Image::decode(std::span(data, size), limits);
    if (image)
        static_cast<void>(image->upright());
    return 0;
}
