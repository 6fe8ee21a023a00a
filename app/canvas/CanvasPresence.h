#pragma once

// Counts the canvases alive in the process, from their construction to their destruction. A canvas
// takes over process-wide state (the live GL context, the drawing objects' zoom references, the
// registered canvas), so an off-screen render makes its hidden canvas only while none lives. When
// the last canvas (or claim) is gone, the label pictures kept for drawing, the cached artwork no
// view shows any more and the shared pool's idle workers are let go, and the memory freed goes back
// to the system; then `kNoCanvasLivesNotification` is posted on the thread that let the last one go,
// so that renders refused meanwhile can be asked for again. A canvas takes it as its first base, so
// that it counts until the rest of the canvas is destroyed.
// Thread: any.
class CanvasPresence {
public:
    static constexpr const char* kNoCanvasLivesNotification = "QuillonNoCanvasLives";

    CanvasPresence();
    ~CanvasPresence();
    CanvasPresence(const CanvasPresence&) = delete;
    CanvasPresence& operator=(const CanvasPresence&) = delete;

    static int liveCanvasCount();
};
