// Resident memory of the whole application on the test host: idle in the file manager, with the
// project of a 12-megapixel photo and 200 dimension lines open in the editor, and back in the file
// manager after closing it, over three cycles. Targets: with the project open under 200 MB (its
// photo alone decodes to 48 MB); after closing at most the idle figure + 10 %, in every cycle.
// What stays after closing is split into the libraries the editor mapped that are still resident
// (the GL driver's code and data: its LLVM cannot be unloaded, and the display holding the rest is
// kept for the next canvas) and the rest: anonymous memory (heaps, stacks) and the pages of the
// files already mapped at idle.
// Idle is measured with no GL driver loaded, as the user meets it: the desktop window presents the
// file manager through SDL's window surface in memory, and the driver is loaded by the first GL context a
// canvas makes, on screen or off.
#include "bench/ResidentMemory.h"
#include "bench/shell/EditorRoad.h"
#include "kit/foundation/FreedMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr int kCycles = 3;
constexpr double kOpenLimitMegabytes = 200;
constexpr double kClosedAllowance = 1.10;
// Long enough for what the editor leaves for after its first frame (autosave set-up, thumbnails).
constexpr double kSettleSeconds = 1;

double megabytes(long kilobytes)
{
    return static_cast<double>(kilobytes) / 1024;
}

double residentMegabytes()
{
    return megabytes(bench::residentKilobytes());
}

// Resident memory now that maps no file: heaps, stacks, the driver's allocations.
double anonymousMegabytes(const std::map<std::string, long>& files)
{
    long inFiles = 0;
    for (const auto& [file, kilobytes] : files)
        inFiles += kilobytes;
    return residentMegabytes() - megabytes(inFiles);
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
    // As the application's own start does, before the library's set-up starts any thread.
    kit::shareHeapAcrossThreads();
    // No promotion server: its request at launch would still be under way in real time when idle is
    // measured, so idle would hold some of its pages or not, run by run.
    ::setenv("QUILLON_PROMOTION_CONFIG", (bench::library().home / "no-promotion-server.plist").c_str(), 1);
    bench::Road road;
    road.beatFor(kSettleSeconds);
    const double idle = residentMegabytes();
    const auto idleFiles = bench::residentKilobytesByFile();
    const double idleAnonymous = anonymousMegabytes(idleFiles);
    double open = 0;
    double closed = 0;
    double closedAnonymous = 0;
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
            closedAnonymous = anonymousMegabytes(bench::residentKilobytesByFile());
        }
    }
    std::printf("resident memory idle in the file manager: %.1f MB\n", idle);
    std::printf("with a 12-megapixel project open: %.1f MB (target < %.0f MB: %s)\n", open, kOpenLimitMegabytes,
        verdict(open < kOpenLimitMegabytes));
    std::printf("after closing it: %.1f MB, %.2f x idle (target <= %.2f x: %s)\n", closed, closed / idle,
        kClosedAllowance, verdict(closed <= idle * kClosedAllowance));
    double libraries = 0;
    for (const auto& [kilobytes, file] : closedFiles) {
        libraries += megabytes(kilobytes);
        if (kilobytes >= 1024)
            std::printf("  still mapped since idle: %s %.1f MB\n", file.c_str(), megabytes(kilobytes));
    }
    const double rest = closed - libraries;
    std::printf(
        "  of it in libraries mapped since idle: %.1f MB; the rest %.1f MB, %.2f x idle (target <= %.2f x: %s)\n",
        libraries, rest, rest / idle, kClosedAllowance, verdict(rest <= idle * kClosedAllowance));
    std::printf("  the rest: anonymous memory (heaps, stacks) %.1f MB (idle %.1f MB), pages of the files mapped at "
                "idle %.1f MB (idle %.1f MB)\n",
        closedAnonymous, idleAnonymous, rest - closedAnonymous, idle - idleAnonymous);
    return 0;
}
