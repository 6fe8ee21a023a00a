// Resident memory of the whole application on the test host: idle in the file manager, with the
// project of a 12-megapixel photo and 200 dimension lines open in the editor, and back in the file
// manager after closing it, over three cycles. Targets: with the project open under 200 MB (its
// photo alone decodes to 48 MB); after closing at most the idle figure + 10 %, in every cycle.
// What stays after closing is split into the libraries the editor mapped that are still resident
// (the GL driver's code) and the rest (heap, stacks, the program's own pages).
#include "bench/ResidentMemory.h"
#include "bench/shell/EditorRoad.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr int kCycles = 3;
constexpr double kOpenLimitMegabytes = 200;
constexpr double kClosedAllowance = 1.10;
// Long enough for what the editor leaves for after its first frame (autosave set-up, thumbnails).
constexpr double kSettleSeconds = 1;

double residentMegabytes()
{
    return static_cast<double>(bench::residentKilobytes()) / 1024;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// The files resident now that were not mapped at all in `before`, largest first.
std::multimap<long, std::string, std::greater<>> filesMappedSince(const std::map<std::string, long>& before)
{
    std::multimap<long, std::string, std::greater<>> added;
    for (const auto& [file, kilobytes] : bench::residentKilobytesByFile())
        if (!before.contains(file))
            added.emplace(kilobytes, file);
    return added;
}

} // namespace

int main()
{
    bench::Road road;
    road.beatFor(kSettleSeconds);
    const double idle = residentMegabytes();
    const auto idleFiles = bench::residentKilobytesByFile();
    double open = 0;
    double closed = 0;
    std::multimap<long, std::string, std::greater<>> closedFiles; // in the cycle that left the most
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (road.open() < 0) {
            std::printf("the project did not open\n");
            return 1;
        }
        road.beatFor(kSettleSeconds);
        const double opened = residentMegabytes();
        if (road.close() < 0) {
            std::printf("the editor did not close\n");
            return 1;
        }
        road.beatFor(kSettleSeconds);
        const double back = residentMegabytes();
        std::printf("cycle %d: open %.1f MB, closed %.1f MB\n", cycle + 1, opened, back);
        open = std::max(open, opened);
        if (back > closed) {
            closed = back;
            closedFiles = filesMappedSince(idleFiles);
        }
    }
    std::printf("resident memory idle in the file manager: %.1f MB\n", idle);
    std::printf("with a 12-megapixel project open: %.1f MB (target < %.0f MB: %s)\n", open, kOpenLimitMegabytes,
        verdict(open < kOpenLimitMegabytes));
    std::printf("after closing it: %.1f MB, %.2f x idle (target <= %.2f x: %s)\n", closed, closed / idle,
        kClosedAllowance, verdict(closed <= idle * kClosedAllowance));
    double libraries = 0;
    for (const auto& [kilobytes, file] : closedFiles) {
        libraries += static_cast<double>(kilobytes) / 1024;
        if (kilobytes >= 1024)
            std::printf("  still mapped since idle: %s %.1f MB\n", file.c_str(), static_cast<double>(kilobytes) / 1024);
    }
    std::printf("  of it in libraries mapped since idle: %.1f MB; the rest %.1f MB, %.2f x idle\n", libraries,
        closed - libraries, (closed - libraries) / idle);
    return 0;
}
