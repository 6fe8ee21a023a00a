/*
 * Checks what DrawObject answers without a concrete shape, the undo entries that hold an object's
 * segment, and the textures the drawn objects share. The zoom sources are static pointers and a
 * loaded texture stays until a flush, so the tests that touch them put that state back before they
 * end. An object finds its canvas through drawLink(), which is why the editing tests make the
 * canvas before the object. Texture calls run inside onDrawThread, because they need the canvas's
 * GL context.
 */
#include "app/drawing/DrawObject.h"
#include "app/drawing/RawDrawObjectRepresentation.h"
#include "kit/ui/Device.h"
#include "tests/app/drawing/TestDrawObject.h"
#include "tests/support/LogCapture.h"
#include "tests/support/drawing/ModelTestCanvas.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/TextureHelpers.h"
#include "kit/foundation/Paths.h"
#include "tests/support/TempHome.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

TEST(DrawObjectColors, TableAndNamesByIndex)
{
    struct Case {
        int index;
        RGBAColor color;
        const char* name;
    };
    // Index 8 has a colour but an empty name. The indices just outside the table, -1 and 10, give
    // the same clear colour as index 9, so only the empty name tells them from "Transparent".
    const Case cases[] = {
        { 0, { 0, 0, 0, 1 }, "Black" },
        { 1, { 1, 0, 0, 1 }, "Red" },
        { 2, { 1, 0.5f, 0, 1 }, "Orange" },
        { 3, { 1, 1, 0, 1 }, "Yellow" },
        { 4, { 0, 1, 0, 1 }, "Green" },
        { 5, { 0, 0.5f, 1, 1 }, "Blue" },
        { 6, { 1, 0, 1, 1 }, "Pink" },
        { 7, { 0.85f, 0.85f, 0.85f, 1 }, "White" },
        { 8, { 1, 1, 1, 1 }, "" },
        { 9, { 0, 0, 0, 0 }, "Transparent" },
        { -1, { 0, 0, 0, 0 }, "" },
        { 10, { 0, 0, 0, 0 }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(DrawObject::shapeColor(c.index), c.color);
        EXPECT_EQ(DrawObject::shapeColorName(c.index), c.name);
    }
}

TEST(DrawObjectBase, NeutralAnswersAndUnrotatableLog)
{
    test::LogCapture log;
    DrawObject object;
    object.rotateTheWholeObjectAround0();
    EXPECT_TRUE(log.contains("object not rotatable!"));
    EXPECT_EQ(object.leftVector(), (Vector3f { 1, 0, 0 }));
    EXPECT_EQ(object.positionVector(), (Vector3f { 0, 0, 0 }));
    EXPECT_TRUE(object.getMovableObjects().empty());
    EXPECT_FALSE(object.createRawDataSegment());
    EXPECT_FALSE(object.radialHitForPosition({}));
}

TEST(DrawObjectZoom, ReadsThroughTheLastRegistration)
{
    std::atomic<float> zoom { 2 };
    std::atomic<float> editing { 3 };
    DrawObject::setZoomRef(&zoom);
    DrawObject::setEditingZoomRef(&editing);
    EXPECT_EQ(DrawObject::Zoom(), 2);
    // The registration keeps a pointer, not a value, so the change from 2 to 4 shows without
    // registering again.
    zoom = 4;
    EXPECT_EQ(DrawObject::Zoom(), 4);
    EXPECT_EQ(DrawObject::editingZoom(), 3);
    // Both pointers refer to locals of this test and would dangle once it returns. With no
    // registration Zoom() falls back to 1.
    DrawObject::setZoomRef(nullptr);
    DrawObject::setEditingZoomRef(nullptr);
    EXPECT_EQ(DrawObject::Zoom(), 1);
}

TEST(UndoEntry, HoldsTheObjectsSegmentAndKnowsWhenItIsGone)
{
    auto object = std::make_shared<test::TestDrawObject>();
    object->set(test::TestDrawObject::kA, { 0.25f, -2, 0 });
    object->set(test::TestDrawObject::kB, { 3, 4.5f, 0 });
    auto entry = RawDrawObjectRepresentation::getRawDrawObjectRepresentationWithDrawObject(object);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bindedObjectReference(), object);
    EXPECT_FALSE(entry->wasCreated());
    EXPECT_EQ(entry->bindedDataSegmentReference().type(), 1);
    EXPECT_EQ(entry->bindedDataSegmentReference(), *object->createRawDataSegment());

    // Moves kA away first, so that the old point can come back only from the entry's segment.
    object->set(test::TestDrawObject::kA, { 9, 9, 0 });
    ASSERT_TRUE(object->loadFromRawDataSegment(entry->bindedDataSegmentReference()));
    EXPECT_EQ(object->point(test::TestDrawObject::kA), (Vector3f { 0.25f, -2, 0 }));
    EXPECT_EQ(object->point(test::TestDrawObject::kB), (Vector3f { 3, 4.5f, 0 }));

    // Copied while the object is alive, to show below that the object's end does not alter the
    // entry's segment.
    const RawDataSegment kept = entry->bindedDataSegmentReference();
    // This was the owning pointer: the entry refers to the object without keeping it alive, so its
    // reference turns null.
    object.reset();
    EXPECT_EQ(entry->bindedObjectReference(), nullptr);
    EXPECT_EQ(entry->bindedDataSegmentReference(), kept) << "the entry keeps its copy";

    // The way back for an object that is gone: a new one loads the segment, and the entry is then
    // bound to it in place of the old one.
    auto remade = std::make_shared<test::TestDrawObject>();
    ASSERT_TRUE(remade->loadFromRawDataSegment(entry->bindedDataSegmentReference()));
    entry->setBindedObjectReference(remade);
    EXPECT_EQ(entry->bindedObjectReference(), remade);
    EXPECT_EQ(remade->point(test::TestDrawObject::kB), (Vector3f { 3, 4.5f, 0 }));
}

TEST(UndoEntry, NoneForAnObjectWithoutSegment)
{
    // No entry is made when createRawDataSegment() gives nothing, whether the object is told to
    // have no segment (false here) or is a plain DrawObject.
    EXPECT_FALSE(RawDrawObjectRepresentation::getRawDrawObjectRepresentationWithDrawObject(
        std::make_shared<test::TestDrawObject>(false)));
    EXPECT_FALSE(
        RawDrawObjectRepresentation::getRawDrawObjectRepresentationWithDrawObject(std::make_shared<DrawObject>()));
}

TEST(DrawObjectEditing, EditModeThenStaleEntryCheckThenPush)
{
    auto canvas = test::ModelTestCanvas::make();
    auto object = std::make_shared<test::TestDrawObject>();
    // The object was not handed the canvas; it links to the one that existed when it was made.
    EXPECT_EQ(object->drawLink(), canvas);
    object->goToEditMode();
    object->returnFromEditMode();
    // The order matters: stale undo entries are checked before the push, and once more by the end
    // of the two calls.
    EXPECT_EQ(canvas->calls(),
        (std::vector<std::string> { "setEditMode 1", "checkUndoStackForDiscartsForObject", "pushObjectToUndoStack",
            "checkUndoStackForDiscartsForObject" }));
}

TEST(DrawObjectEditing, ObjectOutlivingItsCanvasCallsNothing)
{
    // The canvas dies when the lambda returns, after the object has been made, so the object's
    // link must not own the canvas and must turn null.
    auto object = [] {
        auto canvas = test::ModelTestCanvas::make();
        return std::make_shared<test::TestDrawObject>();
    }();
    EXPECT_EQ(object->drawLink(), nullptr);
    object->goToEditMode();
    object->returnFromEditMode();
}

} // namespace

namespace {

TEST(DrawObjectTextures, DocumentsPictureLoadsOnceUntilTheGLBoundFlush)
{
    test::TempHome home;
    FMSDCont::resetProcessValuesForTesting();
    ASSERT_TRUE(kit::createHomeFolders());
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0xFF);
    const auto png = kit::Image::fromPixels(4, 4, pixels).pngData();
    ASSERT_TRUE(png);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a texture is asked for.
    std::ofstream(FMSDCont::shared().documentsPath("lineSegment.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));

    auto canvas = test::ModelTestCanvas::make();
    ASSERT_TRUE(canvas->cycle(2));
    // Counted after the canvas has cycled, so that textures made while it sets up belong to the
    // baseline.
    const int before = liveTextureCount();
    ASSERT_TRUE(canvas->onDrawThread([&] {
        const unsigned texture = DrawObject::segmentTexture(1);
        EXPECT_NE(texture, 0u);
        EXPECT_EQ(DrawObject::segmentTexture(1), texture) << "loaded once";
        EXPECT_EQ(DrawObject::segmentTexture(13), 0u) << "the slot without a picture";
        for (HandleKind type : { HandleKind::vectorMove, HandleKind::move, HandleKind::edit })
            EXPECT_EQ(DrawObject::controlPointTextureForType(type), 0u);
        // Two requests for slot 1, one for slot 13 and three for handle types add a single
        // texture: answers of 0 create none.
        EXPECT_EQ(liveTextureCount(), before + 1);
        canvas->flushGLContextBindedObjects();
        EXPECT_EQ(liveTextureCount(), before);
        EXPECT_NE(DrawObject::segmentTexture(1), 0u) << "loaded again after the flush";
        canvas->flushGLContextBindedObjects(); // nothing registered: still deletes
        EXPECT_EQ(liveTextureCount(), before);
        // Leaves one texture alive, so that the teardown below has something to delete.
        EXPECT_NE(DrawObject::segmentTexture(1), 0u);
    }));
    ASSERT_TRUE(canvas->tearDown()); // the teardown flushes the GL-bound registry
    EXPECT_EQ(liveTextureCount(), before);
    canvas.reset();
    FMSDCont::resetProcessValuesForTesting();
}

} // namespace
