// Resident memory of the whole application on the test host: idle in the file manager, with the
// project of a 12-megapixel photo and 200 dimension lines open in the editor, and back in the file
// manager after closing it, over three cycles. Targets: with the project open under 200 MB (its
// photo alone decodes to 48 MB); after closing at most the idle figure + 10 %, in every cycle.
#include "bench/ResidentMemory.h"
#include "bench/shell/EditorRoad.h"

#include <algorithm>
#include <cstdio>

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

} // namespace

int main()
{
    bench::Road road;
    road.beatFor(kSettleSeconds);
    const double idle = residentMegabytes();
    double open = 0;
    double closed = 0;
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
        closed = std::max(closed, back);
    }
    std::printf("resident memory idle in the file manager: %.1f MB\n", idle);
    std::printf("with a 12-megapixel project open: %.1f MB (target < %.0f MB: %s)\n", open, kOpenLimitMegabytes,
        verdict(open < kOpenLimitMegabytes));
    std::printf("after closing it: %.1f MB, %.2f x idle (target <= %.2f x: %s)\n", closed, closed / idle,
        kClosedAllowance, verdict(closed <= idle * kClosedAllowance));
    return 0;
}
