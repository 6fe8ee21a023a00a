#pragma once

#include <atomic>
#include <mutex>
#include <thread>

// A volume's recursive lock that knows how deep its owner holds it, so that a session about to
// wait for another thread (the catalogue's answer) can give it up whole and take it back after:
// the volume's other sessions go on meanwhile. A Lockable, held through std::unique_lock.
// Thread: any; the depth is changed only by the thread that holds the lock.
class AFPVolumeLock final {
public:
    void lock();
    bool try_lock();
    void unlock();

    // Gives up every hold the calling thread has; returns how many, 0 when it held none.
    int releaseAll();
    // Takes back `depth` holds given up by `releaseAll`.
    void retake(int depth);

private:
    std::recursive_mutex mutex;
    std::atomic<std::thread::id> owner; // the holding thread; none while free
    int depth = 0; // guarded by `mutex`
};
