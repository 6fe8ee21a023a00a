/*
 * Walks an archive entry by entry and writes each one beneath the target folder. For each entry,
 * extractCurrent checks the name, opens the parent folder and hands files to writeFile, which has
 * copyData move the bytes under the limits. Errors travel back up as values and are reported once,
 * in run. The target folder and its free space are obtained once and serve the whole pass, as does
 * the running total of bytes written.
 */
#include "app/library/ZipExtraction.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <limits>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kLongestRawName = 0xffff; // the name length field's range

// Closes the archive's current entry when the pass leaves it, whichever way; `close` does it
// early and gives the result, which is where minizip reports a CRC mismatch.
class CurrentEntry final {
public:
    explicit CurrentEntry(unzFile archive)
        : archive(archive)
    {
    }
    ~CurrentEntry()
    {
        // An entry left open would stay the archive's current one, so early returns in
        // extractCurrent rely on this.
        if (open)
            (void)unzCloseCurrentFile(archive); // the entry already failed; its close has nothing to add
    }
    CurrentEntry(const CurrentEntry&) = delete;
    CurrentEntry& operator=(const CurrentEntry&) = delete;

    int close()
    {
        // Cleared before the call, so the destructor does not close the entry a second time,
        // whatever the result.
        open = false;
        return unzCloseCurrentFile(archive);
    }

private:
    unzFile archive;
    bool open = true;
};

bool isSymbolicLink(const unz_file_info64& info)
{
    // Archives made on Unix keep the file mode in the upper 16 bits of the external attributes.
    const auto mode = static_cast<mode_t>(info.external_fa >> 16);
    return (mode & S_IFMT) == S_IFLNK;
}

bool writeAll(int fd, std::span<const char> bytes)
{
    // A write may take fewer bytes than offered: if 1000 of 4096 go out, the loop continues with
    // the remaining 3096. A signal before any byte is written only repeats the call.
    while (!bytes.empty()) {
        const auto count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

// The entry's date fields as a moment in the local time zone, as the archive's writer meant them.
void setModificationDate(const UniqueFd& file, const tm_unz& date)
{
    std::tm parts {};
    parts.tm_sec = static_cast<int>(date.tm_sec);
    parts.tm_min = static_cast<int>(date.tm_min);
    parts.tm_hour = static_cast<int>(date.tm_hour);
    parts.tm_mday = static_cast<int>(date.tm_mday);
    parts.tm_mon = static_cast<int>(date.tm_mon);
    // minizip gives the full year, while std::tm counts from 1900, so 2024 becomes 124. Months
    // start at 0 in both.
    parts.tm_year = static_cast<int>(date.tm_year) - 1900;
    // A negative value lets mktime work out whether daylight saving applied on that date.
    parts.tm_isdst = -1;
    const std::time_t moment = std::mktime(&parts);
    // The access time is left as it is; only the modification time is set. A failure is logged and
    // does not fail the entry.
    const timespec times[2] = { { 0, UTIME_OMIT }, { moment, 0 } };
    if (moment == -1 || ::futimens(file.get(), times) != 0)
        kit::logWarning("Failed to set attributes");
}

} // namespace

ZipExtraction::ZipExtraction(
    unzFile archive, PackagerDelegate& delegate, const ExtractionLimits& limits, std::string target, bool overWrite)
    : archive(archive)
    , delegate(delegate)
    , limits(limits)
    , target(std::move(target))
    , overWrite(overWrite)
{
}

bool ZipExtraction::run(std::uint64_t entryCount)
{
    if (entryCount > limits.entries) {
        report("Archive has too many entries");
        return false;
    }
    if (unzGoToFirstFile(archive) != UNZ_OK)
        report("Failed");
    for (std::uint64_t index = 0;; ++index) {
        if (!delegate.hasAvailableSpace())
            return true;
        // The walk is counted separately from the number the caller passed. With a limit of 3,
        // indexes 0 to 2 go through and a fourth entry is refused.
        if (index >= limits.entries) {
            report("Archive has too many entries");
            return false;
        }
        if (unzOpenCurrentFile(archive) != UNZ_OK) {
            report("Error occurs");
            return false;
        }
        const auto extracted = extractCurrent();
        if (!extracted) {
            report(extracted.error().message);
            return false;
        }
        // False means the delegate kept its existing file: the entry is not announced, but the
        // pass goes on.
        if (*extracted)
            delegate.unzippedFile(currentName);
        if (unzGoToNextFile(archive) != UNZ_OK)
            return true;
    }
}

kit::Expected<bool> ZipExtraction::extractCurrent()
{
    CurrentEntry entry(archive);
    unz_file_info64 info {};
    std::vector<char> rawName(kLongestRawName + 1);
    if (unzGetCurrentFileInfo64(archive, &info, rawName.data(), rawName.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return refuseArchive("Error occurs while getting file info");
    if (isSymbolicLink(info))
        return refuseArchive("Entry is a symbolic link");
    const std::size_t prefix = target.size() + 1; // the target and its separator
    // One byte is kept for the terminating NUL. With a PATH_MAX of 4096 and a target of 100 bytes,
    // the prefix is 101 and a name may have 3994. The comparison keeps the unsigned subtraction
    // from wrapping when the target alone fills a path.
    const std::size_t longest = prefix < PATH_MAX ? PATH_MAX - 1 - prefix : 0;
    // The view uses the recorded length instead of stopping at the first NUL, so parse can see an
    // embedded one.
    const auto name = ZipEntryName::parse(std::string_view(rawName.data(), info.size_filename), longest);
    if (!name)
        return kit::Unexpected(name.error());
    currentName = name->name;
    const auto root = targetFolder();
    if (!root)
        return kit::Unexpected(root.error());
    // For "a/b/c.txt" these are "a" and "b"; for the folder entry "a/b/" they are both of its
    // components.
    const auto folderParts = std::span(name->parts).first(name->parts.size() - (name->folder ? 0 : 1));
    const auto parent = (*root)->openFolder(folderParts);
    if (!parent)
        return kit::Unexpected(parent.error());
    if (name->folder)
        return true;
    const auto written = writeFile(info, *name, *parent);
    if (!written || !*written)
        return written;
    // The CRC result is known only after the data has been read to its end, so by now the file is
    // complete on disk and has to be removed on a mismatch.
    if (entry.close() == UNZ_CRCERROR) {
        ExtractionFolder::removeFile(*parent, name->parts.back());
        return refuseArchive("Entry fails its CRC check");
    }
    return true;
}

kit::Expected<bool> ZipExtraction::writeFile(
    const unz_file_info64& info, const ZipEntryName& entry, const UniqueFd& folder)
{
    const auto& leaf = entry.parts.back();
    // The delegate is asked only when overwriting is off and the file exists.
    if (!overWrite && ExtractionFolder::exists(folder, leaf)
        && !delegate.overWriteOperation(kit::appendPathComponent(target, entry.name)))
        return false;
    auto file = ExtractionFolder::createFile(folder, leaf);
    if (!file)
        return kit::Unexpected(file.error());
    auto copied = copyData(info, *file);
    // The date follows the data because writing would change it again, and precedes the close
    // because it needs the open descriptor.
    if (copied)
        setModificationDate(*file, info.tmu_date);
    // Some write errors surface only at close, so a failed close counts as a failed copy and the
    // file is removed.
    if (copied && !file->close())
        copied = refuseArchive("Failed to write file");
    if (!copied) {
        ExtractionFolder::removeFile(folder, leaf);
        return kit::Unexpected(copied.error());
    }
    return true;
}

kit::Expected<void> ZipExtraction::copyData(const unz_file_info64& info, const UniqueFd& file)
{
    std::array<char, kChunk> buffer {};
    std::uint64_t written = 0;
    for (;;) {
        const int count = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (count < 0)
            return refuseArchive("Failed to reading zip file");
        if (count == 0)
            break;
        written += static_cast<std::uint64_t>(count);
        totalWritten += static_cast<std::uint64_t>(count);
        // Checked before the chunk is written, so the bytes that cross a limit never reach the
        // file.
        if (auto allowed = checkLimits(written, info.compressed_size); !allowed)
            return allowed;
        if (!writeAll(file.get(), std::span(buffer).first(static_cast<std::size_t>(count))))
            return refuseArchive("Failed to write file");
    }
    if (written != info.uncompressed_size)
        return refuseArchive("Entry size does not match its header");
    return {};
}

kit::Expected<void> ZipExtraction::checkLimits(std::uint64_t entryWritten, std::uint64_t compressedSize) const
{
    if (entryWritten > limits.entryBytes)
        return refuseArchive("Entry is too large");
    if (totalWritten > limits.totalBytes)
        return refuseArchive("Archive expands past its limit");
    // spaceLeft is 0 until targetFolder has run, so that call must come before any copying.
    if (totalWritten > spaceLeft)
        return refuseArchive("Not enough free space");
    // If the product below would overflow, the allowance exceeds any possible count and the ratio
    // test is skipped. At ratio 100, an entry of 20,000 compressed bytes may grow to 2,000,000;
    // one of 1,000 bytes may still reach the floor of 1,048,576 before it is refused.
    const bool ratioCounts = compressedSize <= std::numeric_limits<std::uint64_t>::max() / limits.ratio;
    if (entryWritten > limits.ratioFloorBytes && ratioCounts && entryWritten > compressedSize * limits.ratio)
        return refuseArchive("Entry expands too far for its compressed size");
    return {};
}

kit::Expected<const ExtractionFolder*> ZipExtraction::targetFolder()
{
    if (!folder) {
        auto opened = ExtractionFolder::open(target);
        if (!opened)
            return kit::Unexpected(opened.error());
        folder.emplace(std::move(*opened));
        // Measured once, before this pass writes anything, because checkLimits compares it with
        // the total for all entries.
        spaceLeft = folder->freeSpace();
    }
    return &*folder;
}
