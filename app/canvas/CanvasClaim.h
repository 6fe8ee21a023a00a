#pragma once

#include <memory>

// The right to make a canvas where none lives, taken in one step. Looking at the count of live
// canvases and then making one leaves a gap in which another thread looks too, finds none as well,
// and makes a second canvas over the same process-wide state. A claim counts as a live canvas from
// the moment it is taken, so of two threads asking at once only one gets it; held until the canvas
// is made (or, for a short-lived canvas, until it is gone), it keeps everyone else out meanwhile.
// Thread: any.
class CanvasClaim final {
public:
    // Null while a canvas lives or another claim is held.
    static std::unique_ptr<CanvasClaim> takeAlone();

    ~CanvasClaim();
    CanvasClaim(const CanvasClaim&) = delete;
    CanvasClaim& operator=(const CanvasClaim&) = delete;

private:
    CanvasClaim() = default;
};
