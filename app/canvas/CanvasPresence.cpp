#include "app/canvas/CanvasPresence.h"

#include "app/canvas/CanvasClaim.h"
#include "kit/foundation/FreedMemory.h"

#include <atomic>

namespace {

std::atomic<int> liveCanvases { 0 };

} // namespace

CanvasPresence::CanvasPresence()
{
    liveCanvases.fetch_add(1);
}

CanvasPresence::~CanvasPresence()
{
    // The last canvas's photo, textures and scene are gone with it: the memory goes back too.
    if (liveCanvases.fetch_sub(1) == 1)
        kit::returnFreedMemoryToSystem();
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
    liveCanvases.fetch_sub(1);
}
