#pragma once

#include <array>
#include <cstdint>
#include <string>

// A random (version 4) UUID from OpenSSL's random bytes, and its text form. Thread: any.
std::array<std::uint8_t, 16> randomUUIDBytes();
std::string randomUUIDText();
