#include "app/library/Packager.h"

#include "app/library/ParallelDeflate.h"

#include "kit/foundation/Bytes.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr unsigned long kUtf8NameFlag = 1u << 11; // general-purpose flag: the name is UTF-8
// Entries are marked as made on Unix, as regular files readable by all: the zip tools take the
// names of entries made elsewhere as DOS code-page text, which would garble every name that is
// not plain ASCII, and would give the files of Unix entries without a mode no permissions at all.
constexpr unsigned long kMadeOnUnix = (3u << 8) | 20;
constexpr unsigned long kRegularFileAttributes = static_cast<unsigned long>(S_IFREG | 0644) << 16;
constexpr std::size_t kEndRecordSize = 22;
constexpr unsigned kLargestWrite = 1u << 30; // minizip takes a 32-bit length per write

struct SourceFile {
    std::vector<std::uint8_t> bytes;
    std::time_t modified = 0;
};

// The whole regular file and its modification date, read from one open.
std::optional<SourceFile> readSource(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    SourceFile source;
    struct stat status { };
    bool complete = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (complete) {
        source.modified = status.st_mtime;
        source.bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t offset = 0;
        while (complete && offset < source.bytes.size()) {
            const auto count = ::read(fd, source.bytes.data() + offset, source.bytes.size() - offset);
            if (count < 0 && errno == EINTR)
                continue;
            complete = count > 0;
            offset += complete ? static_cast<std::size_t>(count) : 0;
        }
    }
    ::close(fd);
    if (!complete)
        return std::nullopt;
    return source;
}

// The date fields of an entry: the local calendar date and time of `moment`.
zip_fileinfo entryInfo(std::time_t moment)
{
    zip_fileinfo info {};
    info.external_fa = kRegularFileAttributes;
    std::tm local {};
    if (moment != 0 && ::localtime_r(&moment, &local)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    return info;
}

bool isAscii(const std::string& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the file is an archive of no entries: nothing but the end record (and its comment).
// minizip looks for the end record everywhere but at the very start of the file, so it cannot
// open such an archive itself.
bool isEmptyArchive(const std::string& path)
{
    const auto bytes = kit::readFileContents(path);
    if (!bytes || bytes->size() < kEndRecordSize)
        return false;
    kit::ByteReader reader(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    const bool signature = reader.readLittle<std::uint32_t>() == 0x06054b50u;
    for (int field = 0; field < 4; ++field) { // disk numbers and entry counts
        if (reader.readLittle<std::uint16_t>() != 0)
            return false;
    }
    const bool noDirectory = reader.readLittle<std::uint32_t>() == 0u && reader.readLittle<std::uint32_t>() == 0u;
    const auto commentLength = reader.readLittle<std::uint16_t>();
    return signature && noDirectory && commentLength == reader.remaining();
}

} // namespace

Packager::Packager(ExtractionLimits limits)
    : limits(limits)
{
}

PackagerDelegate& Packager::delegateOrDefault()
{
    static PackagerDelegate nobody; // answers nothing, so every default holds
    return packagerDelegate ? *packagerDelegate : nobody;
}

bool Packager::createZipFile2(const std::string& path)
{
    if (zipHandle)
        (void)closeZipFile2(); // a new job drops the old archive, finished as it stands
    writeFailed = false;
    zipHandle = ZipFileHandle(zipOpen64(path.c_str(), APPEND_STATUS_CREATE));
    if (!zipHandle)
        kit::logWarning(kit::format("Packager: cannot create %@", path));
    return static_cast<bool>(zipHandle);
}

bool Packager::addFileToZip(const std::string& sourcePath, const std::string& newname)
{
    if (!zipHandle)
        return false;
    const auto source = readSource(sourcePath);
    if (!source) {
        kit::logWarning(kit::format("Packager: cannot read %@", sourcePath));
        return false;
    }
    DeflatedData deflated;
    if (!deflateInParallel(source->bytes, deflated))
        return false;
    const auto info = entryInfo(source->modified);
    const int zip64 = source->bytes.size() >= 0xffffffffu ? 1 : 0;
    // Raw: the data is deflated already, minizip only frames it.
    if (zipOpenNewFileInZip4_64(zipHandle.get(), newname.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
            Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeOnUnix,
            isAscii(newname) ? 0 : kUtf8NameFlag, zip64)
        != ZIP_OK) {
        writeFailed = true;
        return false;
    }
    bool written = true;
    for (std::size_t offset = 0; written && offset < deflated.bytes.size();) {
        const auto count = static_cast<unsigned>(std::min<std::size_t>(deflated.bytes.size() - offset, kLargestWrite));
        written = zipWriteInFileInZip(zipHandle.get(), deflated.bytes.data() + offset, count) == ZIP_OK;
        offset += count;
    }
    const bool closed = zipCloseFileInZipRaw64(zipHandle.get(), source->bytes.size(), deflated.crc) == ZIP_OK;
    if (!written || !closed) {
        writeFailed = true;
        kit::logWarning(kit::format("Packager: cannot write the entry %@", newname));
        return false;
    }
    return true;
}

bool Packager::closeZipFile2()
{
    const bool finished = zipHandle.close() == ZIP_OK;
    const bool whole = !std::exchange(writeFailed, false);
    return finished && whole;
}

bool Packager::unzipOpenFile(const std::string& path)
{
    entryCount = 0;
    unzHandle = UnzFileHandle(unzOpen64(path.c_str()));
    if (!unzHandle && isEmptyArchive(path)) {
        delegateOrDefault().numFilesInZip(0);
        return true; // with no entry to select, extraction ends at its first step
    }
    if (!unzHandle)
        return false;
    unz_global_info64 global {};
    if (unzGetGlobalInfo64(unzHandle.get(), &global) == UNZ_OK) {
        entryCount = static_cast<int>(std::min<ZPOS64_T>(global.number_entry, INT_MAX));
        delegateOrDefault().numFilesInZip(entryCount);
    }
    return true;
}

bool Packager::unzipFileTo(const std::string& folder, bool overWrite)
{
    auto keepAlive = packagerDelegate; // the delegate may let go of itself while it hears the end
    auto& listener = delegateOrDefault();
    ZipExtraction extraction(unzHandle.get(), listener, limits, folder, overWrite);
    const bool finished = extraction.run(static_cast<std::uint64_t>(entryCount));
    listener.unzipFileComplete(*this);
    return finished;
}

bool Packager::unzipCloseFile()
{
    if (!unzHandle)
        return true;
    return unzHandle.close() == UNZ_OK;
}
