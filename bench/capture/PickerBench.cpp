// Opening the photo library picker on 200 12-megapixel camera photos: the first grid frame, the
// longest stall of the main thread while thumbnails fill in, and the time until every thumbnail is
// set, against `djpeg -scale 1/8` decoding the same files one after another.
#include "app/capture/PhotoLibSDCont.h"
#include "app/capture/PhotoLibraryPicker.h"
#include "bench/RunLoopBenchmarks.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Compositor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utime.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sets how many files are written, which last file photoFolder looks for and how many cells a
// finished picker must have. Raising it makes photoFolder write the whole set again, since the new
// last file does not exist yet.
constexpr int kPhotos = 200;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A folder of 200 copies of one 4032 x 3024 camera-like JPEG, dated a second apart; made once.
const fs::path& photoFolder()
{
    // Runs on the first call only; both benchmarks then share the folder.
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "quillon-picker-bench";
        fs::create_directories(path);
        // The files are written in ascending order, so the last one, photo199.jpg for 200 photos,
        // stands for the whole set on a later run.
        const fs::path last = path / ("photo" + std::to_string(kPhotos - 1) + ".jpg");
        if (!fs::exists(last)) {
            kit::BitmapContext bitmap({ 4032, 3024 }, true, 1);
            const kit::Gradient gradient { { { 0, kit::Color::rgb255(200, 120, 40) },
                { 1, kit::Color::rgb255(20, 60, 160) } } };
            bitmap.context().drawLinearGradient(gradient, { 0, 0 }, { 4032, 3024 });
            const auto jpeg = bitmap.finishImage().jpegData(0.85);
            for (int i = 0; i < kPhotos; ++i) {
                const fs::path file = path / ("photo" + std::to_string(i) + ".jpg");
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
                // Set after the temporary stream above has closed the file, since a later write
                // would change the modification time. photo0 gets 1,600,000,000 and photo199 gets
                // 1,600,000,199.
                const utimbuf times { 1'600'000'000 + i, 1'600'000'000 + i };
                ::utime(file.c_str(), &times);
            }
        }
        return path;
    }();
    return folder;
}

void openPickerOnCameraPhotos(benchmark::State& state)
{
    const std::string folder = photoFolder().string();
    ::setenv("QUILLON_PHOTO_LIBRARY", folder.c_str(), 1);
    kit::TestHost host("iphone-x");
    FMSDCont::resetProcessValuesForTesting();
    FMSDCont::shared().setGUITheme(3);
    kit::PhotoLibrary::shared().setAuthorizationStatus(kit::PhotoAuthorizationStatus::authorized);
    auto root = std::make_shared<kit::View>();
    host.show(root);

    double firstFrame = 0;
    double longestStall = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto picker = PhotoLibraryPicker::create(PhotoLibSDCont::shared().statusBarOffsetScreenRect(), 0, {}, {});
        root->addSubview(picker);
        // Draws the new picker directly, so that first_frame_ms spans both creating it and one
        // redraw.
        kit::Compositor compositor(host.window().shared_from_this(), kit::Device::scale());
        compositor.redraw();
        firstFrame = std::max(firstFrame, millisecondsSince(start));

        // Starts after the first frame, whose cost is already in first_frame_ms.
        bench::StallProbe probe;
        const bool filled = kit::RunLoop::main().runUntil(
            [&] {
                const auto& cells = picker->cells();
                // True for an empty grid as well, which is why the cell count is checked once the
                // wait ends.
                return std::all_of(cells.begin(), cells.end(), [](const auto& cell) { return cell->thumbnail(); });
            },
            120);
        const double total = millisecondsSince(start);
        longestStall = std::max(longestStall, probe.longestMilliseconds());
        if (!filled || picker->cells().size() != std::size_t(kPhotos))
            state.SkipWithError("the thumbnails did not all arrive");
        // Google Benchmark takes seconds here: a total of 1,500 ms is passed as 1.5. Closing the
        // picker comes after and is not counted.
        state.SetIterationTime(total / 1000);
        picker->close(false);
    }
    // Both counters hold the worst of the iterations, not the average.
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["longest_main_stall_ms"] = longestStall;
}
BENCHMARK(openPickerOnCameraPhotos)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void djpegEighthScale(benchmark::State& state)
{
    // The glob stands outside the single quotes so that the shell expands it, while the folder
    // stays quoted. The exit after a failed file gives the whole command a nonzero status, which
    // the check below sees.
    const std::string command = "for f in '" + photoFolder().string()
        + "'/photo*.jpg; do djpeg -scale 1/8 \"$f\" > /dev/null || exit 1; done";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("djpeg failed");
    }
}
BENCHMARK(djpegEighthScale)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
