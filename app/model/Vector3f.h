#pragma once

#include <cmath>

// A point or direction of the drawing model in the canvas's coordinate space (the drawing plane is
// z = 0): three single-precision floats x, y, z and nothing else, copied as a value.
//
// Division and normalisation take one reciprocal and multiply each component by it, and sums run
// x, y, z from left to right, so results match stored drawings to the last bit. Nothing checks its
// input: a zero vector normalises to not-a-number components, and a division by 0 gives infinite or
// not-a-number components; callers avoid zero-length directions where the result matters.
// Thread: any.
struct Vector3f {
    float x = 0;
    float y = 0;
    float z = 0;

    bool operator==(const Vector3f&) const = default;
};
static_assert(sizeof(Vector3f) == 3 * sizeof(float));

inline Vector3f Vector3fMake(float x, float y, float z) { return Vector3f { x, y, z }; }

inline Vector3f operator+(Vector3f a, Vector3f b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline Vector3f operator-(Vector3f a, Vector3f b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline Vector3f operator*(Vector3f a, float s) { return { a.x * s, a.y * s, a.z * s }; }
inline Vector3f operator/(Vector3f a, float s)
{
    const float r = 1.0f / s;
    return a * r;
}

inline float dot(Vector3f a, Vector3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f cross(Vector3f a, Vector3f b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
// The normal of the drawing plane: a line's side is its direction crossed with it.
inline constexpr Vector3f kPlaneNormal { 0, 0, 1 };
inline float lengthSquared(Vector3f a) { return dot(a, a); }
inline float length(Vector3f a) { return std::sqrt(lengthSquared(a)); }
inline Vector3f normalized(Vector3f a) { return a * (1.0f / length(a)); }
inline void normalize(Vector3f& a) { a = normalized(a); }
inline Vector3f normalizedToLength(Vector3f a, float s) { return normalized(a) * s; }
