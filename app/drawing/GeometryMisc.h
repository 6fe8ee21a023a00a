#pragma once

#include "app/drawing/GeometryMiscRawBuffer.h"
#include "app/model/Vector3f.h"

// Tessellation of the flat shapes the drawing objects draw: border strips and filled fans of
// rectangles, rounded rectangles, ellipses and circular arcs, all in the plane z = 0 centred on the
// origin (angles in radians counter-clockwise from +x, lengths in the caller's GL units), and two
// constant textured squares.
//
// Arcs step by Δ = 1 / (R × 2π × 50) radians, a constant arc length of 1/(100π) along any circle
// (R is the larger semi-axis of an ellipse); the angle is kept in single precision, each step adding
// Δ to it, so vertex counts match stored drawings. Border strips hold outer-inner pairs with texture
// coordinates (0.5, 1) and (0.5, 0). The `toBuffer` builders replace the record's arrays (owners
// `clear` it first); border builders keep its mode, fill builders set mode 6.
// Thread: any; no state.
class GeometryMisc final {
public:
    GeometryMisc() = delete;

    static GeometryMiscRawBuffer arcBufferFromAngle(float from, float to, float radius, float borderWidth);
    static GeometryMiscRawBuffer arcFillBufferFromAngle(float from, float to, float radius);

    static bool rectBufferWithWidth(float width, float height, float borderWidth, GeometryMiscRawBuffer& buffer);
    // A corner radius above half the smaller side is halved, with the border width, until it fits.
    static bool roundedRectBufferWithWidth(
        float width, float height, float borderWidth, float cornerRadius, GeometryMiscRawBuffer& buffer);
    static bool elipseBufferWithWidth(float width, float height, float borderWidth, GeometryMiscRawBuffer& buffer);
    static bool rectFillBufferWithWidth(float width, float height, GeometryMiscRawBuffer& buffer);
    static bool roundedRectFillBufferWithWidth(
        float width, float height, float cornerRadius, GeometryMiscRawBuffer& buffer);
    static bool elipseFillBufferWithWidth(float width, float height, GeometryMiscRawBuffer& buffer);

    // A.x × B.y − A.y × B.x.
    static float crossProductZComponent(Vector3f a, Vector3f b) { return a.x * b.y - a.y * b.x; }

    // Strips of 4 vertices of x, y, u, v (stride 16 bytes): a square of side 2 centred on the
    // origin with v = 0 along y = 1, and a strip of length 1 along +x and width 1.
    static const float* squareTexturedBuffer();
    static const float* squareTexturedHalfBuffer();
};
