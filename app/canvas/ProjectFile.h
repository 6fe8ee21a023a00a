#pragma once

#include "app/canvas/CanvasPhoto.h"
#include "app/model/RawDataSegment.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/Error.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class DrawObject;
class LabelDrawObject;
class MainDrawCanvas;

// Errors of writing a project file, domain "canvas.projectFile"; disk failures keep the domain of
// the file layer.
inline constexpr const char* kProjectFileErrorDomain = "canvas.projectFile";

// The canvas's project file: one photo segment (type 7), the notes (type 8, only when the editing
// screen has a text that is not empty), then one segment per drawing object in drawing order.
// Objects store their points in photo units, so a file reads the same on a canvas of any size.
//
// Writing builds the whole file in memory and replaces the old one atomically: a crash or a full
// disk leaves the old file, the failure goes back to the caller, the shell is not told and
// `fileUpdated` stays as it was. A read-only editor writes nothing. Atomic replacement is also why
// no failsafe copy of a project is kept: there is never a half-written project to recover from.
//
// Loading treats the file as outside input and recovers what it can: a damaged segment (notes, an
// object, a photo) is passed over and the read goes on behind it; only damage to the file's framing
// ends the read (`ProjectFileReader`). The photo, or the picture "err.png" when the file has none,
// is set before any object is made, so every object reads its points against a fitted photo.
//
// A file read only in part still holds what could not be read, so the first write over it first
// keeps its original bytes aside, beside it (`keptOriginalPath`); when they cannot be kept, nothing
// is written. The unit also knows whether the scene may differ from the file it was read from (or
// wholly written to): every road that can change the scene or the notes says so
// (`noteSceneChanged`), and until one has, a save leaves the file, its date and its catalogue entry
// alone. The mark is kept until the next load, so that no later change can slip past it.
//
// Thread: `saveFile`, `loadFile` and `loadRead` on the draw thread (a load also on a paused canvas's background
// thread), `loadReadScene` on an off-screen render's own thread. A save reads the editing screen's notes and
// read-only flag where it runs, which the screen keeps for any thread; what the editing screen and the
// shell are told is posted to the main thread. The path and the flag may be read from any thread.
// `readProject` and `extractNotesFromFile`: any thread.
class ProjectFile final {
public:
    using DrawObjects = std::vector<std::shared_ptr<DrawObject>>;

    // What a load found.
    struct LoadResult {
        bool opened = false; // the file could be opened
        bool whole = false; // every segment was read; false when damage was passed over or ended the read
        bool photo = false; // a photo was read; otherwise the error picture stands in
        bool operator==(const LoadResult&) const = default;
    };

    // A project file read, and its photo decoded, before any of it reaches a canvas: the reading and
    // the decoding need no canvas, so an opening does them on a worker while the draw thread makes
    // its context, and hands the result to `loadRead`.
    struct ReadProject {
        std::string path;
        LoadResult found; // `photo` says whether `photo` below holds one
        std::optional<CanvasPhoto> photo;
        std::vector<RawDataSegment> segments; // file order; the photo segments' payloads are in `photo`
        // The texts of the readable notes segments, in file order; a text that does not decode is none.
        std::vector<std::optional<std::string>> notes;
    };

    explicit ProjectFile(MainDrawCanvas& canvas);
    ProjectFile(const ProjectFile&) = delete;
    ProjectFile& operator=(const ProjectFile&) = delete;

    // The project file the canvas works on; the shell sets it before it asks for a load or a save.
    std::string currentOpenedProjectPath() const;
    void setCurrentOpenedProjectPath(std::string path);
    // Whether the project file was written since the canvas was made.
    bool fileUpdated() const { return updated.load(); }
    void setFileUpdated(bool value) { updated.store(value); }

    // A whole save, taken where the scene is consistent (the draw thread) and written anywhere: a
    // new project's first save leaves the draw thread to wait for the disk elsewhere.
    struct Save {
        std::optional<CanvasPhoto> photo; // a held picture is encoded only as the save is written
        std::string path;
        std::vector<std::uint8_t> notesAndObjects; // the segments after the photo's, serialized
        std::uint64_t sceneChanges = 0; // the changes noted when it was taken
    };

    // The whole project to `currentOpenedProjectPath`; then the shell's `autosaveToFileManager`
    // and `fileUpdated`.
    [[nodiscard]] kit::Expected<void> saveFile();
    // The same in two steps: the project as it is now (the draw thread), and its writing with what
    // follows (any thread). A read-only editor writes nothing.
    Save takeSave() const;
    [[nodiscard]] kit::Expected<void> writeSave(const Save& save);
    // The same order to `path` with `photo` in place of the canvas photo's segment; neither the
    // shell nor `fileUpdated` hears of it.
    [[nodiscard]] kit::Expected<void> forceSaveFileWithImageSegment(
        const RawDataSegment& photo, const std::string& path);
    // Replaces photo, notes and scene with those of `currentOpenedProjectPath`. The scene is
    // emptied first, also when the file then cannot be read. Objects reach the scene through the
    // draw thread's queue, so it is complete two cycles later; the notes reach the editing screen as
    // a message posted to the main thread.
    LoadResult loadFile();
    // Any thread: the file at `path` read, its photo decoded for a texture whose sides are capped
    // at `textureSideLimit`.
    static ReadProject readProject(const std::string& path, int textureSideLimit);
    // What `loadFile` does with the file once read: the same replacement from `read`.
    LoadResult loadRead(ReadProject read);
    // The same replacement without the notes, for a canvas that no editing screen shows (an off-screen
    // render's): the editing screen and the shell hear nothing of it.
    LoadResult loadReadScene(ReadProject read);
    // The text of the file's first notes segment; none when the file cannot be opened or holds none.
    static std::optional<std::string> extractNotesFromFile(const std::string& path);

    // Whether the scene and notes are still those of the file at `path` as it was read or written:
    // no road that changes them has run since.
    bool sceneMatchesFile(const std::string& path) const;
    // Any thread: the scene or the notes may have changed.
    void noteSceneChanged();
    // Replaces the file at `path` by `photos` (photo segments as stored) followed by `notesAndObjects`,
    // after keeping the original of a file read only in part.
    [[nodiscard]] kit::Expected<void> replaceProjectFile(
        const std::string& path, std::span<const std::uint8_t> photos, std::span<const std::uint8_t> notesAndObjects);
    // Where the original of a project read only in part is kept: in its folder, under its name with a
    // leading dot and ".original" appended. The catalogue lists no name that begins with a dot.
    static std::string keptOriginalPath(const std::string& projectPath);

    // The pieces the autosave shares.
    // The editing screen's notes text and read-only flag as they are now (any thread).
    static std::optional<std::string> notesText();
    static bool readonly();
    // Each object's segment as it is now, in the given order; objects giving none are skipped.
    static std::vector<RawDataSegment> objectSegments(const DrawObjects& objects);
    // Appends the notes segment (for a text that is not empty) and the object segments.
    static void writeNotesAndObjects(
        kit::ByteWriter& file, const std::optional<std::string>& notes, std::span<const RawDataSegment> objects);
    // The shell's `autosaveToFileManager`, posted to the main thread.
    static void tellShellFileWritten();

    // The picture "err.png" as the canvas's photo, for a project that cannot be read.
    void showErrorPicture();

private:
    [[nodiscard]] kit::Expected<void> writeWholeFile(
        const RawDataSegment& photo, const std::string& path, std::span<const std::uint8_t> notesAndObjects);
    // The notes and the objects as they are now, serialized.
    std::vector<std::uint8_t> notesAndObjectsNow() const;
    // Before the first write over a file read only in part, its bytes go to `keptOriginalPath`.
    [[nodiscard]] kit::Expected<void> keepOriginalOfPartlyReadFile(const std::string& path);
    using Labels = std::vector<std::shared_ptr<LabelDrawObject>>;
    // Adds the object a segment stores to the scene, and its label to `labels`; false for a damaged
    // segment.
    bool addObjectFromSegment(const RawDataSegment& segment, Labels& labels);
    // Posted to the main thread: each stored notes text, then at once the file manager's note for the
    // file, which wins.
    static void applyNotes(std::vector<std::optional<std::string>> stored);

    MainDrawCanvas& canvas;
    std::atomic<bool> updated { false };
    mutable std::mutex mutex; // guards the fields below it
    std::string path;
    std::string matchedPath; // the file the scene was read from or written to, until a change
    // The changes noted so far: a save written after a later change does not match the scene.
    std::uint64_t sceneChanges = 0;
    std::string partlyReadPath; // the file last read only in part, until its original is kept
};
