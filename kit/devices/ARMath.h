#pragma once

#include "kit/graphics/Transform3D.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace kit {

// World positions and directions of the AR scene, in metres, single precision as the platform's.
struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    bool operator==(const Vec3&) const = default;
    Vec3 operator+(Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator-(Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator*(float s) const { return { x * s, y * s, z * s }; }
    float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(Vec3 o) const { return { y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x }; }
    float length() const { return std::sqrt(dot(*this)); }
    Vec3 normalized() const
    {
        const float l = length();
        return l > 0 ? *this * (1 / l) : Vec3 {};
    }
};

// The AR scene's transforms are layers' `Transform3D`: points are row vectors, rows 0 to 2 are
// the turned axes and row 3 the translation, so the sixteen numbers in order are the column-major
// matrix GL takes.
namespace ar {

    Transform3D translation(Vec3 t);
    Transform3D scale(Vec3 s);
    Transform3D rotationX(float radians);
    Transform3D rotationY(float radians);
    Transform3D rotationZ(float radians);
    // The rotation whose −z axis points along `forward`, keeping +y as near to `up` as it can.
    Transform3D lookRotation(Vec3 forward, Vec3 up = { 0, 1, 0 });
    // GL's perspective projection of the view volume between the near and far planes.
    Transform3D frustum(float left, float right, float bottom, float top, float near, float far);
    // The transforms applied one after the other, the first first.
    Transform3D inOrder(std::initializer_list<Transform3D> transforms);

    Vec3 transformPoint(const Transform3D& t, Vec3 p); // with the perspective divide
    Vec3 transformDirection(const Transform3D& t, Vec3 d);
    Vec3 translationPart(const Transform3D& t);
    // The rotation alone: the three axes each normalised, no translation.
    Transform3D rotationPart(const Transform3D& t);
    // The inverse; the identity for a singular transform.
    Transform3D inverted(const Transform3D& t);
    // The sixteen numbers as GL takes them.
    std::array<float, 16> glMatrix(const Transform3D& t);

} // namespace ar

} // namespace kit
