#pragma once

#include <cstdint>
#include <vector>

namespace kit {

// Blurs an 8-bit alpha plane in place with three box passes each way, which approach a Gaussian of
// standard deviation `sigma` pixels. Linear in the pixel count whatever the radius; `scratch` is
// grown as needed and reused by the caller between calls.
// Thread: any.
void blurAlpha(std::uint8_t* alpha, int width, int height, int stride, double sigma, std::vector<std::uint8_t>& scratch);

} // namespace kit
