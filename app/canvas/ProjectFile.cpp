/*
 * Moves a canvas's scene to and from its project file. A save takes photo, notes and objects as
 * they are, serializes them in memory and replaces the file in one step. A load reads and decodes
 * the file without touching the canvas, then empties the scene and rebuilds it, photo first. Marks
 * kept under the mutex join the two directions: a load records which file the scene matches and
 * whether it was read whole, a noted change voids the match, and a write consults and updates the
 * marks.
 */
#include "app/canvas/ProjectFile.h"

#include "app/canvas/CanvasPhoto.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/DrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LabelledObject.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ImageHelpers.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

#include <fstream>

namespace {

// The photo a file's segments give: that of the last readable photo segment (which may hold none),
// tagged with its stored orientation, and whether a damaged photo segment was passed over. The
// photo segments' payloads move into the photo.
struct PhotoFound {
    std::optional<CanvasPhoto> photo;
    bool damaged = false;
};

PhotoFound photoOf(std::vector<RawDataSegment>& segments, int textureSideLimit)
{
    PhotoFound found;
    for (auto& segment : segments) {
        if (segment.type() != segment_type::image)
            continue;
        // The moved-from segment stays in the list, and `readNotes` and `loadReadScene` ask it for
        // its type again, so the move has to leave the type readable.
        auto photo = CanvasPhoto::fromSegment(std::move(segment), textureSideLimit);
        if (!photo) {
            found.damaged = true;
            continue;
        }
        // Photo A followed by a damaged photo segment keeps A and sets `damaged`; photo A followed
        // by a readable segment without a picture ends as no photo.
        found.photo = std::move(*photo);
    }
    return found;
}

// The label an object draws its text with; none for an object without one.
std::shared_ptr<LabelDrawObject> labelOf(const std::shared_ptr<DrawObject>& object)
{
    // The downcast is unchecked, so the label of each `LabelledObject` must be a
    // `LabelDrawObject`; it must also already be owned by a shared pointer, or `shared_from_this`
    // throws.
    if (const auto labelled = std::dynamic_pointer_cast<LabelledObject>(object))
        return std::static_pointer_cast<LabelDrawObject>(labelled->label().shared_from_this());
    if (const auto framed = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object))
        return framed->label();
    return nullptr;
}

// The texts of the readable notes segments into `notes`, in file order; true when a notes segment was
// damaged, which is passed over.
bool readNotes(const std::vector<RawDataSegment>& segments, std::vector<std::optional<std::string>>& notes)
{
    bool damaged = false;
    for (const auto& segment : segments) {
        if (segment.type() != segment_type::projectNotes)
            continue;
        if (auto text = RawDataSystem::stringFromRawDataInMemory(segment.data())) {
            // An entry without a text is pushed too, so the list is not empty and `loadRead` still
            // calls `applyNotes`.
            notes.push_back(std::move(*text));
        } else {
            kit::logDebug("damaged notes passed over");
            damaged = true;
        }
    }
    return damaged;
}

// The editing screen keeps these answers for any thread. A save reads them as they are when it runs,
// so a change made on the main thread before the save was asked for is in it.
template <typename Answer> Answer askEditingScreen(Answer (EditingScreenServices::*question)())
{
    // This reference keeps the screen alive during the call, even when the editor closes on the
    // main thread at that moment.
    auto screen = StaticDataContainer::shared().editingScreen();
    Answer answer = ((*screen).*question)();
    // The editor may have closed meanwhile, leaving this reference the screen's last.
    kit::releaseOnMain(std::move(screen));
    return answer;
}

} // namespace

ProjectFile::ProjectFile(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

std::string ProjectFile::currentOpenedProjectPath() const
{
    // The string is copied under the lock; a reference would let the caller read it while the
    // setter replaces it.
    std::lock_guard lock(mutex);
    return path;
}

void ProjectFile::setCurrentOpenedProjectPath(std::string value)
{
    std::lock_guard lock(mutex);
    path = std::move(value);
}

// Writing

kit::Expected<void> ProjectFile::saveFile()
{
    return writeSave(takeSave());
}

ProjectFile::Save ProjectFile::takeSave() const
{
    Save save { canvas.currentDocumentPhoto(), currentOpenedProjectPath(), notesAndObjectsNow() };
    // Locked only after the line above, because `currentOpenedProjectPath` takes the same
    // non-recursive mutex.
    std::lock_guard lock(mutex);
    save.sceneChanges = sceneChanges;
    return save;
}

kit::Expected<void> ProjectFile::writeSave(const Save& save)
{
    // Skipping counts as success: the caller gets no error, while the file, `matchedPath` and
    // `updated` stay as they were.
    if (readonly())
        return {};
    // Without a photo the file still gets a segment in the photo's place, made from no image.
    auto photo = save.photo ? save.photo->segment() : RawDataSystem::createRawDataSegmentWithImage(std::nullopt);
    if (auto written = writeWholeFile(photo, save.path, save.notesAndObjects); !written)
        return written;
    // The segment goes to the canvas only after it is on disk. It is moved here, so nothing below
    // may use it.
    if (save.photo && !save.photo->isStored())
        canvas.documentPhotoStored(*save.photo, std::move(photo));
    {
        std::lock_guard lock(mutex);
        // A save taken at count 4 while a change during the write raised it to 5 is already older
        // than the scene, so the match stays cleared.
        if (sceneChanges == save.sceneChanges)
            matchedPath = save.path;
    }
    tellShellFileWritten();
    updated.store(true);
    return {};
}

kit::Expected<void> ProjectFile::forceSaveFileWithImageSegment(const RawDataSegment& photo, const std::string& to)
{
    if (readonly())
        return {};
    return writeWholeFile(photo, to, notesAndObjectsNow());
}

std::vector<std::uint8_t> ProjectFile::notesAndObjectsNow() const
{
    kit::ByteWriter notesAndObjects;
    writeNotesAndObjects(notesAndObjects, notesText(), objectSegments(canvas.drawObjects()));
    return notesAndObjects.takeBytes();
}

kit::Expected<void> ProjectFile::writeWholeFile(
    const RawDataSegment& photo, const std::string& to, std::span<const std::uint8_t> notesAndObjects)
{
    // Both checks run before the disk is touched, so errors 1 and 2 leave the old file and
    // `partlyReadPath` alone. Without the second, a segment lacking its payload would take the
    // place of the stored photo.
    if (to.empty())
        return kit::fail(kProjectFileErrorDomain, 1, "no project file to write");
    if (!photo.hasWholePayload())
        return kit::fail(kProjectFileErrorDomain, 2, "the photo segment has no payload to write");
    kit::ByteWriter photos;
    photo.serializeToMemory(photos);
    auto written = replaceProjectFile(to, photos.bytes(), notesAndObjects);
    if (!written)
        kit::logWarning("project file not saved: " + written.error().message);
    return written;
}

bool ProjectFile::sceneMatchesFile(const std::string& at) const
{
    std::lock_guard lock(mutex);
    // An empty `matchedPath` means no match; without the first test, an empty `at` would match a
    // changed scene.
    return !matchedPath.empty() && matchedPath == at;
}

void ProjectFile::noteSceneChanged()
{
    std::lock_guard lock(mutex);
    // Clearing alone is not enough: a save already being written would set the match again when it
    // ends. The raised count tells `writeSave` that its contents are out of date.
    matchedPath.clear();
    ++sceneChanges;
}

kit::Expected<void> ProjectFile::replaceProjectFile(
    const std::string& to, std::span<const std::uint8_t> photos, std::span<const std::uint8_t> notesAndObjects)
{
    if (auto kept = keepOriginalOfPartlyReadFile(to); !kept)
        return kept;
    std::vector<std::uint8_t> file;
    file.reserve(photos.size() + notesAndObjects.size());
    // The parts are joined with nothing between them, so each span must hold whole serialized
    // segments.
    file.insert(file.end(), photos.begin(), photos.end());
    file.insert(file.end(), notesAndObjects.begin(), notesAndObjects.end());
    return kit::writeFileAtomically(to, file);
}

kit::Expected<void> ProjectFile::keepOriginalOfPartlyReadFile(const std::string& to)
{
    {
        // Held for the check only, so that the disk work below does not block threads that ask for
        // the path or note a change.
        std::lock_guard lock(mutex);
        // Writing to another path does not touch the partly read file, so nothing is copied and
        // the mark stays for a later write over it.
        if (partlyReadPath.empty() || partlyReadPath != to)
            return {};
    }
    const auto original = kit::readFileContents(to);
    if (!original)
        return kit::fail(kProjectFileErrorDomain, 3, "the original of a damaged project cannot be read: " + to);
    if (auto kept = kit::writeFileAtomically(keptOriginalPath(to), std::string_view(*original)); !kept)
        return kept;
    kit::logInfo("the original of a damaged project is kept as " + keptOriginalPath(to));
    std::lock_guard lock(mutex);
    // Cleared only once the copy is on disk, so a failed attempt is repeated by the next write.
    // After that, later writes must not copy again, or the rewritten file would replace the kept
    // original.
    partlyReadPath.clear();
    return {};
}

std::string ProjectFile::keptOriginalPath(const std::string& projectPath)
{
    // A hidden name: a dot before the project's own name.
    std::string name(1, '.');
    // For example, "/docs/a.prj" gives "/docs/.a.prj.original".
    name += kit::lastPathComponent(projectPath);
    name += ".original";
    return kit::appendPathComponent(kit::deletingLastPathComponent(projectPath), name);
}

std::vector<RawDataSegment> ProjectFile::objectSegments(const DrawObjects& objects)
{
    std::vector<RawDataSegment> segments;
    segments.reserve(objects.size());
    for (const auto& object : objects) {
        if (auto segment = object->createRawDataSegment())
            segments.push_back(std::move(*segment));
    }
    return segments;
}

void ProjectFile::writeNotesAndObjects(
    kit::ByteWriter& file, const std::optional<std::string>& notes, std::span<const RawDataSegment> objects)
{
    if (notes && !notes->empty()) {
        auto segment = RawDataSystem::createRawDataSegmentWithString(*notes);
        // Must come before serializing: `readNotes` recognizes notes by this type alone.
        segment.setType(segment_type::projectNotes);
        segment.serializeToMemory(file);
    }
    for (const auto& segment : objects)
        segment.serializeToMemory(file);
}

std::optional<std::string> ProjectFile::notesText()
{
    return askEditingScreen(&EditingScreenServices::getNotesText);
}

bool ProjectFile::readonly()
{
    return askEditingScreen(&EditingScreenServices::readonly);
}

void ProjectFile::tellShellFileWritten()
{
    kit::dispatchMain([] { StaticDataContainer::shared().shell()->autosaveToFileManager(); });
}

// Loading

ProjectFile::LoadResult ProjectFile::loadFile()
{
    return loadRead(readProject(currentOpenedProjectPath(), canvas.photoTextureSideLimit()));
}

ProjectFile::ReadProject ProjectFile::readProject(const std::string& from, int textureSideLimit)
{
    ReadProject read { from };
    std::ifstream file(from, std::ios::binary);
    if (!file) {
        kit::logDebug("could not find/open file!");
        // Only the path is set; `opened` is still false, which makes `loadReadScene` empty the
        // scene and show the error picture.
        return read;
    }
    auto segments = ProjectFileReader::readSegments(file);
    file.close();
    auto [photo, damagedPhoto] = photoOf(segments.segments, textureSideLimit);
    const bool damagedNotes = readNotes(segments.segments, read.notes);
    // `whole` covers framing, photos and notes so far. Damaged objects come to light only in
    // `loadReadScene`, which can still turn it false.
    read.found = { true, segments.whole && !damagedPhoto && !damagedNotes, photo.has_value() };
    read.photo = std::move(photo);
    read.segments = std::move(segments.segments);
    return read;
}

ProjectFile::LoadResult ProjectFile::loadRead(ReadProject read)
{
    // Taken out first, because `read` is moved away by the next call.
    auto notes = std::move(read.notes);
    const LoadResult result = loadReadScene(std::move(read));
    if (!notes.empty())
        applyNotes(std::move(notes));
    return result;
}

ProjectFile::LoadResult ProjectFile::loadReadScene(ReadProject read)
{
    canvas.removeAllDrawObjects();
    canvas.setDesktopImage(std::nullopt);
    {
        std::lock_guard lock(mutex);
        // Both marks describe the scene being replaced. They are cleared before the early return
        // below, so a file that does not open leaves no match behind.
        matchedPath.clear();
        partlyReadPath.clear();
    }
    LoadResult result = read.found;
    if (!result.opened) {
        showErrorPicture();
        return result;
    }
    Labels labels;
    if (read.photo) {
        canvas.setDesktopPhoto(read.photo);
    } else {
        kit::logDebug("fatal error on file! File is corrupted and no backup found );");
        // Having no photo is not damage by itself: `result.photo` is false, but `whole` stays as
        // the read left it.
        showErrorPicture();
    }
    for (const RawDataSegment& segment : read.segments) {
        switch (segment.type()) {
        case segment_type::image:
        case segment_type::projectNotes:
            break; // read with the file
        case segment_type::empty:
            kit::logDebug("WARNING! Unknow segment!");
            break;
        default:
            // The call must stand left of `&&`: the other way round, the first damaged segment
            // would keep every later object from being added. Once false, `whole` stays false.
            result.whole = addObjectFromSegment(segment, labels) && result.whole;
        }
    }
    LabelDrawObject::prerenderTexturePictures(labels);
    // Set last: making the scene above marked it changed.
    std::lock_guard lock(mutex);
    matchedPath = read.path;
    // A partly read file still counts as matched, since an unchanged scene needs no save; this
    // second mark makes the first write over it keep the original bytes.
    if (!result.whole)
        partlyReadPath = read.path;
    return result;
}

bool ProjectFile::addObjectFromSegment(const RawDataSegment& segment, Labels& labels)
{
    const auto object = ProjectFileReader::objectFromSegment(segment);
    if (!object) {
        kit::logDebug("damaged object passed over: " + object.error().message);
        return false;
    }
    if (!*object) {
        kit::logDebug("WARNING! Load file case fell to default!");
        // No object without an error is not treated as damage, so it does not mark the file as
        // partly read.
        return true;
    }
    canvas.addDrawObject(*object);
    if (auto label = labelOf(*object))
        labels.push_back(std::move(label));
    if (std::dynamic_pointer_cast<ImageDrawObject>(*object))
        canvas.bringDrawObjectToFront(*object);
    return true;
}

void ProjectFile::showErrorPicture()
{
    // When the picture is missing nothing is set, so after the reset in `loadReadScene` the canvas
    // has no photo.
    if (const auto picture = StaticDataContainer::shared().imageNamed("err.png"))
        canvas.setDesktopImage(imageTurnedToPortrait(*picture, false));
}

void ProjectFile::applyNotes(std::vector<std::optional<std::string>> stored)
{
    // The message owns the texts and holds no canvas or project file, so it may run after both are
    // gone.
    kit::dispatchMain([stored = std::move(stored)] {
        auto& statics = StaticDataContainer::shared();
        const auto screen = statics.editingScreen();
        for (const auto& text : stored) {
            // The order decides the final text: for stored texts A and B the screen gets A, the
            // shell's note, B, then the shell's note again.
            screen->setNotesText(text);
            screen->setNotesText(statics.shell()->getNotesFormFM());
        }
    });
}

std::optional<std::string> ProjectFile::extractNotesFromFile(const std::string& from)
{
    // Opens the file itself because `readProject` would decode the photo as well.
    std::ifstream file(from, std::ios::binary);
    if (!file)
        return std::nullopt;
    return ProjectFileReader::firstNotes(file);
}
