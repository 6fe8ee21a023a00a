// A project with a 12-megapixel JPEG photo and 200 dimension lines, opened through the whole
// application on the test host (its clock stepped a frame at a time, as fast as the work allows):
// - from the tap to the editor shown: on top, its photo a texture and a frame of it presented;
// - from Done to the file manager: the closing save, its thumbnail, the catalogue written and the
//   editor's canvas gone;
// - from a pick of the same photo in the photo library to the editor shown on the new project:
//   the fetch, the decode, the normal form and the first save;
// each against `djpeg` decoding the same photo (targets: 1.5 ×, 1.5 × and 3 × `djpeg`).
#include "bench/BaselineRatio.h"
#include "bench/shell/EditorRoad.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using bench::library;
using bench::Road;

void tapToEditorShown(benchmark::State& state)
{
    Road road;
    for (auto _ : state) {
        const double opened = road.open();
        if (opened < 0 || road.close() < 0) {
            state.SkipWithError("the editor road did not finish");
            break;
        }
        state.SetIterationTime(opened);
    }
}
BENCHMARK(tapToEditorShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void doneToFileManager(benchmark::State& state)
{
    Road road;
    for (auto _ : state) {
        const double closed = road.open() < 0 ? -1 : road.close();
        if (closed < 0) {
            state.SkipWithError("the editor road did not finish");
            break;
        }
        state.SetIterationTime(closed);
    }
}
BENCHMARK(doneToFileManager)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void pickToEditorShown(benchmark::State& state)
{
    Road road;
    for (auto _ : state) {
        const double opened = road.pick();
        if (opened < 0 || road.close() < 0) {
            state.SkipWithError("the new project did not open");
            break;
        }
        state.SetIterationTime(opened);
    }
}
BENCHMARK(pickToEditorShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void djpegProjectPhoto(benchmark::State& state)
{
    const std::string command = "djpeg -outfile /dev/null '" + library().photo.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("djpeg could not decode the photo");
    }
}
BENCHMARK(djpegProjectPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const bench::RatioClaim claims[] = {
        { "tap to editor shown (12-megapixel photo, 200 objects) / djpeg of its photo",
            { "tapToEditorShown/iterations:5/manual_time" }, { "djpegProjectPhoto/real_time" }, 1.5 },
        { "Done to file manager / djpeg of its photo", { "doneToFileManager/iterations:5/manual_time" },
            { "djpegProjectPhoto/real_time" }, 1.5 },
        { "library pick to new project shown (12-megapixel JPEG) / djpeg of the photo",
            { "pickToEditorShown/iterations:5/manual_time" }, { "djpegProjectPhoto/real_time" }, 3 },
    };
    return bench::runWithRatios(argc, argv, claims);
}
