#include "app/canvas/CanvasPresence.h"

#include "app/canvas/CanvasClaim.h"
#include "app/drawing/LabelPictureCache.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/FreedMemory.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/ThreadPool.h"

#include <atomic>

namespace {

// The live canvases and claims, with `kRenderClaim` added while a hidden render's claim is held, so
// that a refused claim learns in the same step whether a render kept it.
std::atomic<int> liveCanvases { 0 };
constexpr int kRenderClaim = 1 << 24;

// The last canvas's photo, textures and scene are gone with it, and no label is left to draw from
// the pictures kept for labels: they go too (a project opened again draws its labels anew), as does
// the cached artwork of the editor's views, which no view shows now. The shared pool's workers that
// opening and drawing the project started end while idle, with their stacks and the heap blocks
// each kept for itself, and the freed memory goes back to the system.
void leave(int share)
{
    if (liveCanvases.fetch_sub(share) != share)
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
    leave(1);
}

int CanvasPresence::liveCanvasCount()
{
    return liveCanvases.load() % kRenderClaim;
}

CanvasClaim::Attempt CanvasClaim::attemptAlone(Holder holder)
{
    const int share = holder == Holder::render ? 1 + kRenderClaim : 1;
    int found = 0;
    if (!liveCanvases.compare_exchange_strong(found, share))
        return { .claim = nullptr, .renderHolds = found >= kRenderClaim };
    return { .claim = std::unique_ptr<CanvasClaim>(new CanvasClaim(share)) };
}

CanvasClaim::CanvasClaim(int share)
    : share(share)
{
}

CanvasClaim::~CanvasClaim()
{
    // A hidden canvas goes before the claim it was made under.
    leave(share);
}
