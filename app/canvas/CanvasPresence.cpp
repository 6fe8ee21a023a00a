#include "app/canvas/CanvasPresence.h"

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
    liveCanvases.fetch_sub(1);
}

int CanvasPresence::liveCanvasCount()
{
    return liveCanvases.load();
}
