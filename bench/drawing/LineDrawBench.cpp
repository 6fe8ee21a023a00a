// Dimension lines per frame: the tessellation of 200 lines of every shape, and the drawing of the
// same 200 lines with their labels on a headless canvas (llvmpipe here). The drawing runs on a
// worker thread, as the canvas's draw thread does, while the main thread serves its run loop.
#include "app/drawing/DrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/glview/GLKMatrixSystem.h"
#include "app/model/LineTessellation.h"
#include "bench/RunLoopBenchmarks.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kLinesPerFrame = 200;

std::shared_ptr<test::ModelTestCanvas> benchCanvas;

// Lines of the seven shapes and both label positions, fanned out around the middle of the canvas.
Vector3f endOf(int index, float radius)
{
    const float angle = static_cast<float>(index) * 0.37f;
    return { radius * std::cos(angle), radius * std::sin(angle), 0 };
}

class CountingSink final : public LineQuadSink {
public:
    void quad(const LineQuad& quad) override { slots += quad.slot; }
    long slots = 0;
};

void BM_TessellateLines(benchmark::State& state)
{
    std::vector<LineDrawInput> inputs;
    const auto part = [](float numerator) { return 0.03f * (numerator / 218); };
    const LineProportions proportions { 0.03f, part(743), part(476), part(673), part(219), part(606), part(109),
        part(432), part(606), part(109), part(216) };
    for (int i = 0; i < kLinesPerFrame; ++i) {
        LineDrawInput input;
        input.startPoint = endOf(i, 0.1f);
        input.endPoint = endOf(i, 0.2f + 0.004f * static_cast<float>(i));
        input.lineShape = lineShapeFromStored(i % 7);
        input.labelPosition = lineLabelPositionFromStored(i % 3);
        input.labelWidth = 0.2f;
        input.labelHeight = 0.06f;
        input.proportions = proportions;
        inputs.push_back(input);
    }
    CountingSink sink;
    for (auto _ : state) {
        for (const auto& input : inputs)
            benchmark::DoNotOptimize(LineTessellation::tessellate(input, sink));
    }
    benchmark::DoNotOptimize(sink.slots);
    state.SetItemsProcessed(state.iterations() * kLinesPerFrame);
    state.SetLabel("items = lines");
}
BENCHMARK(BM_TessellateLines);

void BM_DrawLinesFrame(benchmark::State& state)
{
    // The first cycles set up GL and build the programs.
    if (!benchCanvas->cycle(2)) {
        state.SkipWithError("the canvas did not set up GL in time");
        return;
    }
    if (!benchCanvas->shaderLinkercolorMapTexture() || !benchCanvas->shaderLinkerTexture()) {
        state.SkipWithError("the line programs could not be built (see the log)");
        return;
    }
    std::vector<std::shared_ptr<LineDrawObject>> lines;
    for (int i = 0; i < kLinesPerFrame; ++i) {
        auto line = LineDrawObject::makeWithSourcePoint(endOf(i, 0.1f), endOf(i, 0.2f + 0.004f * static_cast<float>(i)));
        line->setLineShape(lineShapeFromStored(i % 7));
        line->setLabelPosition(lineLabelPositionFromStored(i % 3));
        line->setShapeColor(i % 9);
        line->setValueWithUniversalValue(0.01 * i);
        benchCanvas->addDrawObject(line);
        lines.push_back(std::move(line));
    }
    if (!benchCanvas->cycle(2)) {
        state.SkipWithError("the labels' textures were not made in time");
        return;
    }
    const bool ran = benchCanvas->onDrawThread([&] {
        glBindFramebuffer(GL_FRAMEBUFFER, benchCanvas->mainFrameBuffer());
        glViewport(0, 0, 1024, 768);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        matrixSystemLoadIdentity(benchCanvas->projectionMatrix());
        matrixSystemLoadIdentity(benchCanvas->modelMatrix());
        for (auto _ : state) {
            glClear(GL_COLOR_BUFFER_BIT);
            for (const auto& line : lines)
                line->draw();
            glFinish();
        }
    });
    if (!ran)
        state.SkipWithError("the draw thread overran");
    // The labels' textures are deleted in the canvas's next cycle, with its context current.
    lines.clear();
    if (!benchCanvas->cycle(2))
        state.SkipWithError("the labels' textures were not released in time");
    state.SetItemsProcessed(state.iterations() * kLinesPerFrame);
    state.SetLabel("items = lines, one iteration = one frame");
}
BENCHMARK(BM_DrawLinesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchCanvas = test::ModelTestCanvas::make(1024, 768);
    bench::runBesideMainRunLoop();
    [[maybe_unused]] const bool tornDown = benchCanvas->tearDown();
    benchCanvas.reset();
    return 0;
}
