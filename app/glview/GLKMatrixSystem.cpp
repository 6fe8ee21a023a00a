/*
 * Builds 4 × 4 matrices and applies them to the top of a matrix stack, and inverts matrices apart
 * from any stack. Scale, translate, rotate, camera and frame each fill a local matrix and pass it
 * to one helper that multiplies the top, while loading identity or a projection overwrites the top
 * and loses what it held. Callers bracket temporary transforms with a push and a matching pop.
 */
#include "app/glview/GLKMatrixSystem.h"

#include "kit/foundation/Log.h"

#include <cmath>
#include <numbers>

namespace {

void multiplyTop(GLKMatrixSystem& system, const Matrix4& matrix)
{
    system.top() = system.top() * matrix;
}

// The determinant of the 3 × 3 matrix left when row `skipRow` and column `skipColumn` are struck out.
float minor(const Matrix4& matrix, int skipRow, int skipColumn)
{
    // `r` and `c` advance only past kept rows and columns, so with row 1 struck out, rows 0, 2 and
    // 3 land in 0, 1 and 2.
    float rest[3][3];
    for (int row = 0, r = 0; row < 4; ++row) {
        if (row == skipRow)
            continue;
        for (int column = 0, c = 0; column < 4; ++column) {
            if (column == skipColumn)
                continue;
            rest[r][c++] = matrix[column * 4 + row];
        }
        ++r;
    }
    return rest[0][0] * (rest[1][1] * rest[2][2] - rest[1][2] * rest[2][1])
        - rest[0][1] * (rest[1][0] * rest[2][2] - rest[1][2] * rest[2][0])
        + rest[0][2] * (rest[1][0] * rest[2][1] - rest[1][1] * rest[2][0]);
}

} // namespace

Matrix4 Matrix4::identity()
{
    // A new Matrix4 is all zeros, so only the diagonal needs setting.
    Matrix4 result;
    result.m[0] = result.m[5] = result.m[10] = result.m[15] = 1;
    return result;
}

std::array<float, 4> Matrix4::transform(float x, float y, float z, float w) const
{
    // With w = 1 the translation is added in full, with w = 0 it drops out. The result is not
    // divided by its fourth component.
    std::array<float, 4> result {};
    for (int row = 0; row < 4; ++row)
        result[static_cast<std::size_t>(row)]
            = (*this)[row] * x + (*this)[4 + row] * y + (*this)[8 + row] * z + (*this)[12 + row] * w;
    return result;
}

Matrix4 operator*(const Matrix4& left, const Matrix4& right)
{
    Matrix4 result;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            // Row of `left` times column of `right`. With a translation by 5 on the left and a
            // scale by 2 on the right, x = 1 becomes 2 and then 7.
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += left[k * 4 + row] * right[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    return result;
}

GLKMatrixSystem::GLKMatrixSystem()
    : stack { Matrix4::identity() }
{
}

void matrixSystemLoadIdentity(GLKMatrixSystem& system)
{
    system.top() = Matrix4::identity();
}

void matrixSystemPush(GLKMatrixSystem& system)
{
    // The push may reallocate the stack, so a reference got earlier from `top()` must not be used
    // after it.
    system.stack.push_back(system.stack.back());
}

void matrixSystemPop(GLKMatrixSystem& system)
{
    KIT_ASSERT(system.stack.size() > 1);
    system.stack.pop_back();
}

Matrix4 matrixSystemGetMatrix(const GLKMatrixSystem& system)
{
    return system.top();
}

const Matrix4& matrixSystemUpdateCachedMatrix(GLKMatrixSystem& system)
{
    // A snapshot: later changes to the top do not reach it until the next call, which also changes
    // what an earlier returned reference reads.
    system.cached = system.top();
    return system.cached;
}

void matrixSystemScale(GLKMatrixSystem& system, float x, float y, float z)
{
    Matrix4 scale;
    scale[0] = x;
    scale[5] = y;
    scale[10] = z;
    // Without this 1 the product would lose the translation already in the top.
    scale[15] = 1;
    multiplyTop(system, scale);
}

void matrixSystemTranslate(GLKMatrixSystem& system, float x, float y, float z)
{
    auto translation = Matrix4::identity();
    translation[12] = x;
    translation[13] = y;
    translation[14] = z;
    multiplyTop(system, translation);
}

void matrixSystemRotate(GLKMatrixSystem& system, float radians, float axisX, float axisY, float axisZ)
{
    // The axis must not be zero, since its components are divided by this length.
    const float length = std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
    const float x = axisX / length, y = axisY / length, z = axisZ / length;
    // A quarter turn about z has c = 0, s = 1 and k = 1, which takes (1, 0, 0) to (0, 1, 0).
    const float c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    Matrix4 rotation;
    rotation[0] = c + k * x * x;
    rotation[1] = k * x * y + s * z;
    rotation[2] = k * x * z - s * y;
    rotation[4] = k * x * y - s * z;
    rotation[5] = c + k * y * y;
    rotation[6] = k * y * z + s * x;
    rotation[8] = k * x * z + s * y;
    rotation[9] = k * y * z - s * x;
    rotation[10] = c + k * z * z;
    rotation[15] = 1;
    multiplyTop(system, rotation);
}

void matrixSystemRotateDegrees(GLKMatrixSystem& system, float degrees, float axisX, float axisY, float axisZ)
{
    // Worked out in double, so the result is rounded to float only once.
    const auto radians = static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180.0);
    matrixSystemRotate(system, radians, axisX, axisY, axisZ);
}

void matrixSystemMultiplyCamera(
    GLKMatrixSystem& system, float eyeX, float eyeY, float eyeZ, float leftX, float leftY, float leftZ)
{
    // up = (0, 0, 1) × left
    const float upX = -leftY, upY = leftX, upZ = 0;
    const float leftSquared = leftX * leftX + leftY * leftY + leftZ * leftZ;
    // `up` leaves out leftZ, so the two squared lengths agree only when leftZ is 0.
    const float upSquared = upX * upX + upY * upY + upZ * upZ;
    const float rows[3][3] = {
        { leftX / leftSquared, leftY / leftSquared, leftZ / leftSquared },
        { upX / upSquared, upY / upSquared, upZ / upSquared },
        { 0, 0, -1 },
    };
    Matrix4 view;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            view[column * 4 + row] = rows[row][column];
        // Minus the eye put through the same rows, so that the eye lands on the origin. With left
        // (2, 0, 0) and eye x = 10, row 0 is (0.5, 0, 0) and this is -5, so x = 12 maps to 1.
        view[12 + row] = -(rows[row][0] * eyeX + rows[row][1] * eyeY + rows[row][2] * eyeZ);
    }
    view[15] = 1;
    multiplyTop(system, view);
}

void matrixSystemLoadOrtho(
    GLKMatrixSystem& system, float left, float right, float bottom, float top, float near, float far)
{
    Matrix4 ortho;
    // Opposite edges must differ, as each difference is a divisor. Left 0 and right 200 give a
    // factor of 0.01 and an offset of -1, so x = 0 maps to -1 and x = 200 to 1.
    ortho[0] = 2 / (right - left);
    ortho[5] = 2 / (top - bottom);
    ortho[10] = -2 / (far - near);
    ortho[12] = -(right + left) / (right - left);
    ortho[13] = -(top + bottom) / (top - bottom);
    ortho[14] = -(far + near) / (far - near);
    ortho[15] = 1;
    system.top() = ortho;
}

void matrixSystemMultiplyFrame(GLKMatrixSystem& system, float originX, float originY, float originZ, float xAxisX,
    float xAxisY, float yAxisX, float yAxisY)
{
    Matrix4 frame;
    // The axes are columns and keep their length: origin (10, 20) with x axis (0, 3) takes local
    // (1, 0) to (10, 23).
    frame[0] = xAxisX;
    frame[1] = xAxisY;
    frame[4] = yAxisX;
    frame[5] = yAxisY;
    frame[10] = 1;
    frame[12] = originX;
    frame[13] = originY;
    frame[14] = originZ;
    frame[15] = 1;
    multiplyTop(system, frame);
}

bool invertMatrix4(const Matrix4& matrix, Matrix4& result)
{
    // adjugate(row, column) = cofactor(column, row)
    Matrix4 adjugate;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const float sign = (row + column) % 2 == 0 ? 1.0f : -1.0f;
            adjugate[column * 4 + row] = sign * minor(matrix, column, row);
        }
    // Expansion along the first column: input (k, 0) times its cofactor, which sits at adjugate (0, k).
    const float determinant
        = matrix[0] * adjugate[0] + matrix[1] * adjugate[4] + matrix[2] * adjugate[8] + matrix[3] * adjugate[12];
    // Compared exactly, without a tolerance: a scale of 0.001 on three axes has a determinant of
    // about 1e-9 and must still invert.
    if (determinant == 0) {
        kit::log(kit::LogLevel::debug, "determinante is 0!");
        return false;
    }
    const float reciprocal = 1 / determinant;
    for (auto& element : adjugate.m)
        element *= reciprocal;
    // Written only after the last read of `matrix`, so both arguments may be the same object.
    result = adjugate;
    return true;
}
