/*
 * Fixes the arithmetic of Vector3f, including the rounding that comes from multiplying by a
 * reciprocal, and the handling of null pointers in TemporaryVectorArray. The expected values are
 * built with the same operations, because a plain quotient can differ in the last bit.
 */
#include "app/model/TemporaryVectorArray.h"
#include "app/model/Vector3f.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(Vector3f, ComputesProductsAndDivisionByTheReciprocal)
{
    EXPECT_EQ(cross(Vector3fMake(1, 0, 0), Vector3fMake(0, 1, 0)), Vector3fMake(0, 0, 1));
    // The second vector is twice the first, and parallel vectors have a zero cross product.
    EXPECT_EQ(cross(Vector3fMake(1, 2, 3), Vector3fMake(2, 4, 6)), Vector3fMake(0, 0, 0));
    EXPECT_EQ(dot(Vector3fMake(1, 2, 3), Vector3fMake(4, 5, 6)), 32.0f);
    EXPECT_EQ(Vector3fMake(2, 4, 6) / 2, Vector3fMake(1, 2, 3));
    // 1/3 then a product differs from a true division in the last bit: the stored drawings were
    // computed the first way.
    const float r = 1.0f / 3.0f;
    EXPECT_EQ((Vector3fMake(1, 10, 100) / 3).y, 10 * r);
    EXPECT_EQ(Vector3fMake(1, 2, 3) + Vector3fMake(1, 1, 1) - Vector3fMake(2, 3, 4), Vector3fMake(0, 0, 0));
    EXPECT_EQ(Vector3fMake(1, 2, 3) * 2, Vector3fMake(2, 4, 6));
}

TEST(Vector3f, NormalisesByTheReciprocalOfTheLength)
{
    const float r = 1.0f / 5.0f;
    EXPECT_EQ(normalized(Vector3fMake(3, 4, 0)), Vector3fMake(3 * r, 4 * r, 0));
    EXPECT_EQ(length(Vector3fMake(3, 4, 0)), 5.0f);
    EXPECT_EQ(lengthSquared(Vector3fMake(1, 2, 2)), 9.0f);
    EXPECT_EQ(normalizedToLength(Vector3fMake(0, 0, 2), 7), Vector3fMake(0, 0, 7));
    Vector3f inPlace = Vector3fMake(0, 3, 4);
    normalize(inPlace);
    EXPECT_EQ(inPlace, Vector3fMake(0, 3 * r, 4 * r));

    // The length is 0, its reciprocal infinite, and 0 times infinity is NaN. Callers must rule out
    // zero vectors themselves.
    const auto zero = normalized(Vector3fMake(0, 0, 0));
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(TemporaryVectorArray, SkipsNullAddresses)
{
    Vector3f a;
    Vector3f b;
    TemporaryVectorArray list;
    list.push(nullptr);
    EXPECT_EQ(list.count, 0);
    // Only the null is left out, not the whole call. The same address may be stored twice, and the
    // order of the arguments is kept.
    list.push(nullptr, &a);
    list.push(&b, &a);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.buffer[0], &a);
    EXPECT_EQ(list.buffer[1], &b);
    EXPECT_EQ(list.buffer[2], &a);
    list.clear();
    EXPECT_EQ(list.count, 0);
}
