/*
 * Builds, chains, applies and inverts the 4×4 transforms of the AR scene. Rotations made from
 * directions are put together row by row, while plain moves, scales and turns come from
 * Transform3D. Points multiply from the left, so a chain reads from left to right and its product
 * can go to GL as it stands. The functions share no state, and a zero view direction or a singular
 * matrix yields the identity.
 */
#include "kit/devices/ARMath.h"

namespace kit::ar {

namespace {

    // Takes the first three numbers of a row, narrowed to float; row 3 gives the translation.
    Vec3 axis(const Transform3D& t, int row)
    {
        return { static_cast<float>(t.m[row][0]), static_cast<float>(t.m[row][1]), static_cast<float>(t.m[row][2]) };
    }

    Transform3D withAxes(Vec3 x, Vec3 y, Vec3 z)
    {
        // Row 3 keeps its default from the identity, so the result moves nothing.
        Transform3D t;
        t.m[0] = { x.x, x.y, x.z, 0 };
        t.m[1] = { y.x, y.y, y.z, 0 };
        t.m[2] = { z.x, z.y, z.z, 0 };
        return t;
    }

} // namespace

Transform3D translation(Vec3 t)
{
    return Transform3D::makeTranslation(t.x, t.y, t.z);
}

Transform3D scale(Vec3 s)
{
    return Transform3D::makeScale(s.x, s.y, s.z);
}

Transform3D rotationX(float radians)
{
    return Transform3D::makeRotation(radians, 1, 0, 0);
}

Transform3D rotationY(float radians)
{
    return Transform3D::makeRotation(radians, 0, 1, 0);
}

Transform3D rotationZ(float radians)
{
    return Transform3D::makeRotation(radians, 0, 0, 1);
}

// Rows are right, up and back, as the view looks along −z. With forward (0, 0, −1) and up (0, 1,
// 0), back is (0, 0, 1), right is up × back = (1, 0, 0) and back × right gives (0, 1, 0): the
// identity.
Transform3D lookRotation(Vec3 forward, Vec3 up)
{
    const Vec3 back = (forward * -1).normalized();
    // A zero `forward` normalises to zero and has no direction to look in.
    if (back.length() == 0)
        return {};
    Vec3 right = up.cross(back);
    // When back itself lies near the x axis, x would be parallel to it, so −z is taken instead.
    if (right.length() < 1e-6f) // looking straight along `up`: world x serves as the right hand
        right = std::abs(back.x) < 0.9f ? Vec3 { 1, 0, 0 } : Vec3 { 0, 0, -1 };
    right = right.normalized();
    // The up row is computed afresh, as the `up` passed in need not be perpendicular to the view.
    return withAxes(right, back.cross(right), back);
}

// Needs l ≠ r, b ≠ t and n ≠ f, or it divides by zero. Depth runs from −1 at the near plane to 1
// at the far one: with n = 1 and f = 3, z = −3 gives (6 − 3) / 3 = 1.
Transform3D frustum(float l, float r, float b, float t, float n, float f)
{
    Transform3D p;
    p.m[0] = { 2 * n / (r - l), 0, 0, 0 };
    p.m[1] = { 0, 2 * n / (t - b), 0, 0 };
    // The −1 in the last column makes w = −z, the distance that the perspective divide uses.
    p.m[2] = { (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1 };
    p.m[3] = { 0, 0, -2 * f * n / (f - n), 0 };
    return p;
}

Transform3D inOrder(std::initializer_list<Transform3D> transforms)
{
    // Starts as the identity, which is also the answer for an empty list.
    Transform3D result;
    for (const auto& next : transforms)
        result = Transform3D::concat(result, next);
    return result;
}

Vec3 transformPoint(const Transform3D& t, Vec3 p)
{
    double out[4];
    for (int column = 0; column < 4; ++column)
        out[column] = p.x * t.m[0][column] + p.y * t.m[1][column] + p.z * t.m[2][column] + t.m[3][column];
    const double w = out[3];
    // A w of 0, a point level with the eye under a frustum, has no projection and is returned
    // undivided; a w of 1 needs no divide.
    if (w != 0 && w != 1)
        return { static_cast<float>(out[0] / w), static_cast<float>(out[1] / w), static_cast<float>(out[2] / w) };
    return { static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]) };
}

// Row 3 is left out, so translation has no effect; scale still changes the length.
Vec3 transformDirection(const Transform3D& t, Vec3 d)
{
    double out[3];
    for (int column = 0; column < 3; ++column)
        out[column] = d.x * t.m[0][column] + d.y * t.m[1][column] + d.z * t.m[2][column];
    return { static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]) };
}

Vec3 translationPart(const Transform3D& t)
{
    return axis(t, 3);
}

Transform3D rotationPart(const Transform3D& t)
{
    // Normalising takes out scale but does not square up sheared axes, and an axis of length zero
    // stays zero.
    return withAxes(axis(t, 0).normalized(), axis(t, 1).normalized(), axis(t, 2).normalized());
}

Transform3D inverted(const Transform3D& t)
{
    // Cofactor expansion in double precision, so small scales (labels at 0.001) keep their digits.
    // Read in order the sixteen numbers are the transposed matrix, whose inverse is the inverse
    // transposed: the same expansion serves.
    std::array<double, 16> a {};
    for (int i = 0; i < 16; ++i)
        a[i] = t.m[i / 4][i % 4];
    std::array<double, 16> inv {};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14]
        + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14]
        - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13]
        + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13]
        - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14]
        - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14]
        + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13]
        - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13]
        + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7]
        - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14]
        - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13]
        + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13]
        - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7]
        + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7]
        - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7]
        + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6]
        - a[8] * a[2] * a[5];
    // Expands along the first row, reusing cofactors already computed for the inverse.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Compared with exactly zero on purpose: a uniform scale of 0.001 has a determinant of 1e-9
    // and must still be inverted.
    if (det == 0)
        return {};
    Transform3D r;
    for (int i = 0; i < 16; ++i)
        r.m[i / 4][i % 4] = inv[i] / det;
    return r;
}

std::array<float, 16> glMatrix(const Transform3D& t)
{
    std::array<float, 16> numbers {};
    for (int i = 0; i < 16; ++i)
        numbers[i] = static_cast<float>(t.m[i / 4][i % 4]);
    return numbers;
}

} // namespace kit::ar
