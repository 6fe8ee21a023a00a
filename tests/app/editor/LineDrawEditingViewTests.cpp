/*
 * Drives the editing panel of a measuring line through gtest: typing lengths, switching pages,
 * choosing shape, colour, unit and texts, the panel's frame per device and orientation, and how it
 * opens, stores defaults and closes. Each test starts from a freshly written project with one
 * line, and that line is the state shared by panel, canvas and assertions. Some tests make a panel
 * directly and hand it the line with setOwner; others open it from the line, which registers it as
 * sd().currentEditingView() so that Done can close it. Time is moved by hand: the host's clock is
 * advanced, then the run loop gets a turn for work that fell due. Tests that set another
 * orientation in sd() put it back to 1 at their end.
 */
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/LineDrawEditingView.h"
#include "app/editor/LinePanelPages.h"
#include "app/editor/ObjectPanelView.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/editor/ValueKeypad.h"
#include "app/editor/ValueTextPage.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using test::sd;

// Short names keep the key sequences readable. Digit keys are passed as their own value, so { 1,
// F, 2 } means the key 1, the fraction key and the key 2.
constexpr int F = ValueKeypad::kFractionTag;
constexpr int BS = ValueKeypad::kBackspaceTag;
// Unit indices as setMetricIndex takes them and as the user defaults store them. They are 64-bit
// so that comparisons with integerForKey and metricIndex need no conversion.
constexpr std::int64_t kCentimetres = 1;
constexpr std::int64_t kFeetAndInches = 4;

// Opens the project before each test and holds its only line. The helpers below work on that line
// and on the editor's canvas, so they may be called only once SetUp has succeeded.
class LinePanelTest : public testing::Test, public test::EditorFixture {
protected:
    // The device has to be known at construction, before SetUp opens the project. The default
    // argument lets gtest create the fixture without arguments, while a derived fixture passes
    // another profile.
    explicit LinePanelTest(const std::string& device = kit::Device::kDefaultProfile)
        : EditorFixture(device)
    {
    }

    void SetUp() override
    {
        // The file must exist before open. Its objects may take some beats to reach the canvas,
        // hence the wait. If an assertion fails here, gtest skips the test body, so tests can use
        // the line without checking it again.
        test::writeProject(path);
        open(path);
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
        // The count of one was just asserted, so front() is valid. The cast gives null for another
        // kind of object, which the next assertion catches.
        line = std::dynamic_pointer_cast<LineDrawObject>(canvas().drawObjects().front());
        ASSERT_TRUE(line);
    }

    // Replaces the whole value. An empty text leaves the value as a default-made FractionedString,
    // with nothing appended. The text goes in as one part; a test that needs decimals calls
    // fraction() and append() on the value itself.
    void setValue(const LineDrawObject& target, const std::string& text) const
    {
        FractionedString value;
        if (!text.empty())
            value.append(text);
        const_cast<LineDrawObject&>(target).setFractionedString(value);
    }

    // Steps the manual clock, letting due work run.
    void advance(double seconds)
    {
        host.advance(seconds);
        // The condition never holds, so the loop runs until its 0.001 limit instead of returning
        // early. That gives timers which the clock step made due their chance to fire.
        kit::RunLoop::main().runUntil([] { return false; }, 0.001);
    }

    // Taps the line's middle with object editing on, as a tool of the tool bar leaves it.
    void tapLine()
    {
        // The mode has to be on before the tap, so that the tap is taken as one on an object. The
        // point is the mean of both ends, converted to window coordinates.
        canvas().setViewModeTriggerOn(CanvasModes::objectEditing);
        host.tap(windowPointOf((line->startPoint() + line->endPoint()) * 0.5f));
    }

    // Saves a picture of the screen for a person to look at; nothing is compared with it. The
    // manual clock moves half a second on the way (30 steps of 1/60), so running animations and
    // timers progress too. A failed assertion in here leaves only this helper, and the calling
    // test goes on.
    void keepScreen(const char* name)
    {
        // Beats with time for the frames they release to reach the screen.
        for (int i = 0; i < 30; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.01);
        }
        auto png = host.screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }

    // The same object the canvas shows, not a copy. It is not replaced when a test opens the
    // project again, so such a test must fetch the new line from the canvas.
    std::shared_ptr<LineDrawObject> line;
};

// Runs each key sequence on one reused panel and line, then checks the text, the mark offered on
// the fraction key and the look of backspace. The mark tells what the fraction key does next. For
// { 1, F, 2, F, 8 } in centimetres the first F opens the decimals, the second makes the 2 a
// numerator, and 8 becomes the denominator: "1 2/8". No mark is left then, so a further F is
// ignored. In feet the first F moves on to the inches instead.
TEST_F(LinePanelTest, KeySequencesTypeTheValue)
{
    struct Case {
        const char* name;
        std::int64_t unit;
        const char* start;
        std::vector<int> keys;
        const char* text;
        const char* mark; // "" when the fraction key is disabled
        // False only for the empty value, where there is nothing left to delete and the title is
        // expected at alpha 0.
        bool backspaceShown;
        // Compared only as empty or not empty; the wording in the table tells the reader which
        // caption is meant.
        const char* backspaceCaption;
    };
    const Case cases[] = {
        { "a digit replaces the no-value mark", kCentimetres, "?", { 7 }, "7", ".", true, "backspace" },
        { "backspace on the mark empties the value", kCentimetres, "?", { BS }, "", ".", false, "" },
        { "backspace on one digit gives the mark", kCentimetres, "3", { BS }, "?", ".", true, "clear" },
        { "the fraction key first gives a leading 0", kCentimetres, "?", { F }, "0.", "/", true, "backspace" },
        { "whole, numerator and denominator", kCentimetres, "?", { 1, F, 2, F, 8 }, "1 2/8", "", true, "backspace" },
        { "the key is ignored while the text holds a bar", kCentimetres, "?", { 1, F, 2, F, 8, F }, "1 2/8", "", true,
            "backspace" },
        { "backspace takes an empty new part back", kCentimetres, "?", { 1, 2, F, BS }, "12", ".", true, "backspace" },
        { "feet", kFeetAndInches, "?", { 2 }, "2'", "-", true, "backspace" },
        { "feet and inches", kFeetAndInches, "?", { 2, F, 6 }, "2'-6\"", ".", true, "backspace" },
        { "decimals of the inch", kFeetAndInches, "?", { 2, F, 6, F, 5 }, "2'-6.5\"", "/", true, "backspace" },
        { "a fraction of the inch", kFeetAndInches, "?", { 2, F, 6, F, 1, F, 2 }, "2'-6 1/2\"", "", true, "backspace" },
    };
    const auto panel = LineDrawEditingView::make(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unit and value are set before the panel gets the line, so a case starts from its own
        // state and not from what the previous one typed.
        line->setMetricIndex(c.unit);
        setValue(*line, c.start);
        panel->setOwner(line);
        auto& keypad = panel->keypad();
        for (const int key : c.keys)
            keypad.keyButtonPressed(key);
        EXPECT_EQ(line->text(), c.text);
        EXPECT_EQ(keypad.fractionTitle().text(), c.mark);
        // The std::string makes this compare characters; two const char pointers would be compared
        // by address.
        EXPECT_EQ(keypad.key(F).enabled(), std::string(c.mark) != "");
        EXPECT_EQ(keypad.backspaceTitle().alpha(), c.backspaceShown ? 1.0 : 0.0);
        const std::string caption = c.backspaceCaption;
        EXPECT_EQ(keypad.backspaceDescription().text().empty(), caption.empty());
    }
}

// The panel must not keep its line alive: once the test drops the last reference, owner() has to
// be null and a key press has no target. The line on the canvas was never given to this panel, so
// it must stay as it was.
TEST_F(LinePanelTest, KeysAfterTheLineWentChangeNothing)
{
    const auto panel = LineDrawEditingView::make(false);
    auto other = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 0.2f, 0, 0 });
    panel->setOwner(other);
    other.reset();
    EXPECT_EQ(panel->owner(), nullptr);
    panel->keypad().keyButtonPressed(5); // must not crash nor reach another line
    EXPECT_NE(line->text(), "5");
}

// Checks the pace of the repeat. The gap before repeat n is 1/(4 + n) s and stops shrinking at
// 1/31 s: 0.2 s before the first repeat, about 0.032 s from the 27th on. The first 30 gaps add up
// to about 2.04 s, which fits in the 3 s limit of the loop.
TEST_F(LinePanelTest, HeldBackspaceRepeatsFasterAndStops)
{
    const auto panel = LineDrawEditingView::make(false);
    line->setMetricIndex(kCentimetres);
    // Sixty digits are more than the test deletes, so the value doesn't run empty and end the
    // repeat by itself.
    setValue(*line, std::string(60, '9'));
    panel->setOwner(line);
    auto& keypad = panel->keypad();
    // The text length can serve as a counter because a centimetre value of whole digits has no
    // unit marks in it.
    const auto deleted = [&] { return 60 - static_cast<int>(line->text().size()); };

    keypad.beginBackspaceRepeat();
    EXPECT_EQ(deleted(), 1) << "the first deletion is at once";
    // The clock moves a millisecond at a time; each deletion's time is noted.
    constexpr double kStep = 0.001;
    // The entry 0 stands for the deletion made at once, so the size of the list equals the number
    // of deletions so far.
    std::vector<double> times { 0 };
    for (double now = 0; times.size() < 31 && now < 3; now += kStep) {
        advance(kStep);
        // At most one time is added per step. Had two deletions happened in the same millisecond,
        // the sizes would differ and the assertion below would stop the test.
        if (deleted() > static_cast<int>(times.size()))
            times.push_back(now + kStep);
        ASSERT_EQ(deleted(), static_cast<int>(times.size()));
    }
    ASSERT_EQ(times.size(), 31u);
    for (std::size_t n = 1; n < times.size(); ++n) {
        SCOPED_TRACE(n);
        // A deletion is noted at the end of its step, up to 1 ms late, so a gap between two of
        // them can be off by a step either way. The tolerance of 2.5 steps covers that.
        EXPECT_NEAR(times[n] - times[n - 1], 1.0 / std::min(4.0 + static_cast<double>(n), 31.0), 2.5 * kStep);
    }
    keypad.endBackspaceRepeat();
    const int atRelease = deleted();
    // A full second is far longer than any gap of the repeat, so a timer still pending would show
    // up as a further deletion.
    advance(1);
    EXPECT_EQ(deleted(), atRelease) << "a release stops the repeat";

    keypad.beginBackspaceRepeat();
    // This panel was made directly and never shown, so it is registered by hand as the current one
    // before it is dismissed. The dismissal comes while the repeat is running, without
    // endBackspaceRepeat.
    sd().setCurrentEditingView(panel);
    panel->dismiss(nullptr);
    const int atDismiss = deleted();
    advance(1);
    EXPECT_EQ(deleted(), atDismiss) << "a dismissed panel stops the repeat";
    EXPECT_FALSE(keypad.repeating());
}

// Follows one whole session: tap the line, type, look at the pages, press Done. It then checks
// that the line's unit and colour became the defaults for new lines.
TEST_F(LinePanelTest, TappedLineOpensThePanelTypesItsLengthAndDoneStoresTheDefaults)
{
    // A line without a value takes the default unit when it opens.
    sd().defaultLineDrawObject().setMetricIndex(kFeetAndInches);
    setValue(*line, "?");
    view().forceGUIOrientation(1);
    tapLine();
    // Edit mode doesn't have to be on right after the tap, so the test beats until it is, and only
    // then reads the current panel.
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->owner(), line);
    EXPECT_EQ(panel->superview(), &view());
    EXPECT_TRUE(view().toolBarHidden());
    // The cast brings both sides to kit::View*, the type the panel returns for whichever page is
    // shown.
    EXPECT_EQ(panel->currentDisplayedView().get(), static_cast<kit::View*>(&panel->keypad()));
    EXPECT_DOUBLE_EQ(panel->frameHeight(), 5 * panel->btnHeight());

    // Tab looks: the colour tab at full strength, the others faded with captions at 0.75.
    for (const auto tab : { LineDrawEditingView::shapeTab, LineDrawEditingView::colorTab, LineDrawEditingView::unitTab,
             LineDrawEditingView::doneTab }) {
        SCOPED_TRACE(tab);
        const bool colour = tab == LineDrawEditingView::colorTab;
        auto& item = panel->tab(tab);
        EXPECT_NEAR(item.alpha(), colour ? 1.0 : 0.8, 1e-6);
        EXPECT_NEAR(item.addonView()->lbl().alpha(), colour ? 0.6 : 0.75, 1e-6);
    }

    // Real taps, so the layout and touch handling of the keys are tested as well as their effect.
    // The sequence reads 2 feet, 6 inches, then 1 over 2.
    for (const int key : { 2, F, 6, F, 1, F, 2 })
        host.tap(panel->keypad().key(key));
    EXPECT_EQ(line->text(), "2'-6 1/2\"");
    keepScreen("line-panel-keypad-phone.png");
    panel->goToUnitView();
    keepScreen("line-panel-unit-phone.png");
    panel->goToColorView();
    keepScreen("line-panel-colour-phone.png");
    panel->goToToolView();
    keepScreen("line-panel-tools-phone.png");
    // Done leaves the panel only from the keypad; from another page it would just lead back here.
    panel->goToMainKeyboardView(false);

    // Set on the line itself, not through the colour page, so the default checked below must have
    // been read from the line when Done was tapped.
    line->setShapeColor(3);
    host.tap(panel->tab(LineDrawEditingView::doneTab));
    EXPECT_EQ(sd().currentEditingView(), nullptr);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_FALSE(canvas().editMode());
    EXPECT_FALSE(view().toolBarHidden());
    const auto stored = kit::UserDefaults::standard();
    // The defaults are checked in both places: in the user defaults, and in the default line
    // object that is in use during the session.
    EXPECT_EQ(stored->integerForKey("defaultQLArrowMetricIndex"), kFeetAndInches);
    EXPECT_EQ(stored->integerForKey("defaultQLArrowColor"), 3);
    EXPECT_EQ(sd().defaultLineDrawObject().metricIndex(), kFeetAndInches);
    EXPECT_EQ(sd().defaultLineDrawObject().shapeColor(), 3);
}

// Checks when the panel returns to the keypad: after a unit or a colour is chosen, after a second
// tap on the open page's tab, and after Done on another page. Choosing a unit group leaves the
// unit page open.
TEST_F(LinePanelTest, PagesSwitchAndApplyTheirChoicesAtOnce)
{
    const auto panel = LineDrawEditingView::make(false);
    line->setMetricIndex(kCentimetres);
    setValue(*line, "12");
    panel->setOwner(line);
    // With auto this is a copy, so the line changes only when the value is set again. fraction()
    // opens the part after the 12 and append adds the 5, giving 12.5.
    auto value = line->fractionedString();
    value.fraction();
    value.append("5");
    line->setFractionedString(value);
    panel->goToMainKeyboardView(false);
    // Kept so that later checks can tell that the very same keypad view is back, not a new one.
    const auto keypadView = panel->currentDisplayedView();

    // A second tap on the shown page's tab, and Done on another page, return to the keypad.
    panel->goToColorView();
    EXPECT_EQ(panel->currentDisplayedView().get(), static_cast<kit::View*>(&panel->colorPage()));
    EXPECT_TRUE(panel->tab(LineDrawEditingView::colorTab).isSelected());
    EXPECT_DOUBLE_EQ(panel->frameHeight(), 3 * panel->btnHeight());
    panel->goToColorView();
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);
    EXPECT_FALSE(panel->tab(LineDrawEditingView::colorTab).isSelected());
    panel->goToUnitView();
    panel->doneButtonPressed();
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);

    // A unit group tap only refills the unit row; the metric group offers three units.
    panel->goToUnitView();
    auto& units = panel->unitPage();
    ASSERT_EQ(units.unitSelectionSet().size(), 3u);
    EXPECT_DOUBLE_EQ(units.unitSelectionSet()[1]->alpha(), 1.0) << "the line's unit is marked";
    // Group buttons act on touch down, unit buttons on a lift inside. Sending the other event
    // would not test the choice.
    units.groupButton(1).sendActionsForControlEvents(kit::kControlEventTouchDown);
    ASSERT_EQ(units.unitSelectionSet().size(), 4u);
    EXPECT_EQ(units.unitSelectionSet()[1]->currentTitle(), "in");
    // Browsing another group must leave the line's unit alone until a unit itself is chosen.
    EXPECT_EQ(line->metricIndex(), kCentimetres);
    // Inches for a line showing 12.5 cm show 12.5 in: nothing is converted.
    units.unitSelectionSet()[1]->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    // Index 5 is the unit titled "in" above. The tab's image name carries the same index.
    EXPECT_EQ(line->metricIndex(), 5);
    EXPECT_EQ(line->text(), "12.5");
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);
    EXPECT_EQ(panel->tab(LineDrawEditingView::unitTab).addonImageName, "unitTab5");

    // A colour choice goes to the line and its tab, and returns to the keypad.
    panel->goToColorView();
    panel->colorPage().colorButton(5).sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    EXPECT_EQ(line->shapeColor(), 5);
    EXPECT_EQ(panel->tab(LineDrawEditingView::colorTab).addonImageName, "colorTabBlue");
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);
}

// A tool makes new lines from the default line object, so the edited line's colour and unit have
// to be stored there first. Otherwise the new line would come out with the old defaults.
TEST_F(LinePanelTest, ToolsStoreTheDefaultsBeforeMakingLines)
{
    const auto panel = LineDrawEditingView::make(false);
    panel->setOwner(line);
    auto& tools = panel->toolPage();
    std::vector<std::string> titles;
    for (std::size_t k = 0; k < LineToolPage::kDivisions.size(); ++k)
        titles.push_back(tools.divideButton(k).currentTitle().value_or(""));
    // The titles follow the order of kDivisions, and 1/7 is not offered. Button 0 is therefore the
    // division into two.
    EXPECT_EQ(titles, (std::vector<std::string> { "1/2", "1/3", "1/4", "1/5", "1/6", "1/8" }));

    line->setShapeColor(4);
    line->setMetricIndex(5);
    tools.divideButton(0).sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    EXPECT_EQ(sd().defaultLineDrawObject().shapeColor(), 4);
    EXPECT_EQ(sd().defaultLineDrawObject().metricIndex(), 5);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    // Both objects are checked, so the colour has to reach the line made by the tool as well as
    // the edited one.
    for (const auto& object : canvas().drawObjects())
        EXPECT_EQ(object->shapeColor(), 4);
    // The shared data outlives this test's local panel, so the test leaves no current panel
    // registered.
    sd().setCurrentEditingView(nullptr);
}

// On an iPhone X (screen type 6): the portrait panel above the home inset, the landscape one 667
// points wide (not 812) against the screen's side.
TEST_F(LinePanelTest, PanelSitsAtTheScreensEdgeForEachOrientation)
{
    // Kept free below the portrait panel, which is 300 points high and so starts at 812 - 300 -
    // inset.
    const double inset = sd().homeButtonBarHeight();
    struct Case {
        int orientation;
        bool landscape;
        // Expected in the coordinates of the upright 375 by 812 screen, whatever the orientation.
        // A landscape panel is thus 200 wide and 667 high here, and centring it gives y = (812 -
        // 667) / 2 = 72.5. In orientation 2 the screen is upside down, so its lower edge is at y =
        // 0 and the panel starts at the inset.
        kit::Rect frame;
    };
    const Case cases[] = {
        { 1, false, { 0, 812 - 300 - inset, 375, 300 } },
        { 2, false, { 0, inset, 375, 300 } },
        { 3, true, { 0, (812 - 667) / 2.0, 200, 667 } },
        { 4, true, { 375 - 200, (812 - 667) / 2.0, 200, 667 } },
    };
    // The numbers in the table hold for this screen only, so a different default device should
    // stop the test here.
    ASSERT_EQ(sd().screenType(), 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // The orientation comes first, because the frame of the panel made next depends on it.
        sd().setCurentInterfaceOrientation(c.orientation);
        const auto panel = LineDrawEditingView::make(c.landscape);
        panel->setOwner(line);
        panel->goToMainKeyboardView(false);
        const kit::Rect frame = panel->frame();
        EXPECT_NEAR(frame.origin.x, c.frame.origin.x, 1e-6);
        EXPECT_NEAR(frame.origin.y, c.frame.origin.y, 1e-6);
        EXPECT_NEAR(frame.size.width, c.frame.size.width, 1e-6);
        EXPECT_NEAR(frame.size.height, c.frame.size.height, 1e-6);
    }
    sd().setCurentInterfaceOrientation(1);
}

} // namespace

namespace {

// Triggers a button's action directly, without a touch. It therefore works while the panel is
// animating, when host.tap would have to wait, but it doesn't show that the button can be reached
// on screen.
void press(kit::Button& button)
{
    button.sendActionsForControlEvents(kit::kControlEventTouchUpInside);
}

// The system keyboard and the symbol pad must not be up together, and the panel's height and
// position follow whichever is shown. The test goes from field to pad to the other field, then
// checks how focus is handed back and forth.
TEST_F(LinePanelTest, SymbolPadAndSystemKeyboardTakeTurnsUnderTheFields)
{
    view().forceGUIOrientation(1);
    tapLine();
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    const double row = panel->btnHeight();
    host.tap(panel->tab(LineDrawEditingView::textTab));
    // Touches wait for the panel's animations to end.
    advance(0.3);
    auto& page = panel->textPage();
    EXPECT_EQ(panel->currentDisplayedView().get(), static_cast<kit::View*>(&page));
    EXPECT_DOUBLE_EQ(panel->frameHeight(), row + ValueTextPage::kFieldsRowHeight);

    // Typing in a field: the panel sits on top of the keyboard.
    host.tap(page.prefixTextfield());
    ASSERT_TRUE(kit::Keyboard::shared().isVisible());
    EXPECT_TRUE(panel->keyboardOn());
    // The panel's lower edge meets the keyboard's upper edge on the 812-point screen. With the pad
    // instead of the keyboard, it goes back to resting above the home bar.
    EXPECT_NEAR(panel->frame().maxY(), 812 - view().lastKeyboardSize().height, 1e-6);
    keepScreen("line-panel-text-phone.png");
    advance(0.3);

    // The pad takes the keyboard's place and types into the field of its button.
    host.tap(page.symbolButton(0));
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
    EXPECT_TRUE(page.symbolPadShown());
    EXPECT_EQ(page.currentTextfield(), &page.prefixTextfield());
    // The pad adds three button rows to the one tab row; the row of fields stays as it was.
    EXPECT_DOUBLE_EQ(panel->frameHeight(), 4 * row + ValueTextPage::kFieldsRowHeight);
    EXPECT_NEAR(panel->frame().maxY(), 812 - sd().homeButtonBarHeight(), 1e-6);
    press(page.symbolKey(ValueTextPage::kBackspaceSymbol));
    EXPECT_EQ(page.prefixTextfield().text(), "") << "backspace on an empty field does nothing";
    // Key 10 types the space and key 2 the ±. One backspace then takes away just the ±, and the
    // line follows each change at once.
    press(page.symbolKey(10));
    press(page.symbolKey(2));
    EXPECT_EQ(page.prefixTextfield().text(), " ±");
    EXPECT_EQ(line->prefixText(), " ±");
    press(page.symbolKey(ValueTextPage::kBackspaceSymbol));
    EXPECT_EQ(line->prefixText(), " ");
    keepScreen("line-panel-symbols-phone.png");
    advance(0.3);

    // A tap into a field hides the pad; typed text reaches the line.
    host.tap(page.suffixTextfield());
    EXPECT_FALSE(page.symbolPadShown());
    EXPECT_EQ(page.currentTextfield(), &page.suffixTextfield());
    EXPECT_DOUBLE_EQ(panel->frameHeight(), row + ValueTextPage::kFieldsRowHeight);
    host.type("cm");
    EXPECT_EQ(line->sufixText(), "cm");

    // The line takes the focus away around its gestures and gives it back.
    EXPECT_TRUE(panel->resignResponder());
    EXPECT_FALSE(page.suffixTextfield().isFirstResponder());
    panel->becomeResponder();
    EXPECT_TRUE(page.suffixTextfield().isFirstResponder());
    // Here the field gives up the focus by itself. There is nothing to take away, so the result is
    // false and becomeResponder must not bring the keyboard back.
    page.suffixTextfield().resignFirstResponder();
    EXPECT_FALSE(panel->resignResponder());
    panel->becomeResponder();
    EXPECT_FALSE(page.prefixTextfield().isFirstResponder());
    EXPECT_FALSE(page.suffixTextfield().isFirstResponder());
    advance(0.3);
    // The first Done leads from the text page to the keypad, the second closes the panel. The
    // clock moves between them because a panel in motion takes no taps.
    host.tap(panel->tab(LineDrawEditingView::doneTab));
    advance(0.3);
    host.tap(panel->tab(LineDrawEditingView::doneTab));
    EXPECT_EQ(sd().currentEditingView(), nullptr);
}

// A text too long for its field must be drawn in a smaller font, not cut off, and the full text
// must still reach the line.
TEST_F(LinePanelTest, LongPrefixAndSuffixShrinkToTheirFields)
{
    view().forceGUIOrientation(1);
    tapLine();
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    host.tap(panel->tab(LineDrawEditingView::textTab));
    advance(0.3);
    auto& page = panel->textPage();
    struct Case {
        // A reference, so that the cases work on the page's own fields. They stay valid as long as
        // the panel does.
        kit::TextField& field;
        const char* text;
    };
    for (const Case& c : { Case { page.prefixTextfield(), "Wall left of the door" },
             Case { page.suffixTextfield(), "cm without the skirting" } }) {
        SCOPED_TRACE(c.text);
        host.tap(c.field);
        host.type(c.text);
        // The panel takes no taps while it slides up with the keyboard.
        advance(0.3);
        EXPECT_EQ(c.field.text(), c.text);
        // The field's own font keeps its size; only the font used for drawing shrinks. Measured in
        // that font, the text has to fit the width the field leaves for text.
        const kit::Font shown = c.field.fittedFont();
        EXPECT_LT(shown.pointSize(), c.field.font().pointSize());
        EXPECT_LE(kit::TextLayout::sizeOfText(c.text, shown).width, c.field.textRect().width());
    }
    EXPECT_EQ(line->prefixText(), "Wall left of the door");
    keepScreen("line-panel-long-prefix-suffix-phone.png");
    // Giving up the focus takes the keyboard away and moves the panel down, so time has to pass
    // before Done can be tapped.
    page.suffixTextfield().resignFirstResponder();
    advance(0.3);
    host.tap(panel->tab(LineDrawEditingView::doneTab));
    advance(0.3);
    host.tap(panel->tab(LineDrawEditingView::doneTab));
}

TEST_F(LinePanelTest, ShapePageSetsShapeAndPositionAndReportsThem)
{
    // Earlier recorded hits would break the exact comparison of the event list at the end.
    kit::analytics().clearRecordedHits();
    const auto panel = LineDrawEditingView::make(false);
    panel->setOwner(line);
    panel->goToMainKeyboardView(false);
    const auto keypadView = panel->currentDisplayedView();
    panel->goToShapeView();
    EXPECT_DOUBLE_EQ(panel->frameHeight(), 4 * panel->btnHeight() + 2);
    auto& shapes = panel->shapePage();
    // Full strength marks the current choice and 0.6 the others. The project's line starts with
    // shape 0.
    EXPECT_DOUBLE_EQ(shapes.shapeButton(0).alpha(), 1.0);
    EXPECT_DOUBLE_EQ(shapes.shapeButton(5).alpha(), 0.6);

    press(shapes.positionButton(1));
    EXPECT_EQ(line->labelPosition(), LineLabelPosition::up);
    EXPECT_DOUBLE_EQ(shapes.positionButton(1).alpha(), 1.0);
    EXPECT_DOUBLE_EQ(shapes.positionButton(0).alpha(), 0.6);
    const auto start = line->startPoint();
    // Position and flip leave the page open so that more can be changed, while choosing a shape
    // leads back to the keypad. Flipping also adds no entry to the events expected below.
    press(shapes.flipButton());
    EXPECT_EQ(panel->currentDisplayedView().get(), static_cast<kit::View*>(&shapes));
    press(shapes.shapeButton(5));
    EXPECT_EQ(line->lineShape(), LineShape::segmented);
    EXPECT_EQ(panel->tab(LineDrawEditingView::shapeTab).addonImageName, "arrowTab5");
    EXPECT_EQ(panel->currentDisplayedView(), keypadView);
    (void)start;

    panel->goToUnitView();
    panel->unitPage().groupButton(3).sendActionsForControlEvents(kit::kControlEventTouchDown);
    panel->goToColorView();
    press(panel->colorPage().colorButton(1));
    std::vector<std::string> events;
    for (const auto& hit : kit::analytics().recordedHits())
        events.push_back(hit.category + "/" + hit.action + "/" + hit.label);
    // Compares content and order, so an extra event fails the test too. Opening a page reports
    // nothing; choosing a unit group does, even though no unit was picked.
    EXPECT_EQ(events,
        (std::vector<std::string> { "documentEditor/lineLabelPositionChanged/Up",
            "documentEditor/lineShapeChanged/Segmented", "documentEditor/lineMesureUnitSetChanged/JAPANESE",
            "documentEditor/lineColorChanged/Red" }));
}

// On a tablet the panel sits at the canvas's middle; with the keyboard up it moves 90 points aside
// in landscape and stays in portrait.
class LinePanelPadTest : public LinePanelTest {
protected:
    LinePanelPadTest()
        : LinePanelTest("ipad")
    {
    }
};

// Measures the panel with the keyboard down and up in each orientation and compares the two
// frames. The expected shift is +90 or -90 in x for the two landscape orientations and 0 in
// portrait; y must not change.
TEST_F(LinePanelPadTest, KeyboardMovesTheLandscapePanelAside)
{
    ASSERT_TRUE(sd().iPad());
    view().forceGUIOrientation(1);
    // Opens the panel without a tap; it is current as soon as the call returns, so no beats are
    // needed.
    line->goToEditMode();
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_DOUBLE_EQ(panel->frameWidth(), 398);
    keepScreen("line-panel-keypad-tablet.png");
    panel->goToTextView();
    auto& field = panel->textPage().prefixTextfield();
    struct Case {
        int orientation;
        double shift;
    };
    for (const auto& c : { Case { 1, 0 }, Case { 2, 0 }, Case { 3, 90 }, Case { 4, -90 } }) {
        SCOPED_TRACE(c.orientation);
        sd().setCurentInterfaceOrientation(c.orientation);
        // The orientation was only stored in the shared data, so the panel is told to lay itself
        // out again before the frame for comparison is taken.
        panel->updateFrame();
        const kit::Rect before = panel->frame();
        ASSERT_TRUE(field.becomeFirstResponder());
        ASSERT_TRUE(panel->keyboardOn());
        panel->updateFrame();
        EXPECT_NEAR(panel->frame().minX() - before.minX(), c.shift, 1e-6);
        EXPECT_NEAR(panel->frame().minY(), before.minY(), 1e-6);
        // The keyboard has to be down again before the next case, or its starting frame would
        // already be shifted.
        field.resignFirstResponder();
        ASSERT_FALSE(panel->keyboardOn());
    }
    sd().setCurentInterfaceOrientation(1);
    panel->updateFrame();
    keepScreen("line-panel-text-tablet.png");
    panel->doneButtonPressed();
    panel->doneButtonPressed();
}

TEST_F(LinePanelPadTest, UnitGroupBarClosesTheTallerTabletPage)
{
    view().forceGUIOrientation(1);
    line->goToEditMode();
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    panel->goToUnitView();
    const double b = panel->btnHeight();
    // One tab row, one unit row and 23 points more.
    ASSERT_DOUBLE_EQ(panel->frameHeight(), 2 * b + 23);
    // The bar itself has no accessor used here, so it is reached as the parent of one of its
    // buttons.
    const kit::View* bar = panel->unitPage().groupButton(0).superview();
    ASSERT_TRUE(bar);
    // The content area under the tab row ends where the bar does, two points below the unit row.
    EXPECT_DOUBLE_EQ(bar->frame().minY(), panel->frameHeight() - LineUnitPage::kGroupBarHeight - b);
    // The bar's frame counts from below the tab row, so one row is taken off the panel's height:
    // 2b + 23 - b = b + 23.
    EXPECT_DOUBLE_EQ(bar->frame().maxY(), panel->frameHeight() - b);
    keepScreen("line-panel-unit-tablet.png");
    panel->doneButtonPressed(); // to the keypad
    panel->doneButtonPressed();
}

} // namespace

namespace {

// Takes a typed length through the whole round: closing the panel, leaving the editor, and loading
// the same file in a second session.
TEST_F(LinePanelTest, TypedLengthIsSavedAndShownAfterReopening)
{
    // A line without a value takes the default unit when it opens.
    sd().defaultLineDrawObject().setMetricIndex(kFeetAndInches);
    setValue(*line, "?");
    view().forceGUIOrientation(1);
    tapLine();
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    for (const int key : { 2, F, 6, F, 1, F, 2 })
        host.tap(panel->keypad().key(key));
    host.tap(panel->tab(LineDrawEditingView::doneTab));
    ASSERT_EQ(sd().currentEditingView(), nullptr);
    // This is the editor's own Done button, not the panel's tab. It ends the session, and the
    // shell records the exit.
    view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    // Both conditions matter: the exit has been reported and the controller is gone, so the file
    // is opened again only after the first session has ended.
    ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty() && !controller; }));
    EXPECT_EQ(shell->exits, std::vector<bool> { true });

    open(path);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    const auto reopened = std::dynamic_pointer_cast<LineDrawObject>(canvas().drawObjects().front());
    ASSERT_TRUE(reopened);
    // Checked on the newly loaded object, since the fixture's line still belongs to the first
    // session. The label must show fullText(), which contains the typed length.
    EXPECT_EQ(reopened->text(), "2'-6 1/2\"");
    EXPECT_EQ(reopened->label().text().value_or(""), reopened->fullText());
    EXPECT_NE(reopened->fullText().find("2'-6 1/2\""), std::string::npos);
    keepScreen("line-reopened-canvas.png");
}

} // namespace

namespace {

TEST_F(LinePanelTest, LandscapePanelShowsEveryPage)
{
    // Set before the panel is opened, as the landscape layout is chosen then.
    sd().setCurentInterfaceOrientation(3);
    line->goToEditMode();
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isIphoneLandscape());
    // Counted along the panel's own long side, which is the height of its frame in upright screen
    // coordinates.
    EXPECT_DOUBLE_EQ(panel->frameWidth(), 667);
    keepScreen("line-panel-keypad-phone-landscape.png");
    panel->goToShapeView();
    keepScreen("line-panel-shape-phone-landscape.png");
    panel->goToColorView();
    keepScreen("line-panel-colour-phone-landscape.png");
    panel->goToTextView();
    // Brings up the symbol pad for the picture without a tap on the button.
    panel->textPage().extraSymbolButtonPressed(0);
    keepScreen("line-panel-symbols-phone-landscape.png");
    panel->goToUnitView();
    keepScreen("line-panel-unit-phone-landscape.png");
    panel->goToToolView();
    keepScreen("line-panel-tools-phone-landscape.png");
    // From the tool page it again takes two steps: back to the keypad, then closed.
    panel->doneButtonPressed();
    panel->doneButtonPressed();
    EXPECT_EQ(sd().currentEditingView(), nullptr);
    sd().setCurentInterfaceOrientation(1);
}

} // namespace

// The base every object panel builds on, with a host given directly and a control that closes it.
namespace {

// The smallest panel on the base: shown and closed as the base does it.
class PlainPanel final : public ObjectPanelView {
public:
    // Names no host, so the base takes the screen registered in the shared data at this moment.
    explicit PlainPanel(const kit::Rect& frame)
        : ObjectPanelView(frame)
    {
    }
    // Uses the given host whatever is registered, even when nothing is.
    PlainPanel(const kit::Rect& frame, const std::shared_ptr<ProjectEditingView>& host)
        : ObjectPanelView(frame, host)
    {
    }
    // No drawn object belongs to this panel, so the objects passed to setOwner, show and dismiss
    // are ignored.
    std::shared_ptr<DrawObject> owner() const override { return nullptr; }
    void setOwner(const std::shared_ptr<DrawObject>&) override { }
    void updateFrame() override { }
    void show(const std::shared_ptr<DrawObject>&) override { showInHost(); }
    void dismiss(const std::shared_ptr<DrawObject>&) override { dismissFromHost(); }
    bool resignResponder() override { return false; }
    void becomeResponder() override { }
};

// Makes three panels around a moment without a registered screen: one before it, one during it
// with the screen given, and one during it without. The first two must appear and the third must
// not.
TEST_F(LinePanelTest, PanelShowsInTheScreenGivenOrTheOneRegisteredWhenItWasMade)
{
    const auto screen = sd().projectEditingViewRef().get();
    ASSERT_TRUE(screen);
    auto readAtMaking = std::make_shared<PlainPanel>(kit::Rect::make(0, 0, 100, 50));
    sd().setProjectEditingView(nullptr);
    auto given = std::make_shared<PlainPanel>(kit::Rect::make(0, 0, 100, 50), screen);
    auto unhosted = std::make_shared<PlainPanel>(kit::Rect::make(0, 0, 100, 50));
    // Put back before the panels are shown. If the host were looked up at showing, the third panel
    // would find it now and appear.
    sd().setProjectEditingView(screen);

    for (const auto& panel : { readAtMaking, given, unhosted })
        panel->show(nullptr);
    EXPECT_EQ(readAtMaking->superview(), &view());
    EXPECT_EQ(given->superview(), &view());
    EXPECT_EQ(unhosted->superview(), nullptr);
    // Shown after readAtMaking, so it lies on top; the panel without a host added nothing.
    EXPECT_EQ(view().subviews().back(), given);

    // Without a dismiss action, closing only takes the panel off the screen.
    given->dismiss(nullptr);
    EXPECT_EQ(given->superview(), nullptr);
    readAtMaking->dismiss(nullptr);
}

// Any control can be made to close the panel, with the same result as Done: edit mode ends, the
// tool bar returns and the defaults are stored.
TEST_F(LinePanelTest, DismissButtonClosesThePanelOnALiftInsideOnly)
{
    view().forceGUIOrientation(1);
    tapLine();
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    const auto panel = std::dynamic_pointer_cast<LineDrawEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    // A colour set on the line shows afterwards whether closing through the button stored the
    // defaults.
    line->setShapeColor(4);
    auto button = std::make_shared<kit::Button>(kit::Rect::make(10, 10, 60, 40));
    // The button has to be in the panel's view tree for the later tap on screen to reach it;
    // addDismissButton then gives it its action.
    panel->addSubview(button);
    panel->addDismissButton(*button);

    // Sends both events in one call as a combined mask. Neither touching down nor lifting outside
    // may close the panel.
    button->sendActionsForControlEvents(kit::kControlEventTouchUpOutside | kit::kControlEventTouchDown);
    EXPECT_EQ(sd().currentEditingView(), panel);

    host.tap(*button);
    EXPECT_EQ(sd().currentEditingView(), nullptr);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_FALSE(canvas().editMode());
    EXPECT_FALSE(view().toolBarHidden());
    EXPECT_EQ(sd().defaultLineDrawObject().shapeColor(), 4);
}

} // namespace
