#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// A speed claim against an outside program measured in the same run: the summed mean real time
// of `ours` over that of `baseline` should stay at or below `target`.
struct RatioClaim {
    const char* title;
    std::vector<std::string> ours;
    std::vector<std::string> baseline;
    double target = 1;
};

// A speed claim in plain time: the mean real time of `name` should stay at or below `seconds`.
struct TimeClaim {
    const char* title;
    std::string name;
    double seconds = 0;
};

// Google Benchmark's console table, also keeping each benchmark's mean real time in seconds.
class TimeRecordingReporter final : public benchmark::ConsoleReporter {
public:
    TimeRecordingReporter()
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The summed times, or a negative number when one of them did not run.
    double total(const std::vector<std::string>& names) const
    {
        double sum = 0;
        for (const auto& name : names) {
            const auto found = seconds.find(name);
            if (found == seconds.end())
                return -1;
            sum += found->second;
        }
        return sum;
    }

private:
    std::map<std::string, double> seconds;
};

// One line per claim with its ratio; a missed target is reported, not failed, since a shared
// machine's timings vary.
inline void printRatios(const TimeRecordingReporter& reporter, std::span<const RatioClaim> claims)
{
    for (const auto& claim : claims) {
        const double ours = reporter.total(claim.ours);
        const double baseline = reporter.total(claim.baseline);
        if (ours <= 0 || baseline <= 0) {
            std::printf("%s: not measured in this run\n", claim.title);
            continue;
        }
        const double ratio = ours / baseline;
        std::printf("%s: %.2f x (target <= %.2f x: %s)\n", claim.title, ratio, claim.target,
            ratio <= claim.target ? "met" : "MISSED");
    }
}

// One line per claim with its time, reported like the ratios.
inline void printTimes(const TimeRecordingReporter& reporter, std::span<const TimeClaim> claims)
{
    for (const auto& claim : claims) {
        const double seconds = reporter.total({ claim.name });
        if (seconds <= 0) {
            std::printf("%s: not measured in this run\n", claim.title);
            continue;
        }
        std::printf("%s: %.0f ms (target <= %.0f ms: %s)\n", claim.title, 1000 * seconds, 1000 * claim.seconds,
            seconds <= claim.seconds ? "met" : "MISSED");
    }
}

// Runs the benchmarks the command line selects, then prints one line per claim with its time or
// ratio. Returns non-zero only when a benchmark could not run.
inline int runWithClaims(
    int argc, char** argv, std::span<const RatioClaim> ratios, std::span<const TimeClaim> times = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTimes(reporter, times);
    printRatios(reporter, ratios);
    return 0;
}

inline int runWithRatios(int argc, char** argv, std::span<const RatioClaim> claims)
{
    return runWithClaims(argc, argv, claims);
}

} // namespace bench
