#pragma once

#include "app/model/Vector3f.h"

#include <cstdint>

// The quarter turn of a whole project (its photo turned between portrait and landscape), shared
// by every kind of drawing object so they all turn alike.

// A point in canvas units for a photo of normalisation width W and height H: (x, y) becomes
// (−H·y/W, W·x/H, 0).
Vector3f quarterTurnedPoint(Vector3f point, double width, double height);

// The gravity orientation a text is read from after the turn: 1 → 4, 2 → 3, 3 → 1, 4 → 2; any
// other value stays.
std::int64_t quarterTurnedGravityOrientation(std::int64_t orientation);
