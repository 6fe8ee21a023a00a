#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class AFPDirectory;
class AFPFile;
class AFPVolume;

// The AFP parameter blocks of files, folders and volumes, as the file, fork and volume commands
// reply them: the fields of the bitmap's bits in bit order, big-endian, then the name.
// Thread: session threads, with the volume's lock held.

// Bitmaps the server fills or sets.
constexpr std::uint16_t allFileBits = 0xEF3F;
constexpr std::uint16_t allDirectoryBits = 0xBF3F;
constexpr std::uint16_t allCommonBits = 0xA13F;
constexpr std::uint16_t allVolumeBits = 0x0FFF;

// Appends the block (padded to an even length) for a bitmap within allFileBits/allDirectoryBits.
// `dataForkLength`, when given, is the data fork's length in place of the file's (a fork's own view).
void fillParameters(std::uint16_t bitmap, std::vector<std::uint8_t>& out, AFPFile& file,
    std::optional<std::uint64_t> dataForkLength = std::nullopt);
void fillParameters(std::uint16_t bitmap, std::vector<std::uint8_t>& out, AFPDirectory& directory);
// The bitmap and the volume's block, for a bitmap within allVolumeBits.
std::vector<std::uint8_t> volumeParameters(std::uint16_t bitmap, AFPVolume& volume);
