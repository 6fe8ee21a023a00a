/*
 * Appends non-null addresses to a fixed array of ten; the pair form is two single pushes, so
 * either may be skipped alone.
 */
#include "app/model/TemporaryVectorArray.h"

#include "kit/foundation/Log.h"

void TemporaryVectorArray::push(Vector3f* vector)
{
    if (!vector)
        return;
    KIT_ASSERT(count < kCapacity); // objects list at most 8 points between clears
    buffer[static_cast<std::size_t>(count)] = vector;
    ++count;
}

void TemporaryVectorArray::push(Vector3f* first, Vector3f* second)
{
    push(first);
    push(second);
}
