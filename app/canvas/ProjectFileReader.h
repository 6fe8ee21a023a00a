#pragma once

#include "app/model/RawDataSegment.h"

#include "kit/foundation/Error.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DrawObject;

// The walks over a project file, which has no header: segments follow one another to its end.
// A project file is outside input (file shares, archives, the cloud, other applications), so the
// walks recover what they can: a segment whose stated length still lies inside the file is passed
// over when it is damaged (a payload over `RawDataSegment::kMaxFileLength`, which is never read),
// and the walk goes on with the segment behind it. Only damage to the framing itself, a header or
// a stated length running past the end of the file, ends a walk: nothing after it can be found.
// Nothing here touches GL or a canvas, so the walks serve the file manager and fuzzing as well.
// Thread: any; one stream per call.
class ProjectFileReader final {
public:
    ProjectFileReader() = delete;

    // The intact segments in file order (`whole` false when one was passed over or the framing
    // ended the walk early). A type byte above 100 is the empty segment (type 100) and takes only
    // that byte.
    struct Segments {
        std::vector<RawDataSegment> segments;
        bool whole = true;
    };
    static Segments readSegments(std::istream& stream);

    // The text of the first readable notes segment (type 8); none when the file holds none before
    // its end or the end of its framing. Other payloads are skipped unread.
    static std::optional<std::string> firstNotes(std::istream& stream);

    // The end of the run of photo segments (type 7) at the file's start: where notes and objects
    // begin. 0 when the first segment is not a photo; the file's length when it holds only photos.
    // An error when a photo segment in the run is damaged.
    [[nodiscard]] static kit::Expected<std::uint64_t> leadingPhotoLength(std::istream& stream);

    // A new object of the kind a segment type names (0 picture, 1 dimension line, 2 angle arc,
    // 6 framed label), made as loading makes it; null for every other type.
    static std::shared_ptr<DrawObject> objectForSegmentType(std::uint8_t type);
    // The object a segment stores, loaded with the canvas registered now; null for a type that is
    // no object; an error when the segment is damaged.
    [[nodiscard]] static kit::Expected<std::shared_ptr<DrawObject>> objectFromSegment(const RawDataSegment& segment);
};
