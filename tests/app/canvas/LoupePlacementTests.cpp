/*
 * Places loupes on a rigged canvas for touches made by the tests and checks the place code and
 * centre each one gets. Codes 0 to 3 are the top left, top right, bottom left and bottom right
 * corners. The placement first counts the fingers in each corner and then chooses places from
 * those counts, so the counts must be refreshed after every change of touches and before the
 * loupes are positioned. The interface orientation and the device profile are shared by the whole
 * process, so they are put back after use.
 */
#include "app/canvas/LoupePlacement.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/LineDrawObject.h"
#include "app/drawing/LoupeDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/Device.h"
#include "kit/ui/Touch.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// On the 320 × 480 canvas: the middle is (160, 240); the corner zones end at x 128 and 192, y 144
// and 336.
class LoupePlacementTest : public testing::Test {
protected:
    // Releases the loupes while the canvas still exists, then resets the orientation, which
    // outlives the fixture and would otherwise leak into later tests.
    void TearDown() override
    {
        for (const auto& touch : touches)
            loupes().releaseLoupesOf(touch);
        StaticDataContainer::shared().setCurentInterfaceOrientation(1);
    }

    LoupePlacement& loupes() { return rig.canvas().loupePlacement(); }

    // Each finger also stays in the list that the tests hand to the refresh, so a resting finger
    // is simply one for which no loupe is added.
    std::shared_ptr<kit::Touch> finger(kit::Point point)
    {
        touches.push_back(std::make_shared<kit::Touch>(nullptr, nullptr, point, 0, 1));
        return touches.back();
    }

    // The loupes are found by their touch, so they are released before the list of touches is
    // emptied.
    void releaseAll()
    {
        for (const auto& touch : touches)
            loupes().releaseLoupesOf(touch);
        touches.clear();
    }

    test::TempHome home;
    test::CanvasRig rig;
    std::vector<std::shared_ptr<kit::Touch>> touches;
};

TEST_F(LoupePlacementTest, OneLoupeGoesToTheFreeCornerOfItsFingersSide)
{
    struct Case {
        int orientation;
        kit::Point dragging;
        std::optional<kit::Point> resting;
        std::int32_t expected;
    };
    // The dragging fingers stand outside the corner zones, so only the resting finger takes a
    // corner. In orientation 1 a finger at x 100 is on the left and gets 0; with another finger at
    // (50, 50) that corner is taken and the loupe goes to 1. In orientation 3 the choice runs
    // along the right edge: the upper finger gets 1, or 3 when (300, 50) is taken. Orientation 5
    // gives no place.
    const Case cases[] = {
        { 1, { 100, 240 }, std::nullopt, 0 },
        { 1, { 100, 240 }, kit::Point { 50, 50 }, 1 },
        { 1, { 250, 240 }, std::nullopt, 1 },
        { 1, { 250, 240 }, kit::Point { 250, 50 }, 0 },
        { 2, { 100, 240 }, std::nullopt, 2 },
        { 2, { 100, 240 }, kit::Point { 50, 450 }, 3 },
        { 2, { 250, 240 }, kit::Point { 250, 450 }, 2 },
        { 3, { 160, 100 }, std::nullopt, 1 },
        { 3, { 160, 100 }, kit::Point { 300, 50 }, 3 },
        { 3, { 160, 400 }, kit::Point { 300, 450 }, 1 },
        { 4, { 160, 100 }, std::nullopt, 0 },
        { 4, { 160, 100 }, kit::Point { 50, 50 }, 2 },
        { 4, { 160, 400 }, kit::Point { 50, 450 }, 0 },
        { 5, { 100, 240 }, std::nullopt, LoupeDrawObject::kNoPlace },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " at " << c.dragging.x << ", "
                                        << c.dragging.y << (c.resting ? " with a resting finger" : ""));
        StaticDataContainer::shared().setCurentInterfaceOrientation(c.orientation);
        loupes().addLoupe(finger(c.dragging), nullptr);
        if (c.resting)
            finger(*c.resting);
        loupes().refreshLoupePositionsTaken(touches);
        loupes().positionLoupes();
        const auto& loupe = *loupes().loupeObjects().back();
        EXPECT_EQ(loupe.loupePosition(), c.expected);
        // A first placement puts the loupe at its centre at once, without a glide.
        EXPECT_EQ(loupe.getCurrentPosition(), loupes().loupePositionVector(loupe));
        releaseAll();
        EXPECT_TRUE(loupes().loupeObjects().empty());
    }
}

TEST_F(LoupePlacementTest, TwoLoupesTakeTheirSidesInOrder)
{
    struct Case {
        int orientation;
        std::optional<kit::Point> resting;
        std::int32_t first; // the loupe of the left (upper) finger
        std::int32_t second;
    };
    // A loupe gives way only when its own corner is taken. In orientation 1 a finger at (50, 50)
    // sends the first loupe from 0 down to 2, while the second stays at 1. In orientation 4 the
    // pair shares the left edge as 0 and 2; a finger at (50, 450) takes 2, so the second loupe
    // crosses to 3.
    const Case cases[] = {
        { 1, std::nullopt, 0, 1 },
        { 1, kit::Point { 50, 50 }, 2, 1 },
        { 1, kit::Point { 300, 50 }, 0, 3 },
        { 2, std::nullopt, 2, 3 },
        { 2, kit::Point { 50, 450 }, 0, 3 },
        { 3, std::nullopt, 1, 3 },
        { 3, kit::Point { 300, 50 }, 0, 3 },
        { 4, std::nullopt, 0, 2 },
        { 4, kit::Point { 50, 450 }, 0, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "orientation " << c.orientation << (c.resting ? " with a resting finger" : ""));
        StaticDataContainer::shared().setCurentInterfaceOrientation(c.orientation);
        // In orientations 3 and 4 the fingers are told apart by y instead of x.
        const bool landscape = c.orientation >= 3;
        // The later finger comes first, so the loupes are put in order.
        const auto later = finger(landscape ? kit::Point { 160, 400 } : kit::Point { 250, 240 });
        const auto earlier = finger(landscape ? kit::Point { 160, 100 } : kit::Point { 100, 240 });
        loupes().addLoupe(later, nullptr);
        loupes().addLoupe(earlier, nullptr);
        if (c.resting)
            finger(*c.resting);
        loupes().refreshLoupePositionsTaken(touches);
        loupes().positionLoupes();
        // Looked up by touch, so the check does not depend on the order in which the loupes are
        // stored.
        EXPECT_EQ(loupes().loupeForTouch(earlier)->loupePosition(), c.first);
        EXPECT_EQ(loupes().loupeForTouch(later)->loupePosition(), c.second);
        releaseAll();
    }
}

// Both loupes hang on the same touch, so its position cannot order them and the points of their
// handles must. The start at x 0.5 makes the first loupe the right one; with the top right corner
// taken by the finger at (300, 50) it gets 3, and the loupe of the end at -0.5 gets 0.
TEST_F(LoupePlacementTest, LoupesOfOneLineAreOrderedByTheirPoints)
{
    const auto line = LineDrawObject::makeWithSourcePoint({ 0.5f, 0, 0 }, { -0.5f, 0, 0 });
    const auto touch = finger({ 160, 240 });
    loupes().addLoupe(touch, line->controllPoints()[3]); // the start, on the right
    loupes().addLoupe(touch, line->controllPoints()[4]);
    finger({ 300, 50 });
    loupes().refreshLoupePositionsTaken(touches);
    loupes().positionLoupes();
    EXPECT_EQ(loupes().loupeObjects()[0]->loupePosition(), 3);
    EXPECT_EQ(loupes().loupeObjects()[1]->loupePosition(), 0);
}

// The limits are products of single precision factors, slightly off the round numbers, which
// decides the edges. 128 is below 128.0000019 and counts as left, and 336 is above 335.9999943 and
// counts as bottom, but 192 is not above 192.0000076 and so is not yet right. A finger must pass
// both its x and its y limit to count.
TEST_F(LoupePlacementTest, CornerZonesEndAtTheirSinglePrecisionLimits)
{
    struct Case {
        kit::Point at;
        LoupePlacement::Counters expected;
    };
    // 0.4f × 320 = 128.0000019, 0.3f × 480 = 144.0000057, 0.6f × 320 = 192.0000076, 0.7f × 480 = 335.9999943.
    const Case cases[] = {
        { { 128, 144 }, { 1, 0, 0, 0 } },
        { { 128.00001, 144 }, { 0, 0, 0, 0 } },
        { { 128, 144.00001 }, { 0, 0, 0, 0 } },
        { { 192, 10 }, { 0, 0, 0, 0 } },
        { { 192.00001, 10 }, { 0, 1, 0, 0 } },
        { { 10, 336 }, { 0, 0, 1, 0 } },
        { { 10, 335.99999 }, { 0, 0, 0, 0 } },
        { { 300, 470 }, { 0, 0, 0, 1 } },
        { { 160, 240 }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        // Every refresh starts from zero; counts carried over from the previous case would break
        // the comparison.
        loupes().refreshLoupePositionsTaken({ std::make_shared<kit::Touch>(nullptr, nullptr, c.at, 0, 1) });
        EXPECT_EQ(loupes().loupePositionsTaken(), c.expected);
    }
    loupes().refreshLoupePositionsTaken({ std::make_shared<kit::Touch>(nullptr, nullptr, kit::Point { 10, 10 }, 0, 1),
        std::make_shared<kit::Touch>(nullptr, nullptr, kit::Point { 20, 20 }, 0, 1) });
    // The counters hold the number of fingers in a corner, not just whether it is taken.
    EXPECT_EQ(loupes().loupePositionsTaken(), (LoupePlacement::Counters { 2, 0, 0, 0 }));
}

TEST_F(LoupePlacementTest, PlaceCentresLeaveRoomForTheStatusBarAndTheHomeIndicator)
{
    struct Case {
        const char* profile;
        int deviceOrientation;
        float statusBar;
        float homeBar;
    };
    // The status bar lowers the two upper places and the home bar raises the two lower ones; only
    // the first profile has both.
    const Case cases[] = {
        { "iphone-x", 1, 0.15f, 0.2f }, { "iphone-8", 1, 0.15f, 0 },
        { "iphone-8", 3, 0, 0 }, // a phone shows no status bar in landscape
    };
    // The negated origin serves as the opposite edge in the expected centres, which needs a rect
    // that is symmetrical about zero.
    const kit::Point origin = rig.canvas().camera().desktopOrthoRect().origin;
    const float ox = float(origin.x);
    const float oy = float(origin.y);
    const float side = 0.3f * 1.4f;
    // The distances from the edges come to 0.42 sideways and 0.441 vertically, before any bar is
    // added.
    const float vertical = side * 1.05f;
    const auto loupe = std::make_shared<LoupeDrawObject>();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << " orientation " << c.deviceOrientation);
        ASSERT_TRUE(kit::Device::select(c.profile));
        kit::Device::setOrientation(c.deviceOrientation);
        // Done after the device is chosen and before a centre is asked for, so values kept from
        // the previous profile are not used.
        FMSDCont::resetProcessValuesForTesting();
        const std::pair<std::int32_t, Vector3f> expected[] = {
            { 0, { ox + side, -oy - vertical - c.statusBar, 0 } },
            { 1, { -ox - side, -oy - vertical - c.statusBar, 0 } },
            { 2, { ox + side, oy + vertical + c.homeBar, 0 } },
            { 3, { -ox - side, oy + vertical + c.homeBar, 0 } },
            { 4, { ox + side, -oy - vertical, 0 } },
        };
        for (const auto& [code, centre] : expected) {
            loupe->setLoupePosition(code);
            EXPECT_EQ(loupes().loupePositionVector(*loupe), centre) << "code " << code;
        }
    }
    // Later tests in the same process expect the default device, upright, with no values left over
    // from the profiles above.
    ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
    kit::Device::setOrientation(1);
    FMSDCont::resetProcessValuesForTesting();
}

TEST_F(LoupePlacementTest, RepositioningGlidesOnlyLoupesWhoseCornerTookAFinger)
{
    const auto dragging = finger({ 100, 240 });
    loupes().addLoupe(dragging, nullptr);
    loupes().refreshLoupePositionsTaken(touches);
    loupes().positionLoupes();
    const auto& loupe = *loupes().loupeObjects().back();
    ASSERT_EQ(loupe.loupePosition(), 0);

    // A finger in the other top corner leaves the loupe where it is.
    const auto resting = finger({ 300, 50 });
    loupes().refreshLoupePositionsTaken(touches);
    loupes().repositionLoupes();
    EXPECT_EQ(loupe.loupePosition(), 0);
    // A factor of 1 means that no glide is running.
    EXPECT_EQ(loupe.interpolationFactor(), 1);

    // Moving into its corner sends it across, gliding.
    resting->update(kit::TouchPhase::moved, { 50, 50 }, 0.1);
    // The move alone changes nothing for the placement: the corner counts are as old as the last
    // refresh.
    loupes().refreshLoupePositionsTaken(touches);
    loupes().repositionLoupes();
    EXPECT_EQ(loupe.loupePosition(), 1);
    EXPECT_LT(loupe.interpolationFactor(), 1);
    // The place code changes at once, while the drawn position still has to travel to the new
    // centre.
    EXPECT_NE(loupe.getCurrentPosition(), loupes().loupePositionVector(loupe));
}

TEST_F(LoupePlacementTest, LoupesKeepWhereTheirFingerWasLastSeenForTheDrawThread)
{
    const auto dragging = finger({ 100, 240 });
    loupes().addLoupe(dragging, nullptr);
    const auto& loupe = *loupes().loupeObjects().back();
    EXPECT_EQ(loupe.assignedTouchPoint(), (kit::Point { 100, 240 }));

    // The draw thread may not ask the touch itself: it reads what touch handling handed over.
    dragging->update(kit::TouchPhase::moved, { 150, 300 }, 0.1);
    // The loupe holds a copy of the point, taken when it was added, so moving the touch does not
    // reach it until followTouches copies the new one.
    EXPECT_EQ(loupe.assignedTouchPoint(), (kit::Point { 100, 240 }));
    loupes().followTouches();
    EXPECT_EQ(loupe.assignedTouchPoint(), (kit::Point { 150, 300 }));
}

} // namespace
