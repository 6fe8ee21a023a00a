#pragma once

#include "app/canvas/ProjectFile.h"
#include "app/model/RawDataSegment.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DrawObject;
class MainDrawCanvas;

// The autosave of the open project: every finished change reaches the project file without the
// photo being encoded again, and Done's closing save writes the project, makes its thumbnail and
// hands control back to the shell.
//
// A session starts on the canvas's project file and keeps the file's leading run of photo segments
// (the header, `autosaveFileHeaderLenght` bytes) in memory. Each save writes header, notes and
// objects as one atomic replacement of the project file, so there is never a moment without a
// project file and no working copy shared between projects. A save while no road has changed the
// scene or the notes since the file was read writes nothing (`ProjectFile::sceneMatchesFile`): a
// project that was not changed keeps its bytes and its date, also through Done. Only after a save that wrote does
// the shell hear `autosaveToFileManager` and the canvas's `fileUpdated` become true; a failed save
// leaves the old file and the session ready for the next request.
//
// Status: 0 idle, 1 ready, 2 saving. Requests that arrive while a save runs are coalesced: exactly one
// more save runs after it, with the scene as it is then. A request while idle, or in a read-only
// editor's session (which stays at 2 after its first request), is refused with a log line.
//
// Thread: requests from any thread. A background save takes the objects' segments on the draw
// thread (`autosaveGLThreadFragment`, each object in one consistent state) and writes them on the
// serial queue "autosave". The inline save and the closing save run on the draw thread and first
// wait for a running save. What the shell and the editing screen are told is posted to the main thread.
class AutosaveSession final {
public:
    using DrawObjects = std::vector<std::shared_ptr<DrawObject>>;
    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kReady = 1;
    static constexpr std::int32_t kSaving = 2;

    explicit AutosaveSession(MainDrawCanvas& canvas);
    // Ends the session, waiting for a running save.
    ~AutosaveSession();
    AutosaveSession(const AutosaveSession&) = delete;
    AutosaveSession& operator=(const AutosaveSession&) = delete;

    // Opens a session on the canvas's project file; a session that cannot read it stays idle.
    void startAutosaveSession();
    // Draw thread: a new project's first save, `save`, is written on the queue (the draw thread
    // does not wait for the disk), and the session then opens on the written file. Until then the
    // session counts as saving, so every request waits for the first save and comes after it. A
    // first save that fails is logged, and the session stays idle as on a file it cannot read.
    void startWithFirstSave(ProjectFile::Save save);
    // True queues a background save; false saves now on the calling thread (the draw thread).
    void performAutosaveShouldBeInBackground(bool background);
    // The draw-thread step of a background save.
    void autosaveGLThreadFragment();
    // The writing step for an inline save of `objects` (status 2).
    [[nodiscard]] kit::Expected<void> autosaveBlockWithDrawObjects(const DrawObjects& objects);
    // Closes the session after a running save: status 0, header dropped.
    void endAutosave();
    // The closing save (draw thread): saves, ends the session, holds the canvas's frames but the
    // thumbnail's (`MainDrawCanvas::holdFramesForClose`), makes the thumbnail and then calls
    // `callback` (when given) on the draw thread; with a thumbnail already in progress the callback
    // runs at once. A save that fails calls nothing and ends nothing: the editing screen hears
    // `projectSaveFailed` on the main thread, and a later closing save saves again.
    void saveFileWithCallback(std::function<void()> callback);

    std::int32_t autosaveStatus() const;
    std::uint64_t autosaveFileHeaderLenght() const;
    // The thumbnail of the last closing save.
    std::optional<kit::Image> thumbCallbackImageHolder() const;
    void setThumbCallbackImageHolder(std::optional<kit::Image> image);

private:
    // An inline save after any running one; an error only when the file could not be written.
    [[nodiscard]] kit::Expected<void> saveNow();
    // The queue's step of a new project's first save.
    void writeFirstSave(const ProjectFile::Save& save);
    // The queue's step of a background save.
    void writeInBackground(const std::optional<std::string>& notes, const std::vector<RawDataSegment>& segments);
    [[nodiscard]] kit::Expected<void> writeSegments(
        const std::optional<std::string>& notes, const std::vector<RawDataSegment>& segments);
    // Back to ready, or one more background save for requests that came meanwhile.
    void finishSave();
    void pushFragment();
    void refuse(std::int32_t found) const;
    // Returns once no save runs on the queue (none was ever made: at once).
    void waitForRunningSave();

    MainDrawCanvas& canvas;
    mutable std::mutex mutex; // guards the fields below it
    std::int32_t status = kIdle;
    bool pending = false; // a request came while saving
    std::string sourcePath;
    // Shared with the save that writes it, so a save copies no photo bytes under the lock.
    std::shared_ptr<const std::vector<std::uint8_t>> header = std::make_shared<const std::vector<std::uint8_t>>();
    std::optional<kit::Image> thumbHolder;
    // Made by the first session start and kept; last, so its destructor runs what was dispatched
    // while the fields still exist. Set once, under the lock.
    std::unique_ptr<kit::SerialQueue> queue;
};
