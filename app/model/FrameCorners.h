#pragma once

#include "app/model/Vector3f.h"

#include "kit/graphics/Geometry.h"

#include <cstdint>

// The four corners and the centre of a frame drawn over the photo (framed labels and pictures), in
// canvas units with z = 0. `lu`-`ru` is the top side, `ld`-`rd` the bottom, `lu`-`ld` the left and
// `ru`-`rd` the right, named as the user saw them in the interface orientation the frame was made
// in. The handles move corners one by one, so the frame is a parallelogram in general; every
// operation here keeps `center` the midpoint of `lu` and `rd`.
//
// A value: framed objects keep their corners in their point table in this order.
// Thread: that of the object owning it.
struct FrameCorners {
    // Frame shapes.
    static constexpr std::int32_t kRectangle = 0;
    static constexpr std::int32_t kRoundedRectangle = 1;
    static constexpr std::int32_t kEllipse = 2;

    // The rectangle (x, y is the top-left corner, y up) relabelled for interface orientation 2
    // (upside down), 3 or 4 (the landscapes), so that left and up are as the user sees them.
    static FrameCorners fromRect(const kit::Rect& rect, int interfaceOrientation);

    void recomputeCenter();
    // |ru - lu| and |ld - lu|.
    float width() const;
    float height() const;

    // Turns the frame about its centre so that the right side's direction is rounded down to a
    // multiple of 7.5 degrees; half width and half height are kept.
    void snapRotation();
    // True when the point lies inside the frame of that shape: at least 0.01 / side length inside
    // every side of a (rounded) rectangle, inside 98 % of an ellipse. No other shape is hit.
    bool contains(Vector3f point, std::int32_t frameShape) const;
    // The bottom side's direction, as long as the longer of the bottom and right sides, × 0.8.
    Vector3f leftVector() const;
    // The project turned a quarter: (x, y) becomes (-y·H / W, x·W / H) for the canvas's
    // normalisation size (W, H), so stored coordinates turn as (xs, ys) to (-ys, xs).
    void quarterTurn(kit::Size normalization);
    static kit::Point quarterTurned(kit::Point point, kit::Size normalization);

    // A picture frame cut to the image's width / height ratio, `lu` staying in place.
    void cutToAspectRatio(double ratio);
    // A frame whose width-to-height ratio lies strictly between 0.8 and 1.2 becomes a square of the
    // mean side, `lu` staying in place.
    void snapToSquare();

    Vector3f lu;
    Vector3f ld;
    Vector3f ru;
    Vector3f rd;
    Vector3f center;
};

