/*
 * Lets a test drive a real drawing canvas step by step. Cycles, draw-thread work and teardown all
 * go through `onCycleThread`, which runs them on one serial queue and waits, so the GL context
 * stays on one thread. Recorded calls and added objects are shared with the test under a mutex.
 */
#include "tests/support/drawing/ModelTestCanvas.h"

#include "app/drawing/DrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Completion.h"

#include <cmath>
#include <numbers>

namespace test {

Vector3f clockwise(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    // The sine is negated because y points up: 90 degrees clockwise gives (0, -1, 0).
    return { static_cast<float>(std::cos(radians)), static_cast<float>(-std::sin(radians)), 0 };
}

namespace {

    template <typename T> std::unique_ptr<T> program(const std::string& name)
    {
        auto made = ShaderLinker::create<T>(name);
        return made ? std::move(*made) : nullptr;
    }

} // namespace

std::shared_ptr<ModelTestCanvas> ModelTestCanvas::make(double width, double height)
{
    auto canvas = std::make_shared<ModelTestCanvas>(kit::Rect::make(0, 0, width, height));
    canvas->publishViewLengthBase(width);
    StaticDataContainer::shared().setMainDrawView(canvas);
    return canvas;
}

ModelTestCanvas::~ModelTestCanvas()
{
    StaticDataContainer::shared().setMainDrawView(nullptr);
}

bool ModelTestCanvas::cycle(int count)
{
    return onCycleThread([this, count] {
        for (int i = 0; i < count; ++i)
            performThreadCycle();
    });
}

bool ModelTestCanvas::onCycleThread(std::function<void()> work)
{
    // The completion is shared with the queued work, so it still exists to be signalled if the
    // wait gives up first.
    auto done = std::make_shared<kit::Completion>();
    cycleThread.dispatch([work = std::move(work), done] {
        work();
        done->signal();
    });
    return done->waitFor(60);
}

bool ModelTestCanvas::onDrawThread(const std::function<void()>& work)
{
    struct Runner {
        std::function<void()> work;
        void run() { work(); }
    };
    bool ran = false;
    pushTargetSelectorPairToMainDrawThread<&Runner::run>(
        std::make_shared<Runner>(Runner { work }), [&ran] { ran = true; });
    // The work is only queued until the cycles run, so `ran` has to be read after them.
    return cycle(2) && ran;
}

bool ModelTestCanvas::tearDown()
{
    return onCycleThread([this] { performThreadDestruction(); });
}

std::vector<std::shared_ptr<DrawObject>> ModelTestCanvas::addedObjects() const
{
    std::lock_guard lock(mutex);
    return added;
}

std::vector<std::string> ModelTestCanvas::calls() const
{
    std::lock_guard lock(mutex);
    return recorded;
}

void ModelTestCanvas::addDrawObject(const std::shared_ptr<DrawObject>& object)
{
    record("addDrawObject");
    {
        std::lock_guard lock(mutex);
        added.push_back(object);
    }
    // Called after the lock is released: the mutex is not recursive, and a call back into `record`
    // would otherwise deadlock.
    object->controlPointTargetCreate();
}

bool ModelTestCanvas::loadShaders()
{
    // The names are read here, so changing `programNames` later has no effect until shaders load
    // again. One program that cannot be made leaves a null pointer and fails the whole load.
    singleColor = program<SingleColorShaderLinker>(programNames.singleColor);
    colorMap = program<ColorMapTextureShaderLinker>(programNames.colorMap);
    texture = program<SingleTextureShaderLinker>(programNames.texture);
    lineQuads = program<LineQuadShaderLinker>(programNames.lineQuads);
    return singleColor && colorMap && texture && lineQuads;
}

void ModelTestCanvas::unloadShaders()
{
    singleColor.reset();
    colorMap.reset();
    texture.reset();
    lineQuads.reset();
}

void ModelTestCanvas::record(std::string call)
{
    std::lock_guard lock(mutex);
    recorded.push_back(std::move(call));
}

} // namespace test
