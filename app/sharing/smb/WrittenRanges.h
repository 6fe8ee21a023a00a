#pragma once

#include <cstdint>
#include <map>

// The bytes a computer wrote into a file through one open, as ranges merged where they meet: whether
// every byte from the file's start up to an end came. A computer scattering its writes past
// `kMostRanges` separate ranges is no longer followed, and its writes are never taken as whole.
// Thread: the SMB server's.
class WrittenRanges final {
public:
    void add(std::uint64_t offset, std::uint64_t length);
    // The file was cut to `length`: what lay past it is gone.
    void cut(std::uint64_t length);
    // Whether every byte before `end` was written.
    bool coversUpTo(std::uint64_t end) const;

private:
    static constexpr std::size_t kMostRanges = 4096;

    std::map<std::uint64_t, std::uint64_t> ranges; // start to end (past the last byte), apart
    bool scattered = false;
};
