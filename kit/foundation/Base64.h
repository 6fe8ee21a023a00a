#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kit {

// The bytes in the base64 alphabet with "=" padding, on one line. Thread: any.
std::string base64Encoded(std::span<const std::uint8_t> bytes);

} // namespace kit
