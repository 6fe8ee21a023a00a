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
    // Who takes it: a hidden render's claim goes by itself once its pictures are drawn, so whoever
    // it keeps out may wait for it rather than give up.
    enum class Holder { canvas, render };
    // A claim taken, or none; then `renderHolds` tells whether a hidden render's claim kept it, read
    // in the same step as the refusal, so it cannot be a render that ended in between.
    struct Attempt {
        std::unique_ptr<CanvasClaim> claim;
        bool renderHolds = false;
    };

    // Null while a canvas lives or another claim is held.
    static std::unique_ptr<CanvasClaim> takeAlone(Holder holder = Holder::canvas) { return attemptAlone(holder).claim; }
    // The same, telling what kept a refused claim.
    static Attempt attemptAlone(Holder holder = Holder::canvas);

    ~CanvasClaim();
    CanvasClaim(const CanvasClaim&) = delete;
    CanvasClaim& operator=(const CanvasClaim&) = delete;

private:
    explicit CanvasClaim(int share);

    const int share; // what the claim adds to the count of live canvases
};
