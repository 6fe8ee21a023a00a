// The camera's shutter on a 12-megapixel frame: from the tap until the preview page shows the photo
// (the still rendered, encoded with its EXIF block, decoded and tagged), against `cjpeg` plus
// `djpeg` of the same frame.
#include "app/capture/QLCameraView.h"
#include "app/foundation/FMSDCont.h"
#include "bench/BaselineRatio.h"
#include "kit/devices/Camera.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Gradient.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class NoOwner final : public QLCameraViewDelegate {
public:
    void qlCameraViewPhotoTaken(
        QLCameraView&, const std::optional<kit::Image>&, const std::optional<ARMeasureResult>&) override
    {
    }
    void qlCameraViewClose() override { }
};

// A folder holding one 3024 × 4032 portrait JPEG, the scene of a 12-megapixel sensor; made once.
const fs::path& sceneFolder()
{
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "quillon-camera-bench";
        fs::create_directories(path);
        const fs::path scene = path / "scene.jpg";
        if (!fs::exists(scene)) {
            kit::BitmapContext bitmap({ 3024, 4032 }, true, 1);
            const kit::Gradient gradient { { { 0, kit::Color::rgb255(200, 120, 40) },
                { 1, kit::Color::rgb255(20, 60, 160) } } };
            bitmap.context().drawLinearGradient(gradient, { 0, 0 }, { 3024, 4032 });
            const auto jpeg = bitmap.finishImage().jpegData(0.9);
            std::ofstream(scene, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
        }
        return path;
    }();
    return folder;
}

void shutterToPreview(benchmark::State& state)
{
    ::setenv("QUILLON_CAMERA_FOLDER", sceneFolder().c_str(), 1);
    kit::TestHost host("iphone-x");
    FMSDCont::resetProcessValuesForTesting();
    FMSDCont::shared().setGUITheme(3);
    auto& camera = kit::Camera::shared();
    camera.reset();
    camera.setSensorSize(4032, 3024);
    auto owner = std::make_shared<NoOwner>();
    auto view = QLCameraView::create(kit::Device::screenBounds(), owner);
    host.show(view);
    // The session starts on the global queue; the first frame decodes the scene.
    for (int beat = 0; beat < 6000 && !(view->session()->isRunning() && view->session()->latestFrame()); ++beat)
        host.advance(1.0 / 60);
    for (auto _ : state) {
        const auto before = view->imageToUse(); // a retake keeps the last photo until the next
        const auto start = Clock::now();
        view->takePhoto();
        // The preview page has the photo once it is set; its slide in is animation time.
        bool shown = false;
        while (!shown && Clock::now() - start < std::chrono::seconds(60)) {
            host.advance(1.0 / 60);
            shown = view->imageToUse() && view->imageToUse() != before;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!shown) {
            state.SkipWithError("the preview page did not show");
            break;
        }
        state.SetIterationTime(seconds);
        view->retakeButtonAction();
        for (int beat = 0; beat < 600 && !view->session()->isRunning(); ++beat)
            host.advance(1.0 / 60);
        host.advance(0.5);
    }
    view.reset();
    camera.reset();
}
BENCHMARK(shutterToPreview)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void cjpegPlusDjpeg(benchmark::State& state)
{
    const std::string scene = (sceneFolder() / "scene.jpg").string();
    const std::string command = "djpeg '" + scene + "' | cjpeg -quality 90 > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("djpeg or cjpeg failed");
    }
}
BENCHMARK(cjpegPlusDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const bench::RatioClaim claims[] = {
        { "shutter to preview page (12-megapixel frame) / djpeg | cjpeg of the frame",
            { "shutterToPreview/iterations:5/manual_time" }, { "cjpegPlusDjpeg/real_time" }, 2 },
    };
    return bench::runWithRatios(argc, argv, claims);
}
