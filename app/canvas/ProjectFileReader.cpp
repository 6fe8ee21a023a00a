/*
 * Walks a project file segment by segment up to its measured end, and makes drawing objects from
 * single segments. Each walk first measures the stream, which also rewinds it, then loops while
 * the position lies before that length. The walks differ in how they take an oversized payload:
 * reading all segments skips it and clears `whole`, the notes search skips it silently, and the
 * photo run answers an error. The stream's position is the only state a walk advances.
 */
#include "app/canvas/ProjectFileReader.h"

#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/model/RawDataSystem.h"

#include <istream>

namespace {

// The stream's length, with its position put back at the start; none when it cannot seek.
std::optional<std::streamoff> measuredLength(std::istream& stream)
{
    stream.seekg(0, std::ios::end);
    const std::streamoff length = stream.tellg();
    stream.seekg(0, std::ios::beg);
    // `tellg` answers -1 on a failed stream; the state check also catches a failed seek back to
    // the start.
    if (length < 0 || !stream)
        return std::nullopt;
    return length;
}

// Whether a segment is left to read: a failed stream answers no position, which ends the walk.
bool beforeEnd(std::istream& stream, std::streamoff length)
{
    const std::streamoff here = stream.tellg();
    // Strictly less, so a last segment that ends exactly at the end stops the walk, and an empty
    // file (0 < 0) is never read.
    return here >= 0 && here < length;
}

} // namespace

ProjectFileReader::Segments ProjectFileReader::readSegments(std::istream& stream)
{
    Segments read;
    const auto length = measuredLength(stream);
    if (!length) {
        read.whole = false;
        return read;
    }
    while (beforeEnd(stream, *length)) {
        RawDataSegment segment;
        if (!segment.loadFromFile(stream)) {
            read.whole = false;
            break;
        }
        // The codec has skipped an oversized payload that lies inside the file, so the next
        // segment starts where this one's length says it ends.
        if (!segment.hasWholePayload()) {
            read.whole = false;
            continue;
        }
        read.segments.push_back(std::move(segment));
    }
    return read;
}

std::optional<std::string> ProjectFileReader::firstNotes(std::istream& stream)
{
    const auto length = measuredLength(stream);
    if (!length)
        return std::nullopt;
    while (beforeEnd(stream, *length)) {
        RawDataSegment header;
        if (!header.readHeaderFromFile(stream))
            return std::nullopt;
        // Notes over the limit are handled like any other type, so a later notes segment can still
        // answer.
        if (header.type() != segment_type::projectNotes || header.length() > RawDataSegment::kMaxFileLength) {
            if (!header.skipPayloadInFile(stream))
                return std::nullopt;
            continue;
        }
        RawDataSegment notes;
        // The header has already been consumed and `loadFromFile` reads a segment from its header
        // on, so the stream has to go back first.
        if (!RawDataSegment::seekBackOverHeader(stream) || !notes.loadFromFile(stream))
            return std::nullopt;
        // Damaged notes are passed over as loading passes over them.
        if (auto text = RawDataSystem::stringFromRawDataInMemory(notes.data()))
            return *text;
    }
    return std::nullopt;
}

kit::Expected<std::uint64_t> ProjectFileReader::leadingPhotoLength(std::istream& stream)
{
    const auto length = measuredLength(stream);
    if (!length)
        return damagedSegment("the project file cannot be measured");
    while (beforeEnd(stream, *length)) {
        // Taken before the header is read, because reading moves the stream on: with photos ending
        // at byte 5000, the answer is 5000 and not a position behind the next header.
        const std::streamoff here = stream.tellg();
        RawDataSegment header;
        if (auto read = header.readHeaderFromFile(stream); !read)
            return tl::unexpected(read.error());
        if (header.type() != segment_type::image)
            return static_cast<std::uint64_t>(here);
        if (header.length() > RawDataSegment::kMaxFileLength)
            return damagedSegment("photo over the length limit");
        if (auto skipped = header.skipPayloadInFile(stream); !skipped)
            return tl::unexpected(skipped.error());
    }
    return static_cast<std::uint64_t>(*length);
}

std::shared_ptr<DrawObject> ProjectFileReader::objectForSegmentType(std::uint8_t type)
{
    switch (type) {
    case segment_type::picture:
        // The points in these cases are only starting values; `objectFromSegment` loads the
        // segment into the object afterwards.
        return ImageDrawObject::create({ 0, 0, 0 }, { 0, 1, 0 });
    case segment_type::dimensionLine:
        return LineDrawObject::makeWithSourcePoint({ 0, 0, 0 }, { 0, 1, 0 });
    case segment_type::angleArc:
        return ArcDrawObject::makeWithOrigin({ 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 });
    case segment_type::framedLabel:
        return LabelWithFrameDrawObject::create({ 0, 0, 0 }, { 0, 1, 0 });
    default:
        return nullptr;
    }
}

kit::Expected<std::shared_ptr<DrawObject>> ProjectFileReader::objectFromSegment(const RawDataSegment& segment)
{
    auto object = objectForSegmentType(segment.type());
    // A type that is no object is a success holding null, so callers must check the pointer as
    // well as the error.
    if (!object)
        return nullptr;
    if (auto loaded = object->loadFromRawDataSegment(segment); !loaded)
        return tl::unexpected(loaded.error());
    return object;
}
