/*
 * Drives the measuring tools through a running editor: a tool is started, lines are selected for
 * it in code, the result bar is refreshed and read, and its popup is answered with a button code.
 * The selection, the tool mode and the canvas objects belong to that one editor, so table tests
 * that start a tool must leave it before their next case. Lines made here as input are selected
 * but not added to the canvas, which is why object counts change only by what a result creates.
 * The unit stepping is tested without an editor, and the last suite keeps screenshots for a phone
 * and a tablet.
 */
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/editor/ToolsInformationView.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HeadsUpNotice.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using test::sd;

// Metric indices as setMetricIndex takes them. The tests below also use 5 for inches and 7 for
// yards.
constexpr std::int64_t mm = 0, cm = 1, m = 2, ftIn = 4, ft = 6;

// The length is in metres whatever the unit, which only picks how it is shown: { 3, cm } is three
// metres shown in centimetres, not 3 cm.
struct Length {
    double metres;
    std::int64_t unit;
};

// Compares with a small tolerance, because frames are worked out in floating point and exact
// equality could fail on rounding.
void expectSameFrame(const kit::Rect& shown, const kit::Rect& expected)
{
    EXPECT_NEAR(shown.minX(), expected.minX(), 1e-6);
    EXPECT_NEAR(shown.minY(), expected.minY(), 1e-6);
    EXPECT_NEAR(shown.width(), expected.width(), 1e-6);
    EXPECT_NEAR(shown.height(), expected.height(), 1e-6);
}

// Not derived from testing::Test itself, so that a suite can join it with either testing::Test or
// testing::TestWithParam without getting two test bases.
class MeasurementToolsTest : public test::EditorFixture {
protected:
    explicit MeasurementToolsTest(const std::string& device = "iphone-x")
        : test::EditorFixture(device)
    {
        // The project has to be on disk before open() reads it.
        test::writeProject(path);
        open(path);
    }

    // Tags run from 1 in menu order, so tag 1 is the item at index 0. The reference cast throws if
    // the item is of another type.
    ToolBarButtonItem& toolItem(int tag)
    {
        return dynamic_cast<ToolBarButtonItem&>(*view().mainGUIButtons().at(1)->items().at(std::size_t(tag - 1)));
    }
    void startTool(int tag)
    {
        view().measurmentToolPressed(&toolItem(tag));
        // Gives the bar time to finish sliding in, so later checks see it at its opened frame.
        host.advance(0.3);
    }
    // Makes a line whose drawn length is independent of its measured value. glLength matters only
    // where a value is estimated from drawn lengths, as with tool 6.
    static std::shared_ptr<LineDrawObject> line(Length length, float glLength = 0.5f)
    {
        auto made = LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { glLength, 0, 0 });
        made->setMetricIndex(length.unit);
        made->setValueWithUniversalValue(length.metres);
        return made;
    }
    // Sets both the object's own flag and the canvas's tool selection, which are separate state.
    // The bar's text is not refreshed, so call updateToolViewText() before reading a result.
    void select(const std::shared_ptr<LineDrawObject>& object)
    {
        object->setSelected(true);
        canvas().setToolSelection(object, true);
    }
    // Valid only while a tool is open, since it dereferences the current bar.
    ToolsInformationView& bar() { return *view().toolInfoView(); }
    // A missing button and a hidden one both count as not shown.
    bool exportShown() { return bar().exportButton() && !bar().exportButton()->hidden(); }
};

class MeasurementToolsPhoneTest : public testing::Test, public MeasurementToolsTest { };

// With the wrong number of lines the bar asks for the difference and hides Export: five lines for
// a volume, which takes three, gives "deselect 2 arrows". With the right number it shows the
// result and Export.
TEST_F(MeasurementToolsPhoneTest, BarTextForEveryToolAndCount)
{
    struct Case {
        int tool;
        std::vector<Length> lines;
        const char* text;
        bool exportShown;
    };
    // Tool 5 finds the other leg from two sides in either order: 5 and 3 give the root of 25 - 9,
    // which is 4, and equal sides give 0, shown in millimetres. In the feet cases 12 * 0.3048 m is
    // 12 feet, and 3 feet by 4 feet is 12 square feet.
    const Case cases[] = {
        { 1, {}, "To sum arrows select at least 1 arrow!", false },
        { 2, { { 2, m } }, "To calculate square surface area select 1 arrow more!", false },
        { 2, {}, "To calculate square surface area select 2 arrows!", false },
        { 2, { { 1, m }, { 1, m }, { 1, m } }, "To calculate square surface area deselect 1 arrow!", false },
        { 3, { { 1, m }, { 1, m }, { 1, m }, { 1, m }, { 1, m } }, "To calculate cubic volume deselect 2 arrows!",
            false },
        { 4, { { 3, m } }, "To calculate hypotenuse of triangle select 1 arrow more!", false },
        { 1, { { 2.5, m }, { 2.5, mm } }, "SUM = 500 cm", true },
        { 2, { { 2, m }, { 3, cm } }, "SQUARE = 6 m²", true },
        { 3, { { 1, cm }, { 1, cm }, { 1, cm } }, "VOLUME = 1 m³", true },
        { 4, { { 3, m }, { 4, m } }, "c = 5 m", true },
        { 5, { { 5, m }, { 3, m } }, "b = 4 m", true },
        { 5, { { 3, m }, { 5, m } }, "b = 4 m", true },
        { 5, { { 2, m }, { 2, m } }, "b = 0 mm", true },
        { 1, { { 12 * 0.3048, ftIn } }, "SUM = 12'", true },
        { 2, { { 3 * 0.3048, ftIn }, { 4 * 0.3048, ftIn } }, "SQUARE = 12'²", true },
        { 1, { { 2500, m }, { 2500, m } }, "SUM = 5000 m", true },
        { 6, {}, "Select one arrow as reference to calculate other arrows!", false },
        { 6, { { 1, m } }, "Select any arrow to set approx. value based on reference arrow!", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        startTool(c.tool);
        ASSERT_TRUE(view().toolInfoView());
        for (const auto& length : c.lines)
            select(line(length));
        // Also needed when no line was selected, so that the bar shows the prompt for the current
        // count.
        view().updateToolViewText();
        EXPECT_EQ(bar().text(), c.text);
        EXPECT_EQ(exportShown(), c.exportShown);
        view().leaveToolMeasureMode(nullptr);
        host.advance(0.3);
        // Leaving has to empty the selection, or this case's lines would be counted in the next
        // one.
        EXPECT_TRUE(canvas().selectedArrowStack().empty());
    }
}

TEST(MeasurementToolsUnits, ResampleStepsWithinTheUnitGroup)
{
    // The power is 1 for a length, 2 for an area and 3 for a volume. It decides how far apart
    // neighbouring units are.
    struct Case {
        double value;
        std::int64_t unit;
        std::int64_t power;
        std::int64_t expectedUnit;
    };
    // With a power, the steps are squared or cubed: 0.0004 m² is 4 cm² and steps down to
    // centimetres, while 2e-9 m³ is 2 mm³ and steps down to millimetres. 5000 m stays in metres.
    const Case cases[] = {
        { 5000, m, 1, m }, // never into the fourth metric unit
        { 0.05, m, 1, cm },
        { 0.00005, m, 1, mm },
        { 5000 * 0.3048, ft, 1, 7 }, // feet up to yards
        { 0.001, 5, 1, ftIn }, // inches down to feet and inches
        { 12 * 0.3048, ftIn, 1, ft },
        { 2, mm, 2, m },
        { 0.0004, m, 2, cm },
        { 1, mm, 3, m },
        { 2e-9, m, 3, mm },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " unit " + std::to_string(c.unit) + " power " + std::to_string(c.power));
        // Copies, because the function takes both by reference and writes the new unit back.
        double value = c.value;
        std::int64_t unit = c.unit;
        ProjectEditingView::resampleHighValue(value, unit, c.power);
        EXPECT_EQ(unit, c.expectedUnit);
        // Only the unit may change. The value stays in metres, so it is compared with the input,
        // within a tolerance relative to its size.
        EXPECT_NEAR(value, c.value, c.value * 1e-12);
    }
}

TEST_F(MeasurementToolsPhoneTest, MeasureEstimatesFromTheReference)
{
    struct Case {
        const char* name;
        Length reference;
        float referenceLength;
        float ratio;
        const char* text; // null: the line is left as it was
    };
    // A reference with no drawn length gives no ratio to scale by, so the tapped line must keep
    // its text and stay unselected.
    const Case cases[] = {
        { "one and a half of 2 m", { 2, m }, 0.4f, 1.5f, "~3.00 m" },
        { "hundredths truncated", { 1, m }, 0.2f, 3.0625f, "~3.06 m" },
        { "five hundredths", { 1, m }, 0.2f, 2.0546875f, "~2.05 m" },
        { "feet and inches", { 2 * 0.3048, ftIn }, 0.2f, 2.0f, "~4'-0\"" },
        { "a reference without length", { 2, m }, 0.0f, 1.0f, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startTool(6);
        const auto reference = line(c.reference, c.referenceLength);
        select(reference);
        // Starts at 7 m, which none of the estimates gives, so an untouched line can be told from
        // a measured one. For the zero-length reference the drawn length is set to 0.3, since zero
        // times the ratio would make this line empty as well.
        const auto tapped = line({ 7, cm }, c.referenceLength == 0 ? 0.3f : c.referenceLength * c.ratio);
        const std::string before = tapped->fullText();
        // True means the tool has taken the tap, even when it could not estimate a value.
        EXPECT_TRUE(view().autoMeasure(tapped));
        EXPECT_EQ(tapped->fullText(), c.text ? c.text : before);
        EXPECT_EQ(tapped->selected(), c.text != nullptr);
        if (c.text) {
            // Tapping the measured line or the reference again is still taken by the tool but must
            // change neither text. Otherwise repeated taps could alter the values.
            const std::string measured = tapped->fullText();
            const std::string referenceText = reference->fullText();
            EXPECT_TRUE(view().autoMeasure(tapped)) << "a measured line again";
            EXPECT_TRUE(view().autoMeasure(reference)) << "the reference again";
            EXPECT_EQ(tapped->fullText(), measured);
            EXPECT_EQ(reference->fullText(), referenceText);
        }
        // Only the reference stays on the stack. A measured line is marked as selected without
        // being added, so it cannot become a second reference.
        EXPECT_EQ(canvas().selectedArrowStack().size(), 1u);
        view().leaveToolMeasureMode(nullptr);
        host.advance(0.3);
    }
}

TEST_F(MeasurementToolsPhoneTest, OtherToolsLeaveTapsToTheCanvas)
{
    startTool(1);
    select(line({ 1, m }));
    // False hands the tap back to the canvas, which then selects the line in the usual way.
    EXPECT_FALSE(view().autoMeasure(line({ 2, m })));
}

TEST_F(MeasurementToolsPhoneTest, ToolsItemEntersAndDoneLeaves)
{
    auto& tools = *view().mainGUIButtons().at(1);
    // Goes in by real taps, first on the menu's button to open it and then on the item, unlike
    // startTool(), which calls the handler directly.
    host.tap(*tools.controllButton());
    host.advance(0.3);
    host.tap(toolItem(2));
    host.advance(0.3);
    ASSERT_TRUE(view().toolInfoView());
    EXPECT_TRUE(canvas().modes().measurementToolMode());
    EXPECT_TRUE(view().toolBarHidden());
    // Kept so that the same bar can still be checked after Done has taken it off the view.
    const auto shown = view().toolInfoView();
    expectSameFrame(shown->frame(), shown->openedFrame());
    EXPECT_EQ(shown->text(), "To calculate square surface area select 2 arrows!");
    select(line({ 2, m }));
    select(line({ 3, cm }));
    view().updateToolViewText();
    EXPECT_EQ(shown->text(), "SQUARE = 6 m²");
    // The number and its unit are also held apart from the text: 2 m times 3 m is 6, with metres
    // as the unit.
    EXPECT_DOUBLE_EQ(view().currentToolValue(), 6);
    EXPECT_EQ(view().currentMetricIndex(), m);

    host.tap(*shown->doneButton());
    host.advance(0.3);
    EXPECT_FALSE(view().toolInfoView());
    EXPECT_FALSE(shown->superview());
    // The bar is removed only after it has slid to its closed frame, so its last frame shows that
    // the closing ran to the end.
    expectSameFrame(shown->frame(), shown->closedFrame());
    EXPECT_FALSE(canvas().modes().measurementToolMode());
    EXPECT_FALSE(view().toolBarHidden());
    EXPECT_TRUE(canvas().selectedArrowStack().empty());
}

class ToolResultPopupTest : public testing::Test, public MeasurementToolsTest {
protected:
    // A tool's result with its popup open.
    void openPopupFor(int tool, const std::vector<Length>& lengths)
    {
        // The project's own object arrives after opening. Waiting for it here lets callers count
        // objects without a late arrival upsetting the count.
        ASSERT_TRUE(beatUntil([&] { return !canvas().drawObjects().empty(); }));
        startTool(tool);
        for (const auto& length : lengths)
            select(line(length));
        view().updateToolViewText();
        // Export must be there before its button is dereferenced in the next step.
        ASSERT_TRUE(exportShown());
        view().onToolViewOptionsButton(bar().exportButton().get());
        ASSERT_TRUE(view().toolsPopup());
        ASSERT_TRUE(view().toolInfoPresentationFullscreenView());
    }
    // Answers the popup as its dismissal would: 16 makes a line, 17 a text balloon, 23 copies the
    // text, and -1 is a tap outside with nothing chosen.
    void choose(int code) { view().fmPopupDidDismissWithButton(*view().toolsPopup(), code); }
    // Every code leaves the tool mode, closes the popup and its holder and balances the spinner.
    void expectClosed()
    {
        // Checks what all these codes have in common. Whether the tool is still on is checked by
        // the tests, because -1 keeps it open.
        EXPECT_FALSE(view().toolsPopup());
        EXPECT_FALSE(view().toolInfoPresentationFullscreenView());
        EXPECT_EQ(view().activityIndicatorRetainCount(), 0);
    }
};

TEST_F(ToolResultPopupTest, CreateArrowMakesALineOfTheResult)
{
    struct Case {
        int tool;
        std::vector<Length> lines;
        std::vector<std::string> parts;
        const char* suffix;
    };
    // 2.5 m times 1.7 m is 4.25 m², which the line holds as the typed parts "4" and "25" with the
    // suffix ². Two equal sides give 0, a plain length with no suffix.
    const Case cases[] = {
        { 2, { { 2.5, m }, { 1.7, m } }, { "4", "25" }, "²" },
        { 3, { { 1, m }, { 1, m }, { 1, m } }, { "1" }, "³" },
        { 5, { { 2, m }, { 2, m } }, { "0" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        // Counted once the project's own objects are in, which the popup waits for.
        openPopupFor(c.tool, c.lines);
        // Taken anew for each case, since the lines made by earlier cases stay on the canvas.
        const auto before = canvas().drawObjects().size();
        choose(16);
        expectClosed();
        EXPECT_FALSE(canvas().modes().measurementToolMode());
        EXPECT_EQ(canvas().modes().elementMode(), 1);
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before + 1; }));
        // A new object is appended, so the last one is the line just made.
        const auto made = std::dynamic_pointer_cast<LineDrawObject>(canvas().drawObjects().back());
        ASSERT_TRUE(made);
        const auto typed = made->fractionedString();
        ASSERT_EQ(typed.fractionCount(), std::int64_t(c.parts.size()));
        for (std::size_t k = 0; k < c.parts.size(); ++k)
            EXPECT_EQ(typed.stringForFractionIndex(std::int64_t(k)).value_or(""), c.parts[k]);
        EXPECT_EQ(made->sufixText(), c.suffix);
        // The zero result of tool 5 steps down to millimetres. The area and the volume stay in
        // metres.
        EXPECT_EQ(made->metricIndex(), c.tool == 5 ? mm : m);
    }
}

TEST_F(ToolResultPopupTest, CreateArrowCarriesResultsTheBarShowsWithAnExponent)
{
    constexpr std::int64_t in = 5, yd = 7, fen = 8, chi = 10, bu = 12, shaku = 14;
    // The unit the bar shows and the unit the line stores are listed apart, because they differ
    // for the small imperial result.
    struct Case {
        const char* name;
        Length line;
        std::int64_t shownUnit;
        std::int64_t lineUnit;
    };
    // The sizes are far outside the range the unit steps can bring to plain digits: 2e-8 m is
    // still only 2e-5 in millimetres, the smallest metric unit here.
    const Case cases[] = {
        { "metric large", { 1.23456e7, m }, m, m },
        { "metric small", { 2e-8, m }, mm, mm },
        { "imperial large", { 1.23456e7, ft }, yd, yd },
        // Below a tenth of an inch the result steps to the feet-and-inches index, still in inches.
        { "imperial small", { 2e-8, ft }, ftIn, in },
        { "Chinese large", { 1.23456e7, chi }, chi, chi },
        { "Chinese small", { 2e-8, chi }, fen, fen },
        { "Japanese large", { 1.23456e7, shaku }, shaku, shaku },
        { "Japanese small", { 2e-8, shaku }, bu, bu },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openPopupFor(1, { c.line });
        const auto before = canvas().drawObjects().size();
        // Makes sure the case really shows an exponent. Otherwise it would pass without testing
        // how one is carried over.
        ASSERT_NE(bar().text().find('e'), std::string::npos) << bar().text();
        ASSERT_EQ(view().currentMetricIndex(), c.shownUnit);
        // The number as the bar shows it: "SUM = 1.23456e+07 m".
        const double shown = std::stod(bar().text().substr(bar().text().find('=') + 1));
        choose(16);
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before + 1; }));
        const auto made = std::dynamic_pointer_cast<LineDrawObject>(canvas().drawObjects().back());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->metricIndex(), c.lineUnit);
        EXPECT_EQ(made->unitText(), TypedLength::unitTextWithOverridenMetricIndex(c.shownUnit));
        // universalValue() is in metres, so it is scaled to the line's unit before it is compared
        // with the number from the bar.
        const double carried = made->universalValue() * TypedLength::scaleForMetricIndex(c.lineUnit);
        // The bar prints about six significant digits, so the two can differ by several millionths
        // of the value. The tolerance is relative because the cases span many orders of magnitude.
        EXPECT_NEAR(carried, shown, std::abs(shown) * 1e-5) << made->text();
    }
}

TEST_F(ToolResultPopupTest, TextBalloonHoldsTheBarsText)
{
    openPopupFor(4, { { 3, m }, { 4, m } });
    choose(17);
    expectClosed();
    EXPECT_EQ(canvas().modes().elementMode(), 3);
    // Two objects: the one the project came with and the new balloon.
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    const auto label = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(canvas().drawObjects().back());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "c = 5 m");
}

TEST_F(ToolResultPopupTest, CopyPutsTheTextOnThePasteboardAndOutsideTapOnlyCloses)
{
    openPopupFor(1, { { 2, m }, { 1.5, m } });
    choose(23);
    expectClosed();
    EXPECT_EQ(kit::Pasteboard::general().string(), "SUM = 3.5 m");
    EXPECT_FALSE(canvas().modes().measurementToolMode());
    const auto notice = view().HUD();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->captionLabel()->text(), "Copied");
    EXPECT_TRUE(notice->pictureView()->image());
    // The notice is checked half a second in, while it is still on the canvas, and again at 1.5
    // seconds, when it must have removed itself.
    host.advance(0.5);
    EXPECT_EQ(notice->superview(), &canvas());
    host.advance(1.0);
    EXPECT_FALSE(notice->superview()) << "gone after a second";

    // Copying ended the tool, so it is started again here for the second half.
    openPopupFor(1, { { 2, m } });
    choose(-1);
    expectClosed();
    // Closing without a choice keeps the tool and its result on screen and adds nothing to the
    // canvas.
    EXPECT_TRUE(canvas().modes().measurementToolMode());
    EXPECT_EQ(bar().text(), "SUM = 2 m");
    EXPECT_EQ(canvas().drawObjects().size(), 1u);
}

TEST_F(ToolResultPopupTest, HolderTurnsThePopupUprightForEveryOrientation)
{
    const double w = sd().screenWidth();
    const double h = sd().screenHeight();
    const double pi = std::acos(-1.0);
    struct Case {
        int orientation;
        double angle;
        kit::Size bounds;
    };
    // A quarter turn swaps the holder's bounds, which are in its own turned coordinates, so that
    // it still covers the whole w by h screen.
    const Case cases[] = {
        { 1, 0, { w, h } },
        { 2, pi, { w, h } },
        { 3, pi / 2, { h, w } },
        { 4, -pi / 2, { h, w } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // The orientation is set before the popup opens, because the holder takes its turn at that
        // moment and does not follow later ones.
        sd().setCurentInterfaceOrientation(c.orientation);
        view().forceGUIOrientation(c.orientation);
        openPopupFor(1, { { 2, m } });
        const auto& holder = *view().toolInfoPresentationFullscreenView();
        const auto turn = holder.transform();
        // For a rotation a is the cosine and b the sine, so atan2(b, a) gives back the angle. The
        // half turn must come out as plus pi, not minus pi.
        EXPECT_NEAR(std::atan2(turn.b, turn.a), c.angle, 1e-9);
        EXPECT_NEAR(holder.bounds().width(), c.bounds.width, 1e-9);
        EXPECT_NEAR(holder.bounds().height(), c.bounds.height, 1e-9);
        // The centre is in the parent's coordinates, so it stays in the middle of the screen
        // however the holder is turned.
        EXPECT_NEAR(holder.center().x, w / 2, 1e-9);
        EXPECT_NEAR(holder.center().y, h / 2, 1e-9);
        EXPECT_TRUE(view().toolsPopup()->blockTransform());
        // The popup points at the Export button wherever the turn put it.
        const auto& button = *bar().exportButton();
        const kit::Point target
            = button.convertPointToView({ button.bounds().midX(), button.bounds().midY() }, nullptr);
        // Both points are converted to window coordinates, since the button and the popup live in
        // differently turned views and could not be compared otherwise.
        const kit::Point anchorOnScreen = holder.convertPointToView(view().toolsPopup()->indicatorPoint(), nullptr);
        EXPECT_NEAR(anchorOnScreen.x, target.x, 1e-6);
        EXPECT_NEAR(anchorOnScreen.y, target.y, 1e-6);
        choose(-1);
        // Dismissing with -1 leaves the tool on, so it is ended here before the next orientation.
        view().leaveToolMeasureMode(nullptr);
        host.advance(0.3);
    }
}

TEST_F(MeasurementToolsPhoneTest, AccessAlertsOfferTheSettingsPage)
{
    struct Case {
        int tag;
        int index;
        bool opens;
    };
    // Index 0 is Cancel and index 1 is Settings. The page opens only for index 1 on tags 106 and
    // 1007; tag 5 shows that the index alone is not enough.
    const Case cases[]
        = { { 106, 1, true }, { 1007, 1, true }, { 106, 0, false }, { 1007, 0, false }, { 5, 1, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + " index " + std::to_string(c.index));
        // The application object is shared and keeps its list of opened URLs, so only the growth
        // in each case counts.
        const auto before = kit::Application::shared().openedURLs().size();
        // The alert has no delegate and is never shown. The view's handler is called directly with
        // it, so only its tag and the index matter.
        auto alertPtr = std::make_shared<kit::AlertView>(
            "", "", std::weak_ptr<kit::AlertViewDelegate>(), "Cancel", std::vector<std::string> { "Settings" });
        auto& alert = *alertPtr;
        alert.setTag(c.tag);
        view().alertViewDidDismissWithButtonIndex(alert, c.index);
        EXPECT_EQ(kit::Application::shared().openedURLs().size(), before + (c.opens ? 1 : 0));
    }
}

struct ToolsDevice {
    const char* profile;
};

class MeasurementToolsDeviceTest : public testing::TestWithParam<ToolsDevice>, public MeasurementToolsTest {
protected:
    // The test framework sets the parameter before it builds the fixture, so GetParam() can
    // already be used here to pick the device.
    MeasurementToolsDeviceTest()
        : MeasurementToolsTest(GetParam().profile)
    {
    }
};

TEST_P(MeasurementToolsDeviceTest, ScreenshotsOfTheResultBar)
{
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    const auto keep = [&](const std::string& name) {
        // Twenty frames are about a third of a second. The condition is never true, so each pass
        // gives the main run loop its full 5 ms for queued work before the picture is taken.
        for (int i = 0; i < 20; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.005);
        }
        const auto png = host.screenshot();
        ASSERT_TRUE(png);
        // Device, step and turn all go into the name, as in
        // "editor-tools-ipad-result-landscape.png", so that no picture overwrites another.
        test::keepArtefact(*png, ("editor-tools-" + std::string(GetParam().profile) + "-" + name + ".png").c_str());
    };
    for (const int orientation : { 1, 3 }) {
        // Both the shared orientation and the view's own are set, before the tool starts, so that
        // the bar is built for this turn.
        sd().setCurentInterfaceOrientation(orientation);
        view().forceGUIOrientation(orientation);
        host.advance(0.3);
        const std::string turn = orientation == 1 ? "portrait" : "landscape";
        startTool(2);
        const auto shown = view().toolInfoView();
        ASSERT_TRUE(shown);
        expectSameFrame(shown->frame(), shown->openedFrame());
        keep("prompt-" + turn);
        select(line({ 2, m }));
        select(line({ 3, cm }));
        view().updateToolViewText();
        keep("result-" + turn);
        view().onToolViewOptionsButton(shown->exportButton().get());
        ASSERT_TRUE(view().toolsPopup());
        keep("popup-" + turn);
        view().fmPopupDidDismissWithButton(*view().toolsPopup(), -1);
        // The tool has to be closed before the next orientation, so that each round starts with a
        // fresh bar and an empty selection.
        view().leaveToolMeasureMode(nullptr);
        host.advance(0.3);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MeasurementToolsDeviceTest,
    testing::Values(ToolsDevice { "iphone-x" }, ToolsDevice { "ipad" }),
    [](const testing::TestParamInfo<ToolsDevice>& info) {
        // Test names may hold only letters, digits and underscores, so "iphone-x" cannot be used
        // as it is. Names must also differ, so a third device would need one of its own.
        return std::string(info.param.profile) == "ipad" ? "tablet" : "phone";
    });

} // namespace
