#pragma once

#include <array>
#include <cmath>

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

// A 4 × 4 transform stored column by column (m[column * 4 + row]), as GL takes it; the fourth
// column is the translation.
struct Mat4 {
    std::array<float, 16> m { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

    bool operator==(const Mat4&) const = default;
    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }

    static Mat4 identity() { return {}; }
    static Mat4 translation(Vec3 t);
    static Mat4 scale(Vec3 s);
    static Mat4 rotationX(float radians);
    static Mat4 rotationY(float radians);
    static Mat4 rotationZ(float radians);
    // The rotation whose −z axis points along `forward`, keeping +y as near to `up` as it can.
    static Mat4 lookRotation(Vec3 forward, Vec3 up = { 0, 1, 0 });
    static Mat4 perspective(float left, float right, float bottom, float top, float near, float far);

    Mat4 operator*(const Mat4& o) const;
    Vec3 transformPoint(Vec3 p) const; // with the perspective divide
    Vec3 transformDirection(Vec3 d) const;
    Vec3 translationPart() const { return { m[12], m[13], m[14] }; }
    // The rotation alone: the upper 3 × 3 with each axis normalised, no translation.
    Mat4 rotationPart() const;
    Vec3 column(int c) const { return { m[c * 4], m[c * 4 + 1], m[c * 4 + 2] }; }
    // The inverse; the identity for a singular matrix.
    Mat4 inverse() const;
};

} // namespace kit
