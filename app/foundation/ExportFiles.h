#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class Image;
}

// Where the export roads put the files they make (PDFs, pictures, project copies), and how a
// document title becomes a file name there. Titles come from the catalogue, from computers on the
// network and from the cloud, and the roads remove older files of the names they build, so a
// title is never used as a path: it becomes one safe path component, and every export file lies
// in one folder of its own inside the temporary folder that only this user can read.
// Thread: any.
class ExportFiles final {
public:
    ExportFiles() = delete;

    static constexpr const char* kFolderName = "Exports";
    // The name of a title with nothing usable in it.
    static constexpr const char* kUntitled = "Untitled";
    static constexpr std::size_t kMaxNameBytes = 200;

    // The title as one path component: no "/", "\", NUL or control characters (each becomes "_"),
    // no leading dot (so never "." or ".."), at most 200 bytes cut between code points, "Untitled"
    // when nothing is left. A title that is already safe comes back as it is.
    static std::string exportFileName(std::string_view title);

    // The export folder, made when missing, with mode 0700. Fails when it cannot be made or
    // something other than a folder of ours stands in its place.
    [[nodiscard]] static kit::Expected<std::string> exportFolder();

    // The export folder + the title's file name + `suffix` (the road's own ending, such as ".pdf"
    // or " detail.jpg").
    [[nodiscard]] static kit::Expected<std::string> exportPath(std::string_view title, std::string_view suffix);

    // The picture as JPEG of `quality` (0 to 1); none, logged, when it cannot be encoded.
    static std::optional<std::vector<std::uint8_t>> jpegOf(const kit::Image& picture, double quality);
    // The bytes of the file at `path`; none, logged, when it cannot be read.
    static std::optional<std::vector<std::uint8_t>> bytesOf(const std::string& path);
    // "Quillon Project", the start of the mailed projects' subjects, and "Quillon Project (title)".
    static std::string projectSubjectPrefix();
    static std::string projectSubject(std::string_view title);
};
