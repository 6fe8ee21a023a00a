#pragma once

#include <cstdlib>

namespace fuzz {

// Stops the run on a broken round-trip promise: the fuzzer reports an abort as a crash and keeps
// the input. Thread: any.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace fuzz
