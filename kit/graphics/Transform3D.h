#pragma once

#include "kit/graphics/Geometry.h"

#include <array>
#include <optional>
#include <string>

namespace kit {

// A layer's 4 × 4 transform. Points are row vectors (x, y, z, 1) multiplied on the left, so
// `concat(first, second)` applies `first` and then `second`, as `AffineTransform` does. The
// entry m34 (row 3, column 4) adds perspective: a point further along z seen through it shrinks
// towards the centre. Thread: any (value).
struct Transform3D {
    std::array<std::array<double, 4>, 4> m { { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } };

    static Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz = 0);
    static Transform3D makeScale(double sx, double sy, double sz = 1);
    // Turns by `angle` radians about the axis (x, y, z); about z it turns as
    // `AffineTransform::makeRotation` does.
    static Transform3D makeRotation(double angle, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& transform);
    // `first` then `second`.
    static Transform3D concat(const Transform3D& first, const Transform3D& second);

    bool isIdentity() const { return *this == identity(); }
    // Whether points of the plane z = 0 map as an affine transform of the plane would map them:
    // no perspective acting on them (z itself may change).
    bool isAffine() const;
    // The map of the plane z = 0, dropping z and any perspective.
    AffineTransform affine() const;
    // Where a point of the plane z = 0 lands, seen through the perspective; none when it lies at
    // or behind the eye.
    std::optional<Point> project(Point point) const;

    bool operator==(const Transform3D&) const = default;
};

// A transform taken apart in the parts that the "transform.…" key paths name. `compose` scales
// first, then turns about x, y and z in that order, then translates, then applies the
// perspective `m34`.
struct TransformParts {
    double translationX = 0, translationY = 0, translationZ = 0;
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    double rotationX = 0, rotationY = 0, rotationZ = 0;
    double m34 = 0;

    static TransformParts decompose(const Transform3D& transform);
    Transform3D compose() const;
    // The part a key path names ("transform.rotation.y", "transform.scale.x", …; "transform.rotation"
    // is the turn about z, "transform.scale" all three scales); none or false for other paths.
    std::optional<double> get(const std::string& keyPath) const;
    bool set(const std::string& keyPath, double value);

    bool operator==(const TransformParts&) const = default;
};

} // namespace kit
