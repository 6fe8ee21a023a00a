#pragma once

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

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
// the longest stretch the main thread was busy with one thing. It also keeps the longest wait less
// the time the main thread spent meanwhile ready but waiting for a processor (the kernel's
// run-queue delay): how long the process itself held the main thread, on a machine busy enough to
// keep a ready thread waiting. Thread: made and read anywhere.
class StallProbe final {
public:
    explicit StallProbe(std::chrono::microseconds period = std::chrono::milliseconds(2))
        : poster([this, period](std::stop_token stop) {
            using Clock = std::chrono::steady_clock;
            while (!stop.stop_requested()) {
                const double queuedBefore = mainThreadQueuedMilliseconds();
                const auto posted = Clock::now();
                kit::dispatchMain([this, posted, queuedBefore] {
                    const auto waited = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    raise(longest, waited);
                    raise(longestHeld, waited - (mainThreadQueuedMilliseconds() - queuedBefore));
                });
                std::this_thread::sleep_for(period);
            }
        })
    {
    }
    double longestMilliseconds() const { return longest.load(); }
    double longestHeldMilliseconds() const { return longestHeld.load(); }

private:
    static void raise(std::atomic<double>& most, double value)
    {
        double seen = most.load();
        while (value > seen && !most.compare_exchange_weak(seen, value)) { }
    }
    // How long the main thread (whose id is the process's) has waited for a processor so far; 0
    // where the system does not say.
    static double mainThreadQueuedMilliseconds()
    {
        const auto id = std::to_string(::getpid());
        std::ifstream schedstat("/proc/" + id + "/task/" + id + "/schedstat");
        std::uint64_t running = 0;
        std::uint64_t queuedNanoseconds = 0;
        schedstat >> running >> queuedNanoseconds;
        return static_cast<double>(queuedNanoseconds) / 1e6;
    }

    std::atomic<double> longest { 0 };
    std::atomic<double> longestHeld { 0 };
    std::jthread poster;
};

} // namespace bench
