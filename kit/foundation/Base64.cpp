/*
 * Encodes bytes as base64 by packing up to three at a time into a 24-bit group and reading it out
 * six bits at a time.
 */
#include "kit/foundation/Base64.h"

#include <algorithm>

namespace kit {

std::string base64Encoded(std::span<const std::uint8_t> bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three gives four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = std::uint32_t { bytes[at] } << 16;
        if (count > 1)
            group |= std::uint32_t { bytes[at + 1] } << 8;
        if (count > 2)
            group |= bytes[at + 2];
        // `count` bytes fill `count + 1` characters and the rest is padding: the single byte 0x4D
        // gives "TQ==".
        for (std::size_t i = 0; i < 4; ++i)
            out += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
    return out;
}

} // namespace kit
