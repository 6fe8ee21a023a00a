// The AR measuring view at phone size with 20 lines, one of them following the crosshair: frames
// shown per second by the scene view's rendering thread (GL on this machine's software driver),
// and the main thread's share of each frame (the pointing test, the crosshair, the moving line's
// rebuild, every line's rescale and the scene's collection for drawing). No outside program does
// the same work, so there is no baseline.
#include "app/capture/ARMeasureView.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/ARRenderer.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

kit::Transform3D above(kit::Vec3 floorPoint)
{
    const kit::Vec3 eye = floorPoint + kit::Vec3 { 0, 1.2f, 0.4f };
    return kit::ar::inOrder({ kit::ar::lookRotation(floorPoint - eye), kit::ar::translation(eye) });
}

void twentyLinesOneMoving(benchmark::State& state)
{
    kit::TestHost host("iphone-8");
    FMSDCont::resetProcessValuesForTesting();
    kit::ARSession::setWorldTrackingSupported(true);
    auto view = ARMeasureView::create(kit::Device::screenBounds());
    host.show(view);
    auto& scene = *view->sceneView();
    auto& session = *scene.session();
    const float floorY = session.room().floorY;
    const auto frame = [&] {
        const auto target = scene.framesPresented() + 1;
        while (scene.framesPresented() < target)
            host.advance(1.0 / 60);
    };
    view->start();
    for (int line = 0; line < 20; ++line) {
        const float z = -0.6f - 0.05f * static_cast<float>(line);
        session.setCameraTransform(above({ -0.3f, floorY, z }));
        frame();
        frame();
        view->putArrowPoint();
        session.setCameraTransform(above({ 0.3f, floorY, z }));
        frame();
        frame();
        view->putArrowPoint();
    }
    view->putArrowPoint(); // the moving one
    int step = 0;
    double mainSeconds = 0;
    long frames = 0;
    const auto began = Clock::now();
    for (auto _ : state) {
        session.setCameraTransform(above({ 0.2f * static_cast<float>(step++ % 10) / 10, floorY, -1.2f }));
        frame();
        // The main thread's work of one frame, done again on its own to time it.
        const auto mainBegan = Clock::now();
        view->checkIfPointingAtArrow();
        view->updateArrows();
        benchmark::DoNotOptimize(kit::collectDrawItems(*scene.scene().rootNode, scene.pointOfView()));
        mainSeconds += std::chrono::duration<double>(Clock::now() - mainBegan).count();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    state.counters["frames_per_second"] = frames / seconds;
    state.counters["main_thread_ms_per_frame"] = 1000 * mainSeconds / frames;
    view->pause();
    kit::ARSession::setWorldTrackingSupported(std::nullopt);
}
BENCHMARK(twentyLinesOneMoving)->Unit(benchmark::kMillisecond)->Iterations(120);

} // namespace
