#include "kit/foundation/FreedMemory.h"

#include <malloc.h>

namespace kit {

namespace {

    // Large enough that the many small and mid-sized buffers of views and text stay in the heap, small
    // enough that every picture worth mentioning is mapped apart. Setting it also stops glibc from
    // raising the threshold after each large free, which would put the next photo into the heap.
    constexpr int kLargeAllocationBytes = 1 << 20;

} // namespace

void mapLargeAllocationsApart()
{
    ::mallopt(M_MMAP_THRESHOLD, kLargeAllocationBytes);
}

void returnFreedMemoryToSystem()
{
    ::malloc_trim(0);
}

} // namespace kit
