// Compositor frames per second for a screen-sized tree where one view changes per frame.

#include "kit/ui/Compositor.h"
#include "kit/ui/View.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a grid of 500 views under one root, runs one update before the timed loop so that the new
// tree's first pass isn't measured, then recolours a single view per iteration and updates again.
void compositorFramesWithOneChange(benchmark::State& state)
{
    constexpr int kColumns = 25;
    constexpr int kRows = 20; // 500 views
    auto root = std::make_shared<kit::View>(kit::Rect::make(0, 0, 1024, 768));
    root->setBackgroundColor(kit::Color::white());
    std::vector<std::shared_ptr<kit::View>> views;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // A cell is 1024 / 25 = 40.96 wide and 768 / 20 = 38.4 high, so the 36 by 34 views
            // never overlap.
            auto view = std::make_shared<kit::View>(kit::Rect::make(column * 40.96 + 2, row * 38.4 + 2, 36, 34));
            view->setBackgroundColor(kit::Color::rgb(column / 25.0, row / 20.0, 0.5));
            view->layer().setCornerRadius((row + column) % 3 == 0 ? 6 : 0);
            view->layer().setBorderWidth((row + column) % 4 == 0 ? 1 : 0);
            root->addSubview(view);
            views.push_back(view);
        }
    }
    kit::Compositor compositor(root, state.range(0));
    compositor.update();
    size_t next = 0;
    for (auto _ : state) {
        auto& changing = views[next++ % views.size()];
        // The colour differs on each visit to a view: 500 % 7 is 3, so view 0 gets red 1/7 first
        // and 4/7 a round later.
        changing->setBackgroundColor(kit::Color::rgb(double(next % 7) / 7, 0.2, 0.8));
        benchmark::DoNotOptimize(compositor.update());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(compositorFramesWithOneChange)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
