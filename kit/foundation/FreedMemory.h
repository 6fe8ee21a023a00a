#pragma once

// The C library's heap keeps what the process frees for its later allocations, so after a large
// working set is gone (a decoded photo, a canvas with its textures) resident memory would stay
// where its peak was. Thread: any.
namespace kit {

// From now on every large allocation (decoded pictures, pixel buffers, textures) gets a mapping of
// its own, which goes back to the system the moment it is freed. Called once at start.
void mapLargeAllocationsApart();

// Hands the free pages of every heap back to the system: for when a large working set is gone.
void returnFreedMemoryToSystem();

} // namespace kit
