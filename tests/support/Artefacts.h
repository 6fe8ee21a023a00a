#pragma once

#include <cstdint>
#include <vector>

namespace test {

// Keeps a picture for people to look at, under the given file name, next to the build's resources
// (or in the system's temporary folder when run outside CTest).
void keepArtefact(const std::vector<std::uint8_t>& png, const char* name);

} // namespace test
