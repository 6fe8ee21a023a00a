// The laser meter on the editing screen: a simulated meter linked through the stand-in radio, its
// readings applied on a real canvas.
#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/DismissableView.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/BluetoothSimulation.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>

namespace {

using kit::BluetoothSimulation;
using kit::BluetoothUUID;
using kit::SimulatedLaserMeter;

using test::sd;

// Metric indexes as setMetricIndex takes them; the cases below show 1 producing texts in cm and 2
// texts in m.
constexpr std::int64_t kCentimetres = 1, kMetres = 2;
constexpr const char* kMeterId = "00000000-0000-4000-8000-000000000001";

// One message of the meter: a characteristic and the bytes it notifies.
struct Message {
    BluetoothUUID characteristic;
    std::vector<std::uint8_t> bytes;
};

// Encodes a reading as the meter's 32-bit float. The meter sends the number and its unit as
// separate notifications, so an area is written as distance(12.5f) followed by unitCode(150).
Message distance(float metres)
{
    return { SimulatedLaserMeter::distanceCharacteristic(), SimulatedLaserMeter::float32(metres) };
}
// In the cases below, code 150 makes the preceding number an area and code 50 makes it a length.
Message unitCode(std::uint16_t code)
{
    return { SimulatedLaserMeter::unitCharacteristic(), SimulatedLaserMeter::uint16(code) };
}
// Takes radians, while the texts on the canvas are in degrees: 0.7853982 is a quarter of pi and is
// shown as 45°.
Message angle(float radians)
{
    return { SimulatedLaserMeter::inclinationCharacteristic(), SimulatedLaserMeter::float32(radians) };
}
// Sends bytes as given, for payloads the encoders above would not build, such as three bytes where
// a float needs four.
Message raw(const BluetoothUUID& characteristic, std::vector<std::uint8_t> bytes)
{
    return { characteristic, std::move(bytes) };
}

// Looks for a matching hit since the last clearing; neither the order nor the number of matches
// counts. Clear the recorded hits first when an earlier event could satisfy the check.
bool sentEvent(const char* action, const char* label)
{
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.category == "documentEditor" && hit.action == action && hit.label == label)
            return true;
    return false;
}

// Runs the editor against a simulated meter. SetUp prepares radio, setting, meter and project
// before opening the editor. Two points vary by subclass: connectedBySystem decides whether the
// link is expected without a question to the user, and prepareProject decides which project is
// opened.
class LaserMeterTest : public testing::Test, public test::EditorFixture {
protected:
    void SetUp() override
    {
        BluetoothSimulation::reset();
        kit::analytics().clearRecordedHits();
        kit::UserDefaults::standard()->setBool("searchForLeicaDisto", true);
        // connectedBySystem is read here, so a subclass has to set it in its constructor; SetUp of
        // the subclass would come too late.
        meter = BluetoothSimulation::addPeripheral(SimulatedLaserMeter::spec(kMeterId, "DISTO D2", connectedBySystem));
        prepareProject();
        // The expected count comes from the file itself, so the same wait works for the small
        // written project and for the larger sample.
        const auto objects = objectsIn(path);
        open(path);
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == objects; }));
        for (const auto& object : canvas().drawObjects())
            if (!line)
                line = std::dynamic_pointer_cast<LineDrawObject>(object);
        ASSERT_TRUE(line);
        if (connectedBySystem)
            waitForIcon();
    }
    virtual void prepareProject() { test::writeProject(path); }
    // An empty result is answered with 0 first, since size() - 1 on an unsigned zero would wrap to
    // a huge count.
    static std::size_t objectsIn(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        const auto read = ProjectFileReader::readSegments(stream);
        // Every segment but the photo's is a drawn object.
        return read.segments.empty() ? 0 : read.segments.size() - 1;
    }
    // Reads the stored lengths straight from the file, apart from the running editor. Segments of
    // another type, and lines that fail to load, are left out, so the result can be shorter than
    // the segment list.
    static std::vector<double> lineValuesIn(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        std::vector<double> values;
        for (const auto& segment : ProjectFileReader::readSegments(stream).segments) {
            auto stored = LineDrawObject::make();
            if (segment.type() == 1 && stored->loadFromRawDataSegment(segment))
                values.push_back(stored->universalValue());
        }
        return values;
    }
    void waitForIcon()
    {
        // The icon appears once the meter is linked, so its presence serves as the sign that
        // readings can be sent.
        ASSERT_TRUE(beatUntil([&] { return view().distoImageView() != nullptr; }));
    }
    void TearDown() override
    {
        // A test that closed the editor itself has no controller left to release. Otherwise the
        // editor goes first and the radio is reset after it, so the editor does not outlive the
        // simulation it uses.
        if (controller) {
            EXPECT_TRUE(release());
        }
        BluetoothSimulation::reset();
    }

    // A few beats, so that posted radio reports and queued draw-thread work run.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.003);
        }
    }
    void send(const std::vector<Message>& messages)
    {
        for (const auto& message : messages) {
            EXPECT_TRUE(meter->notify(message.characteristic, message.bytes));
            // Settling after each message lets a number be handled before the unit that
            // reinterprets it.
            settle();
        }
    }
    void edit(DrawObject& object)
    {
        object.goToEditMode();
        settle();
        // A failure returns from this helper alone, not from the calling test.
        ASSERT_TRUE(sd().currentEditingView());
    }
    void closePanel()
    {
        // Does nothing but settle if no panel is open, so it can be called in either state.
        if (auto panel = sd().currentEditingView())
            panel->dismiss(nullptr);
        settle();
    }
    // Keeps the concrete type, so callers can go on using line, arc or label methods on what they
    // added.
    template <typename Object> std::shared_ptr<Object> add(std::shared_ptr<Object> object)
    {
        const auto before = canvas().drawObjects().size();
        canvas().addDrawObject(object);
        EXPECT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before + 1; }));
        return object;
    }
    void remove(const std::shared_ptr<DrawObject>& object)
    {
        canvas().removeDrawObject(object);
        // Removal shows up after some beats. Waiting until the object is gone from the list keeps
        // it out of the next case's count.
        EXPECT_TRUE(beatUntil([&] { return !std::ranges::count(canvas().drawObjects(), object); }));
    }

    bool connectedBySystem = true;
    std::shared_ptr<kit::SimulatedPeripheral> meter;
    std::shared_ptr<LineDrawObject> line;
};

TEST_F(LaserMeterTest, ReadingsFillTheEditedObject)
{
    enum class Target { line, label, arc };
    struct Case {
        const char* name;
        Target target;
        std::int64_t defaultUnit;
        const char* suffix; // of the edited line
        std::vector<Message> messages;
        // Empty means that the text from before the messages must still stand.
        const char* shown; // empty: unchanged
    };
    // Worked values: 1.234 m is 123.4 cm. An area arrives as 12.5, first read as 1250 cm, and code
    // 150 then turns it into 12.5 m² = 125000 cm². Labels get the number appended with three
    // decimals, followed by an area line once the unit is known; 0.05 m² is 500 cm². A zero angle,
    // a payload that is too short and a NaN leave the text alone.
    const Case cases[] = {
        { "a distance on a centimetre line", Target::line, kCentimetres, "", { distance(1.234f) }, "123.4 cm" },
        { "an area's number on a centimetre line", Target::line, kCentimetres, "", { distance(12.5f) }, "1250 cm" },
        { "an area on a centimetre line", Target::line, kCentimetres, "", { distance(12.5f), unitCode(150) },
            "125000 cm²" },
        { "a length unit takes the square mark away", Target::line, kCentimetres, "²", { distance(2), unitCode(50) },
            "200 cm" },
        { "a distance on a label", Target::label, kMetres, "", { distance(1.234f) }, "Room1.234" },
        { "an area on a label in metres", Target::label, kMetres, "", { distance(12.5f), unitCode(150) },
            "Room12.500\nArea = 12.5 m²" },
        { "a small area on a label in centimetres", Target::label, kCentimetres, "", { distance(0.05f), unitCode(150) },
            "Room0.050\nArea = 500 cm²" },
        { "an angle on a label", Target::label, kMetres, "", { angle(0.7853982f) }, "Room\nAngle = 45°" },
        { "an angle on an arc", Target::arc, kMetres, "", { angle(0.7853982f) }, "45°" },
        { "a zero angle on an arc", Target::arc, kMetres, "", { angle(0) }, "" },
        { "a short distance", Target::line, kCentimetres, "",
            { raw(SimulatedLaserMeter::distanceCharacteristic(), { 0, 0, 0xC0 }) }, "" },
        { "a distance that is no number", Target::line, kCentimetres, "",
            { distance(std::numeric_limits<float>::quiet_NaN()) }, "" },
        { "a short unit", Target::line, kCentimetres, "²", { raw(SimulatedLaserMeter::unitCharacteristic(), { 50 }) },
            "" },
    };
    // The line tool stays chosen throughout, so a reading that missed the open panel could make a
    // new line; the object count below would reveal it.
    canvas().setElementMode(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The default unit is set before the target is made. A label takes the unit of its area
        // text from it, as the metre and centimetre cases show.
        sd().defaultLineDrawObject().setMetricIndex(c.defaultUnit);
        sd().defaultArcDrawObject().setMetricIndex(0);
        std::shared_ptr<DrawObject> target;
        std::function<std::string()> shown;
        if (c.target == Target::line) {
            auto made = add(LineDrawObject::makeWithSourcePoint({ -0.2f, -0.2f, 0 }, { 0.2f, -0.2f, 0 }));
            made->setMetricIndex(kCentimetres);
            // A starting value of 3 differs from the readings sent, so a change and a reading left
            // unapplied can be told apart.
            made->setValueWithUniversalValue(3);
            made->setSufixText(c.suffix);
            shown = [made] { return made->fullText(); };
            target = made;
        } else if (c.target == Target::label) {
            auto made = add(LabelWithFrameDrawObject::create({ -0.3f, -0.1f, 0 }, { 0.3f, -0.3f, 0 }));
            made->setText("Room");
            shown = [made] { return made->text(); };
            target = made;
        } else {
            // The first two points lie 0.3 from the third, one at 45 degrees (0.3 * 0.7071 =
            // 0.2121 on both axes) and one at 0, so the arc measures 45.00.
            const float r = 0.3f;
            const float half = float(std::sqrt(0.5));
            auto made = add(
                ArcDrawObject::makeWithOrigin({ r * half, r * half - 0.2f, 0 }, { r, -0.2f, 0 }, { 0, -0.2f, 0 }));
            ASSERT_TRUE(beatUntil([&] { return made->text() == "45.00"; }));
            // The measured 45 is replaced by 30, since a meter angle of 45 could not otherwise be
            // told from the arc's own. It is set after the wait, once the measured text has
            // appeared.
            made->setValueWithUniversalValue(30);
            shown = [made] { return made->fullText(); };
            target = made;
        }
        edit(*target);
        const std::string before = shown();
        const auto objects = canvas().drawObjects().size();
        send(c.messages);
        // An empty expected text falls back to the one recorded before sending.
        EXPECT_EQ(shown(), c.shown[0] ? std::string(c.shown) : before);
        EXPECT_EQ(canvas().drawObjects().size(), objects);
        // The panel is closed before its object is removed, so that no panel is left editing an
        // object that has gone.
        closePanel();
        remove(target);
    }
}

TEST_F(LaserMeterTest, ReadingsWithoutAPanelMakeANewObjectForTheChosenTool)
{
    sd().defaultLineDrawObject().setMetricIndex(kMetres);
    sd().defaultArcDrawObject().setMetricIndex(0);
    struct Case {
        const char* name;
        // Element mode: 1 is the line tool, 2 the arc tool and 3 the label tool.
        std::int32_t tool;
        std::vector<Message> messages;
        const char* madeText; // empty: nothing made
        const char* event;
        const char* label;
    };
    // The angle 0.5235988 is a sixth of pi, hence 30°. With the label tool a bare distance makes
    // nothing, so in the area case it is the unit code, arriving second, that creates the label.
    // The last three cases pair a tool with a reading it does not use.
    const Case cases[] = {
        { "a distance with the line tool", 1, { distance(2.5f) }, "2.5 m", "arrowObjectCreated", "laser" },
        { "an angle with the arc tool", 2, { angle(0.5235988f) }, "30°", "arcObjectCreated", "laser" },
        { "an area with the label tool", 3, { distance(12.5f), unitCode(150) }, "Area = 12.5 m²", "textObjectCreated",
            "" },
        { "a distance with the label tool", 3, { distance(2.5f) }, "", "", "" },
        { "an angle of 0 with the arc tool", 2, { angle(0) }, "", "", "" },
        { "a distance with the arc tool", 2, { distance(2.5f) }, "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so that an event from an earlier case cannot satisfy the check below.
        kit::analytics().clearRecordedHits();
        canvas().setElementMode(c.tool);
        const auto before = canvas().drawObjects();
        send(c.messages);
        if (!c.madeText[0]) {
            // Extra beats give an unwanted object time to appear before the count is compared.
            settle();
            EXPECT_EQ(canvas().drawObjects().size(), before.size());
            continue;
        }
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before.size() + 1; }));
        // This is a copy of the list, so the reference to its last element stays valid while
        // remove takes the object off the canvas. New objects are added at the end, which makes
        // the last one the object just created.
        const auto after = canvas().drawObjects();
        const auto& made = after.back();
        std::string text;
        if (auto madeLine = std::dynamic_pointer_cast<LineDrawObject>(made))
            text = madeLine->fullText();
        else if (auto madeArc = std::dynamic_pointer_cast<ArcDrawObject>(made))
            text = madeArc->fullText();
        else if (auto madeLabel = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(made))
            text = madeLabel->text();
        EXPECT_EQ(text, c.madeText);
        EXPECT_TRUE(sentEvent(c.event, c.label));
        remove(made);
    }
}

TEST_F(LaserMeterTest, ADistanceWithNoToolOnlyBlinksThePadlock)
{
    canvas().setElementMode(0);
    send({ distance(2.5f) });
    // The project's own line is still the single object.
    EXPECT_EQ(canvas().drawObjects().size(), 1u);
    EXPECT_NE(canvas().touches().lockerTimerState(), 0);
    // The reading is not lost when no tool is chosen: the view keeps it as its temporary value.
    EXPECT_DOUBLE_EQ(view().temporaryValue(), 2.5);
}

TEST_F(LaserMeterTest, ANewLineFromTheMeterIsAutosaved)
{
    canvas().setElementMode(1);
    send({ distance(2.5f) });
    // Nobody presses Done here. The file itself is polled until it holds the project's line and
    // the new one.
    EXPECT_TRUE(beatUntil([&] { return test::lineSegmentsIn(path) == 2; }));
}

TEST_F(LaserMeterTest, TheIconPulsesBetweenFaintAndBrightIn200Steps)
{
    ASSERT_TRUE(view().distoImageTimer());
    // Compared as floats, because 0.0085 may have passed through single precision. At this
    // interval the 200 steps of a full pulse take 1.7 s.
    EXPECT_FLOAT_EQ(float(view().distoImageTimer()->timeInterval()), 0.0085f);
    EXPECT_TRUE(view().distoImageTimer()->repeats());
    const auto& icon = *view().distoImageView();
    EXPECT_EQ(icon.superview(), &canvas());
    // The last subview is the one drawn on top, so the icon is not covered by other canvas views.
    EXPECT_EQ(canvas().subviews().back().get(), &icon);
    // The timer runs on the kit clock.
    const double phase = view().distoImageAlpha();
    // Ten intervals pass on the host clock, enough for the timer to have changed the phase.
    host.advance(0.0085 * 10);
    EXPECT_NE(view().distoImageAlpha(), phase);
    // From the faint end: bright after 100 steps, faint again after 200.
    while (std::abs(view().distoImageAlpha()) > 0.005)
        view().animateDistoView();
    // Steps are now made by hand. The host clock stands still meanwhile, so the timer adds none of
    // its own.
    double lowest = 1, highest = 0;
    for (int step = 1; step <= 200; ++step) {
        view().animateDistoView();
        lowest = std::min(lowest, icon.alpha());
        highest = std::max(highest, icon.alpha());
        // Halfway the icon is at its brightest. A rise from 0.2 to 0.8 over 100 steps averages
        // 0.006 a step, so the tolerance of 0.01 allows for starting slightly off the faint end.
        if (step == 100) {
            EXPECT_NEAR(icon.alpha(), 0.8, 0.01);
        }
    }
    EXPECT_NEAR(lowest, 0.2, 0.01);
    EXPECT_NEAR(highest, 0.8, 0.01);
    EXPECT_NEAR(icon.alpha(), 0.2, 0.01);
}

TEST_F(LaserMeterTest, ASecondReadyReusesIconAndTimerAndALostLinkRemovesBoth)
{
    const auto icon = view().distoImageView();
    const auto timer = view().distoImageTimer();
    // A repeated ready report must not stack a second icon or start a second timer, which would
    // double the pulse rate.
    view().DistoReady();
    EXPECT_EQ(view().distoImageView(), icon);
    EXPECT_EQ(view().distoImageTimer(), timer);
    meter->dropLink();
    // Lost, then found again by itself.
    ASSERT_TRUE(beatUntil([&] { return view().distoImageView() != icon; }));
    // Either no icon is present yet or a new one has replaced it; both are fine, as the link may
    // already be back by this time.
    EXPECT_FALSE(view().distoImageView() && view().distoImageView() == icon);
    // The old timer is asked directly, through the handle kept from before the loss, whether it
    // has been stopped.
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(sentEvent("leicaDistoDisconnected", ""));
    EXPECT_TRUE(beatUntil([&] { return view().distoImageView() && view().distoImageTimer(); }));
    EXPECT_TRUE(sentEvent("leicaDistoConnected", ""));
}

TEST_F(LaserMeterTest, IconAndTrashButtonSitInTheCornerOfEveryOrientation)
{
    const double width = canvas().bounds().width();
    const double height = canvas().bounds().height();
    // The margin is the status bar's height, but at least 5 where the bar is lower or hidden.
    const double m = std::max(double(sd().statusBarHeight()), 5.0);
    auto& trash = canvas().trashButton();
    // The linked round comes first, because the second one switches the radio off and nothing here
    // switches it on again.
    for (const bool linked : { true, false }) {
        SCOPED_TRACE(linked ? "a meter linked" : "no meter");
        if (!linked) {
            BluetoothSimulation::setPoweredOn(false);
            ASSERT_TRUE(beatUntil([&] { return view().distoImageView() == nullptr; }));
        }
        // Without a meter the icon's side counts as 0, so the same formulas place the button in
        // both rounds. On a canvas 375 wide, the upright button then ends at 375 - 0 - 5 = 370.
        const double iconSide = linked ? view().distoImageView()->frame().width() : 0;
        for (const int code : { 1, 2, 3, 4, 7 }) {
            SCOPED_TRACE(code);
            // Starting upright for each code gives code 7 a known frame to keep and stops the
            // previous turn from showing through.
            sd().setCurentInterfaceOrientation(1);
            view().refreshDistoPosition();
            view().refreshTrashPosition();
            const kit::Rect upright = trash.frame();
            sd().setCurentInterfaceOrientation(code);
            view().refreshDistoPosition();
            view().refreshTrashPosition();
            const kit::Rect t = trash.frame();
            const kit::Rect i = linked ? view().distoImageView()->frame() : kit::Rect {};
            switch (code) {
            // In canvas coordinates the corner is top right for 1, bottom left for 2, bottom right
            // for 3 and top left for 4, which is the user's top right corner once the device is
            // turned. The button makes room for the icon along the user's top edge: in x for 1 and
            // 2, in y for 3 and 4.
            case 1:
                EXPECT_NEAR(t.maxX(), width - iconSide - 5, 1e-6);
                EXPECT_NEAR(t.minY(), m, 1e-6);
                if (linked) {
                    EXPECT_NEAR(i.maxX(), width, 1e-6);
                    EXPECT_NEAR(i.minY(), 0, 1e-6);
                }
                break;
            case 2:
                EXPECT_NEAR(t.minX(), iconSide + 5, 1e-6);
                EXPECT_NEAR(t.maxY(), height - 8, 1e-6);
                if (linked) {
                    EXPECT_NEAR(i.maxY(), height - 8, 1e-6);
                }
                break;
            case 3:
                EXPECT_NEAR(t.maxX(), width - 5, 1e-6);
                EXPECT_NEAR(t.maxY(), height - m - iconSide, 1e-6);
                if (linked) {
                    EXPECT_NEAR(i.maxX(), width, 1e-6);
                }
                break;
            case 4:
                EXPECT_NEAR(t.minX(), 5, 1e-6);
                EXPECT_NEAR(t.minY(), iconSide + m, 1e-6);
                if (linked) {
                    EXPECT_NEAR(i.minX(), 0, 1e-6);
                }
                break;
            default:
                // Face up or down: left as it was.
                EXPECT_EQ(t, upright);
                break;
            }
            if (code == 3 || code == 4) {
                // Turned a quarter: the button's frame stands on its side.
                EXPECT_NEAR(t.width(), MainDrawCanvas::kTrashButtonHeight, 1e-6);
            }
            // Code 7 is left out, since it places nothing anew.
            if (linked && code != 7) {
                EXPECT_FALSE(i.intersects(t));
            }
        }
    }
    sd().setCurentInterfaceOrientation(1);
}

// The setting on, a sample project, and a meter in range that the user has not linked before.
class LaserMeterEndToEndTest : public LaserMeterTest {
protected:
    // Set in the constructor because SetUp reads it both when describing the meter and when
    // deciding whether to wait for the icon.
    LaserMeterEndToEndTest() { connectedBySystem = false; }
    void prepareProject() override
    {
        const auto sample = kit::Bundle::main().pathForResource("Room-example", "qlf");
        ASSERT_TRUE(sample);
        std::filesystem::copy_file(*sample, path, std::filesystem::copy_options::overwrite_existing);
        // Read before the editor opens the copy, so these are the sample's own values and not ones
        // already saved over.
        valuesBefore = lineValuesIn(path);
        ASSERT_FALSE(valuesBefore.empty());
    }
    std::vector<double> valuesBefore;
};

TEST_F(LaserMeterEndToEndTest, AcceptMeasureIntoANewLineAndAnEditedOneThenDone)
{
    sd().defaultLineDrawObject().setMetricIndex(kCentimetres);
    // An unknown meter is not linked silently: the user is asked first, and the icon stays away
    // until the answer.
    ASSERT_TRUE(beatUntil([&] { return view().meterQuestion() && view().meterQuestion()->isVisible(); }));
    EXPECT_FALSE(view().distoImageView());
    const auto question = view().meterQuestion();
    host.tap(*question->buttonAtIndex(question->firstOtherButtonIndex()));
    ASSERT_TRUE(beatUntil([&] { return view().distoImageView() != nullptr; }));
    // Forty rounds of four beats come to 160/60, about 2.7 s, so that the alert and other motion
    // can finish before the screenshot.
    for (int i = 0; i < 40; ++i)
        settle();
    auto shot = host.screenshot();
    ASSERT_TRUE(shot);
    test::keepArtefact(*shot, "editor-laser-meter-linked.png");

    // Insert → Arrow, then a distance: a new line in the default unit.
    view().insertObjectButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    view().arrowButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    settle();
    // The tool must be active before measuring, since with no tool chosen a distance makes no
    // line.
    ASSERT_EQ(canvas().elementMode(), 1);
    const auto objects = canvas().drawObjects().size();
    ASSERT_TRUE(SimulatedLaserMeter::measureDistance(*meter, 2.5f));
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == objects + 1; }));
    const auto made = std::dynamic_pointer_cast<LineDrawObject>(canvas().drawObjects().back());
    ASSERT_TRUE(made);
    // 2.5 m is written as 250 cm because the default unit was set to centimetres at the start.
    EXPECT_EQ(made->fullText(), "250 cm");

    // The project's own line, opened for editing, takes the next one.
    edit(*line);
    ASSERT_TRUE(SimulatedLaserMeter::measureDistance(*meter, 1.234f));
    // The reading travels as a 32-bit float, so 1.234 comes back very slightly off; the tolerance
    // of 1e-6 absorbs that.
    ASSERT_TRUE(beatUntil([&] { return std::abs(line->universalValue() - 1.234) < 1e-6; }));
    for (int i = 0; i < 40; ++i)
        settle();
    shot = host.screenshot();
    ASSERT_TRUE(shot);
    test::keepArtefact(*shot, "editor-laser-meter-measured-line.png");
    closePanel();

    view().doneButtonPressed();
    ASSERT_TRUE(beatUntil([&] { return shell->exits.size() == 1; }));
    // Leaving the editor gives up the link exactly once, and the meter ends up disconnected.
    EXPECT_EQ(meter->cancelledCount(), 1);
    EXPECT_FALSE(meter->isConnected());
    // The sample's lines, the tapped one now 1.234 m, and the new one of 2.5 m.
    const auto values = lineValuesIn(path);
    ASSERT_EQ(values.size(), valuesBefore.size() + 1);
    // The number of 2.5 m lines is compared with the count from before, plus one, because the
    // sample may already contain lines of that length.
    EXPECT_EQ(std::ranges::count_if(values, [](double v) { return std::abs(v - 2.5) < 1e-6; }),
        std::ranges::count_if(valuesBefore, [](double v) { return std::abs(v - 2.5) < 1e-6; }) + 1);
    // At least one rather than exactly one, as the sample might hold another line of 1.234 m.
    EXPECT_GE(std::ranges::count_if(values, [](double v) { return std::abs(v - 1.234) < 1e-6; }), 1);
}

} // namespace
