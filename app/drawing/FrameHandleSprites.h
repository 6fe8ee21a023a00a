#pragma once

#include "app/drawing/HandleKind.h"
#include "app/model/FrameCorners.h"

#include <array>

// Where a frame's six handle pictures are drawn and how they fade: the turn handle at `lu`, the four
// side handles just inside the sides' midpoints, the resize handle at `rd`. Each sprite is a square
// of side 2 mapped by its frame of reference (centre and two axes), sized against the zoom so it
// keeps its size on the screen.
// Thread: draw thread (values).
struct FrameHandleSprite {
    // The handle whose picture is drawn: turn, side move or resize.
    HandleKind textureType = HandleKind::rotate;
    Vector3f center;
    // The picture's half axes; y a quarter turn anticlockwise from x, so the picture is not mirrored.
    Vector3f xAxis;
    Vector3f yAxis;
};

// In drawing order: turn, left, right, top and bottom side, resize.
std::array<FrameHandleSprite, 6> frameHandleSprites(const FrameCorners& corners, float zoom, bool iPad);

// The handles' opacity for this frame, 0 when they are not drawn, and the strength after it. A
// negative strength holds the handles steady (an open editing panel); a positive one fades them by
// 0.035 a frame until it reaches 0 (from 1 in 29 frames).
float advanceHandleFade(float& strength);
