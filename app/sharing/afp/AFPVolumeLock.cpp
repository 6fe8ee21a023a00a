#include "app/sharing/afp/AFPVolumeLock.h"

void AFPVolumeLock::lock()
{
    mutex.lock();
    if (depth++ == 0)
        owner = std::this_thread::get_id();
}

bool AFPVolumeLock::try_lock()
{
    if (!mutex.try_lock())
        return false;
    if (depth++ == 0)
        owner = std::this_thread::get_id();
    return true;
}

void AFPVolumeLock::unlock()
{
    if (--depth == 0)
        owner = std::thread::id {};
    mutex.unlock();
}

int AFPVolumeLock::releaseAll()
{
    // Only the owner can see itself here; another thread's hold is no business of the caller.
    if (owner.load() != std::this_thread::get_id())
        return 0;
    const int held = depth;
    for (int i = 0; i < held; ++i)
        unlock();
    return held;
}

void AFPVolumeLock::retake(int held)
{
    for (int i = 0; i < held; ++i)
        lock();
}
