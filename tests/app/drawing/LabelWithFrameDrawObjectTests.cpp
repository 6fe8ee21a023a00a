/*
 * Checks a framed text label from creation to pixels: corners and handles, turning and snapping,
 * fonts and colours, the text it shares with its editing panels, the saved segment and the drawn
 * frame. The fixture selects a device and an orientation and installs a maker whose panels only
 * record, so the panel tests read back what the label asked for. Tests that need a canvas make it
 * before the label and tear it down at the end. The panel maker, the current editing view and the
 * orientation are process-wide state, which the fixture puts back after a test.
 */
#include "app/drawing/ControllPoint.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/LabelWithFrameRecord.h"
#include "kit/ui/Device.h"
#include "tests/app/drawing/FrameTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using test::kBlue;

// An editing panel that records what the label asks of it.
class RecordingPanel final : public ObjectEditingPanel {
public:
    explicit RecordingPanel(bool landscape)
        : landscape(landscape)
    {
    }

    // The entry tells whether a next object was passed, so a test can tell a handover to another
    // object from a plain close.
    void dismiss(const std::shared_ptr<DrawObject>& next) override
    {
        calls.push_back(next ? "dismiss for next" : "dismiss");
    }
    // Ownership changes are stored but not logged, so the call lists expected below hold no entry
    // for them; tests ask owner() instead.
    std::shared_ptr<DrawObject> owner() const override { return edited.lock(); }
    void setOwner(const std::shared_ptr<DrawObject>& newOwner) override { edited = newOwner; }
    void setCenter(kit::Point) override { calls.push_back("setCenter"); }
    void updateFrame() override { calls.push_back("updateFrame"); }
    void show(const std::shared_ptr<DrawObject>&) override { calls.push_back("show"); }
    // The answer comes from hasFocus, which a test sets by hand to act as if the keyboard were in
    // this panel's field.
    bool resignResponder() override
    {
        calls.push_back("resignResponder");
        return hasFocus;
    }
    void becomeResponder() override { calls.push_back("becomeResponder"); }
    void setTextToTextField(const std::string& text) override { fieldText = text; }

    const bool landscape;
    bool hasFocus = false;
    // Weak, so a panel does not keep the label alive; owner() gives null once the label is gone.
    std::weak_ptr<DrawObject> edited;
    std::vector<std::string> calls;
    std::string fieldText;
};

// Holds strong references to the panels the maker produced, so a test can inspect them whatever
// the editing views do with theirs.
class FramedLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device comes first and the process values are reset after it, so a test starts from
        // the same phone whatever ran before.
        ASSERT_TRUE(kit::Device::select("iphone-8"));
        FMSDCont::resetProcessValuesForTesting();
        StaticDataContainer::shared().setCurentInterfaceOrientation(1);
        // The maker captures this fixture and is stored in static views, so it must be removed
        // before the fixture ends; TearDown does that.
        LabelWithFrameDrawObject::labelEditingViews().setMaker([this](bool landscape) {
            auto panel = std::make_shared<RecordingPanel>(landscape);
            (landscape ? landscapePanel : normalPanel) = panel;
            return panel;
        });
    }
    void TearDown() override
    {
        // Replacing the maker first means no later request can call into the fixture; then the
        // panels kept by the views and by the container are let go.
        LabelWithFrameDrawObject::labelEditingViews().setMaker({});
        LabelWithFrameDrawObject::labelEditingViews().releaseStaticObjects();
        StaticDataContainer::shared().setCurrentEditingView(nullptr);
        StaticDataContainer::shared().setCurentInterfaceOrientation(1);
    }

    test::TempHome home;
    std::shared_ptr<RecordingPanel> normalPanel;
    std::shared_ptr<RecordingPanel> landscapePanel;
};

// Angle of the ray from the frame's centre to the middle of its right side, in degrees. An
// unturned frame gives 0, and a counterclockwise turn gives a positive angle, within -180 to 180.
double rightSideDegrees(const FrameCorners& corners)
{
    const Vector3f right = (corners.ru + corners.rd) / 2 - corners.center;
    return std::atan2(right.y, right.x) * 180 / std::numbers::pi;
}

} // namespace

TEST_F(FramedLabels, CreatedFromTwoPointsPerOrientation)
{
    struct Case {
        int orientation;
        Vector3f lu, ru, rd, ld;
    };
    // Both rows are the same rectangle. In orientation 3 the corner names move on by one: `lu`
    // sits at (3, 2), where orientation 1 has `ru`, so the label reads turned by a quarter while
    // covering the same area.
    const Case cases[] = {
        { 1, { 1, 2, 0 }, { 3, 2, 0 }, { 3, 1, 0 }, { 1, 1, 0 } },
        { 3, { 3, 2, 0 }, { 3, 1, 0 }, { 1, 1, 0 }, { 1, 2, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        StaticDataContainer::shared().setCurentInterfaceOrientation(c.orientation);
        const auto label = LabelWithFrameDrawObject::create({ 1, 2, 0 }, { 3, 1, 0 });
        const FrameCorners corners = label->corners();
        EXPECT_EQ(corners.lu, c.lu);
        EXPECT_EQ(corners.ru, c.ru);
        EXPECT_EQ(corners.rd, c.rd);
        EXPECT_EQ(corners.ld, c.ld);
        EXPECT_EQ(corners.center, (Vector3f { 2, 1.5f, 0 }));
        // The creation frame does not depend on the orientation: its origin is the first point (1,
        // 2), its width 3 - 1 = 2 and its height 2 - 1 = 1.
        EXPECT_EQ(label->creationFrame(), kit::Rect::make(1, 2, 2, 1));
        EXPECT_EQ(label->text(), "this is some text");
        EXPECT_EQ(label->maxScale(), 1.0f);
    }
}

TEST_F(FramedLabels, HandlesInOrderAndRegistered)
{
    auto canvas = test::ModelTestCanvas::make();
    auto label = LabelWithFrameDrawObject::create({ -1, 1, 0 }, { 1, -1, 0 });
    using enum HandleKind;
    // The order matters because callers pick handles by index: 4 is the turn handle used in the
    // next test and 6 the move handle checked below.
    const HandleKind types[] = { sideMove, sideMove, sideMove, sideMove, rotate, sizeChange, move, edit };
    ASSERT_EQ(label->controllPoints().size(), std::size(types));
    for (std::size_t i = 0; i < std::size(types); ++i)
        EXPECT_EQ(label->controllPoints()[i]->type(), types[i]) << i;
    EXPECT_EQ(label->controllPoints()[6], label->objectMoveControlPoint());
    EXPECT_EQ(label->controlPointForIndex(0), nullptr);
    // The registries are read only after the canvas has run its cycles. The eight handles split
    // into seven draggable ones and one that takes taps.
    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_EQ(canvas->controllPoints().size(), 7u);
    ASSERT_EQ(canvas->tapControllPoints().size(), 1u);
    // The move and edit handles take a touch anywhere inside the frame.
    EXPECT_NE(canvas->tapControllPoints()[0]->getHitForPosition({ 0.6f, -0.7f, 0 }), ControllPoint::kMiss);
    EXPECT_NE(label->objectMoveControlPoint()->getHitForPosition({ -0.6f, 0.7f, 0 }), ControllPoint::kMiss);
    // The frame spans -1 to 1, so x = 1.5 lies outside it.
    EXPECT_EQ(label->objectMoveControlPoint()->getHitForPosition({ 1.5f, 0, 0 }), ControllPoint::kMiss);
    // The test holds the only named reference to the label; after its release the canvas must drop
    // the handles by itself.
    label.reset();
    ASSERT_TRUE(canvas->cycle(2));
    EXPECT_TRUE(canvas->controllPoints().empty());
    ASSERT_TRUE(canvas->tearDown());
}

TEST_F(FramedLabels, TurnSnapsWhileTheCanvasSnaps)
{
    auto canvas = test::ModelTestCanvas::make();
    // The negative angle shows the rounding direction. Snapping takes the floor, so a free turn of
    // exactly -10 would become -15, not -7.5, while 10 would become 7.5 and 50 would become 45.
    for (const double degrees : { 10.0, -10.0, 50.0 }) {
        SCOPED_TRACE(degrees);
        // Two equal labels get the same touch, one with snapping off and one with it on, so they
        // differ only by the snap.
        auto free = LabelWithFrameDrawObject::create({ -1, 0.5f, 0 }, { 1, -0.5f, 0 });
        auto snapped = LabelWithFrameDrawObject::create({ -1, 0.5f, 0 }, { 1, -0.5f, 0 });
        // A touch where `lu` would be after turning by about `degrees`.
        const double radians = (degrees + 153.435) * std::numbers::pi / 180;
        // The corner `lu` starts at (-1, 0.5), which is at 153.435 degrees; adding the wanted turn
        // gives the direction of the touch. The touch lies on the unit circle, nearer than the
        // corner itself.
        const Vector3f touch { static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians)), 0 };
        canvas->viewModeBits = 0;
        free->controllPoints()[4]->rotateTo(touch);
        canvas->viewModeBits = 1;
        snapped->controllPoints()[4]->rotateTo(touch);
        const double turned = rightSideDegrees(free->corners());
        EXPECT_NEAR(turned, degrees, 15); // the turn handle approximates the angle
        // The expected angle is computed from the free label's real turn, not from `degrees`, so
        // the wide tolerance above does not loosen this check.
        EXPECT_NEAR(rightSideDegrees(snapped->corners()), std::floor(turned / 7.5) * 7.5, 1e-3);
        // Snapping may change only the angle: size and centre must match the free label.
        EXPECT_NEAR(snapped->corners().width(), free->corners().width(), 1e-5);
        EXPECT_NEAR(snapped->corners().height(), free->corners().height(), 1e-5);
        EXPECT_EQ(snapped->corners().center, free->corners().center);
    }
    canvas->viewModeBits = 0;
    ASSERT_TRUE(canvas->tearDown());
}

TEST_F(FramedLabels, FontsAndFrameColoursReachTheText)
{
    auto label = LabelWithFrameDrawObject::create({ 0, 0, 0 }, { 1, 1, 0 });
    label->setFontType(1);
    label->setFontMode(2);
    // The font name is read after refreshFonts, which follows the setters here.
    label->refreshFonts();
    EXPECT_EQ(label->label()->systemFont().fontName(), "Verdana-Bold");
    // With the mode still 2, type 3 is expected to give the same font name as type 1.
    label->setFontType(3);
    label->refreshFonts();
    EXPECT_EQ(label->label()->systemFont().fontName(), "Verdana-Bold");

    label->setShapeColor(5);
    label->setFrameColor(2);
    // The frame colour decides the text colour: frame colour 2 gives 8 with a stroke, and 1 gives
    // 0 without one. The shape colour 5 set just before does not show up in either.
    EXPECT_EQ(label->label()->shapeColor(), 8);
    EXPECT_TRUE(label->label()->useStroke());
    label->setFrameColor(1);
    EXPECT_EQ(label->label()->shapeColor(), 0);
    EXPECT_FALSE(label->label()->useStroke());
}

TEST_F(FramedLabels, AppendedValueReachesBothPanels)
{
    auto label = LabelWithFrameDrawObject::create({ 0, 0, 0 }, { 1, 1, 0 });
    // Asking for a panel is what makes the maker run. One request per orientation is needed, or
    // only one of the two panels would exist when the text changes.
    ASSERT_TRUE(LabelWithFrameDrawObject::labelEditingViews().panelFor(label));
    StaticDataContainer::shared().setCurentInterfaceOrientation(3);
    ASSERT_TRUE(LabelWithFrameDrawObject::labelEditingViews().panelFor(label));
    ASSERT_TRUE(normalPanel && landscapePanel);
    label->setText("Wall ");
    // The value is appended to the text that is there, so the trailing blank in "Wall " becomes
    // the gap before the number.
    label->setValueWithUniversalValue("2.345");
    EXPECT_EQ(label->text(), "Wall 2.345");
    EXPECT_EQ(normalPanel->fieldText, "Wall 2.345");
    EXPECT_EQ(landscapePanel->fieldText, "Wall 2.345");
}

TEST_F(FramedLabels, EditModeHandsOverToTheLabelsPanel)
{
    auto canvas = test::ModelTestCanvas::make();
    auto label = LabelWithFrameDrawObject::create({ -0.5f, 0.5f, 0 }, { 0.5f, -0.5f, 0 });
    auto open = std::make_shared<RecordingPanel>(false);
    StaticDataContainer::shared().setCurrentEditingView(open);
    label->goToEditMode();
    // The panel open before is told of a successor and gets no other call.
    EXPECT_EQ(open->calls, (std::vector<std::string> { "dismiss for next" }));
    ASSERT_TRUE(normalPanel);
    // The label's own panel is placed and updated before it is shown.
    EXPECT_EQ(normalPanel->calls, (std::vector<std::string> { "setCenter", "updateFrame", "show" }));
    EXPECT_EQ(normalPanel->owner(), label);
    EXPECT_EQ(StaticDataContainer::shared().currentEditingView(), normalPanel);
    EXPECT_EQ(canvas->calls(),
        (std::vector<std::string> { "setEditMode 1", "checkUndoStackForDiscartsForObject", "pushObjectToUndoStack" }));
    EXPECT_EQ(label->controlPointDrawStrenght(), -1);
    EXPECT_FLOAT_EQ(label->editingTransitionPercentage(), 0.3f);

    // Focus goes back to the panel that had it.
    normalPanel->hasFocus = true;
    // The label has to remember which panel answered true to resignResponder, since
    // becomeResponder carries no hint of its own.
    label->resignResponder();
    label->becomeResponder();
    EXPECT_EQ(normalPanel->calls.back(), "becomeResponder");
    label.reset();
    ASSERT_TRUE(canvas->tearDown());
}

TEST_F(FramedLabels, TypeSixRoundTrip)
{
    auto label = LabelWithFrameDrawObject::create({ -0.4f, 0.3f, 0 }, { 0.6f, -0.2f, 0 });
    label->setText("Höhe 2,5 m");
    label->setFrameColor(3);
    label->setFrameType(2);
    label->setFontType(2);
    label->setFontMode(1);
    label->setMaxScale(0.75f);
    label->setGravityOrientation(2);
    const auto segment = label->createRawDataSegment();
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->type(), segment_type::framedLabel);
    const auto record = LabelWithFrameRecord::read(*segment, { 1, 1 });
    ASSERT_TRUE(record);
    // The text is counted in characters, not in UTF-8 bytes: "Höhe 2,5 m" has 10 characters at
    // four bytes each, although its "ö" alone takes two bytes in UTF-8.
    EXPECT_EQ(segment->length(), 68 + record->labelSegment.length() + 4 + 4 + 4 * 10); // count, mark, 10 characters

    // Created with other points and no matching settings, so the values checked below must come
    // from the segment.
    auto loaded = LabelWithFrameDrawObject::create({ 0, 0, 0 }, { 1, 1, 0 });
    ASSERT_TRUE(loaded->loadFromRawDataSegment(*segment));
    EXPECT_EQ(loaded->corners().lu, label->corners().lu);
    EXPECT_EQ(loaded->corners().rd, label->corners().rd);
    EXPECT_EQ(loaded->creationFrame(), label->creationFrame());
    EXPECT_EQ(loaded->text(), "Höhe 2,5 m");
    EXPECT_EQ(loaded->frameColor(), 3);
    EXPECT_EQ(loaded->frameType(), 2);
    EXPECT_EQ(loaded->fontType(), 2);
    EXPECT_EQ(loaded->fontMode(), 1);
    EXPECT_EQ(loaded->maxScale(), 0.75f);
    EXPECT_EQ(loaded->gravityOrientation(), 2);
    EXPECT_EQ(loaded->createRawDataSegment(), segment);

    // Without the two font bytes: regular Georgia.
    const auto whole = segment->data();
    // The font type and mode are the last two bytes. The label holds 2 and 1 from the load above,
    // so reading 0 and 0 proves that a shorter segment resets them instead of leaving the old
    // values.
    const RawDataSegment older(segment_type::framedLabel, std::vector(whole.begin(), whole.end() - 2));
    ASSERT_TRUE(loaded->loadFromRawDataSegment(older));
    EXPECT_EQ(loaded->fontType(), 0);
    EXPECT_EQ(loaded->fontMode(), 0);

    // A damaged segment changes nothing.
    const RawDataSegment cut(segment_type::framedLabel, std::vector(whole.begin(), whole.begin() + 60));
    EXPECT_FALSE(loaded->loadFromRawDataSegment(cut));
    EXPECT_EQ(loaded->text(), "Höhe 2,5 m");
}

TEST_F(FramedLabels, QuarterTurnTurnsCornersAndCreationFrame)
{
    auto label = LabelWithFrameDrawObject::create({ 0.5f, 0.25f, 0 }, { 1, 0, 0 });
    label->setGravityOrientation(1);
    label->rotateTheWholeObjectAround0();
    // A quarter turn maps (x, y) to (-y, x), so (0.5, 0.25) becomes (-0.25, 0.5).
    EXPECT_EQ(label->corners().lu, (Vector3f { -0.25f, 0.5f, 0 }));
    EXPECT_EQ(label->creationFrame().origin, (kit::Point { -0.25, 0.5 }));
    // Only the origin of the creation frame turns; width and height are not swapped.
    EXPECT_EQ(label->creationFrame().size, (kit::Size { 0.5, 0.25 }));
    EXPECT_EQ(label->gravityOrientation(), 4);
}

TEST_F(FramedLabels, EachFrameShapeDrawsFillBorderAndText)
{
    // The draw objects get a pointer to this local, so it is declared before the canvas and the
    // labels that draw with it.
    std::atomic<float> editingZoom { 0.1f };
    DrawObject::setEditingZoomRef(&editingZoom);
    auto canvas = test::ModelTestCanvas::make(64, 64);
    canvas->viewPointsPerGLUnit = 32;
    const test::Pixel white { 255, 255, 255, 255 };
    // Blue keeps 0.3 of its 255, which is 76.5 and rounds to 77.
    const test::Pixel fill { 0, 0, 77, 255 }; // black at 0.7 over blue
    // A frame 57.6 pixels wide from 3.2 to 60.8, its border 3.2 pixels wide on the edge; the rounded
    // corners' radius is 16 pixels.
    struct Case {
        std::int32_t shape;
        test::Pixel corner; // inside the frame's left-down corner
        test::Pixel leftLow; // just inside the left side, low
    };
    // Shape 0 is square, so its fill reaches the corner. With rounding, the pixel centre (6.5,
    // 6.5) is about 18 pixels from the arc's centre at (19.2, 19.2), beyond the radius of 16, and
    // the background shows. Shape 2 differs from shape 1 in having border colour at the low left
    // point.
    const Case cases[] = { { 0, fill, fill }, { 1, kBlue, fill }, { 2, kBlue, white } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        auto label = LabelWithFrameDrawObject::create({ -0.9f, 0.9f, 0 }, { 0.9f, -0.9f, 0 });
        label->setFrameType(c.shape);
        label->setFrameColor(0);
        label->setMaxScale(10); // border 0.1, corner radius 0.5
        canvas->addDrawObject(label);
        const auto frame = test::renderObject(*canvas, *label);
        EXPECT_TRUE(test::nearColour(frame.pixel(3, 32), white));
        EXPECT_TRUE(test::nearColour(frame.pixel(32, 60), white));
        EXPECT_TRUE(test::nearColour(frame.pixel(6, 6), c.corner));
        EXPECT_TRUE(test::nearColour(frame.pixel(6, 22), c.leftLow));
        EXPECT_EQ(frame.pixel(1, 1), kBlue);
        // The white text inside the frame.
        int textPixels = 0;
        // Fill and background both have no red, so a red value above 128 in this middle square can
        // only come from the white text.
        for (int y = 22; y < 42; ++y)
            for (int x = 22; x < 42; ++x)
                textPixels += frame.pixel(x, y)[0] > 128;
        EXPECT_GT(textPixels, 10);
    }
    ASSERT_TRUE(canvas->tearDown());
    // Drops the pointer to editingZoom, which ends with this test.
    DrawObject::setEditingZoomRef(nullptr);
}
