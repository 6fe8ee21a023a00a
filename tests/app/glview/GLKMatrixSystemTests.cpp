/*
 * Checks the matrix stack's transforms against points worked out by hand, then its push and pop,
 * and last the matrix inversion. Each transform multiplies the top of the stack, so a case builds
 * a fresh system, applies its calls and sends one point through the result. Results of arithmetic
 * are compared within a small tolerance, restored or untouched matrices exactly.
 */
#include "app/glview/GLKMatrixSystem.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

void expectPoint(const std::array<float, 4>& actual, std::array<float, 4> expected)
{
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
}

Matrix4 matrixOf(std::array<float, 16> elements)
{
    return Matrix4 { elements };
}

TEST(GLKMatrixSystem, TransformsMapPointsAsComputedByHand)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing and depend
        // only on the system passed in.
        void (*build)(GLKMatrixSystem&);
        std::array<float, 4> point;
        std::array<float, 4> expected;
    };
    // In the frame case the origin is (10, 20, 1) and the axes are (2, 0) and (0, 3). The point
    // (1, 1, 4) becomes 10 + 2 = 12, 20 + 3 = 23 and 1 + 4 = 5.
    const Case cases[] = {
        { "camera with left (2,0,0) halves x and y and flips z",
            [](GLKMatrixSystem& s) { matrixSystemMultiplyCamera(s, 0, 0, 0, 2, 0, 0); }, { 1, 2, 3, 1 },
            { 0.5f, 1, -3, 1 } },
        { "camera with left (0,1,0) lays the scene's y axis along screen x",
            [](GLKMatrixSystem& s) { matrixSystemMultiplyCamera(s, 0, 0, 0, 0, 1, 0); }, { 0, 1, 0, 1 },
            { 1, 0, 0, 1 } },
        { "camera at an eye moves that eye to the origin",
            [](GLKMatrixSystem& s) { matrixSystemMultiplyCamera(s, 3, 4, 5, 1, 0, 0); }, { 3, 4, 0, 1 },
            { 0, 0, 5, 1 } },
        { "ortho maps the top edge to 1",
            [](GLKMatrixSystem& s) { matrixSystemLoadOrtho(s, -1, 1, -1.5f, 1.5f, -1, 1); }, { 0, 1.5f, 0, 1 },
            { 0, 1, 0, 1 } },
        { "rotation by 90 degrees about z turns x into y",
            [](GLKMatrixSystem& s) { matrixSystemRotateDegrees(s, 90, 0, 0, 1); }, { 1, 0, 0, 1 }, { 0, 1, 0, 1 } },
        { "rotation about an unnormalised axis", [](GLKMatrixSystem& s) { matrixSystemRotateDegrees(s, 90, 0, 0, 5); },
            { 0, 1, 0, 1 }, { -1, 0, 0, 1 } },
        { "frame maps a local point into origin plus axes, z untouched",
            [](GLKMatrixSystem& s) { matrixSystemMultiplyFrame(s, 10, 20, 1, 2, 0, 0, 3); }, { 1, 1, 4, 1 },
            { 12, 23, 5, 1 } },
        { "the transform issued last applies first",
            [](GLKMatrixSystem& s) {
                // The point is scaled first and moved second: 1 * 2 + 1 = 3 along x. The other
                // order would give (1 + 1) * 2 = 4.
                matrixSystemTranslate(s, 1, 0, 0);
                matrixSystemScale(s, 2, 2, 2);
            },
            { 1, 1, 1, 1 }, { 3, 2, 2, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLKMatrixSystem system;
        c.build(system);
        expectPoint(
            matrixSystemGetMatrix(system).transform(c.point[0], c.point[1], c.point[2], c.point[3]), c.expected);
    }
}

TEST(GLKMatrixSystem, PushThenPopRestoresTheTopExactly)
{
    GLKMatrixSystem system;
    // A top that differs from the identity, so a pop that merely reset the stack would be noticed.
    matrixSystemRotateDegrees(system, 33, 1, 2, 3);
    const auto before = matrixSystemGetMatrix(system);
    matrixSystemPush(system);
    matrixSystemTranslate(system, 5, 6, 7);
    matrixSystemLoadOrtho(system, 0, 1, 0, 1, 0, 1);
    EXPECT_NE(matrixSystemGetMatrix(system), before);
    matrixSystemPop(system);
    // Exact equality holds because popping brings back the stored matrix; undoing the steps by
    // arithmetic would leave rounding errors.
    EXPECT_EQ(matrixSystemGetMatrix(system), before);
    EXPECT_EQ(matrixSystemUpdateCachedMatrix(system), before);
}

TEST(InvertMatrix4, InvertsOrRefusesASingularMatrix)
{
    GLKMatrixSystem system;
    matrixSystemTranslate(system, 1, 2, 3);
    matrixSystemRotateDegrees(system, 30, 0, 0, 1);
    matrixSystemScale(system, 2, 4, 1);
    const auto matrix = matrixSystemGetMatrix(system);
    Matrix4 inverse;
    ASSERT_TRUE(invertMatrix4(matrix, inverse));
    // A matrix times its inverse is the identity, so the inverse itself need not be written out by
    // hand.
    const auto product = matrix * inverse;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], Matrix4::identity()[i], 1e-6f) << i;

    Matrix4 identityInverse;
    ASSERT_TRUE(invertMatrix4(Matrix4::identity(), identityInverse));
    EXPECT_EQ(identityInverse, Matrix4::identity());

    test::LogCapture log;
    // Filled with nines so that a partial write to the output would show after the refusal.
    const auto untouched = matrixOf({ 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 });
    auto result = untouched;
    // The second group of four is twice the first, so the determinant is 0 and no inverse exists.
    const auto singular = matrixOf({ 1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1 });
    EXPECT_FALSE(invertMatrix4(singular, result));
    EXPECT_EQ(result, untouched);
    EXPECT_TRUE(log.contains("determinante is 0!"));
}

} // namespace
