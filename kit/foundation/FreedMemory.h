#pragma once

// The C library's heap keeps what the process frees for its later allocations, so after a large
// working set is gone (a decoded photo, a canvas with its textures) resident memory would stay
// where its peak was. Thread: any.
namespace kit {

// From now on every large allocation (decoded pictures, pixel buffers, textures) gets a mapping of
// its own, which goes back to the system the moment it is freed. Called once at start.
void mapLargeAllocationsApart();

// From now on threads share the process's heap instead of making one each. A heap outlives its
// thread, and what a thread's work left allocated in it (a driver's or a font library's caches)
// keeps pages of it resident, so every heap of the threads an open project ran (its draw thread,
// the driver's workers, decoders) would stay behind with pages of its own. Called once at the
// process's start, before any thread is made (the font library starts threads of its own): a
// thread that has allocated keeps its heap.
void shareHeapAcrossThreads();

// Hands the free pages of every heap back to the system: for when a large working set is gone.
void returnFreedMemoryToSystem();

} // namespace kit
