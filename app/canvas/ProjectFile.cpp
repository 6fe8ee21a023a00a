#include "app/canvas/ProjectFile.h"

#include "app/canvas/CanvasPhoto.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/DrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/glview/ImageHelpers.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <fstream>

namespace {

// The photo a file's segments give: that of the last photo segment (which may hold none), tagged
// with its stored orientation, and how many segments stand before the first damaged photo. The
// photo segments' payloads move into the photo.
struct PhotoFound {
    std::optional<CanvasPhoto> photo;
    std::size_t usable = 0;
};

PhotoFound photoOf(std::vector<RawDataSegment>& segments)
{
    PhotoFound found { std::nullopt, segments.size() };
    for (std::size_t index = 0; index < segments.size(); ++index) {
        if (segments[index].type() != segment_type::image)
            continue;
        auto photo = CanvasPhoto::fromSegment(std::move(segments[index]));
        if (!photo) {
            found.usable = index;
            break;
        }
        found.photo = std::move(*photo);
    }
    return found;
}

} // namespace

ProjectFile::ProjectFile(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

std::string ProjectFile::currentOpenedProjectPath() const
{
    std::lock_guard lock(pathMutex);
    return path;
}

void ProjectFile::setCurrentOpenedProjectPath(std::string value)
{
    std::lock_guard lock(pathMutex);
    path = std::move(value);
}

// Writing

kit::Expected<void> ProjectFile::saveFile()
{
    if (readonly())
        return {};
    const auto held = canvas.currentDocumentPhoto();
    auto photo = held ? held->segment() : RawDataSystem::createRawDataSegmentWithImage(std::nullopt);
    if (auto written = writeWholeFile(photo, currentOpenedProjectPath()); !written)
        return written;
    if (held && !held->isStored())
        canvas.documentPhotoStored(*held, std::move(photo));
    tellShellFileWritten();
    updated.store(true);
    return {};
}

kit::Expected<void> ProjectFile::forceSaveFileWithImageSegment(const RawDataSegment& photo, const std::string& to)
{
    if (readonly())
        return {};
    return writeWholeFile(photo, to);
}

kit::Expected<void> ProjectFile::writeWholeFile(const RawDataSegment& photo, const std::string& to)
{
    if (to.empty())
        return kit::fail(kProjectFileErrorDomain, 1, "no project file to write");
    if (!photo.hasWholePayload())
        return kit::fail(kProjectFileErrorDomain, 2, "the photo segment has no payload to write");
    kit::ByteWriter file;
    photo.serializeToMemory(file);
    writeNotesAndObjects(file, notesText(), objectSegments(canvas.drawObjects()));
    auto written = kit::writeFileAtomically(to, file.bytes());
    if (!written)
        kit::logWarning("project file not saved: " + written.error().message);
    return written;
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
        segment.setType(segment_type::projectNotes);
        segment.serializeToMemory(file);
    }
    for (const auto& segment : objects)
        segment.serializeToMemory(file);
}

std::optional<std::string> ProjectFile::notesText()
{
    std::optional<std::string> text;
    kit::dispatchMainSync([&] { text = StaticDataContainer::shared().editingScreen()->getNotesText(); });
    return text;
}

bool ProjectFile::readonly()
{
    bool answer = false;
    kit::dispatchMainSync([&] { answer = StaticDataContainer::shared().editingScreen()->readonly(); });
    return answer;
}

void ProjectFile::tellShellFileWritten()
{
    kit::dispatchMainSync([] { StaticDataContainer::shared().shell()->autosaveToFileManager(); });
}

// Loading

ProjectFile::LoadResult ProjectFile::loadFile()
{
    canvas.removeAllDrawObjects();
    canvas.setDesktopImage(std::nullopt);
    std::ifstream file(currentOpenedProjectPath(), std::ios::binary);
    if (!file) {
        kit::logDebug("could not find/open file!");
        showErrorPicture();
        return {};
    }
    auto read = ProjectFileReader::readSegments(file);
    file.close();

    LoadResult result { true, read.whole, false };
    const auto [photo, usable] = photoOf(read.segments);
    if (photo) {
        canvas.setDesktopPhoto(photo);
        result.photo = true;
    } else {
        kit::logDebug("fatal error on file! File is corrupted and no backup found );");
        showErrorPicture();
    }
    for (std::size_t index = 0; index < usable; ++index) {
        const RawDataSegment& segment = read.segments[index];
        switch (segment.type()) {
        case segment_type::image:
            break;
        case segment_type::projectNotes:
            if (const auto stored = RawDataSystem::stringFromRawDataInMemory(segment.data()); stored) {
                applyNotes(*stored);
                break;
            }
            kit::logDebug("damaged notes end the project file");
            return { true, false, result.photo };
        case segment_type::empty:
            kit::logDebug("WARNING! Unknow segment!");
            break;
        default: {
            const auto object = ProjectFileReader::objectFromSegment(segment);
            if (!object) {
                kit::logDebug("damaged object ends the project file: " + object.error().message);
                return { true, false, result.photo };
            }
            if (!*object) {
                kit::logDebug("WARNING! Load file case fell to default!");
                break;
            }
            canvas.addDrawObject(*object);
            if (std::dynamic_pointer_cast<ImageDrawObject>(*object))
                canvas.bringDrawObjectToFront(*object);
        }
        }
    }
    result.whole = result.whole && usable == read.segments.size();
    return result;
}

void ProjectFile::showErrorPicture()
{
    if (const auto picture = StaticDataContainer::shared().imageNamed("err.png"))
        canvas.setDesktopImage(imageTurnedToPortrait(*picture, false));
}

void ProjectFile::applyNotes(const std::optional<std::string>& stored)
{
    kit::dispatchMainSync([&] {
        auto& statics = StaticDataContainer::shared();
        const auto screen = statics.editingScreen();
        screen->setNotesText(stored);
        screen->setNotesText(statics.shell()->getNotesFormFM());
    });
}

std::optional<std::string> ProjectFile::extractNotesFromFile(const std::string& from)
{
    std::ifstream file(from, std::ios::binary);
    if (!file)
        return std::nullopt;
    return ProjectFileReader::firstNotes(file);
}
