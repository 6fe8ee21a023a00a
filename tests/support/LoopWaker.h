#pragma once

// Keeps a waiting run of the main loop looking at its predicate while it lives. A wait on what
// only another process changes (a file it writes) is woken by nothing on this process's loop, and
// would otherwise sit out its whole limit before it looked again.
#include "kit/foundation/RunLoop.h"

#include <chrono>
#include <stop_token>
#include <thread>

namespace test {

class LoopWaker final {
public:
    LoopWaker()
        : thread([](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                kit::RunLoop::main().wakeUp();
            }
        })
    {
    }

private:
    std::jthread thread;
};

} // namespace test
