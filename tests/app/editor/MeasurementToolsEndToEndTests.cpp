// The measuring tools end to end: a result made into a line, saved with Done and read back.
#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/editor/ToolsInformationView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/Bytes.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Device.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Metric index for centimetres. It only picks the unit a length is shown in, since values are set
// in metres.
constexpr std::int64_t kCentimetres = 1;
// Tool numbers count from 1, so the menu item of this tool sits at index kSquareTool - 1.
constexpr int kSquareTool = 2;
// The code the tool popup is dismissed with to turn its result into a line.
constexpr int kCreateLine = 16;

// A photo with two lines of 2 m and 3 m shown in centimetres.
void writeTwoLines(const std::filesystem::path& path)
{
    kit::BitmapContext bitmap({ 120, 80 }, true, 1);
    bitmap.context().setFillColor(kit::Color::rgb(0.8, 0.8, 0.8));
    bitmap.context().fillRect(kit::Rect::make(0, 0, 120, 80));
    kit::ByteWriter file;
    // The photo's segment goes into the file first and the line segments are appended to the same
    // buffer after it.
    RawDataSystem::createRawDataSegmentWithImage(bitmap.finishImage()).serializeToMemory(file);
    // At y 0.2 and -0.2 the midpoints are (0, 0.2) and (0, -0.2), far enough apart for a tap to
    // pick one line and not the other.
    for (const auto& [metres, y] : { std::pair { 2.0, 0.2f }, std::pair { 3.0, -0.2f } }) {
        const auto line = LineDrawObject::makeWithSourcePoint({ -0.4f, y, 0 }, { 0.4f, y, 0 });
        line->setMetricIndex(kCentimetres);
        // The value is in metres whatever the unit, so 2.0 with centimetres reads as "200 cm".
        line->setValueWithUniversalValue(metres);
        line->createRawDataSegment()->serializeToMemory(file);
    }
    const auto bytes = file.takeBytes();
    ASSERT_TRUE(test::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// Reads the project from disk and not from the canvas, so it shows what was really saved. The
// texts come in file order, and segments that are not lines are skipped.
std::vector<std::string> lineTextsIn(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::vector<std::string> texts;
    for (const auto& segment : ProjectFileReader::readSegments(stream).segments) {
        auto stored = LineDrawObject::make();
        // The type is tested first, so the photo's segment is never handed to the line loader.
        if (segment.type() == 1 && stored->loadFromRawDataSegment(segment))
            texts.push_back(stored->fullText());
    }
    return texts;
}

class MeasurementToolsEndToEndTest : public testing::Test, public test::EditorFixture {
protected:
    MeasurementToolsEndToEndTest()
        : EditorFixture("iphone-x")
    {
    }

    // Taps the middle of a line on the screen, as a finger does.
    void tap(const LineDrawObject& line)
    {
        // The midpoint is in the canvas's drawing coordinates and has to be converted to a window
        // point. For the first line, (-0.4, 0.2) and (0.4, 0.2) give (0, 0.2).
        host.tap(windowPointOf((line.startPoint() + line.endPoint()) * 0.5f));
        // Beyond the double-tap wait; then the draw thread has checked the tap once work queued
        // after it has run.
        for (int i = 0; i < 40; ++i)
            host.advance(1.0 / 60);
        ASSERT_TRUE(onDrawThread([] { }));
    }

    // Opens the project of two lines and picks them with Square, as a finger does.
    void squareOfBothLines()
    {
        writeTwoLines(path);
        open(path);
        // Opening does not put the objects on the canvas at once, so wait for both before copying
        // the list.
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
        std::vector<std::shared_ptr<LineDrawObject>> lines;
        // The cast gives null for anything but a line. The project holds just the two lines, so
        // tap() can dereference each entry.
        for (const auto& object : canvas().drawObjects())
            lines.push_back(std::dynamic_pointer_cast<LineDrawObject>(object));

        // Lines are picked while a drawing tool is chosen: Insert → Arrow first.
        view().insertObjectButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        view().arrowButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        // Index 1 of the main buttons is the tools menu.
        auto& square = *view().mainGUIButtons().at(1)->items().at(std::size_t(kSquareTool - 1));
        view().measurmentToolPressed(&dynamic_cast<ToolBarButtonItem&>(square));
        host.advance(0.3);
        ASSERT_TRUE(view().toolInfoView());
        for (const auto& line : lines)
            tap(*line);
        // 2 m times 3 m is 6 m², although both lines are shown in centimetres. The text is polled
        // because the taps are handled on the draw thread.
        ASSERT_TRUE(beatUntil([&] { return view().toolInfoView()->text() == "SQUARE = 6 m²"; }))
            << view().toolInfoView()->text();
    }
};

TEST_F(MeasurementToolsEndToEndTest, ASquareResultMadeIntoALineIsInTheSavedFile)
{
    // An ASSERT inside the helper returns from the helper alone. This wrapper ends the test too,
    // before it uses a bar that never opened.
    ASSERT_NO_FATAL_FAILURE(squareOfBothLines());

    view().onToolViewOptionsButton(view().toolInfoView()->exportButton().get());
    ASSERT_TRUE(view().toolsPopup());
    // Calls the popup's dismissal handler directly with the button code instead of tapping the
    // button.
    view().fmPopupDidDismissWithButton(*view().toolsPopup(), kCreateLine);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 3; }));

    view().doneButtonPressed();
    // Done finishes later, so the file may be read only after the shell has recorded the exit.
    ASSERT_TRUE(beatUntil([&] { return shell->exits.size() == 1; }));
    EXPECT_TRUE(shell->exits.front());
    // The two original lines keep their centimetres and their place. The new line follows them
    // with the area's own unit and the ² suffix.
    EXPECT_EQ(lineTextsIn(path), (std::vector<std::string> { "200 cm", "300 cm", "6 m²" }));
}

// A device turn moves the open result bar to the edge now at the user's bottom, turned to be read
// there, with its result; its Done still ends the tool.
TEST_F(MeasurementToolsEndToEndTest, ResultBarFollowsTheDeviceToTheNewBottomEdge)
{
    ASSERT_NO_FATAL_FAILURE(squareOfBothLines());
    // The editor's screen stays portrait, as when its controller is presented: only its controls turn.
    kit::Device::setApplicationOrientations(controller->supportedInterfaceOrientations());
    // The view stays portrait throughout, so one reading of these sizes serves all four
    // orientations.
    const double w = view().bounds().size.width;
    const double h = view().bounds().size.height;
    const double t = view().toolBarHeight();
    // Portrait cases keep the bar this far from the edge. In landscape it lies along a long side
    // of the screen, over the full height and with no inset.
    const double inset = StaticDataContainer::shared().homeButtonBarHeight();
    struct Case {
        int orientation;
        kit::Rect frame;
        const char* screenshot;
    };
    // Each orientation differs from the one before it, so each step is a real turn. The last one
    // returns to portrait, where Done is tapped.
    const Case cases[] = {
        { 3, kit::Rect::make(0, 0, t, h), "result-bar-turned-landscape-left-phone.png" },
        { 2, kit::Rect::make(0, inset, w, t), nullptr },
        { 4, kit::Rect::make(w - t, 0, t, h), nullptr },
        { 1, kit::Rect::make(0, h - t - inset, w, t), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Kept for comparison: a turn puts up a new bar object, and the old one must have left the
        // view tree.
        const auto before = view().toolInfoView();
        kit::Device::setOrientation(c.orientation);
        host.advance(0.3);
        const auto bar = view().toolInfoView();
        ASSERT_TRUE(bar);
        EXPECT_NE(bar, before);
        EXPECT_EQ(before->superview(), nullptr);
        EXPECT_EQ(bar->superview(), &view());
        EXPECT_EQ(bar->text(), "SQUARE = 6 m²");
        EXPECT_EQ(bar->transform(), view().getCurrentOrientationTransform());
        const kit::Rect frame = bar->frame();
        EXPECT_NEAR(frame.minX(), c.frame.minX(), 1e-6);
        EXPECT_NEAR(frame.minY(), c.frame.minY(), 1e-6);
        EXPECT_NEAR(frame.size.width, c.frame.size.width, 1e-6);
        EXPECT_NEAR(frame.size.height, c.frame.size.height, 1e-6);
        ASSERT_TRUE(bar->exportButton());
        // The export button carries the orientation it was built for as its tag.
        EXPECT_EQ(bar->exportButton()->tag(), c.orientation);
        EXPECT_TRUE(view().toolBarHidden());
        if (c.screenshot) {
            for (int i = 0; i < 30; ++i)
                host.advance(1.0 / 60);
            const auto png = host.screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, c.screenshot);
        }
    }

    host.tap(*view().toolInfoView()->doneButton());
    host.advance(0.3);
    EXPECT_FALSE(view().toolInfoView());
    EXPECT_FALSE(canvas().modes().measurementToolMode());
    EXPECT_FALSE(view().toolBarHidden());
}

// A device turn turns the open share menu's panel; the tool-result popup stays as its holder
// placed it.
TEST_F(MeasurementToolsEndToEndTest, OpenPopupsFollowTheDeviceExceptTheToolResult)
{
    writeTwoLines(path);
    open(path);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    // Chooses the line mode directly, in place of the presses on Insert and Arrow.
    canvas().setElementMode(1);
    auto& square = *view().mainGUIButtons().at(1)->items().at(std::size_t(kSquareTool - 1));
    view().measurmentToolPressed(&dynamic_cast<ToolBarButtonItem&>(square));
    host.advance(0.3);
    for (const auto& object : canvas().drawObjects()) {
        object->setSelected(true);
        canvas().setToolSelection(object, true);
    }
    // Selecting in code bypasses the tap handling, so the result text is refreshed by hand.
    view().updateToolViewText();
    view().onToolViewOptionsButton(view().toolInfoView()->exportButton().get());
    ASSERT_TRUE(view().toolsPopup());
    const auto resultPanel = view().toolsPopup()->pannel().transform();
    kit::Device::setOrientation(3);
    host.advance(0.3);
    // Proves that the turn was noticed. Without this, an unchanged panel in the next check would
    // mean nothing.
    ASSERT_EQ(StaticDataContainer::shared().curentInterfaceOrientation(), 3);
    EXPECT_EQ(view().toolsPopup()->pannel().transform(), resultPanel);
    view().fmPopupDidDismissWithButton(*view().toolsPopup(), -1);
    view().leaveToolMeasureMode(nullptr);
    host.advance(0.3);

    // The share menu opens while the device is still in orientation 3, so the turn back to 1 has
    // to change its panel.
    view().shareButtonPressed(view().shareButton().get());
    host.advance(0.3);
    ASSERT_TRUE(view().sharePopup());
    const auto sharePanel = view().sharePopup()->pannel().transform();
    kit::Device::setOrientation(1);
    host.advance(0.3);
    ASSERT_TRUE(view().sharePopup());
    EXPECT_NE(view().sharePopup()->pannel().transform(), sharePanel);
    view().fmPopupDidDismissWithButton(*view().sharePopup(), -1);
}

} // namespace
