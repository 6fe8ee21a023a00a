/*
 * Drives the arc's editing panel through a running editor and checks what its keypad and pages do
 * to the arc, the panel's own look and the stored defaults. The fixture opens a project holding
 * one line and adds an arc that measures 45°. A test then either makes a panel itself and hands it
 * the arc with setOwner, or lets the arc open one through goToEditMode or a tap and fetches it
 * from the shared container. Measured text and new canvas objects turn up on later beats, so they
 * are awaited with beatUntil, while typed values are compared at once. The shared orientation is
 * put back to 1 by the tests that change it.
 */
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/editor/ArcDrawEditingView.h"
#include "app/editor/LinePanelPages.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/editor/ValueKeypad.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ControlEvents.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using test::sd;

// Digits are passed to the keypad as their own tags, so a key sequence can mix plain numbers with
// these two: { 1, 2, F, 5 } types 12.5.
constexpr int F = ValueKeypad::kFractionTag;
constexpr int BS = ValueKeypad::kBackspaceTag;

// An empty key means no caption and skips the table lookup, so a test row can expect a blank
// description with "".
std::string caption(const char* key)
{
    return key[0] ? popup_resources::text(key, popup_resources::kProductTable) : "";
}

void press(kit::Button& button)
{
    button.sendActionsForControlEvents(kit::kControlEventTouchUpInside);
}

// A 45° arc beside the project's line, measuring its own angle.
class ArcPanelTest : public testing::Test, public test::EditorFixture {
protected:
    // The device has to reach the fixture through the constructor, because SetUp already opens the
    // editor on it. Subclasses choose another device by passing its name.
    explicit ArcPanelTest(const std::string& device = kit::Device::kDefaultProfile)
        : EditorFixture(device)
    {
    }

    void SetUp() override
    {
        // The project must be on disk before it is opened. Its line arrives on the canvas some
        // beats later, and addArc counts objects, so the wait keeps the line from being taken for
        // the new arc.
        test::writeProject(path);
        open(path);
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
        // New arcs read degrees, whatever an earlier edit left as the default.
        sd().defaultArcDrawObject().setMetricIndex(0);
        // Comes after the unit reset because a new arc copies the default style; with radians left
        // as the default, the wait for "45.00" would fail.
        arc = addArc();
        ASSERT_TRUE(beatUntil([&] { return arc->text() == "45.00"; })) << arc->text();
    }

    std::shared_ptr<ArcDrawObject> addArc()
    {
        // The angle lies at the third point, (0, -0.2). From there the first point is 0.3 away
        // along the diagonal, about (0.212, 0.212), and the second is 0.3 away along the x axis,
        // which makes 45° between them.
        const float r = 0.3f;
        const float half = static_cast<float>(std::sqrt(0.5));
        auto made = ArcDrawObject::makeWithOrigin({ r * half, r * half - 0.2f, 0 }, { r, -0.2f, 0 }, { 0, -0.2f, 0 });
        // Read before the arc is added, as the canvas lists it only on a later beat. Waiting for
        // one more than this works however many objects are there already.
        const auto before = canvas().drawObjects().size();
        canvas().addDrawObject(made);
        EXPECT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before + 1; }));
        return made;
    }

    // Back to a new arc: computed mode, the measured angle shown.
    void resetToMeasured(ArcDrawObject& target)
    {
        // The typed value goes first, then computed mode comes back on, and the edit call sets off
        // a new measurement. The text follows on a later beat. It fits arcs from addArc that read
        // degrees, since it waits for exactly "45.00".
        target.setFractionedString({});
        target.setDefaultValue(true);
        target.controlPointTargetEdit();
        ASSERT_TRUE(beatUntil([&] { return target.text() == "45.00"; }));
    }

    // Taps the arc's label with object editing on, as a tool of the tool bar leaves it.
    void tapLabel(const ArcDrawObject& target)
    {
        // Maps the label from canvas units to view points. Dividing by the negated minimum gives
        // -1 to 1, which is then scaled to the view: with minX -1 and a width of 375, x = 0 lands
        // at 187.5. The y axis is flipped because view coordinates grow downwards. This relies on
        // the ortho rectangle being centred on zero.
        const Vector3f at = target.geometry().labelPosition;
        const kit::Rect ortho = canvas().camera().desktopOrthoRect();
        const kit::Size size = canvas().camera().viewSize();
        const kit::Point onScreen { (at.x / -ortho.minX() + 1) * size.width / 2,
            (1 - at.y / -ortho.minY()) * size.height / 2 };
        canvas().setViewModeTriggerOn(CanvasModes::objectEditing);
        host.tap(canvas().convertPointToView(onScreen, nullptr));
    }

    void keepScreen(const std::string& name)
    {
        // Thirty frames of 1/60 s give animations half a second of host time. The predicate is
        // never true, so each pass also serves the main run loop for its 0.01 s, letting queued
        // work finish before the picture is taken.
        for (int i = 0; i < 30; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.01);
        }
        auto png = host.screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name.c_str());
    }

    // Every page of the open panel, kept as pictures named after `layout`.
    void keepPages(ArcDrawEditingView& panel, const std::string& layout)
    {
        panel.goToMainKeyboardView(false);
        keepScreen("arc-panel-keypad-" + layout + ".png");
        panel.goToShapeView();
        keepScreen("arc-panel-shape-" + layout + ".png");
        panel.goToColorView();
        keepScreen("arc-panel-colour-" + layout + ".png");
        panel.goToTextView();
        keepScreen("arc-panel-text-" + layout + ".png");
        // The symbols are reached from the text page, so this has to follow goToTextView.
        panel.textPage().extraSymbolButtonPressed(1);
        keepScreen("arc-panel-symbols-" + layout + ".png");
        panel.goToUnitView();
        keepScreen("arc-panel-unit-" + layout + ".png");
        // Leaves the panel on its keypad; the tapped-arc test types on the keys right after this
        // call.
        panel.goToMainKeyboardView(false);
    }

    std::shared_ptr<ArcDrawObject> arc;
};

TEST_F(ArcPanelTest, KeySequencesSwitchBetweenMeasuredAndTypedAngles)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* text; // nullptr: the measured angle
        const char* mark; // "" when the fraction key is disabled
        const char* backspaceCaption;
        // The expected defaultValue() after the keys: true while the arc shows its own
        // measurement.
        bool computed;
    };
    // The mark shows what the next press of the fraction key would do. For { 1, 2, F, 5, F, 8 }
    // the first press gives "12.5", the second turns the point into a bar, and the 8 completes "12
    // 5/8", after which the key is disabled. An empty value comes in two kinds: backspace on a
    // measured angle leaves computed mode with no number, while deleting the last typed digit goes
    // back to the measurement.
    const Case cases[] = {
        { "a new arc shows its measured angle", {}, nullptr, "", "clear", true },
        { "backspace ends computed mode and shows no number", { BS }, "", ".", "", false },
        { "a digit replaces the angle", { 7 }, "7", ".", "default", false },
        { "the fraction key marks a point first", { 1, 2 }, "12", ".", "backspace", false },
        { "then a bar", { 1, 2, F, 5 }, "12.5", "/", "backspace", false },
        { "three parts disable the key", { 1, 2, F, 5, F, 8 }, "12 5/8", "", "backspace", false },
        { "one character left offers the default", { 1, 2, BS }, "1", ".", "default", false },
        { "deleting it brings the angle back", { 1, 2, BS, BS }, nullptr, "", "clear", true },
    };
    // One panel serves all the rows, so each row resets the arc and then calls textUpdated,
    // because the arc was changed without the keypad.
    const auto panel = ArcDrawEditingView::make(false);
    panel->setOwner(arc);
    auto& keypad = panel->keypad();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetToMeasured(*arc);
        keypad.textUpdated();
        for (const int key : c.keys)
            keypad.keyButtonPressed(key);
        EXPECT_EQ(arc->defaultValue(), c.computed);
        if (c.text)
            EXPECT_EQ(arc->text(), c.text);
        else
            EXPECT_TRUE(beatUntil([&] { return arc->text() == "45.00"; })) << arc->text();
        EXPECT_EQ(keypad.fractionTitle().text(), c.mark);
        EXPECT_EQ(keypad.key(F).enabled(), std::string(c.mark) != "");
        EXPECT_EQ(keypad.backspaceDescription().text(), caption(c.backspaceCaption));
        // The backspace title is hidden only in the row that expects an empty text. A null text
        // means the measured angle, and the "x" stands in for it so that the row counts as not
        // empty and expects 1.0.
        EXPECT_EQ(keypad.backspaceTitle().alpha(), std::string(c.text ? c.text : "x").empty() ? 0.0 : 1.0);
    }
}

TEST_F(ArcPanelTest, PagesApplyChoicesAndReturnToTheKeypad)
{
    // The recorded hits are compared as an exact list at the end, so those from earlier work must
    // go first.
    kit::analytics().clearRecordedHits();
    const auto panel = ArcDrawEditingView::make(false);
    panel->setOwner(arc);
    panel->goToMainKeyboardView(false);
    const auto keypadView = panel->currentDisplayedView();

    // Position and flip keep the shape page; a shape returns to the keypad.
    panel->goToShapeView();
    EXPECT_DOUBLE_EQ(panel->frameHeight(), 4 * panel->btnHeight() + 2);
    auto& shapes = panel->shapePage();
    // The chosen button is fully opaque and the others stand at 0.7, which is how the pages mark
    // the current choice.
    press(shapes.positionButton(2));
    EXPECT_EQ(arc->labelPosition(), ArcLabelPosition::originLeg);
    EXPECT_DOUBLE_EQ(shapes.positionButton(2).alpha(), 1.0);
    EXPECT_DOUBLE_EQ(shapes.positionButton(0).alpha(), 0.7);
    // Only a change is checked, so the test does not depend on which way a new arc starts out.
    const auto gravity = arc->gravityOrientation();
    press(shapes.flipButton());
    EXPECT_NE(arc->gravityOrientation(), gravity);
    EXPECT_EQ(panel->currentDisplayedView().get(), static_cast<kit::View*>(&shapes));
    press(shapes.shapeButton(1));
    EXPECT_EQ(arc->arcShape(), ArcShape::arrows);
    EXPECT_EQ(panel->tab(ArcDrawEditingView::shapeTab).addonImageName, "angleTab1");
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);

    // A second tap on the open tab returns to the keypad; a colour does too.
    panel->goToColorView();
    panel->goToColorView();
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);
    panel->goToColorView();
    press(panel->colorPage().colorButton(4));
    EXPECT_EQ(arc->shapeColor(), 4);
    EXPECT_EQ(panel->tab(ArcDrawEditingView::colorTab).addonImageName, "colorTabGreen");
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);

    // The measured angle follows the unit.
    struct Unit {
        int index;
        const char* text;
    };
    // Each choice closes the unit page, so the loop opens it again every time. Index 0 comes last,
    // which makes it a real change and leaves the arc in degrees.
    for (const auto& [index, text] : { Unit { 1, "0.78" }, Unit { 2, "100.00" }, Unit { 0, "45.00" } }) {
        SCOPED_TRACE(text);
        panel->goToUnitView();
        press(panel->unitPage().unitButton(static_cast<std::size_t>(index)));
        EXPECT_EQ(arc->metricIndex(), index);
        EXPECT_EQ(panel->currentDisplayedView(), keypadView);
        EXPECT_EQ(panel->tab(ArcDrawEditingView::unitTab).addonImageName, "angleUnitTab" + std::to_string(index));
        EXPECT_TRUE(beatUntil([&] { return arc->text() == text; })) << arc->text();
    }

    std::vector<std::string> events;
    for (const auto& hit : kit::analytics().recordedHits())
        events.push_back(hit.action + "/" + hit.label);
    // Seven choices were made but six hits are expected, in order: the flip is not recorded, and
    // neither is opening or closing a page.
    EXPECT_EQ(events,
        (std::vector<std::string> { "arcLabelPositionChanged/Down", "arcShapeChanged/Arrows", "arcColorChanged/Green",
            "arcUnitChanged/rad", "arcUnitChanged/grad", "arcUnitChanged/deg" }));
}

TEST_F(ArcPanelTest, SharedPanelMarksEachArcsOwnUnitAndText)
{
    const auto panel = ArcDrawEditingView::make(false);
    const auto other = addArc();
    other->setMetricIndex(1);
    // Opacities of the three unit buttons in index order; the 1.0 shows which unit the page takes
    // as chosen.
    const auto marked = [&] {
        std::vector<double> alphas;
        for (std::size_t i = 0; i < 3; ++i)
            alphas.push_back(panel->unitPage().unitButton(i).alpha());
        return alphas;
    };
    panel->setOwner(arc);
    panel->goToUnitView();
    EXPECT_EQ(marked(), (std::vector<double> { 1.0, 0.7, 0.7 }));
    // Back to the keypad before the owner changes, since asking for a page that is already open
    // would close it instead of showing it for the other arc.
    panel->goToMainKeyboardView(false);
    panel->setOwner(other);
    panel->goToUnitView();
    EXPECT_EQ(marked(), (std::vector<double> { 0.7, 1.0, 0.7 }));
    panel->goToMainKeyboardView(false);

    // The text page's label: value and unit, the no-value mark alone, the unit alone when empty.
    panel->setOwner(arc);
    struct Case {
        const char* typed;
        const char* label;
    };
    for (const auto& c : { Case { "12.5", "12.5 deg" }, Case { "?", "?" }, Case { "", " deg" } }) {
        SCOPED_TRACE(c.typed);
        // Builds the value by the steps the keypad would take: "12", the fraction mark, then "5"
        // reads 12.5. The "?" is appended as it is, and the empty case keeps a fresh value.
        FractionedString value;
        if (std::string(c.typed) == "12.5") {
            value.append("12");
            value.fraction();
            value.append("5");
        } else if (c.typed[0]) {
            value.append(c.typed);
        }
        // Computed mode has to be off, or a measurement could replace the value set here.
        arc->setDefaultValue(false);
        arc->setFractionedString(value);
        panel->goToTextView();
        EXPECT_EQ(panel->textPage().textViewTextLabel().text(), c.label);
        panel->goToMainKeyboardView(false);
    }
}

TEST_F(ArcPanelTest, DoneStoresTheStyleForTheNextArc)
{
    view().forceGUIOrientation(1);
    arc->goToEditMode();
    const auto panel = std::dynamic_pointer_cast<ArcDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->superview(), &view());
    EXPECT_TRUE(view().toolBarHidden());
    // The style is set on the arc itself, not through the pages, so what Done stores must come
    // from the arc.
    arc->setShapeColor(4);
    arc->setArcShape(ArcShape::arrows);
    arc->setMetricIndex(1);
    press(panel->tab(ArcDrawEditingView::doneTab));
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(sd().currentEditingView(), nullptr);
    EXPECT_FALSE(view().toolBarHidden());
    // Reads the stored keys by name, then makes a new arc, so both the saved numbers and their use
    // are covered.
    const auto stored = kit::UserDefaults::standard();
    EXPECT_EQ(stored->integerForKey("defaultQLArcColor"), 4);
    EXPECT_EQ(stored->integerForKey("defaultQLArcShape"), 1);
    EXPECT_EQ(stored->integerForKey("defaultQLArcMetricIndex"), 1);
    const auto next = addArc();
    EXPECT_EQ(next->shapeColor(), 4);
    EXPECT_EQ(next->arcShape(), ArcShape::arrows);
    EXPECT_EQ(next->metricIndex(), 1);
}

TEST_F(ArcPanelTest, TappedArcTakesATypedAngleThatIsSavedAndShownAfterReopening)
{
    view().forceGUIOrientation(1);
    // A real touch, handled on a later beat, hence the wait for edit mode before the panel is
    // fetched.
    tapLabel(*arc);
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    const auto panel = std::dynamic_pointer_cast<ArcDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->owner(), arc);
    keepPages(*panel, "phone");
    for (const int key : { 3, 0 })
        host.tap(panel->keypad().key(key));
    EXPECT_EQ(arc->text(), "30");
    EXPECT_FALSE(arc->defaultValue());
    host.tap(panel->tab(ArcDrawEditingView::doneTab));
    ASSERT_EQ(sd().currentEditingView(), nullptr);
    // Recomputations queued while the arc measured its angle leave the typed value alone.
    keepScreen("arc-typed-canvas.png");
    EXPECT_EQ(arc->text(), "30");
    // text() holds the number alone; the unit sign appears only in fullText().
    EXPECT_NE(arc->fullText().find("30°"), std::string::npos) << arc->fullText();

    view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    // The project is opened again from the same path, so the first editor must have exited and its
    // controller be gone before that.
    ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty() && !controller; }));
    open(path);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    std::shared_ptr<ArcDrawObject> reopened;
    // Searches by type, because the canvas also holds the line and the order of objects after
    // loading is not assumed.
    for (const auto& object : canvas().drawObjects())
        if (const auto found = std::dynamic_pointer_cast<ArcDrawObject>(object))
            reopened = found;
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->text(), "30");
    EXPECT_FALSE(reopened->defaultValue());
    keepScreen("arc-reopened-canvas.png");
}

// On an iPhone X: the portrait panel on the home inset or on the keyboard, the landscape one 667
// points wide against the screen's side.
TEST_F(ArcPanelTest, PanelSitsAtTheScreensEdgeOrOnTheKeyboard)
{
    const double inset = sd().homeButtonBarHeight();
    struct Case {
        int orientation;
        bool landscape;
        kit::Rect frame;
    };
    // Frames stay in portrait coordinates, 375 by 812, whatever the orientation. Upside down, the
    // panel therefore starts at y = inset instead of ending that far above 812. In landscape its
    // 667 points run along y, centred at (812 - 667) / 2 = 72.5, and its 200 points lie against x
    // = 0 or end at 375.
    const Case cases[] = {
        { 1, false, { 0, 812 - 300 - inset, 375, 300 } },
        { 2, false, { 0, inset, 375, 300 } },
        { 3, true, { 0, (812 - 667) / 2.0, 200, 667 } },
        { 4, true, { 375 - 200, (812 - 667) / 2.0, 200, 667 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        sd().setCurentInterfaceOrientation(c.orientation);
        const auto panel = ArcDrawEditingView::make(c.landscape);
        panel->setOwner(arc);
        panel->goToMainKeyboardView(false);
        const kit::Rect frame = panel->frame();
        EXPECT_NEAR(frame.origin.x, c.frame.origin.x, 1e-6);
        EXPECT_NEAR(frame.origin.y, c.frame.origin.y, 1e-6);
        EXPECT_NEAR(frame.size.width, c.frame.size.width, 1e-6);
        EXPECT_NEAR(frame.size.height, c.frame.size.height, 1e-6);
    }
    sd().setCurentInterfaceOrientation(1);

    // With the keyboard up the portrait panel sits on it.
    view().forceGUIOrientation(1);
    arc->goToEditMode();
    const auto panel = std::dynamic_pointer_cast<ArcDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    panel->goToTextView();
    ASSERT_TRUE(panel->textPage().prefixTextfield().becomeFirstResponder());
    // The keyboard's height replaces the home inset and is not added to it; once the field
    // resigns, the bottom edge returns to the inset.
    EXPECT_NEAR(panel->frame().maxY(), 812 - view().lastKeyboardSize().height, 1e-6);
    panel->textPage().prefixTextfield().resignFirstResponder();
    EXPECT_NEAR(panel->frame().maxY(), 812 - inset, 1e-6);
    // Done is pressed twice because the text page is still open; further down, with the panel on
    // its keypad, it is pressed once.
    panel->doneButtonPressed();
    panel->doneButtonPressed();

    // The phone-landscape layout.
    sd().setCurentInterfaceOrientation(3);
    arc->goToEditMode();
    const auto wide = std::dynamic_pointer_cast<ArcDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(wide);
    EXPECT_TRUE(wide->isIphoneLandscape());
    keepPages(*wide, "phone-landscape");
    wide->doneButtonPressed();
    sd().setCurentInterfaceOrientation(1);
}

// Inherits the whole setup and differs only in the device.
class ArcPanelPadTest : public ArcPanelTest {
protected:
    ArcPanelPadTest()
        : ArcPanelTest("ipad")
    {
    }
};

TEST_F(ArcPanelPadTest, KeyboardMovesTheLandscapePanel90Points)
{
    view().forceGUIOrientation(1);
    arc->goToEditMode();
    const auto panel = std::dynamic_pointer_cast<ArcDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_DOUBLE_EQ(panel->frameWidth(), 398);
    keepPages(*panel, "tablet");
    panel->goToTextView();
    auto& field = panel->textPage().prefixTextfield();
    struct Case {
        int orientation;
        double shift;
    };
    // The shift is along x because frames keep portrait coordinates, where x is up and down for
    // someone holding the tablet sideways. The two landscape orientations are mirror images, hence
    // the opposite signs.
    for (const auto& c : { Case { 1, 0 }, Case { 2, 0 }, Case { 3, 90 }, Case { 4, -90 } }) {
        SCOPED_TRACE(c.orientation);
        sd().setCurentInterfaceOrientation(c.orientation);
        // The orientation is set directly, so the frame has to be brought up to date before it is
        // taken as the base. Each row then lets the field resign, so the next one measures with
        // the keyboard down.
        panel->updateFrame();
        const kit::Rect before = panel->frame();
        ASSERT_TRUE(field.becomeFirstResponder());
        panel->updateFrame();
        EXPECT_NEAR(panel->frame().minX() - before.minX(), c.shift, 1e-6);
        EXPECT_NEAR(panel->frame().minY(), before.minY(), 1e-6);
        field.resignFirstResponder();
    }
    sd().setCurentInterfaceOrientation(1);
    panel->doneButtonPressed();
    panel->doneButtonPressed();
}

} // namespace
