#pragma once

#include "kit/foundation/Dispatch.h"

#include <memory>

namespace kit {

// Any thread: a reference to `held` for work that runs, and may end, on another thread. Its copies
// share one hold on `held`, which the last of them to go lets go on the main thread (see
// `releaseOnMain`), wherever that copy ends: work that outlives every other owner of a main-thread
// object never destroys it.
template <typename T> std::shared_ptr<T> releasedOnMain(std::shared_ptr<T> held)
{
    T* const object = held.get();
    return std::shared_ptr<T>(object, [held = std::move(held)](T*) mutable { releaseOnMain(std::move(held)); });
}

} // namespace kit
