/*
 * Checks toolbar buttons and their picture-and-caption overlays against fixed expectations: the
 * look per type and variant, selection and reset, rotation, overlay geometry, recorded targets and
 * the autopress flash. Most tests get a configured button from the fixture's item() helper, drive
 * it through public calls, then read the overlay's picture view and label back. The overlay
 * factories and the target-recording subclass are built directly instead. Process-wide values are
 * reset for each test, so the tests don't depend on the order they run in.
 */
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/host/TestHost.h"
#include "kit/ui/ControlEvents.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>

namespace {

using test::sd;

using test::samePicture;

// Compares only the rotation and scale terms, so a translation would go unnoticed. The tolerance
// absorbs trigonometric rounding: the cosine of pi/2 comes out near 6e-17 rather than 0.
bool sameTransform(const kit::AffineTransform& a, const kit::AffineTransform& b)
{
    return std::abs(a.a - b.a) < 1e-9 && std::abs(a.b - b.b) < 1e-9 && std::abs(a.c - b.c) < 1e-9
        && std::abs(a.d - b.d) < 1e-9;
}

class ToolBarButtonItemTest : public testing::Test {
protected:
    // Members are constructed before this body runs, so the reset happens with the temporary home
    // and the host already in place.
    ToolBarButtonItemTest() { FMSDCont::resetProcessValuesForTesting(); }

    // Sets the names, captions and faded opacity before the type. The expectations below rest on
    // these values: "magnifierTab" plus a suffix for the picture, and 0.5 for a faded one.
    std::shared_ptr<ToolBarButtonItem> item(std::int32_t type)
    {
        auto made = std::make_shared<ToolBarButtonItem>(kit::Rect::make(0, 0, 61, 51));
        made->addonViewImageName = "magnifierTab";
        made->addonViewLabelText = "Loupes";
        made->addonViewLabelSelectedText = "Cross";
        made->imageFadedAlpha = 0.5;
        made->setToolbarButtonType(type);
        return made;
    }

    // Declared ahead of the host, so it is created first and destroyed last, and outlives
    // everything the host does.
    test::TempHome home;
    kit::TestHost host { "iphone-x" };
};

// One look of one type: the picture's suffix, the caption and its opacity, the picture's opacity and
// whether the caption casts a shadow.
struct Face {
    std::int32_t type;
    const char* variant;
    const char* suffix;
    const char* caption;
    // False means the caption sits at 0.6; for the picture, false means the item's own
    // imageFadedAlpha.
    bool fullCaption;
    bool fullPicture;
    bool shadow;
};

TEST_F(ToolBarButtonItemTest, FacesFollowTypeAndVariant)
{
    // Type 0 changes its look only for "selected", type 1 only for "sendableSelected", and types 2
    // and 3 for both. Type 3 differs from type 2 in keeping its caption faded even when selected.
    // A variant that a type doesn't support shows the plain face, caption shadow included.
    const Face faces[] = {
        { 0, "normal", ".png", "Loupes", false, false, true },
        { 0, "selected", "Selected.png", "Cross", true, true, false },
        { 0, "sendable", ".png", "Loupes", false, false, true },
        { 0, "sendableSelected", ".png", "Loupes", false, false, true },
        { 1, "normal", ".png", "Loupes", false, false, true },
        { 1, "selected", ".png", "Loupes", false, false, true },
        { 1, "sendable", ".png", "Loupes", false, false, true },
        { 1, "sendableSelected", "SelectedSendable.png", "Cross", true, true, true },
        { 2, "normal", ".png", "Loupes", false, false, true },
        { 2, "selected", "Selected.png", "Cross", true, true, false },
        { 2, "sendable", ".png", "Loupes", false, false, true },
        { 2, "sendableSelected", "SelectedSendable.png", "Cross", true, true, true },
        { 3, "normal", ".png", "Loupes", false, false, true },
        { 3, "selected", "Selected.png", "Cross", false, true, false },
        { 3, "sendable", ".png", "Loupes", false, false, true },
        { 3, "sendableSelected", "SelectedSendable.png", "Cross", false, true, true },
    };
    for (const auto& face : faces) {
        SCOPED_TRACE(std::to_string(face.type) + " " + face.variant);
        const auto button = item(face.type);
        const std::string variant = face.variant;
        // The last branch catches every other name, so a misspelt variant in the table would be
        // tested as sendableSelected.
        const auto view = variant == "normal" ? button->normalAddonView()
            : variant == "selected"           ? button->selectedAddonView()
            : variant == "sendable"           ? button->sendableAddonView()
                                              : button->sendableSelectedView();
        EXPECT_TRUE(samePicture(view->iv().image(), std::string("magnifierTab") + face.suffix));
        EXPECT_EQ(view->lbl().text(), face.caption);
        // The opacity starts as a float. Widened to double, 0.6f is about 0.600000024, too far
        // from the double 0.6 for this comparison, so the expected value has to take the same
        // route.
        EXPECT_DOUBLE_EQ(view->lbl().alpha(), face.fullCaption ? 1.0 : static_cast<double>(0.6f));
        EXPECT_DOUBLE_EQ(view->iv().alpha(), face.fullPicture ? 1.0 : 0.5);
        EXPECT_EQ(view->lbl().shadowColor().alpha > 0, face.shadow);
        EXPECT_FALSE(view->userInteractionEnabled());
    }
}

TEST_F(ToolBarButtonItemTest, ChosenItemShowsItsSelectedLookUntilReset)
{
    const auto exclusive = item(ToolBarButtonItem::exclusive);
    exclusive->setSelected(true);
    EXPECT_TRUE(samePicture(exclusive->addonView()->iv().image(), "magnifierTabSelected.png"));
    // The selected background is expected under the normal control state: the item swaps the
    // picture in that slot, and reset() has to put the plain one back there.
    EXPECT_TRUE(samePicture(exclusive->backgroundImageForState(kit::kControlStateNormal), "subBarButtonSelected.png"));
    EXPECT_DOUBLE_EQ(exclusive->addonView()->lbl().alpha(), 1.0);
    exclusive->reset();
    EXPECT_FALSE(exclusive->isSelected());
    EXPECT_TRUE(samePicture(exclusive->addonView()->iv().image(), "magnifierTab.png"));
    EXPECT_DOUBLE_EQ(exclusive->addonView()->lbl().alpha(), static_cast<double>(0.6f));
    EXPECT_TRUE(samePicture(exclusive->backgroundImageForState(kit::kControlStateNormal), "subBarButton.png"));

    // The same two calls as above, with the opposite outcome: a toggle keeps its selection through
    // reset().
    const auto toggle = item(ToolBarButtonItem::toggle);
    toggle->setSelected(true);
    toggle->reset();
    EXPECT_TRUE(toggle->isSelected());
    // The platform's own selected state stays off.
    EXPECT_FALSE(toggle->selected());
}

TEST_F(ToolBarButtonItemTest, OverlayTurnsOnlyWhenAutorotating)
{
    const auto turning = item(ToolBarButtonItem::exclusive);
    turning->refreshStates();
    // Same type and same calls as the turning item, so the autorotate flag is the only difference
    // between the two.
    const auto upright = item(ToolBarButtonItem::exclusive);
    upright->setShoulAutorotate(false);
    upright->refreshStates();
    struct Turn {
        int orientation;
        double angle;
    };
    // Angles are absolute, not added up. After orientation 3 has given +pi/2, orientation 4 must
    // give -pi/2, whereas accumulating would give 0. Ending on 1 shows that the overlay also comes
    // back upright.
    const Turn turns[]
        = { { 3, std::numbers::pi / 2 }, { 4, -std::numbers::pi / 2 }, { 2, std::numbers::pi }, { 1, 0 } };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.orientation);
        turning->rotateToOrienatation(turn.orientation);
        upright->rotateToOrienatation(turn.orientation);
        EXPECT_TRUE(sameTransform(turning->addonView()->transform(), kit::AffineTransform::makeRotation(turn.angle)));
        EXPECT_TRUE(sameTransform(upright->addonView()->transform(), kit::AffineTransform::identity()));
    }
    // The loop left the overlay upright, so it is turned again first; otherwise the next check
    // would pass without proving anything. Switching autorotation off must straighten the overlay
    // by itself, with no further rotate call.
    turning->rotateToOrienatation(3);
    turning->setShoulAutorotate(false);
    EXPECT_TRUE(sameTransform(turning->addonView()->transform(), kit::AffineTransform::identity()));
}

TEST_F(ToolBarButtonItemTest, FactoriesPlaceThePictureAboveTheCaption)
{
    const kit::Size size { 90, 60 };
    // Read from the image itself, so the expected centre follows the artwork's height.
    const double picture = sd().imageNamed("arrowTab.png")->size().height;
    struct Case {
        const char* name;
        std::shared_ptr<ToolBarAddonView> view;
        double pictureMidY; // before the phone's one-point drop
        double fontSize;
    };
    // The tool bar factories centre the picture at half its own height, which puts its top at 0
    // before the drop. The edit ones centre it at 20, except that with neither caption nor font
    // size it moves to 30, the middle of the 60-high view. Leaving the font size out gives 11.
    const Case cases[] = {
        { "tool bar", ToolBarAddonView::getAddonViewWithImageName("arrowTab.png", "Arrow", size), picture / 2, 11 },
        { "tool bar sized", ToolBarAddonView::getAddonViewWithImageName("arrowTab.png", "Arrow", size, 9), picture / 2,
            9 },
        { "edit", ToolBarAddonView::getEditAddonViewWithImageName("arrowTab.png", "Arrow", size), 20, 11 },
        { "edit without caption", ToolBarAddonView::getEditAddonViewWithImageName("arrowTab.png", std::nullopt, size),
            30, 11 },
        { "edit sized", ToolBarAddonView::getEditAddonViewWithImageName("arrowTab.png", std::nullopt, size, 9), 20, 9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.view->iv().frame().midX(), 45);
        EXPECT_DOUBLE_EQ(c.view->iv().frame().midY(), c.pictureMidY + 1);
        // The caption's frame is the lower half of the view, 30 to 60, moved down by one. It stays
        // the same even when no caption is given.
        EXPECT_EQ(c.view->lbl().frame(), kit::Rect::make(0, 31, 90, 30));
        EXPECT_DOUBLE_EQ(c.view->lbl().font().pointSize(), c.fontSize);
        EXPECT_FALSE(c.view->userInteractionEnabled());
    }
}

struct Recorder {
    std::vector<std::string> calls;
    // Notes whether a sender arrived, so the test can tell that a replayed call passes one on.
    void first(kit::Control* sender) { calls.push_back(sender ? "first with sender" : "first"); }
    void second(kit::Control*) { calls.push_back("second"); }
};

TEST_F(ToolBarButtonItemTest, TraceableItemRecordsTouchUpInsideAloneAndSkipsGoneTargets)
{
    auto traced = std::make_shared<ToolBarButtonItemTraceble>(kit::Rect::make(0, 0, 61, 51));
    traced->addonViewImageName = "arrowTab";
    auto recorder = std::make_shared<Recorder>();
    // A mask that merely contains touch-up-inside is not recorded; the event has to be
    // touch-up-inside alone. Until a first pair is recorded the getter returns null, not an empty
    // list.
    traced->addTarget(recorder, &Recorder::first, kit::kControlEventTouchUpInside | kit::kControlEventTouchDown);
    EXPECT_EQ(traced->getTargetSelectorPairs(), nullptr);
    traced->addTarget(recorder, &Recorder::second, kit::kControlEventTouchDown);
    traced->addTarget(recorder, &Recorder::first, kit::kControlEventTouchUpInside);
    traced->addTarget(recorder, &Recorder::second, kit::kControlEventTouchUpInside);
    // Setting the type adds the item's own handler, so doing it after the two recorder targets is
    // what puts that handler last.
    traced->setToolbarButtonType(ToolBarButtonItem::exclusive);
    const auto* pairs = traced->getTargetSelectorPairs();
    ASSERT_NE(pairs, nullptr);
    ASSERT_EQ(pairs->size(), 3u); // the item's own touch-up handling comes third
    EXPECT_EQ(pairs->back()->target(), traced);
    for (const auto& pair : *pairs)
        pair->perform();
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "first with sender", "second" }));

    // Drops the test's only reference to the recorder. The pairs must not keep it alive:
    // performing them again has to do nothing for the gone target, whose pointer then reads as
    // null.
    recorder.reset();
    for (const auto& pair : *pairs)
        pair->perform();
    EXPECT_EQ((*pairs)[0]->target(), nullptr);
}

TEST_F(ToolBarButtonItemTest, AutopressFlashEndsWithEverySavedValueBack)
{
    const auto button = item(ToolBarButtonItem::tab);
    button->refreshStates();
    const auto face = button->addonView();
    // The values set here differ from one another and from plain defaults, so one that is lost or
    // restored to the wrong place shows up below.
    const auto colour = kit::Color::rgb(0.2, 0.5, 0.7, 0.8);
    const auto transform = kit::AffineTransform::makeRotation(0.3);
    button->setBackgroundColor(colour);
    button->setAlpha(0.7);
    face->setAlpha(0.8);
    face->setTransform(transform);
    face->lbl().setAlpha(0.4);
    face->iv().setAlpha(0.45);

    button->showAutopressEffect();
    // The flash scales on top of the rotation already there instead of replacing it, and the
    // background's red goes from 0.2 to 0.4 while it lasts.
    EXPECT_TRUE(sameTransform(face->transform(), transform.scaled(1.5, 1.5)));
    EXPECT_DOUBLE_EQ(button->alpha(), 1);
    EXPECT_DOUBLE_EQ(face->lbl().alpha(), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(button->backgroundColor().red), 0.4f);
    host.advance(0.06);
    host.advance(0.11);
    EXPECT_TRUE(sameTransform(face->transform(), transform));
    // Checks what the layer presents as well as the stored transform, since an animation still in
    // effect could hide a correctly restored value.
    EXPECT_TRUE(sameTransform(face->layer().presentation().transform.affine(), transform));
    EXPECT_DOUBLE_EQ(button->alpha(), 0.7);
    EXPECT_DOUBLE_EQ(face->alpha(), 0.8);
    EXPECT_DOUBLE_EQ(face->lbl().alpha(), 0.4);
    EXPECT_DOUBLE_EQ(face->iv().alpha(), 0.45);
    EXPECT_EQ(button->backgroundColor(), colour);
}

} // namespace
