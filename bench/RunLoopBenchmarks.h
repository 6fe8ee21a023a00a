#pragma once

#include "kit/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace bench {

// Runs the benchmarks named on the command line on a worker thread, as canvases draw, while the
// calling thread turns the main run loop to serve the hops they post to it. Returns once every
// benchmark ran and the worker has been joined. Thread: main, after benchmark::Initialize.
inline void runBesideMainRunLoop()
{
    std::atomic<bool> finished { false };
    std::jthread runner([&] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        finished = true;
        kit::RunLoop::main().wakeUp();
    });
    kit::RunLoop::main().runUntil([&] { return finished.load(); });
}

} // namespace bench
