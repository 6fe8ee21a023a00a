/*
 * Saves the open project by putting the photo bytes read at session start, followed by freshly
 * taken notes and objects, in place of the old file. A background request goes through the canvas
 * to the draw thread, where the segments are taken, and from there to the serial queue, which
 * writes them. An inline request waits for that queue and then does both steps on its own thread.
 * The status under the mutex tells each step whether the save still stands, and writeSegments ends
 * in finishSave, which makes the session ready again or starts the repeat asked for meanwhile.
 */
#include "app/canvas/AutosaveSession.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/ProjectFile.h"
#include "app/canvas/ProjectFileReader.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <fstream>

namespace {

// The leading run of photo segments of the file, as stored; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> photoHeader(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    const auto length = ProjectFileReader::leadingPhotoLength(file);
    if (!length)
        return std::nullopt;
    // The length scan may leave the stream in a failed state at the end of the file, and a failed
    // stream would ignore the seek.
    file.clear();
    file.seekg(0);
    std::vector<std::uint8_t> bytes(*length);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read counts as unreadable: a cut header would be written back in place of the photos
    // by the next save.
    if (file.gcount() != static_cast<std::streamsize>(bytes.size()))
        return std::nullopt;
    return bytes;
}

} // namespace

AutosaveSession::AutosaveSession(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

AutosaveSession::~AutosaveSession()
{
    endAutosave();
}

void AutosaveSession::startAutosaveSession()
{
    const std::string path = canvas.currentOpenedProjectPath();
    if (autosaveStatus() != kIdle) {
        kit::logDebug("[startAutosaveSession] autosave already in progress!");
        return;
    }
    if (path.empty()) {
        kit::logDebug("[startAutosaveSession] autosave source file missing!");
        return;
    }
    // Read before the lock is taken, so threads asking for the status do not wait for the disk;
    // the status is therefore checked again under the lock.
    auto bytes = photoHeader(path);
    if (!bytes) {
        kit::logDebug("Raw file pointer NULL!!! the project file cannot be read: " + path);
        return;
    }
    std::lock_guard lock(mutex);
    if (status != kIdle)
        return;
    if (!queue)
        queue = std::make_unique<kit::SerialQueue>("autosave");
    sourcePath = path;
    header = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    status = kReady;
}

void AutosaveSession::startWithFirstSave(ProjectFile::Save save)
{
    std::lock_guard lock(mutex);
    KIT_ASSERT(status == kIdle);
    if (!queue)
        queue = std::make_unique<kit::SerialQueue>("autosave");
    // Set before the dispatch, so a request that arrives before the queue reaches the block is
    // noted in pending instead of being refused as idle.
    status = kSaving;
    queue->dispatch([this, save = std::move(save)] { writeFirstSave(save); });
}

void AutosaveSession::writeFirstSave(const ProjectFile::Save& save)
{
    if (auto written = canvas.projectFile().writeSave(save); !written)
        kit::logWarning("new project not saved: " + written.error().message);
    bool again = false;
    {
        std::lock_guard lock(mutex);
        // startAutosaveSession turns down any status but idle, so the saving status has to go
        // first. The noted request is replayed after the start; if the file could not be opened,
        // the replay finds idle and only logs.
        status = kIdle;
        again = std::exchange(pending, false);
    }
    startAutosaveSession();
    if (again)
        performAutosaveShouldBeInBackground(true);
}

void AutosaveSession::performAutosaveShouldBeInBackground(bool background)
{
    if (!background) {
        (void)saveNow();
        return;
    }
    std::int32_t found = kIdle;
    {
        // Reading and changing the status in one locked step lets just one of two simultaneous
        // requests go from ready to saving; the other sees saving and sets pending.
        std::lock_guard lock(mutex);
        found = status;
        if (found == kSaving)
            pending = true;
        else if (found == kReady)
            status = kSaving;
    }
    if (found == kReady) {
        pushFragment();
        kit::logDebug("autosaved!!!");
    } else if (found == kSaving) {
        kit::logDebug("[performAutosaveShouldBeInBackground] autosave follows the running one");
    } else {
        refuse(found);
    }
}

kit::Expected<void> AutosaveSession::saveNow()
{
    waitForRunningSave();
    std::int32_t found = kIdle;
    {
        std::lock_guard lock(mutex);
        found = status;
        // No save runs now: a saving status is a background save whose fragment has not run yet,
        // which this one takes over.
        if (found == kReady || found == kSaving) {
            status = kSaving;
            // Requests noted so far are covered, because this save takes the scene after them. A
            // fragment left on the draw thread does nothing once this save has set the status back
            // to ready.
            pending = false;
        }
    }
    // An idle session is only opened here: this call writes nothing, and the logged status is the
    // one after the attempt, 1 when the file could be read.
    if (found == kIdle) {
        startAutosaveSession();
        refuse(autosaveStatus());
        return {};
    }
    auto saved = autosaveBlockWithDrawObjects(canvas.drawObjects());
    kit::logDebug("autosaved!!!");
    return saved;
}

// Hands the canvas a shared pointer with no owner, use count 0, so letting go of it never deletes
// the session.
void AutosaveSession::pushFragment()
{
    // The session lives as long as the canvas whose queue holds the item.
    const std::shared_ptr<AutosaveSession> target(std::shared_ptr<AutosaveSession>(), this);
    canvas.pushTargetSelectorPairToMainDrawThread<&AutosaveSession::autosaveGLThreadFragment>(target);
}

void AutosaveSession::autosaveGLThreadFragment()
{
    if (autosaveStatus() != kSaving)
        return; // ended, or taken over by an inline save
    auto segments = ProjectFile::objectSegments(canvas.drawObjects());
    auto notes = ProjectFile::notesText();
    // The segments are taken without the lock, so the session may have ended meanwhile; the second
    // status check catches that.
    std::lock_guard lock(mutex);
    if (status != kSaving)
        return;
    // Dispatched under the lock, so `endAutosave` either sees it in the queue or stops it.
    queue->dispatch(
        [this, notes = std::move(notes), segments = std::move(segments)] { writeInBackground(notes, segments); });
}

void AutosaveSession::writeInBackground(
    const std::optional<std::string>& notes, const std::vector<RawDataSegment>& segments)
{
    // An item dispatched between the wait and the lock in endAutosave finds the status idle and
    // stops here. In a read-only session the return skips finishSave, which is why the status
    // stays at 2.
    if (autosaveStatus() != kSaving || ProjectFile::readonly())
        return;
    (void)writeSegments(notes, segments);
}

kit::Expected<void> AutosaveSession::autosaveBlockWithDrawObjects(const DrawObjects& objects)
{
    if (ProjectFile::readonly())
        return {}; // the session saves no more
    return writeSegments(ProjectFile::notesText(), ProjectFile::objectSegments(objects));
}

kit::Expected<void> AutosaveSession::writeSegments(
    const std::optional<std::string>& notes, const std::vector<RawDataSegment>& segments)
{
    kit::ByteWriter notesAndObjects;
    ProjectFile::writeNotesAndObjects(notesAndObjects, notes, segments);
    std::string path;
    std::shared_ptr<const std::vector<std::uint8_t>> photos;
    {
        // The save keeps its own reference to the photo bytes, so endAutosave can swap the header
        // without freeing what is being written.
        std::lock_guard lock(mutex);
        path = sourcePath;
        photos = header;
    }
    ProjectFile& file = canvas.projectFile();
    if (file.sceneMatchesFile(path)) {
        kit::logDebug("autosave: nothing changed, the project file is left as it is");
        // A skipped write must leave the saving status too, or later requests would only set
        // pending.
        finishSave();
        return {};
    }
    auto written = file.replaceProjectFile(path, *photos, notesAndObjects.bytes());
    if (written) {
        canvas.setFileUpdated(true);
        ProjectFile::tellShellFileWritten();
    } else {
        kit::logWarning("--autosave result: the project file was not replaced: " + written.error().message);
    }
    // Reached after a failure as well, so the session accepts the next request while the caller
    // still gets the error.
    finishSave();
    return written;
}

void AutosaveSession::finishSave()
{
    bool again = false;
    {
        std::lock_guard lock(mutex);
        // endAutosave has already set idle; going on would make a closed session ready again.
        if (status != kSaving)
            return;
        // With a request pending the status stays at saving, so three requests during one write
        // set the flag once and cause one push.
        again = std::exchange(pending, false);
        if (!again)
            status = kReady;
    }
    if (again)
        pushFragment();
}

// Sends an empty block through the serial queue, which returns only after everything dispatched
// earlier has run. The mutex is released first because those blocks need it to finish. On the
// queue itself there is no wait, since it would be for its own current block.
void AutosaveSession::waitForRunningSave()
{
    kit::SerialQueue* running = nullptr;
    {
        std::lock_guard lock(mutex);
        running = queue.get();
    }
    if (running && !running->isCurrent())
        running->dispatchSync([] {});
}

void AutosaveSession::endAutosave()
{
    waitForRunningSave();
    std::lock_guard lock(mutex);
    status = kIdle;
    pending = false;
    sourcePath.clear();
    // An empty vector instead of null keeps the dereference in autosaveFileHeaderLenght valid; it
    // then gives 0.
    header = std::make_shared<const std::vector<std::uint8_t>>();
}

void AutosaveSession::saveFileWithCallback(std::function<void()> callback)
{
    if (auto saved = saveNow(); !saved) {
        kit::dispatchMain(
            [error = saved.error()] { StaticDataContainer::shared().editingScreen()->projectSaveFailed(error); });
        return;
    }
    endAutosave();
    // The cycle running this save would otherwise draw and present one more frame of an unchanged
    // scene while the screen closes.
    canvas.holdFramesForClose();
    // A project this session never wrote keeps its picture: only a written one needs a new thumbnail.
    if (!canvas.fileUpdated()) {
        if (callback)
            callback();
        return;
    }
    // The block takes a copy of callback, so the original can still be called below when no
    // thumbnail is started.
    auto completion = [this, callback](const kit::Image& thumbnail) {
        setThumbCallbackImageHolder(thumbnail);
        if (callback)
            callback();
    };
    if (!canvas.performBlockForThumbnailCreation(std::move(completion)) && callback)
        callback();
}

void AutosaveSession::refuse(std::int32_t found) const
{
    kit::logDebug(
        "[performAutosaveShouldBeInBackground] autosave not ready to perform. Status: " + std::to_string(found));
}

// Takes the non-recursive mutex, so it must not be called where that is already held.
std::int32_t AutosaveSession::autosaveStatus() const
{
    std::lock_guard lock(mutex);
    return status;
}

std::uint64_t AutosaveSession::autosaveFileHeaderLenght() const
{
    std::lock_guard lock(mutex);
    return header->size();
}

std::optional<kit::Image> AutosaveSession::thumbCallbackImageHolder() const
{
    std::lock_guard lock(mutex);
    return thumbHolder;
}

void AutosaveSession::setThumbCallbackImageHolder(std::optional<kit::Image> image)
{
    std::lock_guard lock(mutex);
    thumbHolder = std::move(image);
}
