#include "app/canvas/CanvasPresence.h"

#include "app/canvas/CanvasClaim.h"
#include "app/drawing/LabelPictureCache.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/FreedMemory.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/ThreadPool.h"

#include <atomic>

namespace {

std::atomic<int> liveCanvases { 0 };

// The last canvas's photo, textures and scene are gone with it, and no label is left to draw from
// the pictures kept for labels: they go too (a project opened again draws its labels anew), as does
// the cached artwork of the editor's views, which no view shows now. The shared pool's workers that
// opening and drawing the project started end while idle, with their stacks and the heap blocks
// each kept for itself, and the freed memory goes back to the system.
void leave()
{
    if (liveCanvases.fetch_sub(1) != 1)
        return;
    LabelPictureCache::shared().clear();
    FMSDCont::shared().forgetUnheldCachedImages();
    kit::globalQueue().endIdleWorkers();
    kit::returnFreedMemoryToSystem();
    kit::NotificationCenter::defaultCenter().post(CanvasPresence::kNoCanvasLivesNotification);
}

} // namespace

CanvasPresence::CanvasPresence()
{
    liveCanvases.fetch_add(1);
}

CanvasPresence::~CanvasPresence()
{
    leave();
}

int CanvasPresence::liveCanvasCount()
{
    return liveCanvases.load();
}

std::unique_ptr<CanvasClaim> CanvasClaim::takeAlone()
{
    int none = 0;
    if (!liveCanvases.compare_exchange_strong(none, 1))
        return nullptr;
    return std::unique_ptr<CanvasClaim>(new CanvasClaim());
}

CanvasClaim::~CanvasClaim()
{
    // A hidden canvas goes before the claim it was made under.
    leave();
}
