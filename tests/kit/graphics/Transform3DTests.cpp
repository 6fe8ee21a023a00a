/*
 * Checks 3D transforms against points worked out by hand, then their relation to plane transforms,
 * and last the round trip between a matrix and its separate parts. Comparisons after trigonometry
 * allow a small tolerance.
 */
#include "kit/graphics/Transform3D.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using kit::Point;
using kit::Transform3D;
using kit::TransformParts;

constexpr double kPi = std::numbers::pi;

TEST(Transform3D, ComposesAndProjectsAsComputedByHand)
{
    Transform3D perspective;
    // With this entry a point at depth z gets w = 1 - z / 100, and x and y are divided by w, so
    // nearer points spread outward.
    perspective.m[2][3] = -1.0 / 100;
    struct Case {
        const char* name;
        Transform3D transform;
        Point in;
        Point out;
    };
    // The first argument of concat is applied first. Scaling (1, 1) gives (2, 3), then moving
    // gives (7, 10); in the other order it goes to (6, 8) and then (12, 24).
    const Case cases[] = {
        { "turn about z as the plane turns", Transform3D::makeRotation(kPi / 2, 0, 0, 1), { 1, 0 }, { 0, 1 } },
        { "scale then translate", Transform3D::concat(Transform3D::makeScale(2, 3), Transform3D::makeTranslation(5, 7)),
            { 1, 1 }, { 7, 10 } },
        { "translate then scale", Transform3D::concat(Transform3D::makeTranslation(5, 7), Transform3D::makeScale(2, 3)),
            { 1, 1 }, { 12, 24 } },
        { "half a turn about y mirrors x", Transform3D::makeRotation(kPi, 0, 1, 0), { 10, 4 }, { -10, 4 } },
        // (10, 10) turned an eighth about y lands at z = -7.07, so w = 1 + 7.07 / 100.
        { "an eighth about y in perspective",
            Transform3D::concat(Transform3D::makeRotation(kPi / 4, 0, 1, 0), perspective), { 10, 10 },
            { 7.0710678 / 1.070710678, 10 / 1.070710678 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = c.transform.project(c.in);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x, c.out.x, 1e-6);
        EXPECT_NEAR(p->y, c.out.y, 1e-6);
    }
    // A point at the eye cannot be seen.
    perspective.m[0][3] = -0.1;
    EXPECT_FALSE(perspective.project({ 10, 0 }));
}

TEST(Transform3D, PlaneTransformsStayAffine)
{
    const auto plane = kit::AffineTransform::makeRotation(0.3).scaled(2, 5).translated(4, -1);
    const auto t = Transform3D::fromAffine(plane);
    EXPECT_TRUE(t.isAffine());
    EXPECT_EQ(t.affine(), plane);
    EXPECT_TRUE(Transform3D::makeRotation(1, 0, 1, 0).isAffine()); // squashed, not in perspective
    // The turn about y gives points a depth that varies with x, and m34 carries that depth into w,
    // so no plane transform can express the result.
    const TransformParts inPerspective { .rotationY = 1, .m34 = -0.001 };
    EXPECT_FALSE(inPerspective.compose().isAffine());
}

TEST(Transform3D, PartsSurviveComposingAndTakingApart)
{
    // The mirrored case has a second reading: scales of 1 and -2 with half a turn about z give the
    // same matrix. Taking it apart must put the minus sign on x.
    const TransformParts cases[] = {
        {},
        { .translationX = 12, .translationY = -3, .scaleX = 0.35, .scaleY = 0.35, .rotationZ = -kPi / 20 },
        { .scaleX = 2, .scaleY = 0.5, .rotationY = -1.2, .rotationZ = 0.4, .m34 = -1.0 / 1500 },
        { .translationZ = 250, .rotationX = 0.3, .rotationY = 0.2, .rotationZ = -0.1 },
        { .scaleX = -1, .scaleY = 2 },
    };
    for (const auto& parts : cases) {
        const auto back = TransformParts::decompose(parts.compose());
        // Pointers to members let one loop compare each part; a new part has to be added to this
        // list to be covered.
        for (auto member : { &TransformParts::translationX, &TransformParts::translationY,
                 &TransformParts::translationZ, &TransformParts::scaleX, &TransformParts::scaleY,
                 &TransformParts::scaleZ, &TransformParts::rotationX, &TransformParts::rotationY,
                 &TransformParts::rotationZ, &TransformParts::m34 })
            EXPECT_NEAR(back.*member, parts.*member, 1e-9);
    }
    // A quarter turn about y cannot tell z from x apart; the turn about z is kept whole.
    const TransformParts onEdge { .rotationY = -kPi / 2, .rotationZ = 0.3 };
    const auto quarter = TransformParts::decompose(onEdge.compose());
    EXPECT_NEAR(quarter.rotationZ, 0.3, 1e-9);

    // Parts can also be reached by key path. The plain scale key reaches the z scale too, as the
    // read below shows, while unknown keys are refused on writing and give nothing on reading.
    TransformParts named;
    EXPECT_TRUE(named.set("transform.rotation.y", 1));
    EXPECT_TRUE(named.set("transform.scale", 2));
    EXPECT_FALSE(named.set("transform.skew", 1));
    EXPECT_EQ(named.get("transform.rotation.y"), 1);
    EXPECT_EQ(named.get("transform.scale.z"), 2);
    EXPECT_FALSE(named.get("opacity"));
}

} // namespace
