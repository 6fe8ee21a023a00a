#pragma once

#include <array>
#include <vector>

// A 4 × 4 float matrix stored column after column, as GL takes it: element 4 × column + row,
// translation in elements 12, 13 and 14.
struct alignas(16) Matrix4 {
    std::array<float, 16> m {};

    static Matrix4 identity();
    float& operator[](int index) { return m[static_cast<std::size_t>(index)]; }
    float operator[](int index) const { return m[static_cast<std::size_t>(index)]; }
    // The vector (x, y, z, w) transformed by this matrix.
    std::array<float, 4> transform(float x, float y, float z, float w = 1) const;

    friend Matrix4 operator*(const Matrix4& left, const Matrix4& right);
    bool operator==(const Matrix4&) const = default;
};

// A matrix stack with one cached copy of its top, as a canvas keeps one for its projection and one
// for its model. The stack always holds at least one matrix; push duplicates the top, pop removes it
// (never the last one), a load replaces the top, and every multiplying operation multiplies the top
// on the right (top ← top · T), so the transform issued last applies to vertices first. A new system
// holds identity; the cached copy is zero until first updated.
// Thread: the thread that draws with it.
class GLKMatrixSystem final {
public:
    GLKMatrixSystem();
    GLKMatrixSystem(const GLKMatrixSystem&) = delete;
    GLKMatrixSystem& operator=(const GLKMatrixSystem&) = delete;

    // The top of the stack, which the operations below read and change.
    Matrix4& top() { return stack.back(); }
    const Matrix4& top() const { return stack.back(); }

private:
    friend void matrixSystemPush(GLKMatrixSystem&);
    friend void matrixSystemPop(GLKMatrixSystem&);
    friend const Matrix4& matrixSystemUpdateCachedMatrix(GLKMatrixSystem&);

    std::vector<Matrix4> stack;
    Matrix4 cached;
};

void matrixSystemLoadIdentity(GLKMatrixSystem& system);
void matrixSystemPush(GLKMatrixSystem& system);
// Popping the last matrix would leave the stack without a top, so it is refused as a bug.
void matrixSystemPop(GLKMatrixSystem& system);
Matrix4 matrixSystemGetMatrix(const GLKMatrixSystem& system);
const Matrix4& matrixSystemUpdateCachedMatrix(GLKMatrixSystem& system);
void matrixSystemScale(GLKMatrixSystem& system, float x, float y, float z);
void matrixSystemTranslate(GLKMatrixSystem& system, float x, float y, float z);
// Right-handed: counter-clockwise looking down the axis towards the origin. The axis need not be
// of unit length.
void matrixSystemRotate(GLKMatrixSystem& system, float radians, float axisX, float axisY, float axisZ);
void matrixSystemRotateDegrees(GLKMatrixSystem& system, float degrees, float axisX, float axisY, float axisZ);

// The canvas camera at `eye`, looking down −z, with screen x along `left`. Each axis is divided by
// its squared length, so a left vector of length s scales the scene by 1/s: the canvas keeps its
// zoom in the length of the left vector and its rotation in its direction. A zero left vector
// gives infinities; callers never pass one.
void matrixSystemMultiplyCamera(
    GLKMatrixSystem& system, float eyeX, float eyeY, float eyeZ, float leftX, float leftY, float leftZ);

// Replaces the top with the standard orthographic projection.
void matrixSystemLoadOrtho(
    GLKMatrixSystem& system, float left, float right, float bottom, float top, float near, float far);

// The 2D frame with the given origin and axes: a local point (p, q, r) maps to
// origin + p · xAxis + q · yAxis + (0, 0, r). Drawing objects draw in the frame of their own sides.
void matrixSystemMultiplyFrame(GLKMatrixSystem& system, float originX, float originY, float originZ, float xAxisX,
    float xAxisY, float yAxisX, float yAxisY);

// The inverse by the adjugate, for turning touch positions into canvas coordinates. A singular
// matrix (determinant exactly 0) leaves `result` untouched, logs "determinante is 0!" and answers false.
bool invertMatrix4(const Matrix4& matrix, Matrix4& result);
