/*
 * Drives the label editing panel inside a running editor and checks what reaches the label, the
 * screen, the stored defaults and the project file. The fixture writes a project, opens it and
 * adds one framed label; its helper then puts a label into edit mode and fetches the resulting
 * panel from the shared container behind sd(). Tests act through host taps and typing or by
 * calling the panel directly, then compare panel and label. The interface orientation also lives
 * in that container, so a test that turns the interface sets it back to 1.
 */
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/editor/LabelEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

namespace {

using test::sd;

// Fires the touch-up action on the button itself, with no finger from the host, so a button can be
// pressed without working out where it stands on the screen.
void press(kit::Button& button)
{
    button.sendActionsForControlEvents(kit::kControlEventTouchUpInside);
}

// The device name reaches EditorFixture at construction, before SetUp opens anything, so a
// subclass can run the same preparation on another device. The open overload for a label would
// hide the fixture's open(path), hence the using-declaration after it.
class LabelPanelTest : public testing::Test, public test::EditorFixture {
protected:
    explicit LabelPanelTest(const std::string& device = kit::Device::kDefaultProfile)
        : EditorFixture(device)
    {
    }

    void SetUp() override
    {
        test::writeProject(path);
        open(path);
        // Objects arrive over later beats. Waiting for the project's single object first lets
        // addLabel count from a settled number; otherwise a late arrival could pass for the new
        // label.
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
        label = addLabel();
    }

    std::shared_ptr<LabelWithFrameDrawObject> addLabel()
    {
        auto made = LabelWithFrameDrawObject::create({ -0.3f, -0.1f, 0 }, { 0.3f, -0.3f, 0 });
        const auto before = canvas().drawObjects().size();
        canvas().addDrawObject(made);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so cannot stand in a function that returns one.
        EXPECT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before + 1; }));
        return made;
    }

    // Opens the label's panel as a tap in edit mode does.
    std::shared_ptr<LabelEditingView> open(LabelWithFrameDrawObject& target)
    {
        // Orientation 1 is set before the panel opens, so tests that need another one must turn
        // afterwards or open the panel themselves. The cast yields null if no panel opened or
        // another kind is current; callers assert on the result before using it.
        view().forceGUIOrientation(1);
        target.goToEditMode();
        return std::dynamic_pointer_cast<LabelEditingView>(sd().currentEditingView());
    }
    using EditorFixture::open;

    void advance(double seconds)
    {
        host.advance(seconds);
        // The predicate is never true, so the run loop is left when its limit of 0.001 runs out,
        // after giving work that the clock step made due a chance to run.
        kit::RunLoop::main().runUntil([] { return false; }, 0.001);
    }

    void keepScreen(const char* name)
    {
        // Thirty steps of 1/60 s make half a second of host time, so page changes and the keyboard
        // can move on before the picture is taken.
        for (int i = 0; i < 30; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.01);
        }
        auto png = host.screenshot();
        // A failure here returns from this helper alone; the calling test carries on with its
        // remaining checks.
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }

    std::shared_ptr<LabelWithFrameDrawObject> label;
};

TEST_F(LabelPanelTest, FontSizeButtonsStepBetweenSixSizes)
{
    struct Case {
        double from;
        int button; // 1 larger, 0 smaller
        double to;
    };
    // The expected values lie on a grid that starts at 5 and rises by 70/6 = 11.6667 up to 75. A
    // press goes to the neighbouring grid value, not a fixed distance: 74 goes down to 63.3333,
    // where subtracting a whole step would give 62.3333, and up to 75. At 5 and 75 a further press
    // outwards changes nothing.
    const Case cases[]
        = { { 5, 0, 5 }, { 5, 1, 16.6667 }, { 40, 1, 51.6667 }, { 74, 1, 75 }, { 74, 0, 63.3333 }, { 75, 1, 75 } };
    const auto panel = LabelEditingView::make(false);
    // The panel is built directly and tied to the label by setOwner, without entering edit mode,
    // since the buttons need just an owner and the slider.
    panel->setOwner(label);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.button);
        panel->fontSlider().setValue(c.from);
        press(panel->fontSizeButton(c.button));
        EXPECT_NEAR(panel->fontSlider().value(), c.to, 1e-3);
        // Slider and label are both checked, because the new size must reach the drawn object and
        // not just the control.
        EXPECT_NEAR(label->fontSize(), c.to, 1e-3);
    }
}

TEST_F(LabelPanelTest, TheDoneTabLightsUpWithItsOwnPictureWhileTouched)
{
    const auto panel = open(*label);
    ASSERT_TRUE(panel);
    auto& done = panel->tab(LabelEditingView::doneTab);
    // Converting to a null view gives the coordinates in which the host takes its touches.
    const kit::Rect place = done.convertRectToView(done.bounds(), nullptr);
    // The touch begins and is not yet lifted, so the checks that follow see the tab while it is
    // held down.
    host.touch({ { 1, kit::TouchPhase::began, { place.midX(), place.midY() } } });
    EXPECT_EQ(done.closestImageToSelected(), "editDoneTabSelected.png");
    keepScreen("label-panel-done-tab-touched.png");
    // The finger slides off the tab before it lifts: the panel stays open.
    host.touch({ { 1, kit::TouchPhase::moved, { place.midX(), place.minY() - 200 } } });
    // The same touch id ends at the point it moved to, 200 above the tab's top edge, so no finger
    // is left on the screen.
    host.touch({ { 1, kit::TouchPhase::ended, { place.midX(), place.minY() - 200 } } });
}

TEST_F(LabelPanelTest, PagesApplyChoicesAndTheTextPageTakesTheKeyboard)
{
    // Hits recorded during set-up are dropped, because the event list is compared as a whole near
    // the end.
    kit::analytics().clearRecordedHits();
    const auto panel = open(*label);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->currentDisplayedView(), panel->mainTextViewView());
    EXPECT_TRUE(view().toolBarHidden());

    // Typing re-renders the label.
    host.tap(panel->mainTextField());
    ASSERT_TRUE(panel->mainTextField().isFirstResponder());
    // The field is emptied before typing so that the label's text is the typed word alone.
    panel->mainTextField().setText("");
    host.type("Door");
    EXPECT_EQ(label->text(), "Door");
    keepScreen("label-panel-text-phone.png");

    // Shape and colour choices return to the text page with the keyboard up.
    host.tap(panel->tab(LabelEditingView::shapeTab));
    EXPECT_EQ(panel->currentDisplayedView(), panel->shapeView());
    keepScreen("label-panel-shape-phone.png");
    press(panel->shapeButton(2));
    EXPECT_EQ(label->frameType(), 2);
    // The shape picture is numbered one above the button index: button 2 gives labelTabShape3. The
    // colour picture further down uses the index itself, so button 3 gives labelTabColor3.
    EXPECT_EQ(panel->tab(LabelEditingView::shapeTab).addonImageName, "labelTabShape3");
    EXPECT_EQ(panel->currentDisplayedView(), panel->mainTextViewView());
    EXPECT_TRUE(panel->mainTextField().isFirstResponder());
    host.tap(panel->tab(LabelEditingView::colorTab));
    keepScreen("label-panel-colour-phone.png");
    press(panel->colorButton(3));
    EXPECT_EQ(label->frameColor(), 3);
    EXPECT_EQ(panel->tab(LabelEditingView::colorTab).addonImageName, "labelTabColor3");
    EXPECT_EQ(panel->currentDisplayedView(), panel->mainTextViewView());

    // Style and family keep the font page; a family out of range is shown and stored as 0.
    label->setFontType(7);
    host.tap(panel->tab(LabelEditingView::fontTab));
    EXPECT_EQ(label->fontType(), 0);
    // Full opacity marks the chosen family and 0.6 another one. The stored 7 has become 0 by now,
    // so button 0 is the bright one.
    EXPECT_DOUBLE_EQ(panel->fontTypeButton(0).alpha(), 1.0);
    EXPECT_DOUBLE_EQ(panel->fontTypeButton(1).alpha(), 0.6);
    keepScreen("label-panel-font-phone.png");
    press(panel->fontModeButton(2));
    press(panel->fontTypeButton(1));
    EXPECT_EQ(label->fontMode(), 2);
    EXPECT_EQ(label->fontType(), 1);
    // Unlike shape and colour, a choice on this page does not lead back to the text page, so style
    // and family can be set one after the other.
    EXPECT_EQ(panel->currentDisplayedView(), panel->fontView());
    // A second tap on the tab returns to the text page.
    host.tap(panel->tab(LabelEditingView::fontTab));
    EXPECT_EQ(panel->currentDisplayedView(), panel->mainTextViewView());

    std::vector<std::string> events;
    for (const auto& hit : kit::analytics().recordedHits())
        events.push_back(hit.action + "/" + hit.label);
    // Comparing the full list in order also shows that typing, style and family record no hit of
    // their own.
    EXPECT_EQ(events, (std::vector<std::string> { "labelFrameShapeChanged/lipse", "labelFrameColorChanged/Red" }));

    // A second label opens the colour page on its own colour.
    press(panel->tab(LabelEditingView::doneTab));
    EXPECT_EQ(sd().currentEditingView(), nullptr);
    const auto other = addLabel();
    other->setFrameColor(1);
    const auto again = open(*other);
    // The same panel object serves the second label, so what it shows must be taken afresh from
    // the new owner: colour 1, not the 3 left from the first label.
    ASSERT_EQ(again, panel);
    again->goToColorView();
    EXPECT_DOUBLE_EQ(again->colorButton(1).alpha(), 1.0);
    EXPECT_DOUBLE_EQ(again->colorButton(3).alpha(), 0.7);
    // Two presses, because the panel stands on the colour page; from the text page a single Done
    // closed it above.
    again->doneButtonPressed();
    again->doneButtonPressed();
}

TEST_F(LabelPanelTest, FontSizeSliderShowsItsTrackPicturesEitherSideOfTheThumb)
{
    const auto panel = open(*label);
    ASSERT_TRUE(panel);
    host.tap(panel->tab(LabelEditingView::fontTab));
    auto& slider = panel->fontSlider();
    // A value of 20 puts the thumb between the ends, leaving track to sample on both sides.
    slider.setValue(20);
    // At scale 1 a pixel equals a point, so the thumb's rectangle can be used directly to choose
    // pixel columns.
    const kit::Image shot = kit::Compositor::snapshot(slider, 1);
    const kit::Rect thumb = slider.thumbRect();
    // The track's rows down one column, and the colour in its middle (B, G, R, A bytes).
    struct Column {
        int rows = 0;
        int red = 0;
        int blue = 0;
    };
    const auto column = [&](int x) {
        const auto bytes = shot.pixels();
        Column seen;
        for (int y = 0; y < shot.pixelHeight(); ++y) {
            const auto at = static_cast<std::size_t>(y * shot.bytesPerRow() + x * 4);
            // Pixels less than half opaque count as outside the track, which keeps soft edges out
            // of the row count.
            if (bytes[at + 3] < 128)
                continue;
            ++seen.rows;
            if (y == shot.pixelHeight() / 2) {
                seen.red = bytes[at + 2];
                seen.blue = bytes[at];
            }
        }
        return seen;
    };
    // Each column lies halfway between the thumb and one end of the slider. With a thumb from 60
    // to 90 on a width of 300, the columns would be 30 and 195.
    const Column minimumSide = column(static_cast<int>(thumb.minX() / 2));
    const Column maximumSide = column(static_cast<int>((thumb.maxX() + slider.bounds().width()) / 2));
    EXPECT_GE(minimumSide.rows, 4);
    EXPECT_GE(maximumSide.rows, 4);
    EXPECT_GT(minimumSide.blue, minimumSide.red + 100) << "blue progress";
    EXPECT_NEAR(maximumSide.blue, maximumSide.red, 10) << "grey track";
    keepScreen("label-panel-font-slider-phone.png");
    panel->doneButtonPressed();
    panel->doneButtonPressed();
}

TEST_F(LabelPanelTest, DoneSoonAfterOpeningLeavesNoFocusBehind)
{
    const auto panel = open(*label);
    ASSERT_TRUE(panel);
    // Done comes before the delayed focus request of the opening has fired.
    panel->doneButtonPressed();
    EXPECT_EQ(panel->superview(), nullptr);
    // Waiting half a second past the delay gives the request its chance; it must not focus the
    // field of a closed panel or raise the keyboard.
    advance(LabelEditingView::kFocusDelay + 0.5);
    EXPECT_FALSE(panel->mainTextField().isFirstResponder());
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
}

TEST_F(LabelPanelTest, PanelSitsOnTheHomeInsetOrOnTheKeyboard)
{
    const auto panel = open(*label);
    ASSERT_TRUE(panel);
    // The focus request of the opening raises the keyboard.
    advance(LabelEditingView::kFocusDelay + 0.1);
    ASSERT_TRUE(panel->mainTextField().isFirstResponder());
    EXPECT_NEAR(panel->frame().maxY(), 812 - view().lastKeyboardSize().height, 1e-6);
    panel->mainTextField().resignFirstResponder();
    // With the keyboard gone the bottom edge rests at 812 - 34 = 778, and it is there at once,
    // with no host time advanced.
    EXPECT_NEAR(panel->frame().maxY(), 812 - 34, 1e-6);
    struct Case {
        int orientation;
        kit::Rect frame;
    };
    const double h = panel->frameHeight();
    // The panel follows the user's bottom edge: the top of the canvas for 2, the left side for 3,
    // the right side for 4. Sideways it is h wide and centred along the long side, at (812 - 375)
    // / 2 = 218.5.
    const Case cases[] = {
        { 2, { 0, 34, 375, h } },
        { 3, { 0, (812 - 375) / 2.0, h, 375 } },
        { 4, { 375 - h, (812 - 375) / 2.0, h, 375 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        sd().setCurentInterfaceOrientation(c.orientation);
        // Setting the orientation code does not by itself stand in for a layout, so updateFrame is
        // called before the frame is read.
        panel->updateFrame();
        EXPECT_NEAR(panel->frame().minX(), c.frame.minX(), 1e-6);
        EXPECT_NEAR(panel->frame().minY(), c.frame.minY(), 1e-6);
        EXPECT_NEAR(panel->frame().size.width, c.frame.size.width, 1e-6);
    }
    sd().setCurentInterfaceOrientation(1);
    panel->doneButtonPressed();
}

TEST_F(LabelPanelTest, DoneStoresTheFrameStyleForTheNextLabel)
{
    const auto panel = open(*label);
    ASSERT_TRUE(panel);
    // Shape and colour are set on the label rather than through the panel's buttons, so Done has
    // to read them from its owner.
    label->setFrameType(2);
    label->setFrameColor(3);
    panel->doneButtonPressed();
    const auto stored = kit::UserDefaults::standard();
    EXPECT_EQ(stored->integerForKey("defaultQLLabelShape"), 2);
    EXPECT_EQ(stored->integerForKey("defaultQLLabelFrameColor"), 3);
    // addLabel passes two corner points and nothing about style, so the 2 and 3 found on the new
    // label come from the stored defaults.
    const auto next = addLabel();
    EXPECT_EQ(next->frameType(), 2);
    EXPECT_EQ(next->frameColor(), 3);
}

class LabelPanelPadTest : public LabelPanelTest {
protected:
    LabelPanelPadTest()
        : LabelPanelTest("ipad")
    {
    }
};

TEST_F(LabelPanelPadTest, KeyboardMovesTheTabletPanel120Points)
{
    const auto panel = open(*label);
    ASSERT_TRUE(panel);
    keepScreen("label-panel-text-tablet.png");
    struct Case {
        int orientation;
        double dx;
        double dy;
    };
    // The panel moves 120 points away from the user's bottom edge, so the sign and axis turn with
    // the orientation: up the canvas for 1, down for 2, right for 3 and left for 4.
    for (const auto& c : { Case { 1, 0, -120 }, Case { 2, 0, 120 }, Case { 3, 120, 0 }, Case { 4, -120, 0 } }) {
        SCOPED_TRACE(c.orientation);
        sd().setCurentInterfaceOrientation(c.orientation);
        // Focus left from the previous case is given up first, so that the frame kept as the
        // starting point is the resting one.
        panel->mainTextField().resignFirstResponder();
        panel->updateFrame();
        const kit::Rect before = panel->frame();
        // The label keeps the share of the view it takes for resting and for typing: the tablet
        // panel, wherever it stands, moves it no further.
        EXPECT_NEAR(label->editingTransitionPercentage(), 0.3, 1e-6);
        ASSERT_TRUE(panel->mainTextField().becomeFirstResponder());
        panel->updateFrame();
        EXPECT_NEAR(panel->frame().minX() - before.minX(), c.dx, 1e-6);
        EXPECT_NEAR(panel->frame().minY() - before.minY(), c.dy, 1e-6);
        EXPECT_NEAR(label->editingTransitionPercentage(), 0.6, 1e-6);
    }
    sd().setCurentInterfaceOrientation(1);
    panel->doneButtonPressed();
}

TEST_F(LabelPanelTest, TypedTextAndFrameAreSavedAndShownAfterReopening)
{
    view().forceGUIOrientation(1);
    // This is the centre of the corners used in addLabel: x is (-0.3 + 0.3) / 2 = 0 and y is (-0.1
    // - 0.3) / 2 = -0.2.
    const Vector3f middle { 0, -0.2f, 0 };
    const kit::Rect ortho = canvas().camera().desktopOrthoRect();
    const kit::Size size = canvas().camera().viewSize();
    // World coordinates become view points by dividing by the half extents; y is flipped because
    // it grows upwards in the world and downwards in the view. With a minY of -1, y = -0.2 lands
    // at (1 + 0.2) / 2 = 0.6 of the height.
    const kit::Point onScreen { (middle.x / -ortho.minX() + 1) * size.width / 2,
        (1 - middle.y / -ortho.minY()) * size.height / 2 };
    canvas().setViewModeTriggerOn(CanvasModes::objectEditing);
    host.tap(canvas().convertPointToView(onScreen, nullptr));
    ASSERT_TRUE(beatUntil([&] { return sd().currentEditingView() != nullptr; }));
    const auto panel = std::dynamic_pointer_cast<LabelEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    // The project's own object is on the canvas too, so this confirms that the tap found the
    // label.
    EXPECT_EQ(panel->owner(), label);
    advance(LabelEditingView::kFocusDelay + 0.1);
    ASSERT_TRUE(panel->mainTextField().isFirstResponder());
    panel->mainTextField().setText("");
    host.type("Door");
    advance(0.3);
    host.tap(panel->tab(LabelEditingView::shapeTab));
    advance(0.3);
    host.tap(panel->shapeButton(2));
    advance(0.3);
    EXPECT_EQ(label->frameType(), 2);
    host.tap(panel->tab(LabelEditingView::doneTab));
    ASSERT_TRUE(beatUntil([&] { return sd().currentEditingView() == nullptr; }));
    view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    // The project is opened again only after the first editor has exited and its controller is
    // gone, so the file is read in its final state.
    ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty() && !controller; }));

    open(path);
    // The project's original object and the added label make two.
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    std::shared_ptr<LabelWithFrameDrawObject> reopened;
    for (const auto& object : canvas().drawObjects())
        if (const auto found = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object))
            reopened = found;
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->text(), "Door");
    EXPECT_EQ(reopened->frameType(), 2);
    keepScreen("label-reopened-canvas.png");
}

TEST_F(LabelPanelTest, LandscapePanelShowsEveryPage)
{
    // The open helper would force orientation 1, so edit mode is entered directly after turning
    // the interface.
    sd().setCurentInterfaceOrientation(3);
    label->goToEditMode();
    const auto panel = std::dynamic_pointer_cast<LabelEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isIphoneLandscape());
    EXPECT_DOUBLE_EQ(panel->frameWidth(), 480);
    keepScreen("label-panel-text-phone-landscape.png");
    panel->goToShapeView();
    keepScreen("label-panel-shape-phone-landscape.png");
    panel->goToColorView();
    keepScreen("label-panel-colour-phone-landscape.png");
    panel->goToFontView();
    keepScreen("label-panel-font-phone-landscape.png");
    // From the font page, two presses of Done are needed before no panel is current.
    panel->doneButtonPressed();
    panel->doneButtonPressed();
    EXPECT_EQ(sd().currentEditingView(), nullptr);
    sd().setCurentInterfaceOrientation(1);
}

} // namespace
