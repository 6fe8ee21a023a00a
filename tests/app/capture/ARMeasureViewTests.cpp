// The AR measuring view driven through the AR stand-in: crosshair, lines, selection, editing,
// deleting, the session's events and the camera result.
#include "tests/app/capture/ARMeasureFixture.h"

#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <algorithm>

namespace {

TEST(ARMeasureViewStates, TranslatesThePlatformsTrackingStates)
{
    struct Case {
        int platform;
        unsigned told;
    };
    // Codes 1 and 2 change places, while 0 and a value outside the known ones, such as 7, pass
    // through unchanged.
    for (const auto& c : { Case { 0, 0 }, Case { 1, 2 }, Case { 2, 1 }, Case { 7, 7 } })
        EXPECT_EQ(ARMeasureView::translatedTrackingState(c.platform), c.told) << c.platform;
}

TEST_F(ARMeasureTest, PassesTrackingStatesInterruptionsAndFailures)
{
    start();
    // The first state is told during start(), before a frame is stepped. With the translation
    // above, the platform went from 1 to 2, which the delegate hears as 2 and then 1.
    EXPECT_EQ(recorder->only("tracking"), (std::vector<std::string> { "tracking 2" }));
    host->advance(0.5);
    ASSERT_TRUE(frames());
    EXPECT_EQ(recorder->only("tracking"), (std::vector<std::string> { "tracking 2", "tracking 1" }));

    auto& session = *view->sceneView()->session();
    session.interrupt();
    session.endInterruption();
    session.fail(kit::Error { "kit.ar", 1, "sensor lost" });
    // No frame is stepped after the three session calls, so the view has to pass them on at once.
    // The failure was raised last and must be the last event.
    EXPECT_EQ(recorder->events.back(), "failed sensor lost");
    EXPECT_NE(std::ranges::find(recorder->events, "interrupted"), recorder->events.end());
    EXPECT_NE(std::ranges::find(recorder->events, "interruption ended"), recorder->events.end());
}

TEST_F(ARMeasureTest, CanMeasureIsToldOncePerChange)
{
    start();
    // Several frames pass at each aim, so a view that reported on every frame would leave repeats
    // in the list compared at the end.
    ASSERT_TRUE(frames(4));
    EXPECT_TRUE(view->canMeasure());
    look(lookingAt({}, { 0, 5, room().wallZ })); // over the wall
    ASSERT_TRUE(frames(4));
    EXPECT_FALSE(view->canMeasure());
    look(above(room().rulerEnd));
    ASSERT_TRUE(frames(4));
    EXPECT_EQ(
        recorder->only("canMeasure"), (std::vector<std::string> { "canMeasure 1", "canMeasure 0", "canMeasure 1" }));
}

TEST_F(ARMeasureTest, TheCrosshairFloatsAheadOnlyWhileASurfaceIsFoundAndNoLineIsCurrent)
{
    start();
    struct Case {
        const char* name;
        float wallDistance; // the camera faces the wall at eye height
        bool shown;
        float ahead;
    };
    const Case cases[] = {
        { "wall at 0.5 m", 0.5f, true, 0.5f },
        { "wall at 0.1 m: no nearer than 0.2", 0.1f, true, 0.2f },
        { "wall at 2.5 m: no farther than 1", 2.5f, true, 1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the room, since room() gives a const reference. The session sees the moved
        // wall only once the copy is handed back through setRoom().
        auto changed = room();
        changed.wallZ = -c.wallDistance;
        view->sceneView()->session()->setRoom(changed);
        look(lookingAt({}, { 0, 0, -1 }));
        ASSERT_TRUE(frames());
        EXPECT_EQ(view->pointerNode()->hidden, !c.shown);
        // The camera sits at the origin facing -z, so the crosshair's distance ahead is its
        // negated z. The distance is held between 0.2 and 1: a wall at 0.1 m gives -0.2, one at
        // 2.5 m gives -1.
        EXPECT_NEAR(view->pointerNode()->position.z, -c.ahead, 1e-4);
        EXPECT_NEAR(view->pointerNode()->position.x, 0, 1e-4);
    }
    look(lookingAt({}, { 0, 5, -1 })); // nothing under the crosshair
    ASSERT_TRUE(frames());
    EXPECT_TRUE(view->pointerNode()->hidden);
    look(above(room().rulerStart));
    ASSERT_TRUE(frames());
    EXPECT_FALSE(view->pointerNode()->hidden);
    // The aim stays on the floor, where the crosshair was just visible, so only the line begun
    // here can be what hides it.
    view->putArrowPoint();
    ASSERT_TRUE(frames());
    EXPECT_TRUE(view->pointerNode()->hidden);
}

TEST_F(ARMeasureTest, TheRulersEndsMeasureOneMetre)
{
    start();
    measure(room().rulerStart, room().rulerEnd);
    ASSERT_EQ(view->arrowNodes().size(), 1u);
    const auto entry = view->arrowNodes()[0]->dictionary();
    // Lengths in the dictionary are in millimetres: the ruler's one metre is 1000. The label goes
    // through the delegate, which formats it with the metric setting stored by the fixture.
    EXPECT_NEAR(entry.find("length")->numberValue(), 1000, 1);
    EXPECT_EQ(view->arrowNodes()[0]->textNode->geometry->string, "100.0 cm");
    // The second point finishes the line, so none is current any more, though it stays in
    // arrowNodes().
    EXPECT_FALSE(view->currentArrowNode());
    EXPECT_EQ(view->sceneView()->session()->anchors().size(), 1u);
}

TEST_F(ARMeasureTest, AStartTenPercentInAndHalfwayDownIsAtTenthAndHalf)
{
    start();
    auto& scene = *view->sceneView();
    look(lookingAt({}, { 0, room().floorY, -1.5f }));
    const auto bounds = view->bounds();
    // A round trip: a view point is cast into the room, and the arrow projects the hit back to a
    // fraction of the view. The camera must not move between the hit tests and updatePosition(),
    // or the fractions would no longer be 0.1 and 0.5.
    const auto start = scene.hitTestFeaturePoints({ bounds.width() * 0.1, bounds.height() * 0.5 });
    const auto end = scene.hitTestFeaturePoints({ bounds.width() * 0.5, bounds.height() * 0.5 });
    ASSERT_TRUE(start && end);
    ArrowNode arrow(kit::ar::translationPart(start->worldTransform), view->sceneView());
    arrow.updatePosition(kit::ar::translationPart(end->worldTransform), scene.session()->currentCamera());
    const auto entry = arrow.dictionary();
    const auto& point = *entry.find("startPoint")->array();
    EXPECT_NEAR(point[0].numberValue(), 0.1, 1e-4);
    EXPECT_NEAR(point[1].numberValue(), 0.5, 1e-4);
    const auto& other = *entry.find("endPoint")->array();
    EXPECT_NEAR(other[0].numberValue(), 0.5, 1e-4);
}

TEST_F(ARMeasureTest, PointingAtALineSelectsItAndLookingAwayDeselectsIt)
{
    start();
    measure(room().rulerStart, room().rulerEnd);
    look(above({ 0.2f, room().floorY, room().rulerStart.z }));
    // Highlighting is worked out as frames are shown, so a new aim counts only after frames() has
    // run.
    ASSERT_TRUE(frames());
    EXPECT_EQ(view->highlightedArrowNode(), view->arrowNodes()[0]);
    EXPECT_EQ(view->arrowNodes()[0]->textNode->geometry->diffuse, kit::Color::rgb(1, 1, 0));
    // More frames with the same aim: the line stays highlighted and must not be announced again,
    // which the event counts below check.
    ASSERT_TRUE(frames());
    look(above({ 0.2f, room().floorY, -1.6f }));
    ASSERT_TRUE(frames());
    EXPECT_FALSE(view->highlightedArrowNode());
    EXPECT_EQ(view->arrowNodes()[0]->textNode->geometry->diffuse, kit::Color::rgb(1, 0, 0));
    EXPECT_EQ(recorder->only("select").size() + recorder->only("deselect").size(), 2u);
    EXPECT_EQ(recorder->only("select"), (std::vector<std::string> { "select" }));
    EXPECT_EQ(recorder->only("deselect"), (std::vector<std::string> { "deselect" }));
}

TEST_F(ARMeasureTest, EditingMovesTheEndUnderTheCrosshair)
{
    start();
    const kit::Vec3 start = room().rulerStart;
    const kit::Vec3 end = room().rulerEnd;
    measure(start, end);
    // Aim near the start: the start is the end that moves.
    look(above(start + kit::Vec3 { 0.05f, 0, 0 }));
    ASSERT_TRUE(frames());
    ASSERT_TRUE(view->highlightedArrowNode());
    view->beginEditing();
    EXPECT_TRUE(view->isEditing());
    // Editing makes the existing line the current one again instead of adding a new one.
    ASSERT_EQ(view->currentArrowNode(), view->arrowNodes()[0]);
    const kit::Vec3 moved { -0.3f, room().floorY, -0.8f };
    look(above(moved));
    ASSERT_TRUE(frames());
    view->endEditing();
    EXPECT_FALSE(view->currentArrowNode());
    // The end being moved becomes the end node, whichever it was before. Here the start was
    // picked, so the end node is now at `moved`, and the start node has taken the place of the old
    // end.
    const auto& arrow = *view->arrowNodes()[0];
    EXPECT_LT((arrow.endNode->position - moved).length(), 0.001f);
    EXPECT_LT((arrow.startNode->position - end).length(), 0.001f);
}

TEST_F(ARMeasureTest, DeletingTheHighlightedLineOnlyWhenIdle)
{
    struct Case {
        const char* name;
        std::function<void(ARMeasureView&)> before;
        bool aimAtLine;
        // Lines left of the two measured ones. Only the first case deletes: 2 - 1 = 1. Placing a
        // point in the third case adds an unfinished line, which makes 3, and the delete is then
        // ignored.
        std::size_t left;
    };
    const Case cases[] = {
        { "idle and highlighted", [](ARMeasureView&) {}, true, 1 },
        { "nothing highlighted", [](ARMeasureView&) {}, false, 2 },
        { "a line being measured", [](ARMeasureView& v) { v.putArrowPoint(); }, true, 3 },
        { "editing", [](ARMeasureView& v) { v.beginEditing(); }, true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new host and view for each case, so no line or highlight carries over from the
        // one before.
        start();
        measure(room().rulerStart, room().rulerEnd);
        measure({ -0.5f, room().floorY, -0.5f }, { 0.5f, room().floorY, -0.5f });
        look(above(c.aimAtLine ? kit::Vec3 { 0.2f, room().floorY, room().rulerStart.z }
                               : kit::Vec3 { 0.2f, room().floorY, -1.6f }));
        ASSERT_TRUE(frames());
        c.before(*view);
        view->deleteSelectedArrow();
        EXPECT_EQ(view->arrowNodes().size(), c.left);
    }
}

TEST_F(ARMeasureTest, DeleteAllTakesEveryLineOutOfTheScene)
{
    start();
    measure(room().rulerStart, room().rulerEnd);
    measure({ -0.5f, room().floorY, -0.5f }, { 0.5f, room().floorY, -0.5f });
    view->deleteAllArrows();
    EXPECT_TRUE(view->arrowNodes().empty());
    EXPECT_FALSE(view->currentArrowNode());
    // The crosshair's node is the one child left, so the lines have gone from the scene itself and
    // not just from the view's list.
    const auto& children = view->sceneView()->scene().rootNode->childNodes();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], view->pointerNode());
}

TEST_F(ARMeasureTest, LinesOutlastPauseAndStartAndFramesAreIgnoredWhilePaused)
{
    start();
    measure(room().rulerStart, room().rulerEnd);
    view->putArrowPoint(); // a second line, still following the crosshair
    view->pause();
    EXPECT_TRUE(view->isPaused());
    // Taken by value, as the node's position may change later and could then not be compared with
    // the old one.
    const kit::Vec3 held = view->currentArrowNode()->endNode->position;
    look(above({ -0.4f, room().floorY, -0.6f }));
    // The scene view goes on presenting while paused, or frames() would time out. It is the
    // measuring view that ignores the new aim.
    ASSERT_TRUE(frames());
    EXPECT_EQ(view->currentArrowNode()->endNode->position, held);
    view->start();
    // The camera hasn't moved since the pause, so the open end catches up with the aim set in the
    // meantime.
    ASSERT_TRUE(frames());
    EXPECT_EQ(view->arrowNodes().size(), 2u);
    EXPECT_LT(
        (view->currentArrowNode()->endNode->position - kit::Vec3 { -0.4f, room().floorY, -0.6f }).length(), 0.001f);
}

TEST_F(ARMeasureTest, BelowSystemElevenEverythingIsInert)
{
    // The last argument keeps the fixture from starting the view. There is no scene view on this
    // profile, so the calls below must cope without one, and the fixture skips aiming the camera.
    start("iphone-4s", kit::kDeviceOrientationPortrait, false);
    EXPECT_FALSE(ARMeasureView::isARAvailable());
    EXPECT_FALSE(view->sceneView());
    view->start();
    view->putArrowPoint();
    view->deleteAllArrows();
    EXPECT_TRUE(view->isPaused());
    EXPECT_TRUE(view->arrowNodes().empty());
    const auto result = view->saveAndStop();
    EXPECT_FALSE(result.image);
    EXPECT_FALSE(result.previewImage);
    // The result is still a dictionary, only an empty one, so it has no "objects" entry either.
    ASSERT_TRUE(result.dictionary.dictionary());
    EXPECT_TRUE(result.dictionary.dictionary()->empty());
}

TEST_F(ARMeasureTest, WithoutLinesTheResultHasAnEmptyObjectsList)
{
    start();
    ASSERT_TRUE(frames());
    const auto result = view->saveAndStop();
    // With AR running, the "objects" list is there even when no line was drawn, and both pictures
    // are delivered.
    const auto* objects = result.dictionary.find("objects");
    ASSERT_TRUE(objects && objects->array());
    EXPECT_TRUE(objects->array()->empty());
    EXPECT_TRUE(result.image && result.previewImage);
}

TEST_F(ARMeasureTest, ALineStillBeingMeasuredIsInTheResult)
{
    start();
    measure(room().rulerStart, room().rulerEnd);
    look(above({ -0.5f, room().floorY, -0.5f }));
    ASSERT_TRUE(frames());
    view->putArrowPoint();
    // Only the first point is placed. The open end follows the crosshair from x = -0.5 to 0, and
    // saving takes it as it stands: half a metre, or 500.
    look(above({ 0, room().floorY, -0.5f }));
    ASSERT_TRUE(frames());
    const auto result = view->saveAndStop();
    const auto& objects = *result.dictionary.find("objects")->array();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_NEAR(objects[1].find("length")->numberValue(), 500, 1);
}

TEST_F(ARMeasureTest, ThePhotoIsCutToTheViewAndTheMarksLieAtTheLinesFractions)
{
    struct Case {
        const char* profile;
        int orientation;
        int width; // of the cut photo, in the sensor's landscape pixels
        int height;
    };
    // The cut follows the screen's proportions: about 16:9 on the phone gives 1920 × 1080, and 4:3
    // on the tablet gives 1920 × 1440. A tolerance of one pixel allows for rounding.
    const Case cases[] = {
        { "iphone-8", kit::kDeviceOrientationPortrait, 1920, 1080 },
        { "ipad", kit::kDeviceOrientationLandscapeLeft, 1920, 1440 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        start(c.profile, c.orientation);
        measure(room().rulerStart, room().rulerEnd);
        // Far enough above the ruler's middle to see both ends, the ruler along the picture's long side.
        const bool portrait = c.orientation == kit::kDeviceOrientationPortrait;
        const kit::Vec3 middle = (room().rulerStart + room().rulerEnd) * 0.5f;
        // Looking straight down leaves the default up vector parallel to the view direction, so
        // another one has to be given. It also decides which way the ruler runs in the picture.
        look(lookingAt(middle + kit::Vec3 { 0, 1.3f, 0 }, middle, { -1, 0, 0 }));
        ASSERT_TRUE(frames());
        const auto result = view->saveAndStop();
        ASSERT_TRUE(result.image);
        EXPECT_NEAR(result.image->pixelWidth(), c.width, 1);
        EXPECT_NEAR(result.image->pixelHeight(), c.height, 1);
        // Upright as the view showed it: a quarter turn for the portrait interface.
        const kit::Image shown = portrait
            ? result.image->withScaleAndOrientation(1, kit::ImageOrientation::right).upright()
            : *result.image;
        const auto& line = *result.dictionary.find("objects")->array();
        ASSERT_EQ(line.size(), 1u);
        for (const char* key : { "startPoint", "endPoint" }) {
            SCOPED_TRACE(key);
            const auto& point = *line[0].find(key)->array();
            // The fractions refer to the upright picture, which is why the portrait photo is
            // turned first. On a picture 1080 wide, a fraction of 0.25 is column 270.
            const int x = static_cast<int>(point[0].numberValue() * shown.pixelWidth());
            const int y = static_cast<int>(point[1].numberValue() * shown.pixelHeight());
            const auto pixel = test::pixelAt(shown, x, y);
            EXPECT_GT(pixel.red, 180);
            EXPECT_LT(pixel.green, 60);
        }
    }
}

TEST_F(ARMeasureTest, TheCrosshairIsLeftOutOfThePreview)
{
    start();
    look(above(room().rulerStart + kit::Vec3 { 0, 0, 0.3f }, 0.6f));
    ASSERT_TRUE(frames());
    ASSERT_FALSE(view->pointerNode()->hidden);
    // White is the crosshair's alone: the floor, checker and ruler have none.
    const auto whiteNearCentre = [](const kit::Image& image) {
        // Counts the near-white pixels in a square of 80 × 80 about the centre, each comparison
        // adding 0 or 1.
        int count = 0;
        const int cx = image.pixelWidth() / 2;
        const int cy = image.pixelHeight() / 2;
        for (int y = cy - 40; y < cy + 40; ++y)
            for (int x = cx - 40; x < cx + 40; ++x) {
                const auto p = test::pixelAt(image, x, y);
                count += p.red > 235 && p.green > 235 && p.blue > 235;
            }
        return count;
    };
    // The snapshot shows that the crosshair can be found by this count. Without it, a count of 0
    // in the preview could just mean that the aim or the threshold was off.
    EXPECT_GT(whiteNearCentre(view->sceneView()->snapshot()), 50);
    const auto result = view->saveAndStop();
    ASSERT_TRUE(result.previewImage);
    EXPECT_EQ(whiteNearCentre(*result.previewImage), 0);
}

TEST_F(ARMeasureTest, ScreenshotShowsTheCrosshairAndARedAndAYellowLineWithLabels)
{
    start();
    const float floorY = room().floorY;
    measure({ -0.25f, floorY, -1.0f }, { 0.25f, floorY, -1.0f });
    // This line lies about 0.3 m beyond the aim, so it isn't highlighted and supplies the red
    // pixels.
    measure({ -0.25f, floorY, -1.3f }, { 0.2f, floorY, -1.25f });
    // From above and behind, aimed at the first line: it turns yellow, the crosshair over it.
    look(lookingAt({ 0, floorY + 0.7f, -0.55f }, { 0.05f, floorY, -1.0f }));
    ASSERT_TRUE(frames(3));
    ASSERT_TRUE(view->highlightedArrowNode());
    EXPECT_FALSE(view->pointerNode()->hidden);
    const auto png = host->screenshot();
    ASSERT_TRUE(png);
    // Kept before the decoding and counting, so the picture is there to look at when one of those
    // checks fails.
    test::keepArtefact(*png, "ar-measure-lines.png");
    const auto shot = kit::Image::decode(*png);
    ASSERT_TRUE(shot);
    int red = 0;
    int yellow = 0;
    // Every second row and column is read, about a quarter of the pixels, so the limits below are
    // for the sample and not the whole picture.
    for (int y = 0; y < shot->pixelHeight(); y += 2)
        for (int x = 0; x < shot->pixelWidth(); x += 2) {
            const auto p = test::pixelAt(*shot, x, y);
            // The lines' pure red and yellow; the ruler's marks and paint are darker.
            red += p.red > 245 && p.green < 10 && p.blue < 10;
            yellow += p.red > 245 && p.green > 245 && p.blue < 10;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(yellow, 20);
}

} // namespace
