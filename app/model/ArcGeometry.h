#pragma once

#include "app/model/DrawingKinds.h"
#include "app/model/Vector3f.h"

#include <cstdint>

// The three points of an angle arc and everything derived from them: the shown angle, the radius
// of the drawn arc, the bisector, the snap points, the label's place and the text direction.
//
// The shown angle is the one swept turning clockwise (x right, y up) from the origin leg (centre to
// origin) to the end leg (centre to end), 0 to 2π; the bisector points into it, so into the reflex
// side when the angle exceeds π. The arc's radius is half the shorter leg.
//
// Degenerate legs never poison the derived values: while a leg has zero length the angle, radius
// and bisector keep their previous values (and so does everything derived from them), and straight
// legs (the angle π) get the bisector perpendicular to them on the swept side. So every derived
// value stays finite as long as the points are.
//
// Label positions: 0 on the arc (on the bisector), 1 the middle of the end leg, 2 the middle of the
// origin leg. A label chosen to sit on the arc falls back to the origin leg when it does not fit.
// Thread: that of the arc that owns it (its draw thread).
struct ArcGeometry {
    static constexpr ArcLabelPosition kLabelOnArc = ArcLabelPosition::onArc;
    static constexpr ArcLabelPosition kLabelAtEndLeg = ArcLabelPosition::endLeg;
    static constexpr ArcLabelPosition kLabelAtOriginLeg = ArcLabelPosition::originLeg;

    // The derived angle, radius and bisector, in this order; each also stored.
    double getAngle();
    float getRadius();
    Vector3f getCentralRotation();
    // The legs' middles and the middle of the drawn arc (the snap points).
    void updateDerivedPoints();
    // Chooses where the label sits, given its size (w, h) in GL units, and places it there.
    void checkTextPosition(float labelWidth, float labelHeight, ArcLabelPosition labelPositionChoice);
    // Moves the label anchor to the middle or leg of the position in use.
    void placeLabel();
    // Sets `flipText` for the interface orientation code the arc was drawn in.
    void checkGravity(std::int64_t gravityOrientation);

    // Swaps 1 and 2, 3 and 4 (the flip button); any other value goes up or down by one likewise.
    static std::int64_t flippedOrientation(std::int64_t gravityOrientation);
    // The quarter turn of the photo for the canvas's normalisation size (W, H).
    void rotateAround0(double width, double height);

    bool hasDegenerateLeg() const;

    Vector3f origin;
    Vector3f end;
    Vector3f center;
    Vector3f centralRotation;
    Vector3f labelPosition;
    float currentAngle = 0;
    float currentRadius = 0;
    Vector3f line1Center;
    Vector3f line2Center;
    Vector3f arcCenter;
    ArcLabelPosition internalLabelPosition = ArcLabelPosition::onArc;
    bool flipText = false;
};
