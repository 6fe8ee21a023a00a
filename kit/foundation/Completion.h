#pragma once

#include <condition_variable>
#include <mutex>

namespace kit {

// A one-shot flag that one thread raises and others wait for: the way a thread waits for work it
// handed to another thread.
//
// Waiting on the main thread does not block it: the main run loop keeps serving posted work and
// timers until the flag is raised. So the thread being waited for may itself hop to the main
// thread (dispatchMainSync) while the main thread waits for it, without deadlock. The drawing
// thread of a canvas and the compositor rely on this. Waiting on any other thread blocks it.
//
// Thread: any. The flag is raised once and stays raised.
class Completion final {
public:
    void signal();
    bool isSignalled() const;

    void wait();
    // False when `seconds` of real time passed first.
    [[nodiscard]] bool waitFor(double seconds);

private:
    mutable std::mutex mutex; // guards signalled
    std::condition_variable raised;
    bool signalled = false;
};

} // namespace kit
