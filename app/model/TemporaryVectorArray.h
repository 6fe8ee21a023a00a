#pragma once

#include "app/model/Vector3f.h"

#include <array>
#include <cstdint>

// Up to ten addresses of vectors that a drawing object owns, in the order they were added: how an
// object hands its points to a drag handle or to the canvas's snapping. A value that owns nothing:
// the addresses point into the object that made the list and are valid while it lives. Readers
// walk `buffer` from 0 to `count` - 1. Thread: that of the object it lists.
struct TemporaryVectorArray {
    static constexpr std::int32_t kCapacity = 10;

    void clear() { count = 0; }
    // A null address is skipped.
    void push(Vector3f* vector);
    void push(Vector3f* first, Vector3f* second);

    std::array<Vector3f*, kCapacity> buffer {};
    std::int32_t count = 0;
};
