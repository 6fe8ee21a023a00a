/*
 * Tests that a canvas writes its photo, notes and objects to a project file and gets them back,
 * and what it does when the file is missing or damaged, the editor is read-only or a save fails. A
 * fixture gives each test a temporary home, a recording editor and a rig that owns the canvas.
 * Work reaches the canvas's thread through the rig's run(), and cycles() then perform what that
 * work queued. Save tests fill the scene, save and walk the written file; load tests write
 * prepared bytes, load them and look at the scene, the photo, the log or a rendered frame.
 */
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ImageHelpers.h"
#include "app/model/RawDataSystem.h"
#include "tests/app/canvas/CanvasTestRig.h"
#include "tests/app/canvas/ProjectFileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Stage.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using test::append;
using test::Bytes;
using test::fileOf;
using test::notesSegment;
using test::readBytes;
using test::segmentsIn;
using test::Types;
using test::typesOf;
using test::writeBytes;

// The segment with a NaN in place of the float at `offset` of its payload.
RawDataSegment withNaNAt(const RawDataSegment& segment, std::size_t offset)
{
    // Works on a copy, so the same good segment can serve several cases. The four bytes go in
    // lowest first: a quiet NaN of 0x7fc00000 becomes 00 00 c0 7f. An offset with fewer than four
    // bytes behind it makes at() throw instead of writing past the payload.
    Bytes payload(segment.data().begin(), segment.data().end());
    const auto bits = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    for (std::size_t index = 0; index < 4; ++index)
        payload.at(offset + index) = static_cast<std::uint8_t>(bits >> (8 * index));
    return RawDataSegment(segment.type(), std::move(payload));
}

// The error picture as the canvas shows it.
kit::Image errorPicture()
{
    // Without the picture the test is marked as failed, but the small substitute still lets the
    // function return an image.
    const auto picture = StaticDataContainer::shared().imageNamed("err.png");
    EXPECT_TRUE(picture);
    return imageTurnedToPortrait(picture.value_or(test::quadrantPhoto(2, 2)), false);
}

bool samePixels(const std::optional<kit::Image>& a, const kit::Image& b)
{
    // A missing picture equals nothing. The sizes are compared as well as the pixels, since a 2 by
    // 8 and a 4 by 4 picture hold equally many.
    return a && a->pixelWidth() == b.pixelWidth() && a->pixelHeight() == b.pixelHeight()
        && std::ranges::equal(a->pixels(), b.pixels());
}

// Where an object stands, in photo units: the same on every canvas that loads it.
Vector3f photoPosition(const std::shared_ptr<DrawObject>& object, kit::Size normalization)
{
    // An arc is measured at its centre, other objects at their position vector. Scaling by the
    // canvas's normalization size takes the view out of the number: x = 0.5 at a width of 60 gives
    // 30. The size must come from the canvas the object is on, and z is dropped.
    const auto arc = std::dynamic_pointer_cast<ArcDrawObject>(object);
    const Vector3f at = arc ? arc->geometry().center : object->positionVector();
    return { static_cast<float>(at.x * normalization.width), static_cast<float>(at.y * normalization.height), 0 };
}

// A canvas with a photo, the recording editor and shell, and a project path in a temporary home.
class ProjectFileTest : public testing::Test {
protected:
    // The folder has to exist before a test writes to the project path. Going through act() means
    // the work queued by setting the photo is done before the test body begins.
    void SetUp() override
    {
        fs::create_directories(home.path() / "Documents");
        rig = std::make_unique<test::CanvasRig>();
        act([&] {
            canvas().setDesktopImage(test::quadrantPhoto(60, 40));
            canvas().setCurrentOpenedProjectPath(path.string());
        });
    }

    MainDrawCanvas& canvas() { return rig->canvas(); }

    // Runs `work` on the canvas's thread, then the cycles that perform what it queued.
    void act(const std::function<void()>& work)
    {
        // When the run fails the cycles are skipped, but only this function returns; the test
        // itself goes on.
        ASSERT_TRUE(rig->run(work));
        ASSERT_TRUE(rig->cycles(4));
    }

    kit::Expected<void> save()
    {
        kit::Expected<void> saved;
        // No cycles follow here, unlike in load(). The reference capture holds because the run is
        // over before `saved` is returned.
        EXPECT_TRUE(rig->run([&] { saved = canvas().saveFile(); }));
        return saved;
    }

    ProjectFile::LoadResult load()
    {
        ProjectFile::LoadResult result;
        // The result is taken from the call itself, and the cycles behind it perform what the load
        // queued, so callers can look at the scene at once.
        act([&] { result = canvas().loadFile(); });
        return result;
    }

    // The same load with the file read on a worker; none when it never reached the canvas.
    std::optional<ProjectFile::LoadResult> loadInBackground()
    {
        // Written on the canvas's thread, read once a cycle there has ended.
        auto loaded = std::make_shared<std::optional<ProjectFile::LoadResult>>();
        // The callback shares ownership of the result, so one that arrives after the deadline,
        // when this function has returned, still writes to live memory.
        canvas().loadFileInBackground([loaded](ProjectFile::LoadResult result) { *loaded = result; });
        // The read reaches the canvas's queue through the main thread, which a wait for a cycle serves.
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(test::kPatience));
        // Ends with the first result or at the deadline, whichever comes first; a file that never
        // arrives gives an empty optional instead of a hang.
        while (!*loaded && std::chrono::steady_clock::now() < deadline)
            EXPECT_TRUE(rig->cycles(1));
        // The callback may come before the work the load queued is performed. These extra cycles
        // bring the canvas to the state load() leaves, so the two can be compared.
        act([] {});
        return *loaded;
    }

    std::shared_ptr<LineDrawObject> addLine(float y = 0)
    {
        // Only adds the line and runs no cycles, so tests call it from inside act(). The line
        // rises by 0.2 from left to right, starting at `y`.
        auto line = LineDrawObject::makeWithSourcePoint({ -0.5f, y, 0 }, { 0.5f, y + 0.2f, 0 });
        canvas().addDrawObject(line);
        return line;
    }

    // Segments made on the canvas's thread against its photo.
    RawDataSegment segmentOf(const std::function<std::shared_ptr<DrawObject>()>& make)
    {
        RawDataSegment segment;
        // value() expects that the object does write a segment; one that writes none is an error
        // in the test's setup.
        EXPECT_TRUE(rig->run([&] { segment = make()->createRawDataSegment().value(); }));
        return segment;
    }

    RawDataSegment lineSegment()
    {
        return segmentOf([] { return LineDrawObject::makeWithSourcePoint({ -0.5f, 0, 0 }, { 0.5f, 0.1f, 0 }); });
    }

    // The shell is told on the main thread, which a run of the rig serves before it returns, so a
    // save that returned has told it.
    bool shellTold() const
    {
        const auto calls = editor.editor->calls();
        return std::ranges::count(calls, "autosaveToFileManager") > 0;
    }

    // The order of these members matters. `path` is built from `home`, so `home` must come first,
    // and since members are destroyed in reverse, the rig goes before the editor and the temporary
    // home it works with.
    test::TempHome home;
    test::RegisteredEditor editor;
    std::unique_ptr<test::CanvasRig> rig;
    const fs::path path = home.path() / "Documents" / "project.qlf";
};

TEST_F(ProjectFileTest, SavedFileIsThePhotoThenNotesOnlyWhenWrittenThenTheObjects)
{
    // In the type lists 7 is the photo, 8 the notes, 1 a line and 6 a framed label. Empty notes
    // count as none: they must leave no segment of type 8.
    struct Case {
        const char* name;
        std::optional<std::string> notes;
        Types types;
    };
    const Case cases[] = {
        { "no notes", std::nullopt, { 7, 1, 6 } },
        { "empty notes", "", { 7, 1, 6 } },
        { "three letters", "abc", { 7, 8, 1, 6 } },
    };
    act([&] {
        addLine();
        canvas().addDrawObject(LabelWithFrameDrawObject::create({ -0.3f, 0.5f, 0 }, { 0.3f, 0.3f, 0 }));
    });
    // The scene is built once and saved three times to the same path, so just the notes differ
    // between the files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.editor->setNotes(c.notes);
        ASSERT_TRUE(save());
        const auto read = segmentsIn(path);
        EXPECT_TRUE(read.whole);
        EXPECT_EQ(typesOf(read.segments), c.types);
        if (c.notes && !c.notes->empty()) {
            // A count of 16, the byte-order mark and "abc" in UTF-32LE.
            const Bytes expected { 16, 0, 0, 0, 0xff, 0xfe, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0 };
            // Index 1 is the place of the notes, right behind the photo. The count covers the mark
            // and three letters at four bytes each, 4 + 12 = 16, and not its own four bytes.
            EXPECT_TRUE(std::ranges::equal(read.segments[1].data(), expected));
        }
    }
    EXPECT_TRUE(canvas().fileUpdated());
    EXPECT_TRUE(shellTold());
}

TEST_F(ProjectFileTest, ReadOnlyEditorLeavesTheFileAlone)
{
    // The old file holds an 8 by 8 photo and no objects, while the canvas has a 60 by 40 photo and
    // a line, so a save that did write would change the bytes.
    const Bytes old = fileOf({ RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(8, 8)) });
    writeBytes(path, old);
    act([&] { addLine(); });
    editor.editor->readOnly = true;
    // A read-only editor is no error: both the plain and the forced save report success and write
    // nothing.
    ASSERT_TRUE(save());
    bool forced = false;
    ASSERT_TRUE(rig->run([&] {
        forced = canvas()
                     .forceSaveFileWithImageSegment(RawDataSegment(segment_type::image, {}), path.string())
                     .has_value();
    }));
    EXPECT_TRUE(forced);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_FALSE(canvas().fileUpdated());
    EXPECT_FALSE(shellTold());
}

TEST_F(ProjectFileTest, ForcedSaveWritesTheGivenPhotoAndTellsNoOne)
{
    act([&] { addLine(); });
    const auto photo = RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(8, 4));
    // The target is not the canvas's current project path. A forced save there must leave the
    // canvas's own state alone, so the updated flag stays down and the shell hears nothing.
    const fs::path turned = home.path() / "Documents" / "turned.qlf";
    bool forced = false;
    ASSERT_TRUE(rig->run([&] { forced = canvas().forceSaveFileWithImageSegment(photo, turned.string()).has_value(); }));
    ASSERT_TRUE(forced);
    const auto read = segmentsIn(turned);
    EXPECT_EQ(typesOf(read.segments), (Types { 7, 1 }));
    // The canvas's own photo is 60 by 40, so equality with the given 8 by 4 segment shows which of
    // the two was written.
    EXPECT_EQ(read.segments.at(0), photo);
    EXPECT_FALSE(canvas().fileUpdated());
    EXPECT_FALSE(shellTold());
}

TEST_F(ProjectFileTest, ObjectsComeBackInDrawingOrderAtTheirPhotoPositionsOnAnotherCanvas)
{
    std::vector<Vector3f> saved;
    act([&] {
        // A turned photo also tests that the orientation is kept: after the load the stored pixels
        // are still 60 wide and still marked `right`.
        canvas().setDesktopImage(test::quadrantPhoto(60, 40, kit::ImageOrientation::right));
        // One picture at the back and one allowed in front enclose the other objects, so the
        // expected types begin and end with 0 and a change of drawing order shows.
        const auto back = ImageDrawObject::create({ -0.8f, 0.6f, 0 }, { -0.4f, 0.3f, 0 });
        back->insertImage(test::quadrantPhoto(8, 8));
        const auto front = ImageDrawObject::create({ 0.4f, -0.3f, 0 }, { 0.8f, -0.6f, 0 });
        front->insertImage(test::quadrantPhoto(8, 8));
        front->setCanBeInFront(true);
        const MainDrawCanvas::DrawObjects scene { back,
            LineDrawObject::makeWithSourcePoint({ -0.5f, 0.1f, 0 }, { 0.3f, 0.3f, 0 }),
            ArcDrawObject::makeWithOrigin({ 0.2f, -0.1f, 0 }, { 0.5f, -0.3f, 0 }, { 0.2f, -0.3f, 0 }),
            LabelWithFrameDrawObject::create({ -0.1f, 0.5f, 0 }, { 0.3f, 0.3f, 0 }), front };
        for (const auto& object : scene)
            canvas().addDrawObject(object);
    });
    const auto before = canvas().drawObjects();
    // Positions are kept in photo units because the second canvas has another size; raw positions
    // need not agree between the two.
    for (const auto& object : before)
        saved.push_back(photoPosition(object, canvas().normalizationSize()));
    ASSERT_TRUE(save());
    // Taken while the first rig is still there, because writing an object's segment needs its
    // canvas.
    const Types types = typesOf(before);
    ASSERT_EQ(types, (Types { 0, 1, 2, 6, 0 }));

    rig.reset(); // one canvas at a time: the objects read the registered one
    // The new canvas gets a path but no photo, so the photo checked at the end can only come from
    // the file.
    rig = std::make_unique<test::CanvasRig>(kit::Size { 480, 320 });
    act([&] { canvas().setCurrentOpenedProjectPath(path.string()); });
    EXPECT_EQ(load(), (ProjectFile::LoadResult { true, true, true }));
    const auto after = canvas().drawObjects();
    EXPECT_EQ(typesOf(after), types);
    // Sizes are asserted first, since the loop indexes both lists together.
    ASSERT_EQ(after.size(), saved.size());
    for (std::size_t index = 0; index < after.size(); ++index) {
        SCOPED_TRACE(index);
        const Vector3f at = photoPosition(after[index], canvas().normalizationSize());
        EXPECT_NEAR(at.x, saved[index].x, 1e-3);
        EXPECT_NEAR(at.y, saved[index].y, 1e-3);
    }
    const auto photo = canvas().currentDocumentImage();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), 60);
    EXPECT_EQ(photo->orientation(), kit::ImageOrientation::right);
}

TEST_F(ProjectFileTest, LoadingPassesOverDamagedSegmentsUntilTheFramingEnds)
{
    const auto photo = RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(60, 40));
    const auto line = lineSegment();
    const Bytes lineBytes = fileOf({ line });
    // The stated length 4 short of the payload: the line's own fields run out.
    const auto cutLine = fileOf({ RawDataSegment(line.type(), Bytes(line.data().begin(), line.data().end() - 4)) });
    // One type byte, then the length in four bytes, lowest first: 0x01c9c381. Only three payload
    // bytes follow, so the length points far past the end of the file and the line put behind it
    // cannot be found again.
    Bytes oversized { 1, 0x81, 0xc3, 0xc9, 0x01, 1, 2, 3 }; // 30,000,001
    // The payload opens with a complete nested segment: a type byte, four length bytes, then the
    // image. The offset of the floats is therefore 5 plus that length; length bytes 2c 01 00 mean
    // 300, so the floats start at 305. Three length bytes are enough for a picture this small.
    const auto picture = segmentOf([] {
        auto made = ImageDrawObject::create({ -0.5f, 0.5f, 0 }, { 0.5f, -0.5f, 0 });
        made->insertImage(test::quadrantPhoto(8, 8));
        return made;
    });
    // A picture's floats follow its nested image segment.
    const std::size_t pictureFloats = 5 + (picture.data()[1] | picture.data()[2] << 8 | picture.data()[3] << 16);
    const auto label = segmentOf([] {
        return LabelWithFrameDrawObject::create({ -0.3f, 0.5f, 0 }, { 0.3f, 0.3f, 0 });
    });

    // `result` tells by its last flag whether a photo was found, and its middle flag falls when
    // something was damaged. Unknown types such as 3, 5 or 150 are passed over without counting as
    // damage. A null `logged` means the case makes no demand on the log.
    struct Case {
        const char* name;
        Bytes bytes;
        ProjectFile::LoadResult result;
        Types objects;
        const char* logged;
    };
    // Damage inside a well-framed segment costs that segment alone, so the line behind it still
    // loads and two objects remain. Where the framing itself breaks, by an early end or a length
    // past the end, the walk stops and one line is left.
    const Case cases[] = {
        { "notes and objects only", fileOf({ notesSegment("stored"), line, line }), { true, true, false }, { 1, 1 },
            "fatal error on file! File is corrupted and no backup found );" },
        { "types 3 and 5 at top level",
            fileOf({ photo, RawDataSegment(3, { 1, 2 }), line, RawDataSegment(5, {}), line }), { true, true, true },
            { 1, 1 }, "WARNING! Load file case fell to default!" },
        { "type byte 150", append(append(fileOf({ photo }), { 150 }), lineBytes), { true, true, true }, { 1 },
            "WARNING! Unknow segment!" },
        { "object cut short in the middle", append(append(fileOf({ photo, line }), cutLine), lineBytes),
            { true, false, true }, { 1, 1 }, "damaged object passed over" },
        { "damaged notes between objects", fileOf({ photo, line, RawDataSegment(8, { 0xff }), line }),
            { true, false, true }, { 1, 1 }, "damaged notes passed over" },
        { "damaged photo before a readable one", fileOf({ RawDataSegment(7, { 1, 2, 3 }), photo, line }),
            { true, false, true }, { 1 }, nullptr },
        { "file ending inside an object",
            append(fileOf({ photo, line }), Bytes(lineBytes.begin(), lineBytes.end() - 3)), { true, false, true },
            { 1 }, nullptr },
        { "length over the limit", append(append(fileOf({ photo, line }), oversized), lineBytes), { true, false, true },
            { 1 }, nullptr },
        { "NaN in a picture", fileOf({ photo, line, withNaNAt(picture, pictureFloats), line }), { true, false, true },
            { 1, 1 }, "damaged object passed over" },
        { "NaN in a line", fileOf({ photo, line, withNaNAt(line, 0), line }), { true, false, true }, { 1, 1 },
            "damaged object passed over" },
        { "NaN in a framed label", fileOf({ photo, line, withNaNAt(label, 0), line }), { true, false, true }, { 1, 1 },
            "damaged object passed over" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        // Indexed by `background`: 0 is the frame after the plain load, 1 the one after the
        // background load.
        std::array<std::vector<std::uint8_t>, 2> shown;
        for (const bool background : { false, true }) {
            SCOPED_TRACE(background ? "read in the background" : "read on the canvas's thread");
            // A line left over from before would add a further type 1 to the list, so this also
            // checks that loading clears the scene.
            act([&] { addLine(); });
            test::LogCapture log;
            EXPECT_EQ(background ? loadInBackground() : load(), c.result);
            EXPECT_EQ(typesOf(canvas().drawObjects()), c.objects);
            if (c.logged) {
                EXPECT_TRUE(log.contains(c.logged));
            }
            const auto photo = canvas().currentDocumentImage();
            // With a readable photo in the file the canvas must show that one, 60 pixels wide;
            // without one it must show the error picture.
            EXPECT_TRUE(c.result.photo ? photo && photo->pixelWidth() == 60 : samePixels(photo, errorPicture()));
            ASSERT_TRUE(rig->frame());
            shown[background] = rig->lastFrame().pixels;
        }
        // Two empty frames would compare equal, so the first must hold pixels for the comparison
        // to mean anything.
        EXPECT_FALSE(shown[0].empty());
        EXPECT_TRUE(shown[0] == shown[1])
            << "a project read in the background looks as one read on the canvas's thread";
    }
}

TEST_F(ProjectFileTest, ReaderGoesOnBehindAnOversizedSegmentThatLiesInsideTheFile)
{
    const auto photo = RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(8, 8));
    const auto line = lineSegment();
    // One more than the reader's limit. The length bytes written below spell out the same number,
    // so a change of the limit has to be made in both places.
    constexpr std::uint32_t oversized = RawDataSegment::kMaxFileLength + 1;
    Bytes bytes = fileOf({ photo });
    bytes.insert(bytes.end(), { 1, 0x81, 0xc3, 0xc9, 0x01 }); // 30,000,001
    // The zero bytes really fill the stated length, so the reader can step over them and land on
    // the line. That is the difference from an oversized length that runs past the end of the
    // file.
    bytes.resize(bytes.size() + oversized);
    bytes = append(bytes, fileOf({ line }));
    std::stringstream stream(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::binary);

    const auto read = ProjectFileReader::readSegments(stream);
    // The skipped segment makes the file not whole, even though the segments on both sides of it
    // were read.
    EXPECT_FALSE(read.whole);
    EXPECT_EQ(typesOf(read.segments), (Types { 7, 1 }));
    EXPECT_EQ(read.segments.back(), line);
}

TEST_F(ProjectFileTest, ReloadLeavesNoObjectOfTheLoadBefore)
{
    const auto picture = segmentOf([] {
        auto made = ImageDrawObject::create({ -0.5f, 0.5f, 0 }, { 0.5f, -0.5f, 0 });
        made->insertImage(test::quadrantPhoto(8, 8));
        return made;
    });
    writeBytes(path, fileOf({ RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(8, 8)), picture }));
    // The first load's picture is in the scene, its raise still queued, when the second load comes.
    for (const int cycles : { 2, 4 }) {
        // Calls loadFile() directly because load() would run four cycles. The first round runs
        // two, which leaves the raise waiting; the second runs four to let things finish. A
        // leftover from the first load would make two objects instead of one.
        ASSERT_TRUE(rig->run([&] { (void)canvas().loadFile(); }));
        ASSERT_TRUE(rig->cycles(cycles));
    }
    EXPECT_EQ(canvas().drawObjects().size(), 1u);
}

TEST_F(ProjectFileTest, ObjectsReadTheirPointsAgainstThePhotoOfTheFile)
{
    const auto photo = RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(60, 40));
    Vector3f stored;
    const auto line = segmentOf([&] {
        auto made = LineDrawObject::makeWithSourcePoint({ -0.6f, 0.2f, 0 }, { 0.2f, 0.4f, 0 });
        // Measured against the fixture's 60 by 40 photo, the same size as the one put into the
        // file.
        stored = photoPosition(made, canvas().normalizationSize());
        return made;
    });
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // In neither case is the file's photo known when the line is read: it comes later or not at
    // all. The line must still land on the stored photo position.
    const Case cases[] = {
        { "photo behind the objects", fileOf({ line, photo }) },
        { "no photo: the error picture", fileOf({ line }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        // Gives the canvas a photo of quite different proportions before the load. Points read
        // against this one instead of the picture shown after the load would come out elsewhere.
        act([&] { canvas().setDesktopImage(test::quadrantPhoto(10, 100)); });
        load();
        const auto objects = canvas().drawObjects();
        ASSERT_EQ(objects.size(), 1u);
        const Vector3f at = photoPosition(objects[0], canvas().normalizationSize());
        EXPECT_NEAR(at.x, stored.x, 1e-4);
        EXPECT_NEAR(at.y, stored.y, 1e-4);
    }
}

TEST_F(ProjectFileTest, MissingFileEmptiesTheSceneAndShowsTheErrorPicture)
{
    // Something must be in the scene, or finding it empty after the load would prove nothing.
    act([&] { addLine(); });
    test::LogCapture log;
    EXPECT_EQ(load(), ProjectFile::LoadResult {});
    EXPECT_TRUE(log.contains("could not find/open file!"));
    EXPECT_TRUE(canvas().drawObjects().empty());
    EXPECT_TRUE(samePixels(canvas().currentDocumentImage(), errorPicture()));

    // The picture is what the canvas shows: its red fills much of the view.
    ASSERT_TRUE(rig->frame());
    const auto frame = rig->lastFrame();
    // Looks at every second pixel in both directions, one in four. More than 500 red samples thus
    // stand for about 2,000 pixels of the frame.
    int red = 0;
    for (int y = 0; y < frame.height; y += 2)
        for (int x = 0; x < frame.width; x += 2) {
            const auto pixel = frame.pixel(x, y);
            // The comparison counts as 1 or 0. It asks for strong red with little green and blue,
            // so white or grey pixels do not count.
            red += pixel[0] > 180 && pixel[1] < 80 && pixel[2] < 80;
        }
    EXPECT_GT(red, 500);
}

TEST_F(ProjectFileTest, FileManagersNoteReplacesTheStoredOne)
{
    writeBytes(path,
        fileOf({ RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(8, 8)), notesSegment("stored") }));
    // The missing note is a case of its own: it too replaces the stored text, so the editor ends
    // with no notes and not with "stored".
    const std::optional<std::string> notes[] = { "from the file manager", std::nullopt };
    for (const auto& note : notes) {
        SCOPED_TRACE(note.value_or("null"));
        editor.editor->setFileManagerNote(note);
        // A value found in neither the file nor the file manager, so a load that left the notes
        // alone would be noticed.
        editor.editor->setNotes("before");
        // Counted after the setup, so the difference covers the load alone. The editor is set
        // twice per load, and what it holds at the end is the file manager's note.
        const auto calls = std::ranges::count(editor.editor->calls(), "setNotesText");
        load();
        EXPECT_EQ(editor.editor->getNotesText(), note);
        EXPECT_EQ(std::ranges::count(editor.editor->calls(), "setNotesText"), calls + 2);
    }
}

TEST_F(ProjectFileTest, NotesOfAFileAreTheFirstNotesSegment)
{
    const auto photo = RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(8, 8));
    struct Case {
        const char* name;
        std::optional<Bytes> bytes;
        std::optional<std::string> notes;
    };
    // The first readable notes win: later ones are ignored, and a damaged notes segment is passed
    // over in favour of the next.
    const Case cases[] = {
        { "two notes segments", fileOf({ photo, notesSegment("first"), lineSegment(), notesSegment("second") }),
            "first" },
        { "no notes", fileOf({ photo, lineSegment() }), std::nullopt },
        { "missing file", std::nullopt, std::nullopt },
        { "damaged before the notes", append(fileOf({ photo }), { 1, 0x81, 0xc3, 0xc9, 0x01 }), std::nullopt },
        { "damaged notes first", fileOf({ photo, RawDataSegment(8, { 0xff }), notesSegment("second") }), "second" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the file of the case before; without this the missing-file case would read
        // that one. Removing a path that does not exist is no error.
        fs::remove(path);
        if (c.bytes)
            writeBytes(path, *c.bytes);
        // Called on the class with just a path, so the notes are found without loading the project
        // into a canvas.
        EXPECT_EQ(MainDrawCanvas::extractNotesFromFile(path.string()), c.notes);
    }
}

TEST_F(ProjectFileTest, InterruptedSaveKeepsTheOldFile)
{
    const Bytes old
        = fileOf({ RawDataSystem::createRawDataSegmentWithImage(test::quadrantPhoto(60, 40)), lineSegment() });
    // The new scene must need clearly more room than the old file with its single line. Nineteen
    // further lines take 19 × 5 = 95 bytes in type and length bytes alone, which is over the 64
    // bytes the disk-full case leaves spare.
    act([&] {
        for (int i = 0; i < 20; ++i)
            addLine(-0.5f + 0.05f * float(i));
    });
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    const Case cases[] = {
        { "disk full",
            [&] {
                // The old file is written before the limit starts. The limit ends with this
                // function, so the checks and the cases after it can use files freely again.
                writeBytes(path, old);
                const test::FileSizeLimit full(old.size() + 64);
                const auto saved = save();
                ASSERT_FALSE(saved);
            } },
        { "folder in the file's place",
            [&] {
                fs::remove(path);
                // The child folder shows that the failed save neither removed nor emptied what
                // stood at the path.
                fs::create_directories(path / "inside");
                ASSERT_FALSE(save());
                EXPECT_TRUE(fs::is_directory(path / "inside"));
                // Puts the old file back so that the checks shared by both cases, and the load at
                // the end, find it in place.
                fs::remove_all(path);
                writeBytes(path, old);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        EXPECT_EQ(readBytes(path), old);
        EXPECT_FALSE(canvas().fileUpdated());
        EXPECT_FALSE(shellTold());
    }
    // The file left behind still loads as a whole project, and its one line takes the place of the
    // twenty that could not be saved.
    EXPECT_EQ(load(), (ProjectFile::LoadResult { true, true, true }));
    EXPECT_EQ(typesOf(canvas().drawObjects()), (Types { 1 }));
}

} // namespace
