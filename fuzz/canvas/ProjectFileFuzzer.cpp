// Feeds arbitrary bytes to the project-file walks as a whole file. The walk may take only what the
// file holds, and passes over damaged segments until the framing ends; the notes and photo-run walks
// end as well;
// every object kind a segment names is built from it, and an object that loads writes a segment
// of its own kind again.

#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/DrawObject.h"
#include "fuzz/FuzzCheck.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream file(bytes);
    const auto read = ProjectFileReader::readSegments(file);
    std::size_t taken = 0;
    for (const auto& segment : read.segments) {
        // At least what each segment took: a type byte above 100 takes that byte alone.
        taken += segment.type() == RawDataSegment::kEmptyType && segment.length() == 0 ? 1 : segment.serializedSize();
        const auto object = ProjectFileReader::objectFromSegment(segment);
        if (!object || !*object)
            continue;
        const auto written = (*object)->createRawDataSegment();
        fuzz::require(!written || written->type() == segment.type());
    }
    fuzz::require(taken <= size);

    std::istringstream notes(bytes);
    (void)ProjectFileReader::firstNotes(notes);
    std::istringstream photos(bytes);
    if (const auto header = ProjectFileReader::leadingPhotoLength(photos))
        fuzz::require(*header <= size);
    return 0;
}
