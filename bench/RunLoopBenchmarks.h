#pragma once

#include "kit/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace bench {

// Runs the benchmarks named on the command line on a worker thread, as canvases draw, while the
// calling thread turns the main run loop to serve the hops they post to it. Returns once every
// benchmark ran and the worker has been joined. `reporter`, when given, replaces the console's.
// Thread: main, after benchmark::Initialize.
inline void runBesideMainRunLoop(benchmark::BenchmarkReporter* reporter = nullptr)
{
    std::atomic<bool> finished { false };
    std::jthread runner([&] {
        if (reporter)
            benchmark::RunSpecifiedBenchmarks(reporter);
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        finished = true;
        kit::RunLoop::main().wakeUp();
    });
    kit::RunLoop::main().runUntil([&] { return finished.load(); });
}

} // namespace bench
