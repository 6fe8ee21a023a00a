#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// The MD5 digest as 32 lowercase hexadecimal digits. For checksums and stored digests, not for
// security. Thread: any.
std::string md5Hex(std::string_view text);
std::string md5Hex(std::span<const std::uint8_t> bytes);

} // namespace kit
