#pragma once

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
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

// Posts a probe to the main thread every `period` and keeps the longest time one waited there:
// the longest stretch the main thread was busy with one thing. Thread: made and read anywhere.
class StallProbe final {
public:
    explicit StallProbe(std::chrono::microseconds period = std::chrono::milliseconds(2))
        : poster([this, period](std::stop_token stop) {
            using Clock = std::chrono::steady_clock;
            while (!stop.stop_requested()) {
                const auto posted = Clock::now();
                kit::dispatchMain([this, posted] {
                    const auto waited = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    double seen = longest.load();
                    while (waited > seen && !longest.compare_exchange_weak(seen, waited)) { }
                });
                std::this_thread::sleep_for(period);
            }
        })
    {
    }
    double longestMilliseconds() const { return longest.load(); }

private:
    std::atomic<double> longest { 0 };
    std::jthread poster;
};

} // namespace bench
