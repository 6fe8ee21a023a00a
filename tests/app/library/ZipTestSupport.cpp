/*
 * Writes zip archives field by field, so that tests can choose names, attributes and header values
 * freely. craftZip fills two buffers in one pass, the local headers with their data and the
 * central directory, then joins them and adds the end record. Both kinds of header take their
 * shared fields from one function, so a false CRC or size reads the same in both places. Seeded
 * noise and a sorted listing of extracted files complete the helpers.
 */
#include "tests/app/library/ZipTestSupport.h"

#include "kit/foundation/Bytes.h"
#include "tests/support/Files.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

namespace test {

namespace {

    std::string rawDeflate(const std::string& data)
    {
        z_stream stream {};
        // Negative window bits give a bare deflate stream without the zlib header and checksum,
        // which is the form zip entries hold.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound gives the largest possible output, so a single call with Z_FINISH completes
        // the stream. The string is cut to the real length afterwards.
        std::string out(deflateBound(&stream, data.size()), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }

    // Writes no length and no terminator; the headers carry the lengths.
    void writeText(kit::ByteWriter& writer, const std::string& text)
    {
        writer.writeBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    // Seconds are stored in steps of two, so 4 stands for 8 seconds, and years count from 1980.
    // Fixed values keep the archive bytes equal from run to run.
    constexpr std::uint16_t kDosTime = (14 << 11) | (5 << 5) | 4; // 14:05:08
    constexpr std::uint16_t kDosDate = ((2019 - 1980) << 9) | (3 << 5) | 7; // 2019-03-07

    // The fields the local and the central header share, from "version needed" to "name length".
    void writeCommonFields(kit::ByteWriter& writer, const CraftedEntry& entry, const std::string& stored)
    {
        // Zip defines the CRC over the uncompressed data, so it is taken from the entry's data and
        // not from the stored bytes.
        const auto realCrc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        writer.writeLittle<std::uint16_t>(20);
        writer.writeLittle<std::uint16_t>(0); // flags
        writer.writeLittle<std::uint16_t>(entry.deflate ? 8 : 0);
        writer.writeLittle<std::uint16_t>(kDosTime);
        writer.writeLittle<std::uint16_t>(kDosDate);
        writer.writeLittle<std::uint32_t>(entry.crc.value_or(realCrc));
        // The compressed size is always the true one, so a reader can still find where the data
        // ends when the other fields are false.
        writer.writeLittle<std::uint32_t>(static_cast<std::uint32_t>(stored.size()));
        writer.writeLittle<std::uint32_t>(
            entry.uncompressedSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
        writer.writeLittle<std::uint16_t>(static_cast<std::uint16_t>(entry.name.size()));
        writer.writeLittle<std::uint16_t>(0); // extra field length
    }

} // namespace

std::string craftZip(const std::vector<CraftedEntry>& entries, std::optional<std::uint16_t> claimedEntries)
{
    kit::ByteWriter archive;
    kit::ByteWriter central;
    for (const auto& entry : entries) {
        const std::string stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        // Taken before the local header is written, because the central record must point at the
        // start of that header.
        const auto offset = static_cast<std::uint32_t>(archive.size());
        archive.writeLittle<std::uint32_t>(0x04034b50);
        writeCommonFields(archive, entry, stored);
        writeText(archive, entry.name);
        writeText(archive, stored);

        central.writeLittle<std::uint32_t>(0x02014b50);
        // The central record has this extra field ahead of the shared ones, so it must be written
        // before writeCommonFields.
        central.writeLittle<std::uint16_t>(entry.versionMadeBy);
        writeCommonFields(central, entry, stored);
        central.writeLittle<std::uint16_t>(0); // comment length
        central.writeLittle<std::uint16_t>(0); // disk
        central.writeLittle<std::uint16_t>(0); // internal attributes
        central.writeLittle<std::uint32_t>(entry.externalAttributes);
        central.writeLittle<std::uint32_t>(offset);
        writeText(central, entry.name);
    }
    // Noted before the directory is appended, since the end record has to say where it begins.
    const auto centralOffset = static_cast<std::uint32_t>(archive.size());
    archive.writeBytes(central.bytes());
    const auto count = claimedEntries.value_or(static_cast<std::uint16_t>(entries.size()));
    archive.writeLittle<std::uint32_t>(0x06054b50);
    archive.writeLittle<std::uint16_t>(0);
    archive.writeLittle<std::uint16_t>(0);
    // The end record holds the count twice, for this disk and for the whole archive, and a claimed
    // count replaces both.
    archive.writeLittle<std::uint16_t>(count);
    archive.writeLittle<std::uint16_t>(count);
    archive.writeLittle<std::uint32_t>(static_cast<std::uint32_t>(central.size()));
    archive.writeLittle<std::uint32_t>(centralOffset);
    archive.writeLittle<std::uint16_t>(0);
    const auto& bytes = archive.bytes();
    return std::string(bytes.begin(), bytes.end());
}

CraftedEntry linkEntry(const std::string& name, const std::string& pointsTo)
{
    CraftedEntry entry { .name = name, .data = pointsTo };
    // Unix zip tools keep the file mode in the upper 16 bits: S_IFLNK | 0777 is 0xA1FF, which
    // gives 0xA1FF0000.
    entry.externalAttributes = static_cast<std::uint32_t>(S_IFLNK | 0777) << 16;
    // The high byte names the host system, and 3 is Unix. It tells a reader that the upper
    // attribute bits hold a Unix mode.
    entry.versionMadeBy = (3 << 8) | 30; // made on Unix
    return entry;
}

std::string noise(std::size_t bytes, std::uint32_t seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    std::mt19937 generator(seed);
    std::string out(bytes, '\0');
    std::generate(out.begin(), out.end(), [&] { return static_cast<char>(generator() & 0xff); });
    return out;
}

std::vector<std::pair<std::string, std::string>> filesBeneath(const std::filesystem::path& root)
{
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code error;
    // The error code overloads make a missing root an empty list instead of an exception, which
    // suits a target that was never created.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The link test is needed because is_regular_file follows links and would accept one that
        // points to a file.
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        files.emplace_back(std::filesystem::relative(it->path(), root).string(), readFile(it->path()));
    }
    // Directory order is unspecified, so sorting is what lets tests compare the list directly.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace test
