#include "kit/graphics/Transform3D.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace kit {

namespace {

    constexpr double kFlat = 1e-12;

    // The turn about one axis as a row-vector matrix; `first` and `second` are the two axes that
    // move, in the order that makes a positive angle turn x towards y (as about z).
    Transform3D axisTurn(double angle, int first, int second)
    {
        Transform3D t;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        t.m[first][first] = c;
        t.m[first][second] = s;
        t.m[second][first] = -s;
        t.m[second][second] = c;
        return t;
    }

    double TransformParts::*partNamed(const std::string& keyPath)
    {
        static const std::pair<std::string_view, double TransformParts::*> parts[] = {
            { "transform.rotation", &TransformParts::rotationZ },
            { "transform.rotation.z", &TransformParts::rotationZ },
            { "transform.rotation.y", &TransformParts::rotationY },
            { "transform.rotation.x", &TransformParts::rotationX },
            { "transform.scale.x", &TransformParts::scaleX },
            { "transform.scale.y", &TransformParts::scaleY },
            { "transform.scale.z", &TransformParts::scaleZ },
            { "transform.translation.x", &TransformParts::translationX },
            { "transform.translation.y", &TransformParts::translationY },
            { "transform.translation.z", &TransformParts::translationZ },
        };
        for (const auto& [name, member] : parts)
            if (name == keyPath)
                return member;
        return nullptr;
    }

} // namespace

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz)
{
    Transform3D t;
    t.m[3] = { tx, ty, tz, 1 };
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m[0][0] = sx;
    t.m[1][1] = sy;
    t.m[2][2] = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double angle, double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length < kFlat)
        return identity();
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double k = 1 - c;
    Transform3D t;
    t.m[0] = { c + x * x * k, x * y * k + z * s, x * z * k - y * s, 0 };
    t.m[1] = { y * x * k - z * s, c + y * y * k, y * z * k + x * s, 0 };
    t.m[2] = { z * x * k + y * s, z * y * k - x * s, c + z * z * k, 0 };
    return t;
}

Transform3D Transform3D::fromAffine(const AffineTransform& a)
{
    Transform3D t;
    t.m[0] = { a.a, a.b, 0, 0 };
    t.m[1] = { a.c, a.d, 0, 0 };
    t.m[3] = { a.tx, a.ty, 0, 1 };
    return t;
}

Transform3D Transform3D::concat(const Transform3D& first, const Transform3D& second)
{
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += first.m[i][k] * second.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

bool Transform3D::isAffine() const
{
    return m[0][3] == 0 && m[1][3] == 0 && m[3][3] == 1;
}

AffineTransform Transform3D::affine() const
{
    return { m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1] };
}

std::optional<Point> Transform3D::project(Point p) const
{
    const double w = p.x * m[0][3] + p.y * m[1][3] + m[3][3];
    if (w <= kFlat)
        return std::nullopt;
    return Point { (p.x * m[0][0] + p.y * m[1][0] + m[3][0]) / w, (p.x * m[0][1] + p.y * m[1][1] + m[3][1]) / w };
}

TransformParts TransformParts::decompose(const Transform3D& t)
{
    TransformParts parts;
    parts.translationX = t.m[3][0];
    parts.translationY = t.m[3][1];
    parts.translationZ = t.m[3][2];
    // Each row of the turned and scaled block is one axis scaled by its own factor.
    double rows[3][3];
    double* scales[3] = { &parts.scaleX, &parts.scaleY, &parts.scaleZ };
    for (int i = 0; i < 3; ++i) {
        const double length = std::sqrt(t.m[i][0] * t.m[i][0] + t.m[i][1] * t.m[i][1] + t.m[i][2] * t.m[i][2]);
        *scales[i] = length;
        for (int j = 0; j < 3; ++j)
            rows[i][j] = length > kFlat ? t.m[i][j] / length : (i == j ? 1 : 0);
    }
    // A mirrored block keeps its turn and carries the mirror in the x scale.
    const double det = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1])
        - rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0])
        + rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
    if (det < 0) {
        parts.scaleX = -parts.scaleX;
        for (double& v : rows[0])
            v = -v;
    }
    // The turn is x, then y, then z: row 0 is (cy cz, cy sz, -sy), row 1 ends in sx cy, row 2 in cx cy.
    parts.rotationY = std::asin(std::clamp(-rows[0][2], -1.0, 1.0));
    if (std::abs(std::cos(parts.rotationY)) > 1e-9) {
        parts.rotationZ = std::atan2(rows[0][1], rows[0][0]);
        parts.rotationX = std::atan2(rows[1][2], rows[2][2]);
    } else {
        // Turned a quarter about y: x and z turn about the same axis, so z carries both.
        parts.rotationZ = std::atan2(-rows[1][0], rows[1][1]);
    }
    // The perspective entry of a composed transform is the z column's m33 times m34.
    if (std::abs(t.m[2][2]) > kFlat)
        parts.m34 = t.m[2][3] / t.m[2][2];
    return parts;
}

Transform3D TransformParts::compose() const
{
    Transform3D perspective;
    perspective.m[2][3] = m34;
    Transform3D t = Transform3D::makeScale(scaleX, scaleY, scaleZ);
    t = Transform3D::concat(t, axisTurn(rotationX, 1, 2));
    t = Transform3D::concat(t, axisTurn(rotationY, 2, 0));
    t = Transform3D::concat(t, axisTurn(rotationZ, 0, 1));
    t = Transform3D::concat(t, Transform3D::makeTranslation(translationX, translationY, translationZ));
    return Transform3D::concat(t, perspective);
}

std::optional<double> TransformParts::get(const std::string& keyPath) const
{
    if (keyPath == "transform.scale")
        return scaleX;
    if (const auto member = partNamed(keyPath))
        return this->*member;
    return std::nullopt;
}

bool TransformParts::set(const std::string& keyPath, double value)
{
    if (keyPath == "transform.scale") {
        scaleX = scaleY = scaleZ = value;
        return true;
    }
    const auto member = partNamed(keyPath);
    if (member)
        this->*member = value;
    return member != nullptr;
}

} // namespace kit
