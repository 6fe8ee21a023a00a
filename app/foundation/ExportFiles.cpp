/*
 * Builds paths for exported files inside a private folder, and reads or encodes the bytes to be
 * sent. A path request checks the folder first and passes its error on; only then is the cleaned
 * title joined to it. Failures in encoding or reading are logged and come back as an empty
 * optional.
 */
#include "app/foundation/ExportFiles.h"

#include "app/foundation/PopupResources.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kDomain = "ExportFiles";

kit::Error folderError(const std::string& path, int code)
{
    return kit::Error { kDomain, code, path + ": " + std::strerror(code) };
}

} // namespace

std::string ExportFiles::exportFileName(std::string_view title)
{
    return kit::safePathComponent(title, kUntitled, kMaxNameBytes);
}

kit::Expected<std::string> ExportFiles::exportFolder()
{
    const std::string temporary = kit::temporaryFolder();
    // The error code is not looked at here: if the temporary folder is still absent, the mkdir
    // below fails and reports it.
    std::error_code made;
    std::filesystem::create_directories(temporary, made);
    const std::string folder = kit::appendPathComponent(temporary, kFolderName);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return tl::unexpected(folderError(folder, errno));
    // A link or a file in its place would send the exports elsewhere.
    struct stat info { };
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test instead
    // of passing as its target.
    if (::lstat(folder.c_str(), &info) != 0)
        return tl::unexpected(folderError(folder, errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return tl::unexpected(folderError(folder, ENOTDIR));
    // An existing folder may carry other permissions, and the umask can narrow those given to
    // mkdir; the mask 07777 also compares the setuid, setgid and sticky bits.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return tl::unexpected(folderError(folder, errno));
    return folder;
}

kit::Expected<std::string> ExportFiles::exportPath(std::string_view title, std::string_view suffix)
{
    auto folder = exportFolder();
    if (!folder)
        return folder;
    // "Plan" with ".pdf" ends in "Exports/Plan.pdf". The suffix is added after cleaning and
    // cutting, so it is neither changed nor counted in the name's 200 bytes.
    return kit::appendPathComponent(*folder, exportFileName(title) + std::string(suffix));
}

std::optional<std::vector<std::uint8_t>> ExportFiles::jpegOf(const kit::Image& picture, double quality)
{
    auto data = picture.jpegData(quality);
    if (!data) {
        kit::logError("Export: " + data.error().message);
        return std::nullopt;
    }
    return std::move(*data);
}

std::optional<std::vector<std::uint8_t>> ExportFiles::bytesOf(const std::string& path)
{
    const auto contents = kit::readFileContents(path);
    if (!contents) {
        kit::logError("Export: cannot read " + path);
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(contents->begin(), contents->end());
}

std::string ExportFiles::projectSubjectPrefix()
{
    return "Quillon " + popup_resources::text("Project", popup_resources::kFileManagerTable);
}

std::string ExportFiles::projectSubject(std::string_view title)
{
    return kit::format("%@ (%@)", projectSubjectPrefix(), std::string(title));
}
