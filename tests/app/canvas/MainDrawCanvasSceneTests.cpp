/*
 * Checks how the canvas keeps its list of drawing objects: their stacking order, the undo stack,
 * the lock on the editor's tool bar and the lines made from camera measurements. Changes are made
 * on the canvas's thread and take effect through queued work, so each is followed by a few cycles
 * before the list is looked at. Undo counts and the tool bar's state reach the registered editor
 * through the main run loop, which the tests serve until the expected state arrives or their
 * patience runs out.
 */
#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "kit/foundation/RunLoop.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/support/Patience.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using Objects = std::vector<std::shared_ptr<DrawObject>>;

// The picture has no image in it; for the stacking order only its type and this flag matter.
std::shared_ptr<DrawObject> picture(bool inFront)
{
    auto made = ImageDrawObject::create({ 0, 0, 0 }, { 0.2f, 0.2f, 0 });
    made->setCanBeInFront(inFront);
    return made;
}

std::shared_ptr<DrawObject> line()
{
    return LineDrawObject::makeWithSourcePoint({ -0.5f, 0, 0 }, { 0.5f, 0, 0 });
}

class CanvasSceneTest : public testing::Test {
protected:
    // Runs `work` on the canvas's thread, then the cycles that perform what it queued.
    void act(const std::function<void()>& work)
    {
        // A failed assertion leaves only this helper, so the test itself goes on with its next
        // statement.
        ASSERT_TRUE(rig.run(work));
        ASSERT_TRUE(rig.cycles(4));
    }

    // Serves the main thread until the reported undo counts are `expected`.
    void expectUndoCounts(const std::vector<std::int64_t>& expected)
    {
        // The list holds every count reported since the editor was made, so each call repeats the
        // earlier ones. Waiting for the size alone is enough: on a timeout or a wrong value the
        // comparison below fails and prints both lists.
        kit::RunLoop::main().runUntil(
            [&] { return editor.editor->undoCounts().size() >= expected.size(); }, test::kPatience);
        EXPECT_EQ(editor.editor->undoCounts(), expected);
    }

    // Members are built in this order and destroyed in reverse: the editor is in place before the
    // canvas exists and outlives it.
    test::TempHome home;
    test::RegisteredEditor editor;
    test::CanvasRig rig;
};

TEST_F(CanvasSceneTest, RaisedPicturesStayBehindOtherObjectsUnlessTheyMayComeInFront)
{
    struct Case {
        const char* name;
        int raised; // index into the scene P1, L, P2
        bool inFront;
        std::vector<int> order;
    };
    // Orders run from back to front. Raising P2 puts it above P1 but below the line, unless it may
    // come in front. P1 already lies right below the line, so raising it changes nothing; P2 stays
    // above the line there because adding an object does not sort the list.
    const Case cases[] = {
        { "picture raised", 2, false, { 0, 2, 1 } },
        { "line raised", 1, false, { 0, 2, 1 } },
        { "picture that may come in front raised", 2, true, { 0, 1, 2 } },
        { "first picture raised", 0, false, { 0, 1, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Objects scene;
        act([&] {
            scene = { picture(false), line(), picture(c.inFront) };
            // All cases share one canvas, so the scene of the case before has to go first.
            for (const auto& object : rig.canvas().drawObjects())
                rig.canvas().removeDrawObject(object);
            for (const auto& object : scene)
                rig.canvas().addDrawObject(object);
            rig.canvas().bringDrawObjectToFront(scene[std::size_t(c.raised)]);
        });
        Objects expected;
        for (int index : c.order)
            expected.push_back(scene[std::size_t(index)]);
        EXPECT_EQ(rig.canvas().drawObjects(), expected);
        // The last references of the test are given up on the canvas's thread, where the objects
        // were made.
        act([&] { scene.clear(); });
    }
}

TEST(CanvasUndo, PutsObjectsBackAsTheyWereBeforeEachChange)
{
    using Check = std::function<void(const DrawObject&)>;
    const auto colour = [](std::int32_t expected) -> Check {
        // The expected value is captured by copy, as the check runs long after this call has
        // returned.
        return [expected](const DrawObject& object) { EXPECT_EQ(object.shapeColor(), expected); };
    };
    const auto text = [](std::string expected) -> Check {
        return [expected](const DrawObject& object) {
            // Undo has to bring back an object of the same type, not just any object in the same
            // place.
            const auto* label = dynamic_cast<const LabelWithFrameDrawObject*>(&object);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), expected);
        };
    };
    // One history with the number of undos to run on it and what the scene must hold afterwards.
    // An empty check means that only the number of objects counts.
    struct Case {
        const char* name;
        // Builds the history on the canvas's thread, in steps that each end with two cycles.
        std::vector<std::function<void(MainDrawCanvas&, Objects&)>> history;
        int undos;
        std::size_t objectsLeft;
        Check left; // of the object left, when one is left
    };
    const Case cases[] = {
        { "new line undone", { [](MainDrawCanvas& canvas, Objects& kept) {
             kept = { line() };
             // An entry for a new object stands for its absence, so undoing it takes the line out
             // of the scene.
             canvas.pushObjectToUndoStackThatWasJustCreated(kept[0]);
             canvas.addDrawObject(kept[0]);
         } },
            1, 0, nullptr },
        { "abandoned creation leaves nothing to undo",
            { [](MainDrawCanvas& canvas, Objects& kept) {
                 // Taking the entry away again leaves the line in place: the undo finds nothing
                 // and one object remains.
                 kept = { line() };
                 canvas.pushObjectToUndoStackThatWasJustCreated(kept[0]);
                 canvas.addDrawObject(kept[0]);
             },
                [](MainDrawCanvas& canvas, Objects& kept) { canvas.removeTopStackForObject(kept[0]); } },
            1, 1, nullptr },
        { "change undone",
            { [](MainDrawCanvas& canvas, Objects& kept) {
                 kept = { line() };
                 // Set before any snapshot is taken, so 1 is the colour the undo has to restore.
                 kept[0]->setShapeColor(1);
                 canvas.addDrawObject(kept[0]);
             },
                [](MainDrawCanvas& canvas, Objects& kept) {
                    // The snapshot must come before the change; taken after it, the undo would
                    // bring back 6 instead of 1.
                    canvas.pushObjectToUndoStack(kept[0]);
                    kept[0]->setShapeColor(6);
                } },
            1, 1, colour(1) },
        { "erased label comes back, and its older change applies to it",
            { [](MainDrawCanvas& canvas, Objects& kept) {
                 auto label = LabelWithFrameDrawObject::create({ 0, 0, 0 }, { 0.3f, 0.2f, 0 });
                 label->setText("before");
                 canvas.addDrawObject(label);
                 kept = { label };
             },
                [](MainDrawCanvas& canvas, Objects& kept) {
                    canvas.pushObjectToUndoStack(kept[0]);
                    std::static_pointer_cast<LabelWithFrameDrawObject>(kept[0])->setText("after");
                },
                [](MainDrawCanvas& canvas, Objects& kept) {
                    // The stack now holds two entries. The first undo brings the label back
                    // reading "after", the second applies the older snapshot and gives "before".
                    // That older entry has to find the returned label although the test no longer
                    // holds the erased one.
                    canvas.pushObjectToUndoStack(kept[0]);
                    canvas.pushObjectToDeletionStack(kept[0]);
                    kept.clear();
                } },
            2, 1, text("before") },
        { "inserted picture undone twice stays gone",
            { [](MainDrawCanvas& canvas, Objects& kept) {
                 kept = { picture(false) };
                 std::static_pointer_cast<ImageDrawObject>(kept[0])->insertImage(test::quadrantPhoto(8, 8));
                 canvas.pushObjectToUndoStackThatWasJustCreated(kept[0]);
                 canvas.addDrawObject(kept[0]);
             },
                [](MainDrawCanvas& canvas, Objects& kept) {
                    // The same picture gets a second entry for its creation. The first undo
                    // removes it, and the second must not put it back.
                    canvas.pushObjectToUndoStackThatWasJustCreated(kept[0]);
                    kept.clear();
                } },
            2, 0, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        // A canvas of its own for each case keeps entries left by one history out of the next.
        test::CanvasRig fresh;
        Objects kept;
        for (const auto& step : c.history) {
            ASSERT_TRUE(fresh.run([&] { step(fresh.canvas(), kept); }));
            ASSERT_TRUE(fresh.cycles(4));
        }
        for (int undo = 0; undo < c.undos; ++undo) {
            ASSERT_TRUE(fresh.run([&] {
                kept.clear(); // entries keep no object alive
                fresh.canvas().popUndoStack();
            }));
            ASSERT_TRUE(fresh.cycles(6));
        }
        const auto scene = fresh.canvas().drawObjects();
        ASSERT_EQ(scene.size(), c.objectsLeft);
        if (c.left)
            c.left(*scene.front());
        // One undo more than the history needs shows that the stack is empty, as the number of
        // objects must not change.
        ASSERT_TRUE(fresh.run([&] { fresh.canvas().popUndoStack(); }));
        ASSERT_TRUE(fresh.cycles(4));
        EXPECT_EQ(fresh.canvas().drawObjects().size(), c.objectsLeft) << "nothing is left to undo";
        ASSERT_TRUE(fresh.run([&] { kept.clear(); }));
    }
}

TEST_F(CanvasSceneTest, UnchangedSnapshotsAreDroppedWhenTheTouchEnds)
{
    Objects touched;
    std::int32_t before = 0;
    act([&] {
        touched = { line(), line() };
        before = touched[1]->shapeColor();
        for (const auto& object : touched)
            rig.canvas().addDrawObject(object);
    });
    act([&] {
        // Both snapshots are taken while the lines are unchanged, which reports the counts 1 and
        // 2.
        for (const auto& object : touched)
            rig.canvas().pushObjectToUndoStack(object);
    });
    act([&] {
        touched[1]->setShapeColor(touched[1]->shapeColor() + 1);
        // The first line still equals its snapshot, so its entry goes and the count falls from 2
        // to 1, even though the entry of the other line lies above it.
        rig.canvas().checkUndoStackForDiscartsForObject(touched[0]);
    });
    // This line has changed, so its entry stays and the count is reported as 1 once more.
    act([&] { rig.canvas().checkUndoStackForDiscartsForObject(touched[1]); });
    expectUndoCounts({ 1, 2, 1, 1 });

    act([&] { rig.canvas().popUndoStack(); });
    EXPECT_EQ(touched[1]->shapeColor(), before) << "the moved one's snapshot stayed";
    expectUndoCounts({ 1, 2, 1, 1, 0 });
    act([&] { rig.canvas().popUndoStack(); });
    expectUndoCounts({ 1, 2, 1, 1, 0 }); // an empty stack reports nothing
    act([&] { touched.clear(); });
}

TEST_F(CanvasSceneTest, EditModeTakesTouchesFromTheEditorsToolBar)
{
    auto& canvas = rig.canvas();
    const auto& toolBar = *editor.editor->toolBar;
    for (const bool editing : { true, false }) {
        SCOPED_TRACE(editing);
        canvas.setEditMode(editing);
        EXPECT_EQ(canvas.editMode(), editing);
        // The canvas knows its new mode at once, but the tool bar follows through the main thread,
        // so the test waits for it. Switching the mode off again must give the touches back.
        kit::RunLoop::main().runUntil([&] { return toolBar.userInteractionEnabled() != editing; }, test::kPatience);
        EXPECT_EQ(toolBar.userInteractionEnabled(), !editing);
    }
}

TEST_F(CanvasSceneTest, CameraMeasurementsBecomeApproximateLinesInWholeCentimetres)
{
    const auto measurement = [](double length) {
        return kit::Value(kit::Value::Dictionary { { "startPoint", kit::Value::Array { 0.25, 0.5 } },
            { "endPoint", kit::Value::Array { 0.75, 0.5 } }, { "length", length } });
    };
    act([&] {
        rig.canvas().setDesktopImage(test::quadrantPhoto(300, 400));
        // Lengths are in millimetres and are rounded to whole centimetres: 1234.4 is 123.44 cm and
        // becomes 1.23 m, while 1235 is 123.5 cm and goes up to 1.24 m.
        rig.canvas().createObjects({ measurement(1234.4), measurement(1235) });
    });
    const auto scene = rig.canvas().drawObjects();
    ASSERT_EQ(scene.size(), 2u);
    const double metres[] = { 1.23, 1.24 };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto* made = dynamic_cast<const LineDrawObject*>(scene[i].get());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->prefixText(), "~");
        // The stored value itself must be rounded, not only the text made from it.
        EXPECT_DOUBLE_EQ(made->universalValue(), metres[i]);
        EXPECT_EQ(std::string(std::to_string(made->universalValue())), i == 0 ? "1.230000" : "1.240000");
    }
    // Each line gets its own undo entry, so the two can be undone one at a time.
    expectUndoCounts({ 1, 2 });
}

} // namespace
