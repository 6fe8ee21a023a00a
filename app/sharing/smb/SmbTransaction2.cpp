// TRANSACTION2 of the SMB1 server: directory searches, file and volume information.
#include "app/sharing/smb/SmbCommands.h"

#include "app/sharing/smb/SmbStatus.h"
#include "app/sharing/volume/VolumePaths.h"

#include <fnmatch.h>

namespace {

using smb_detail::fileTime;
using smb_detail::trans2Reply;
using smb_detail::volumePath;

// Subcommands as they stand in the first setup word of the request; transaction2 answers others
// with kNotSupported.
enum : std::uint16_t {
    kFindFirst2 = 0x0001,
    kFindNext2 = 0x0002,
    kQueryFsInformation = 0x0003,
    kQueryPathInformation = 0x0005,
    kQueryFileInformation = 0x0007,
    kSetFileInformation = 0x0008,
    kGetDfsReferral = 0x0010,
};

// The one entry format that searches can produce; findFirst and findNext refuse other levels.
constexpr std::uint16_t kFindBothDirectoryInfo = 0x0104;
// Limits the bytes of real entries in one reply. The "." and ".." records of findFirst, 196 bytes
// together, come on top of it.
constexpr std::size_t kEntryBudget = 15644;
constexpr std::uint16_t kFirstSid = 9;
constexpr std::uint16_t kFindCloseAfterRequest = 0x0001;
constexpr std::uint64_t kBytesPerUnit = 1024; // 2 sectors of 512 bytes

// Little-endian. A word that does not lie wholly inside the block reads as 0, so callers check the
// size first where 0 would be taken for a real value.
std::uint16_t readWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return offset + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)) : 0;
}

// Goes from the highest byte down, shifting as it goes, so the first byte ends up lowest: 00 10
// followed by zeros gives 0x1000. Bytes past the end count as zero.
std::uint64_t readQword(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t index = 8; index-- > 0;)
        value = (value << 8) | (offset + index < bytes.size() ? bytes[offset + index] : 0);
    return value;
}

// A name inside a parameter block: UTF-16 or bytes, up to its terminator.
std::string parameterName(const SmbRequest& request, std::span<const std::uint8_t> parameters, std::size_t offset)
{
    // A block that ends before the name gives the empty string, not an error.
    if (offset >= parameters.size())
        return {};
    const auto bytes = parameters.subspan(offset);
    if (request.unicode())
        return smb_text::fromUtf16(bytes);
    // Without a terminator the name runs to the end of the block.
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), end);
}

// The two entries "." and ".." that open every listing, with their fixed dates.
std::vector<std::uint8_t> dotEntries()
{
    std::vector<std::uint8_t> out;
    struct Dot {
        const char* name;
        // Distance to the next record, equal to the record's own length: 94 fixed bytes, the name
        // and the fill. That is 94 + 2 + 0 = 96 for "." and 94 + 4 + 2 = 100 for "..".
        std::uint32_t next;
        std::uint64_t written;
        std::uint64_t accessed;
        std::size_t fill;
    };
    for (const Dot& dot : { Dot { ".", 96, 0x01CEF73616045380, 0x01CEE761F34BD400, 0 },
             Dot { "..", 100, 0x01CEF005C58A4900, 0x01CEE761E6C77B80, 2 } }) {
        const auto name = smb_text::toUtf16(dot.name, false);
        appendLittle(out, dot.next, 4);
        appendLittle(out, 0, 4);
        // The four dates go out as created, accessed, modified and changed; `written` serves for
        // three of them.
        appendLittle(out, dot.written, 8);
        appendLittle(out, dot.accessed, 8);
        appendLittle(out, dot.written, 8);
        appendLittle(out, dot.written, 8);
        appendLittle(out, 0, 8);
        appendLittle(out, 0, 8);
        appendLittle(out, 0x10, 4);
        appendLittle(out, name.size(), 4);
        appendLittle(out, 0, 4);
        // Leaves the short name empty: 2 bytes for its length and a reserved byte, 24 for its
        // text.
        out.resize(out.size() + 2 + 24, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.resize(out.size() + dot.fill, 0);
    }
    return out;
}

// One FIND_FILE_BOTH_DIRECTORY_INFO entry, its length in its first field.
std::vector<std::uint8_t> directoryEntry(const std::string& displayName, const SmbFileSystem::FileStat& stat)
{
    const auto name = smb_text::toUtf16(displayName, false);
    std::vector<std::uint8_t> out;
    // 94 fixed bytes, the name and 4 fill bytes: "a.txt" takes 10 bytes in UTF-16, so its entry is
    // 108 long. As this equals the entry's real size, entries can be joined without correcting the
    // field; the last one of a reply carries it too.
    appendLittle(out, 98 + name.size(), 4);
    appendLittle(out, 0, 4);
    for (const auto& time : { stat.created, stat.accessed, stat.modified, stat.changed })
        appendLittle(out, fileTime(time), 8);
    // Folders report size zero whatever the file system says.
    const std::uint64_t size = stat.directory ? 0 : stat.size;
    appendLittle(out, size, 8);
    appendLittle(out, size, 8);
    appendLittle(out, stat.directory ? 0x10 : 0x80, 4);
    appendLittle(out, name.size(), 4);
    appendLittle(out, 0, 4);
    out.resize(out.size() + 2 + 24, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.resize(out.size() + 4, 0);
    return out;
}

// Decides in findFirst between a folder listing and the lookup of one single item. The characters
// <, > and the double quote are the DOS forms of *, ? and the dot.
bool isWildcard(std::string_view pattern)
{
    return pattern.find_first_of("*?<>\"") != std::string_view::npos;
}

// DOS wildcards in the forms fnmatch reads.
bool matches(const std::string& pattern, const std::string& name)
{
    std::string glob;
    for (const char c : pattern) {
        // Brackets and backslashes are ordinary characters in a client's pattern but special to
        // fnmatch, so they are escaped: a[1].txt becomes a\[1\].txt.
        if (c == '[' || c == ']' || c == '\\')
            glob += '\\';
        // The pattern <"txt becomes *.txt. The comparison below ignores case, as clients expect of
        // a share.
        glob += c == '<' ? '*' : c == '>' ? '?' : c == '"' ? '.' : c;
    }
    return glob == "*" || fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// Entries of a folder from `start` until the budget is spent.
struct Listing {
    // Finished directoryEntry records, one behind the other, ready to be sent.
    std::vector<std::uint8_t> entries;
    std::uint16_t count = 0;
    // Position in the unfiltered folder contents where the next call goes on, not a count of
    // entries sent.
    std::size_t nextIndex = 0;
    // False when the budget or the count stopped the listing, which tells the client to ask again.
    bool complete = true;
    std::size_t lastEntryLength = 0;
    // Set when the last entry added is a folder and also the last item of the folder contents;
    // lastNameOffset depends on it.
    bool lastIsFolder = false;
};

// Reads the folder contents again on each call and resumes by index, so `start` means the same
// place as long as the contents keep their order. A start at or past the end gives an empty,
// complete listing.
Listing list(SmbFileSystem& volume, const std::string& folder, const std::string& pattern, std::size_t start,
    std::size_t budget, std::size_t maxCount)
{
    Listing listing;
    const auto items = volume.getContentsOfDirectoryAtPath(folder);
    std::size_t index = start;
    for (; index < items.size(); ++index) {
        const std::string& item = items[index];
        // The root is the one folder whose path already ends in a slash; leaving it out avoids
        // "//name".
        std::string path = folder == "/" ? std::string() : folder;
        path += '/';
        path += item;
        // The test looks at the full path, so a folder whose path contains one of these texts has
        // its whole contents hidden as well.
        if (path.find(".Temp") != std::string::npos || path.find("Thumbs.db") != std::string::npos)
            continue;
        if (!matches(pattern, item))
            continue;
        // An item that has gone since the contents were read, or that is neither folder nor
        // regular file, is left out without ending the listing.
        const auto stat = volume.getFileStatForItemAtPath(path);
        if (!stat || !(stat->directory || stat->regular))
            continue;
        auto entry = directoryEntry(item, *stat);
        // The check comes before the entry is added, so `index` stays on the one that did not fit,
        // nextIndex points at it and the next call begins with it.
        if (listing.entries.size() + entry.size() > budget || listing.count >= maxCount) {
            listing.complete = false;
            break;
        }
        listing.lastEntryLength = entry.size();
        // Overwritten for each entry added, so after the loop it describes the last one.
        listing.lastIsFolder = stat->directory && index + 1 == items.size();
        listing.entries.insert(listing.entries.end(), entry.begin(), entry.end());
        ++listing.count;
    }
    listing.nextIndex = index;
    return listing;
}

// With 400 bytes of data that end in a 108-byte folder entry this gives 292, the start of that
// entry. Where lastIsFolder is false it gives the data size itself.
std::uint16_t lastNameOffset(std::size_t dataSize, const Listing& listing)
{
    return static_cast<std::uint16_t>(dataSize - (listing.lastIsFolder ? listing.lastEntryLength : 0));
}

// Packs value and width pairs in order, little-endian and without padding between them; alignment
// is up to the caller's list of fields.
std::vector<std::uint8_t> record(std::initializer_list<std::pair<std::uint64_t, int>> fields)
{
    std::vector<std::uint8_t> out;
    for (const auto& [value, width] : fields)
        appendLittle(out, value, width);
    return out;
}

} // namespace

// Builds the reply shared by the TRANSACTION2 answers: a parameter block at byte 56 and, if there
// is data, a data block on the next multiple of 4.
std::vector<std::uint8_t> smb_detail::trans2Reply(const SmbRequest& request, std::span<const std::uint8_t> parameters,
    std::span<const std::uint8_t> data, std::uint16_t flags2)
{
    constexpr std::size_t kParameterOffset = 56; // header, 10 words, ByteCount and one fill byte
    // Rounds up to a multiple of 4: 10 parameter bytes end at 66, so the data starts at 68.
    // Without data the offset is 0.
    const std::size_t dataOffset = data.empty() ? 0 : (kParameterOffset + parameters.size() + 3) / 4 * 4;
    SmbReply reply(request, smb_status::kSuccess, flags2);
    // The totals equal the counts sent here because the whole answer travels in one message. The
    // fields have 16 bits, which bounds what callers may pass.
    reply.word(static_cast<std::uint16_t>(parameters.size())).word(static_cast<std::uint16_t>(data.size())).word(0);
    reply.word(static_cast<std::uint16_t>(parameters.size())).word(kParameterOffset).word(0);
    reply.word(static_cast<std::uint16_t>(data.size())).word(static_cast<std::uint16_t>(dataOffset)).word(0);
    reply.byteWord(0).byteWord(0);
    // The body begins at byte 55 of the message; this one zero moves the parameters to 56.
    std::vector<std::uint8_t> body(1, 0);
    body.insert(body.end(), parameters.begin(), parameters.end());
    if (!data.empty()) {
        // Fills up to the data offset, counted from byte 55: with 10 parameter bytes the body
        // grows from 11 to 68 - 55 = 13.
        body.resize(dataOffset - (kParameterOffset - 1), 0);
        body.insert(body.end(), data.begin(), data.end());
    }
    return reply.data(body).frame();
}

// Finds the parameter and data blocks by the offsets in the request and hands them to the handler
// of the subcommand. The result goes out through route.send rather than as a return value, because
// setFile may answer later.
void SmbCommands::transaction2(const SmbRequest& request, SmbSessionState& state, const Route& route)
{
    const auto refuse = [&](std::uint32_t status) { route.send(SmbReply::status(request, status)); };
    const auto parameterCount = request.word(18);
    const auto parameterOffset = request.word(20);
    const auto dataCount = request.word(22);
    const auto dataOffset = request.word(24);
    const auto setupCount = request.byte(26);
    const auto subcommand = request.word(28);
    // The reads give empty values when the request is too short, so they have to be tested before
    // the dereferences below.
    if (!parameterCount || !parameterOffset || !dataCount || !dataOffset || !setupCount || *setupCount < 1
        || !subcommand)
        return refuse(smb_status::kInvalidParameter);
    const auto parameters = request.at(*parameterOffset, *parameterCount);
    const auto data = request.at(*dataOffset, *dataCount);
    if (!parameters || !data)
        return refuse(smb_status::kInvalidParameter);
    switch (*subcommand) {
    case kFindFirst2:
        return route.send(findFirst(request, *parameters, state));
    case kFindNext2:
        return route.send(findNext(request, *parameters, state));
    case kQueryFsInformation:
        return route.send(queryFileSystem(request, *parameters));
    case kQueryPathInformation:
        return route.send(queryPath(request, *parameters));
    case kQueryFileInformation:
        return route.send(queryFile(request, *parameters, state));
    case kSetFileInformation:
        // Gets the route instead of returning a frame, since a removal answers from a callback.
        return setFile(request, *parameters, *data, state, route);
    case kGetDfsReferral:
        return refuse(smb_status::kNotFound);
    default:
        return refuse(smb_status::kNotSupported);
    }
}

// Serves two kinds of request: a name without wildcards is looked up as one item, and a pattern
// starts a listing that findNext can continue through the session's search table.
SmbCommands::Frame SmbCommands::findFirst(
    const SmbRequest& request, std::span<const std::uint8_t> parameters, SmbSessionState& state)
{
    SmbFileSystem* volume = delegateForKey(request.tid);
    if (!volume)
        return SmbReply::status(request, smb_status::kAccessDenied);
    // Twelve bytes of fixed fields come before the name.
    if (parameters.size() < 12)
        return SmbReply::status(request, smb_status::kInvalidParameter);
    if (readWord(parameters, 6) != kFindBothDirectoryInfo)
        return SmbReply::status(request, smb_status::kInvalidLevel);
    const std::uint16_t maxCount = readWord(parameters, 2);
    const std::uint16_t flags = readWord(parameters, 4);
    const auto path = volumePath(parameterName(request, parameters, 12));
    if (!path)
        return SmbReply::status(request, smb_status::kObjectNameInvalid);
    const std::string pattern = lastVolumePathComponent(*path);
    if (!isWildcard(pattern)) {
        const auto stat = volume->getFileStatForItemAtPath(*path);
        // The pattern is empty when the path has no last component; such a path names no entry to
        // report.
        if (pattern.empty() || !stat || !(stat->directory || stat->regular))
            return SmbReply::status(request, smb_status::kObjectNameNotFound);
        // The entry repeats the name as the client spelled it, as no folder is read on this path.
        const auto entry = directoryEntry(pattern, *stat);
        // Search 0, one entry, end reached: nothing is stored, so there is nothing for findNext to
        // continue.
        const auto parametersOut = record({ { 0, 2 }, { 1, 2 }, { 1, 2 }, { 0, 2 }, { 0, 2 } });
        return trans2Reply(request, parametersOut, entry, 0x8041);
    }
    const std::string folder = parentVolumePath(*path);
    auto data = dotEntries();
    // The two dot entries count towards the client's maximum: of 100 entries asked for, 98 are
    // left for the folder. Zero sets no limit of the client's own, and the byte budget then ends
    // the listing.
    const Listing listing = list(*volume, folder, pattern, 0, kEntryBudget, maxCount ? maxCount - 2u : 0xFFFF);
    data.insert(data.end(), listing.entries.begin(), listing.entries.end());
    std::uint16_t sid = kFirstSid;
    // A search is kept when entries remain and the client did not ask to close it with this reply.
    // Otherwise the identifier sent has no record behind it.
    const bool keep = !listing.complete && !(flags & kFindCloseAfterRequest);
    if (keep) {
        // Takes one more than the highest identifier in use, so open searches 9 and 11 give 12 and
        // no live search is overwritten.
        if (!state.searches.empty())
            sid = static_cast<std::uint16_t>(std::max<int>(kFirstSid, state.searches.rbegin()->first + 1));
        state.searches[sid] = { folder, pattern, request.tid, listing.nextIndex };
    }
    // Search identifier, entry count with the two dot entries, end-of-search flag, a zero and the
    // offset of the last name.
    const auto parametersOut = record({ { sid, 2 }, { listing.count + 2u, 2 }, { listing.complete ? 1 : 0, 2 },
        { 0, 2 }, { lastNameOffset(data.size(), listing), 2 } });
    return trans2Reply(request, parametersOut, data, 0x8041);
}

// Continues a search that findFirst stored. The position comes from that record; the resume key
// and the name in the request are not looked at.
SmbCommands::Frame SmbCommands::findNext(
    const SmbRequest& request, std::span<const std::uint8_t> parameters, SmbSessionState& state)
{
    if (parameters.size() < 12)
        return SmbReply::status(request, smb_status::kInvalidParameter);
    const auto search = state.searches.find(readWord(parameters, 0));
    // The volume is the one the search was started on, taken from the stored tid and not from this
    // request.
    SmbFileSystem* volume = search == state.searches.end() ? nullptr : delegateForKey(search->second.tid);
    if (!volume)
        return SmbReply::status(request, smb_status::kInvalidHandle);
    if (readWord(parameters, 4) != kFindBothDirectoryInfo)
        return SmbReply::status(request, smb_status::kInvalidLevel);
    const std::uint16_t maxCount = readWord(parameters, 2);
    // The flags stand at offset 10 here, not at 4 as in findFirst.
    const std::uint16_t flags = readWord(parameters, 10);
    auto& record = search->second;
    const Listing listing
        = list(*volume, record.folder, record.pattern, record.startIndex, kEntryBudget, maxCount ? maxCount : 0xFFFF);
    record.startIndex = listing.nextIndex;
    // Erasing comes after the new position is stored because `record` refers into the erased
    // element and must not be used afterwards. The listing holds its own bytes, so the reply can
    // still be built.
    if (listing.complete || (flags & kFindCloseAfterRequest))
        state.searches.erase(search);
    // The local variable `record` hides the function of that name, hence the leading colons.
    // Unlike findFirst, this reply carries no search identifier.
    const auto parametersOut = ::record({ { listing.count, 2 }, { listing.complete ? 1 : 0, 2 }, { 0, 2 },
        { lastNameOffset(listing.entries.size(), listing), 2 } });
    return trans2Reply(request, parametersOut, listing.entries, 0x8041);
}

SmbCommands::Frame SmbCommands::queryFileSystem(const SmbRequest& request, std::span<const std::uint8_t> parameters)
{
    // A connection without a volume is not refused here: it gets sizes of zero and an empty label.
    SmbFileSystem* volume = delegateForKey(request.tid);
    const std::uint16_t level = readWord(parameters, 0);
    const std::uint64_t total = volume ? volume->totalSpace() / kBytesPerUnit : 0;
    const std::uint64_t available = volume ? volume->availableSpace() / kBytesPerUnit : 0;
    std::vector<std::uint8_t> data;
    switch (level) {
    case 0x0001: // SMB_INFO_ALLOCATION
        // The 2 sectors of 512 bytes sent here have to multiply to kBytesPerUnit, or the client
        // computes wrong sizes. Counts too large for 32 bits are capped, not cut off.
        data = record({ { 0x01000003, 4 }, { 2, 4 }, { std::min<std::uint64_t>(total, 0xFFFFFFFF), 4 },
            { std::min<std::uint64_t>(available, 0xFFFFFFFF), 4 }, { 512, 2 } });
        break;
    case 0x0102: { // SMB_QUERY_FS_VOLUME_INFO
        data = record({ { 0, 8 }, { 0xDD3CDA4C, 4 }, { 24, 4 }, { 0, 2 } });
        std::string label;
        // Spaces are dropped as in the share list, so the label and the share name agree.
        for (const char c : volume ? volume->name() : std::string())
            if (c != ' ')
                label += c;
        auto text = smb_text::toUtf16(label, false);
        // The header above states 24 label bytes, so the text is filled or cut to exactly that, 12
        // UTF-16 units.
        text.resize(24, 0);
        data.insert(data.end(), text.begin(), text.end());
        break;
    }
    case 0x0103: // SMB_QUERY_FS_SIZE_INFO
    case 1003: // FileFsSizeInformation
        data = record({ { total, 8 }, { available, 8 }, { 2, 4 }, { 512, 4 } });
        break;
    case 0x0105: // SMB_QUERY_FS_ATTRIBUTE_INFO
    case 1005: { // FileFsAttributeInformation
        // The last field is the byte length of the name that follows: four characters in UTF-16
        // take 8.
        data = record({ { 0x0001000F, 4 }, { 255, 4 }, { 8, 4 } });
        const auto name = smb_text::toUtf16("NTFS", false);
        data.insert(data.end(), name.begin(), name.end());
        break;
    }
    case 1007: // FileFsFullSizeInformation
        // Free space appears twice, once for the caller and once for the volume as a whole, since
        // no quota is told apart.
        data = record({ { total, 8 }, { available, 8 }, { available, 8 }, { 2, 4 }, { 512, 4 } });
        break;
    case 1008: { // FileFsObjectIdInformation
        data = { 0xBB, 0x9A, 0xE0, 0xFE, 0xA0, 0xF9, 0x59, 0x87, 0x3B, 0x68, 0x6D, 0x6A, 0x79, 0xF0, 0xA5, 0x4D, 0x61,
            0x42, 0x6D, 0x53, 0x00, 0x0F, 0x05, 0x03 };
        data.resize(data.size() + 12, 0);
        for (const char c : std::string_view("3.5.15"))
            data.push_back(static_cast<std::uint8_t>(c));
        // 24 fixed bytes, 12 zeros and 6 characters make 42; 22 more zeros fill the record to its
        // 64 bytes.
        data.resize(64, 0);
        break;
    }
    default:
        return SmbReply::status(request, smb_status::kInvalidLevel);
    }
    return trans2Reply(request, {}, data);
}

SmbCommands::Frame SmbCommands::queryPath(const SmbRequest& request, std::span<const std::uint8_t> parameters)
{
    SmbFileSystem* volume = delegateForKey(request.tid);
    if (!volume)
        return SmbReply::status(request, smb_status::kAccessDenied);
    if (parameters.size() < 6)
        return SmbReply::status(request, smb_status::kInvalidParameter);
    // The name follows a 2-byte level and 4 reserved bytes.
    const auto path = volumePath(parameterName(request, parameters, 6));
    if (!path)
        return SmbReply::status(request, smb_status::kObjectNameInvalid);
    const auto stat = volume->getFileStatForItemAtPath(*path);
    if (!stat || !(stat->directory || stat->regular))
        return SmbReply::status(request, smb_status::kObjectNameNotFound);
    // informationLevel takes a running number from the session it is given. A throwaway one keeps
    // queries by path from advancing the real session's counter.
    SmbSessionState scratch;
    const auto data = informationLevel(readWord(parameters, 0), *path, stat, scratch);
    if (!data)
        return SmbReply::status(request, smb_status::kInvalidLevel);
    // The two zero bytes are the parameter block that goes with file information; the record
    // itself is the data.
    return trans2Reply(request, record({ { 0, 2 } }), *data);
}

SmbCommands::Frame SmbCommands::queryFile(
    const SmbRequest& request, std::span<const std::uint8_t> parameters, SmbSessionState& state)
{
    if (parameters.size() < 4)
        return SmbReply::status(request, smb_status::kInvalidParameter);
    const auto open = state.files.find(readWord(parameters, 0));
    // The volume comes from the tid stored when the file was opened, not from this request.
    SmbFileSystem* volume = open == state.files.end() ? nullptr : delegateForKey(open->second.tid);
    if (!volume)
        return SmbReply::status(request, smb_status::kInvalidHandle);
    auto stat = volume->getFileStatForItemAtPath(open->second.path);
    if (!stat)
        return SmbReply::status(request, smb_status::kObjectNameNotFound);
    if (open->second.emptyAtFirstWrite)
        stat->size = 0; // replaced: its old bytes wait only for the first change
    // Here the real session is passed, so a query for the internal number advances its counter.
    const auto data = informationLevel(readWord(parameters, 2), open->second.path, stat, state);
    if (!data)
        return SmbReply::status(request, smb_status::kInvalidLevel);
    return trans2Reply(request, record({ { 0, 2 } }), *data);
}

// Builds the record for one information level, shared by queries by path and by open file. No
// value means the level is not served, which callers turn into kInvalidLevel; an empty record is a
// valid answer.
std::optional<std::vector<std::uint8_t>> SmbCommands::informationLevel(std::uint16_t level, const std::string& path,
    const std::optional<SmbFileSystem::FileStat>& stat, SmbSessionState& state)
{
    // Dereferenced without a test, so callers must have made sure that `stat` holds a value.
    const bool folder = stat->directory;
    const std::uint64_t size = folder ? 0 : stat->size;
    const std::uint32_t attributes = folder ? 0x10 : 0x80;
    const auto basic = record({ { fileTime(stat->created), 8 }, { fileTime(stat->accessed), 8 },
        { fileTime(stat->modified), 8 }, { fileTime(stat->changed), 8 }, { attributes, 4 }, { 0, 4 } });
    // Allocated size, size, link count, delete-pending flag, folder flag and 2 fill bytes, 24 in
    // total. A folder shows 4096 bytes allocated but a size of zero.
    const auto standard
        = record({ { folder ? 4096u : size, 8 }, { size, 8 }, { 1, 4 }, { 0, 1 }, { folder ? 1 : 0, 1 }, { 0, 2 } });
    switch (level) {
    case 0x0101: // SMB_QUERY_FILE_BASIC_INFO
    case 1004: // FileBasicInformation
        return basic;
    case 0x0102: // SMB_QUERY_FILE_STANDARD_INFO
    case 1005: // FileStandardInformation
        return standard;
    case 1006: // FileInternalInformation
        // A running number from the session, not something derived from the file, so a repeated
        // query returns another value.
        return record({ { state.internalIndex++, 8 } });
    case 0x0103: // SMB_QUERY_FILE_EA_INFO
    case 1007: // FileEaInformation
        return record({ { 0, 4 } });
    case 0x0107: { // SMB_QUERY_FILE_ALL_INFO
        const auto name = smb_text::toUtf16(lastVolumePathComponent(path), false);
        // Joins the 40 basic and 24 standard bytes, then adds a zero and the name length, so the
        // name starts at byte 72.
        auto all = basic;
        all.insert(all.end(), standard.begin(), standard.end());
        appendLittle(all, 0, 4);
        appendLittle(all, name.size(), 4);
        all.insert(all.end(), name.begin(), name.end());
        return all;
    }
    case 0x0108: // SMB_QUERY_FILE_ALT_NAME_INFO: no 8.3 names here, the name stands for itself
    case 1021: { // FileAlternateNameInformation
        const auto name = smb_text::toUtf16(lastVolumePathComponent(path), false);
        auto alternate = record({ { name.size(), 4 } });
        alternate.insert(alternate.end(), name.begin(), name.end());
        return alternate;
    }
    case 0x0109: // SMB_QUERY_FILE_STREAM_INFO
    case 1022: { // FileStreamInformation
        // A folder has no data stream; the empty record makes this a success without data instead
        // of an unserved level.
        if (folder)
            return std::vector<std::uint8_t> {};
        // The 14 is the byte length of the stream name below, 7 characters in UTF-16. The leading
        // zero says that no further stream follows.
        auto stream = record({ { 0, 4 }, { 14, 4 }, { size, 8 }, { size, 8 } });
        const auto name = smb_text::toUtf16("::$DATA", false);
        stream.insert(stream.end(), name.begin(), name.end());
        return stream;
    }
    case 1034: { // FileNetworkOpenInformation
        auto open = basic;
        // Keeps the four dates and drops the attributes and the fill behind them, because here the
        // two sizes come in between. The finished record has 56 bytes.
        open.resize(32);
        const auto sizes = record({ { size, 8 }, { size, 8 }, { attributes, 4 }, { 0, 4 } });
        open.insert(open.end(), sizes.begin(), sizes.end());
        return open;
    }
    case 1035: // FileAttributeTagInformation
        return record({ { attributes, 4 }, { 0, 4 } });
    default:
        return std::nullopt;
    }
}

// Applies one change to an open file: deletion or a new length. Dates and reserved space are
// accepted without effect.
void SmbCommands::setFile(const SmbRequest& request, std::span<const std::uint8_t> parameters,
    std::span<const std::uint8_t> data, SmbSessionState& state, const Route& route)
{
    const auto refuse = [&](std::uint32_t status) { route.send(SmbReply::status(request, status)); };
    if (parameters.size() < 4)
        return refuse(smb_status::kInvalidParameter);
    const auto open = state.files.find(readWord(parameters, 0));
    SmbFileSystem* volume = open == state.files.end() ? nullptr : delegateForKey(open->second.tid);
    if (!volume)
        return refuse(smb_status::kInvalidHandle);
    // Answers an error number: the status alone for a failure, the empty record for success.
    const auto replied = [header = replyHeader(request), route](int result) {
        // The reply header and the route are copied into this callback, so it can still answer
        // after the request and this call are gone.
        if (result != 0)
            return route.send(SmbReply::status(header, smb_status::fromErrno(result)));
        route.send(trans2Reply(header, record({ { 0, 2 } }), {}));
    };
    auto& file = open->second;
    switch (readWord(parameters, 2)) {
    case 0x0102: // SMB_SET_FILE_DISPOSITION_INFO
    case 1013: { // FileDispositionInformation
        // Bit 0 asks for the deletion. Without it there is nothing to do, and the client is told
        // that it worked.
        if (data.empty() || !(data[0] & 1))
            return replied(0);
        if (file.directory)
            return volume->removeDirectoryAtPath(file.path, route.resume, replied);
        // A computer deleting what it has open itself (a copy it gave up) is no other writer: the
        // removal does not count its hold, which it keeps until the file is gone, so that no one
        // takes the document in between. Only the file this open has goes, not one that took its
        // name since.
        return volume->removeFileAtPath(file.path, file.reader.get(), file.writing.has_value(), route.resume,
            [replied, &state, fid = open->first](int result) {
                // The file is looked up again by its number because it may have been closed before
                // the removal finished, which would leave a kept iterator dangling. `state` is
                // held by reference, so the session has to outlive this callback.
                const auto still = state.files.find(fid);
                // The hold is given up after a successful removal and before the reply goes out;
                // after a failure the open file keeps it.
                if (result == 0 && still != state.files.end())
                    still->second.writing.reset();
                replied(result);
            });
    }
    case 0x0104: // SMB_SET_FILE_END_OF_FILE_INFO
    case 1020: // FileEndOfFileInformation
        if (data.size() < 8)
            return refuse(smb_status::kInvalidParameter);
        file.announcedSize = readQword(data, 0);
        // Has to succeed before the next step, which dereferences file.writer.
        if (const auto status = startChanging(*volume, file); status != smb_status::kSuccess)
            return refuse(status);
        if (const int error = SmbFileSystem::truncateFile(*file.writer, *file.announcedSize); error != 0)
            return replied(error);
        // The record of written ranges is cut to the same length, and this waits until the
        // truncation has worked, so that a failure leaves it as it was.
        file.writtenRanges.cut(*file.announcedSize);
        changed(state, file);
        return replied(0);
    case 0x0103: // SMB_SET_FILE_ALLOCATION_INFO
    case 1019: // FileAllocationInformation
        // Room the client reserves, not where the file will end: a copy is not finished by it.
        if (data.size() < 8)
            return refuse(smb_status::kInvalidParameter);
        // The size of the data is checked for form, but the value in it is not used.
        return replied(0);
    case 0x0101: // SMB_SET_FILE_BASIC_INFO: dates and attributes are the catalogue's own
    case 1004: // FileBasicInformation
        // Reports success without reading the data, so a client that sets dates after a copy does
        // not see an error.
        return replied(0);
    default:
        return refuse(smb_status::kInvalidLevel);
    }
}
