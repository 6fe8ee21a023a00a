/*
 * Maps points and gravity codes through one quarter turn; repeated, the codes cycle 1, 4, 2, 3, 1.
 */
#include "app/model/QuarterTurn.h"

Vector3f quarterTurnedPoint(Vector3f point, double width, double height)
{
    // With width 4 and height 2, (1, 2) becomes (-1, 2).
    return { static_cast<float>(-height * point.y / width), static_cast<float>(width * point.x / height), 0 };
}

std::int64_t quarterTurnedGravityOrientation(std::int64_t orientation)
{
    switch (orientation) {
    case 1:
        return 4;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return orientation;
    }
}
