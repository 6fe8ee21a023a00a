#include "kit/foundation/FreedMemory.h"

#include <malloc.h>

namespace kit {

namespace {

    // Large enough that the many small and mid-sized buffers of views and text stay in the heap, small
    // enough that every picture worth mentioning is mapped apart. Setting it also stops glibc from
    // raising the threshold after each large free, which would put the next photo into the heap.
    constexpr int kLargeAllocationBytes = 1 << 20;

    // One heap for all threads. The threads that allocate at the same time (a draw thread with the
    // driver's workers, a decoder) mostly take small blocks from the per-thread caches in front of
    // the heap and their pictures from mappings of their own, so they seldom wait for its lock.
    constexpr int kHeaps = 1;

} // namespace

void mapLargeAllocationsApart()
{
    ::mallopt(M_MMAP_THRESHOLD, kLargeAllocationBytes);
}

void shareHeapAcrossThreads()
{
    ::mallopt(M_ARENA_MAX, kHeaps);
}

void returnFreedMemoryToSystem()
{
    ::malloc_trim(0);
}

} // namespace kit
