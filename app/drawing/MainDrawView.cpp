/*
 * Keeps the canvas's two handle lists and turns view lengths into GL lengths. The static add and
 * remove calls look up the registered canvas and queue a member call to its draw thread, where the
 * private register and unregister methods change the lists under `registryMutex`. Snapshots copy a
 * list under the same mutex, so a caller gets a copy that later changes do not touch.
 */
#include "app/drawing/MainDrawView.h"

#include "app/drawing/ControllPoint.h"
#include "app/drawing/DrawObject.h"
#include "app/foundation/StaticDataContainer.h"

#include <algorithm>

namespace {

// Handles are compared by pointer identity and every occurrence goes; a handle that is not in the
// list leaves it unchanged, so a second removal has no effect.
void eraseFrom(MainDrawView::ControllPoints& points, const std::shared_ptr<ControllPoint>& point)
{
    points.erase(std::remove(points.begin(), points.end(), point), points.end());
}

// Items live in the canvas's own queue and never outlive it; an owning target would keep the
// canvas alive through its own queue.
std::shared_ptr<MainDrawView> unowned(const std::shared_ptr<MainDrawView>& canvas)
{
    // The aliasing constructor with an empty owner gives a pointer that carries the canvas's
    // address but no reference count, so copying it into a queue item does not extend the canvas's
    // life.
    return std::shared_ptr<MainDrawView>(std::shared_ptr<MainDrawView>(), canvas.get());
}

} // namespace

float MainDrawView::viewLenghtToGL(double length) const
{
    const double base = viewLengthBase.load();
    // The base is 0 until the canvas publishes one; this answers 0 then instead of dividing by
    // zero.
    if (base <= 0)
        return 0;
    // With a base of 400 and a scale factor of 1, a length of 100 gives 2 * 100 / 400 = 0.5.
    return static_cast<float>(2 * length / base * StaticDataContainer::shared().labelScaleFactor());
}

Matrix4 MainDrawView::currentProjectionModelMatrix()
{
    return matrixSystemGetMatrix(projectionMatrix()) * matrixSystemGetMatrix(modelMatrix());
}

void MainDrawView::flushGLContextBindedObjects()
{
    StaticDataContainer::flushGLContextBindedObjects();
    DrawObject::deleteStaticObjects();
}

void MainDrawView::clearControllPoints()
{
    // Declared outside the locked block, so the swapped-out handles are destroyed after the mutex
    // is released and no handle's destructor runs while it is held.
    ControllPoints released;
    ControllPoints releasedTaps;
    {
        std::lock_guard lock(registryMutex);
        released.swap(dragPoints);
        releasedTaps.swap(tapPoints);
    }
}

MainDrawView::ControllPoints MainDrawView::controllPointsSnapshot() const
{
    std::lock_guard lock(registryMutex);
    return dragPoints;
}

MainDrawView::ControllPoints MainDrawView::tapControllPointsSnapshot() const
{
    std::lock_guard lock(registryMutex);
    return tapPoints;
}

void MainDrawView::addControllPoint(const std::shared_ptr<ControllPoint>& point)
{
    if (const auto canvas = StaticDataContainer::shared().mainDrawView())
        canvas->pushTargetSelectorPairToMainDrawThread<&MainDrawView::registerControllPoint>(unowned(canvas), point);
}

void MainDrawView::addTapControllPoint(const std::shared_ptr<ControllPoint>& point)
{
    if (const auto canvas = StaticDataContainer::shared().mainDrawView())
        canvas->pushTargetSelectorPairToMainDrawThread<&MainDrawView::registerTapControllPoint>(unowned(canvas), point);
}

void MainDrawView::removeControllPoint(const std::shared_ptr<ControllPoint>& point)
{
    if (const auto canvas = StaticDataContainer::shared().mainDrawView())
        canvas->pushTargetSelectorPairToMainDrawThread<&MainDrawView::unregisterControllPoint>(unowned(canvas), point);
}

void MainDrawView::removeControllPoints(const ControllPoints& points)
{
    for (const auto& point : points)
        removeControllPoint(point);
}

void MainDrawView::registerControllPoint(const std::shared_ptr<ControllPoint>& point)
{
    std::lock_guard lock(registryMutex);
    dragPoints.push_back(point);
}

void MainDrawView::registerTapControllPoint(const std::shared_ptr<ControllPoint>& point)
{
    std::lock_guard lock(registryMutex);
    tapPoints.push_back(point);
}

void MainDrawView::unregisterControllPoint(const std::shared_ptr<ControllPoint>& point)
{
    std::lock_guard lock(registryMutex);
    eraseFrom(dragPoints, point); // the caller still holds the handle, so none is freed in the lock
    eraseFrom(tapPoints, point);
}
