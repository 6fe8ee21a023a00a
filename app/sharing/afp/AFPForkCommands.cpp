// The fork and extended-attribute commands of an AFPSession: open, read, write, size, lock, flush
// and close forks, and list, read, write and remove extended attributes. Reply buffers never pass
// the request quantum, whatever a request asks for.
#include "app/sharing/afp/AFPSession.h"

#include "app/sharing/afp/AFPMessage.h"
#include "app/sharing/afp/AFPNode.h"
#include "app/sharing/afp/AFPOpenFork.h"
#include "app/sharing/afp/AFPParameters.h"
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPVolume.h"

#include <algorithm>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sum of 0x0200, the 32-bit length, and 0x0800, the 64-bit one: the same bits doSetForkParms
// accepts for a data fork. The pair below is 0x0400 and 0x4000 in the same way.
constexpr std::uint16_t kDataForkBits = 0x0A00; // lengths of the data fork
constexpr std::uint16_t kResourceForkBits = 0x4400; // lengths of the resource fork
// In the flag byte of a write or a lock: the request's offset counts from the end of the fork, not
// its start.
constexpr std::uint8_t kFromEnd = 0x80;

// A payload too short to hold the second byte reads as no flags set, so callers need no length
// check of their own.
std::uint8_t flagByte(const AFPMessage& message)
{
    return message.payload().size() > 1 ? message.payload()[1] : 0;
}

} // namespace

// Resolves the file under the volume's lock, enters the fork in the session's table to get its ID,
// and opens it only then; each failure before the final reply sends its own error and returns.
void AFPSession::doOpenFork(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const bool resource = flagByte(*message) != 0;
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    const auto accessMode = reader.readBig<std::int16_t>();
    const auto path = stringWithPathnameString(reader);
    // Each read gives an empty optional when the request ends too soon, so this one test must come
    // before any of the values is used. It tests presence, not value: a bitmap of 0 passes.
    if (!volumeID || !directoryID || !bitmap || !accessMode || !path)
        return reply(message, kFPParamErr);
    // A bitmap of 0 is fine here, unlike in doGetForkParms: the reply then holds just the bitmap
    // and the fork ID.
    if (*bitmap & ~allFileBits)
        return reply(message, kFPBitmapErr);
    auto volume = openVolume(*volumeID);
    if (!volume)
        return reply(message, kFPParamErr);
    // Held until the method returns, so the lookup, the open and the parameters in the reply all
    // see the same state of the volume.
    auto held = volume->lock();
    auto folder = volume->directoryForID(*directoryID);
    if (!folder)
        return reply(message, kFPDirNotFound);
    // An empty path would mean the folder itself, which has no fork to open, so it ends in
    // kFPObjectNotFound.
    auto item = path->empty() ? nullptr : folder->nodeForRelativePath(*path);
    if (item && item->isDirectory())
        return reply(message, kFPObjectTypeErr);
    if (!item)
        return reply(message, kFPObjectNotFound);
    // 0x02 asks for write access. A fork opened only for reading is still allowed on a read-only
    // volume.
    if ((*accessMode & 0x02) && volume->isReadOnly())
        return reply(message, kFPVolLocked);
    // The cast is unchecked; it holds because directories were turned away above.
    auto file = std::static_pointer_cast<AFPFile>(item);
    auto fork = std::make_shared<AFPOpenFork>(volume, file, resource, *accessMode);
    // 0 is never a usable ID: it means the table had no room for the fork.
    const std::int16_t forkID = addFork(fork);
    if (forkID == 0)
        return reply(message, kFPTooManyFilesOpen);
    fork->setForkID(forkID);
    // The session's own copy, never written yet, is the file it made, wherever another computer moved
    // it since: its first write never goes to another file that took its name.
    if (const std::int32_t result = fork->openFork(fork->canWrite() ? madeFile(item).get() : nullptr)) {
        // The fork entered the table before it was opened, so a failed open must take it out
        // again, or it would keep an ID the client was never told.
        removeFork(forkID);
        return reply(message, result);
    }
    // Only a writable data fork can take over the emptying of a replaced file; a resource fork or
    // a read-only one leaves the entry for a later open.
    if (fork->canWrite() && !resource) {
        // Taken while the volume's lock is held. Code that needs both must keep this order, or two
        // threads could wait for each other.
        std::lock_guard lock(tablesMutex);
        // Another fork the session has open on the file may wait for the replace still: whichever
        // changes the file first empties it, and the other then finds it changed and leaves it.
        const auto waiting = std::ranges::find_if(
            tables.forksByID, [&](const auto& open) { return open.second->file() == file && open.second->replaced(); });
        // extract removes the entry as it hands it over, so only the first such fork gets it from
        // the table; a later one has to find it through a fork that still waits.
        if (auto replaced = tables.replacedFiles.extract(item))
            fork->emptyAtFirstChange(std::move(replaced.mapped()));
        else if (waiting != tables.forksByID.end())
            fork->emptyAtFirstChange(waiting->second->replaced());
    }
    Bytes out;
    appendUInt16(out, *bitmap);
    appendUInt16(out, static_cast<std::uint16_t>(forkID));
    if (*bitmap != 0)
        fillParameters(*bitmap, out, *file);
    reply(message, kFPNoErr, std::move(out));
}

// The fork leaves the table before it closes, so no later request can reach it by its ID. The
// reply goes to closeFork as a callback, and nothing may reply here as well.
void AFPSession::doCloseFork(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto forkID = reader.readBig<std::int16_t>();
    auto fork = forkID ? forkForID(*forkID) : nullptr;
    if (!fork)
        return reply(message, kFPParamErr);
    removeFork(*forkID);
    fork->closeFork(resumeOn(fork->volume()), replyLater(message));
}

void AFPSession::doGetForkParms(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto forkID = reader.readBig<std::int16_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    if (!forkID || !bitmap)
        return reply(message, kFPParamErr);
    // Asking for nothing is an error here, since the parameters are the whole point of the reply.
    if (*bitmap == 0 || (*bitmap & ~allFileBits))
        return reply(message, kFPBitmapErr);
    auto fork = forkForID(*forkID);
    // A fork reports only its own length: 0x0200 asked of a resource fork meets kDataForkBits and
    // is refused.
    if (!fork || (*bitmap & (fork->isResourceFork() ? kDataForkBits : kResourceForkBits)))
        return reply(message, kFPParamErr);
    // A fork that waits to empty its replaced file counts it as empty, as its reads and writes do.
    const auto length = fork->waitsToEmpty() ? std::optional<std::uint64_t>(0) : std::nullopt;
    auto held = fork->file()->volume().lock();
    Bytes out;
    appendUInt16(out, *bitmap);
    fillParameters(*bitmap, out, *fork->file(), length);
    reply(message, kFPNoErr, std::move(out));
}

// Sets a fork's length. The bitmap picks both the fork's length bit and the width of the number
// that follows, so it must be checked before the length is read.
void AFPSession::doSetForkParms(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto forkID = reader.readBig<std::int16_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    auto fork = forkID ? forkForID(*forkID) : nullptr;
    if (!fork || !bitmap)
        return reply(message, kFPParamErr);
    if (!fork->canWrite())
        return reply(message, kFPAccessDenied);
    // The bitmap must equal one of these two exactly. For a data fork 0x0200 reads 4 bytes and
    // 0x0800 reads 8; both together, 0x0A00, are a bitmap error, as is a length bit of the other
    // fork.
    const std::uint16_t shortBit = fork->isResourceFork() ? 0x0400 : 0x0200;
    const std::uint16_t longBit = fork->isResourceFork() ? 0x4000 : 0x0800;
    std::optional<std::uint64_t> length;
    if (*bitmap == shortBit)
        length = reader.readBig<std::uint32_t>();
    else if (*bitmap == longBit)
        length = reader.readBig<std::uint64_t>();
    else
        return reply(message, kFPBitmapErr);
    // Lengths must fit a signed 64-bit number, so 0x8000000000000000 and above are refused. The
    // 4-byte form is widened unsigned and cannot fail this: 0xFFFFFFFF stays 4294967295.
    if (!length || static_cast<std::int64_t>(*length) < 0)
        return reply(message, kFPParamErr);
    reply(message, fork->truncateAtOffset(*length));
}

void AFPSession::doReadExt(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto forkID = reader.readBig<std::int16_t>();
    const auto offset = reader.readBig<std::int64_t>();
    const auto count = reader.readBig<std::int64_t>();
    auto fork = forkID ? forkForID(*forkID) : nullptr;
    if (!fork)
        return reply(message, kFPParamErr);
    if (!fork->canRead())
        return reply(message, kFPAccessDenied);
    // Negative values must go before the casts to unsigned below, which would turn them into huge
    // offsets and sizes.
    if (!offset || !count || *offset < 0 || *count < 0)
        return reply(message, kFPParamErr);
    // The buffer is sized by the smaller of the count and the quantum, so a huge count allocates
    // no more than a quantum and simply gets a shorter answer.
    Bytes data(static_cast<std::size_t>(std::min<std::int64_t>(*count, quantum())));
    std::uint64_t got = 0;
    const std::int32_t result = fork->readFork(data, static_cast<std::uint64_t>(*offset), got);
    // Reaching the end of the fork is not a failure: the bytes read before it are still sent, with
    // kFPEOFErr as the result.
    if (result != kFPNoErr && result != kFPEOFErr)
        return reply(message, result);
    // Cuts off the part of the buffer that was not filled: with 20 bytes got of 50 asked, the
    // reply carries 20.
    data.resize(static_cast<std::size_t>(got));
    reply(message, result, std::move(data));
}

// Turns the offset into one from the fork's start, checks it against the request's data, writes,
// and replies with the position just after the last byte written.
void AFPSession::doWriteExt(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto forkID = reader.readBig<std::int16_t>();
    auto offset = reader.readBig<std::int64_t>();
    const auto count = reader.readBig<std::int64_t>();
    auto fork = forkID ? forkForID(*forkID) : nullptr;
    if (!fork)
        return reply(message, kFPParamErr);
    if (!fork->canWrite())
        return reply(message, kFPAccessDenied);
    if (!offset || !count)
        return reply(message, kFPParamErr);
    if (flagByte(*message) & kFromEnd) {
        const std::uint64_t length = fork->forkLength();
        // Only a positive offset can overflow the sum. A negative one steps back from the end:
        // length 100 and offset -10 give 90, while -200 gives -100, which the check below refuses.
        if (*offset > 0 && length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - *offset))
            return reply(message, kFPParamErr);
        *offset += static_cast<std::int64_t>(length);
    }
    // The data must all be in the request: a count past it is refused, never read beyond.
    if (*offset < 0 || *count < 0 || static_cast<std::uint64_t>(*count) > reader.remaining())
        return reply(message, kFPParamErr);
    // Stays 0 for a count of 0, which touches neither the file nor the session's records and gets
    // the offset back as its answer.
    std::uint64_t written = 0;
    if (*count > 0) {
        // The optional can be dereferenced unchecked because the count was compared with the bytes
        // remaining above.
        const auto data = *reader.readBytes(static_cast<std::size_t>(*count));
        if (const std::int32_t result = fork->writeFork(data, static_cast<std::uint64_t>(*offset), written))
            return reply(message, result);
        // Reached only after a write that succeeded; a failed one leaves the session's record of
        // the file as it was.
        forgetUnwritten(fork->file());
    }
    Bytes out;
    appendUInt64(out, static_cast<std::uint64_t>(*offset) + written);
    reply(message, kFPNoErr, std::move(out));
}

void AFPSession::doByteRangeLockExt(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto forkID = reader.readBig<std::int16_t>();
    const auto offset = reader.readBig<std::int64_t>();
    auto fork = forkID ? forkForID(*forkID) : nullptr;
    if (!fork || !offset)
        return reply(message, kFPParamErr);
    // Ranges are not locked: every lock and unlock succeeds.
    std::uint64_t start = static_cast<std::uint64_t>(*offset);
    // Unsigned addition wraps, so a negative offset still comes out right: -10 with a length of
    // 100 gives 90.
    if (flagByte(*message) & kFromEnd)
        start += fork->forkLength();
    Bytes out;
    appendUInt64(out, start);
    reply(message, kFPNoErr, std::move(out));
}

void AFPSession::doFlushFork(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto forkID = reader.readBig<std::int16_t>();
    auto fork = forkID ? forkForID(*forkID) : nullptr;
    reply(message, fork ? fork->flushFork() : kFPParamErr);
}

// The common front of the four attribute commands. Which pointers the caller sets in `found`
// decides what is read: maxReplySize alone for a list, both for a get, name alone for a set or
// remove. On failure it has already replied, so a caller given null must just return. On success
// `found` keeps the volume's lock for as long as the caller holds it, and `reader` stands just
// past the last field read here.
std::shared_ptr<AFPNode> AFPSession::extendedAttributeItem(
    const std::shared_ptr<AFPMessage>& message, kit::ByteReader& reader, Attributes& found)
{
    const bool changes = found.name && !found.maxReplySize; // FPSetExtAttr, FPRemoveExtAttr
    std::string* name = found.name;
    std::uint32_t* maxReplySize = found.maxReplySize;
    auto& volume = found.volume;
    const std::uint8_t command = message->afpCommand();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto directoryID = reader.readBig<std::uint32_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    // FPGetExtAttr and FPSetExtAttr carry an offset, FPGetExtAttr a request count too; neither is used.
    const bool skipped = command == 69 ? reader.skip(16)
        : command == 70                ? reader.skip(8)
        : command == 72                ? reader.skip(6)
                                       : true;
    // Starts as 0 rather than empty, so commands without this field pass the check for missing
    // fields below.
    std::optional<std::uint32_t> replySize = 0;
    if (maxReplySize)
        replySize = reader.readBig<std::uint32_t>();
    const auto path = stringWithPathnameString(reader);
    std::optional<std::string> attribute;
    if (name) {
        // The path before the name has a variable length, so the name may be preceded by a padding
        // byte.
        skipToEvenPosition(reader);
        attribute = stringWithPSUTF8String(reader);
    }
    // A path that is present but empty is valid and means the folder itself; only one that could
    // not be read is an error.
    if (!volumeID || !directoryID || !bitmap || !skipped || !replySize || !path || (name && !attribute)) {
        reply(message, kFPParamErr);
        return nullptr;
    }
    // Command 70 takes the three lowest bits, the others only the lowest: 0x0002 passes for 70 and
    // is a bitmap error for the rest.
    const std::uint16_t allowed = command == 70 ? 0x0007 : 0x0001;
    if (*bitmap & ~allowed) {
        reply(message, kFPBitmapErr);
        return nullptr;
    }
    volume = openVolume(*volumeID);
    const bool badSize = maxReplySize && (*replySize & 0x80000000);
    // An unknown volume is a parameter error only for a list or a get. A set or remove goes on
    // with a null volume and ends in kFPDirNotFound below, which is why the steps between test
    // `volume`.
    if (badSize || (name && attribute->empty()) || (!changes && !volume)) {
        reply(message, kFPParamErr);
        return nullptr;
    }
    if (volume && changes && volume->isReadOnly()) {
        reply(message, kFPVolLocked);
        return nullptr;
    }
    // Stored in `found`, not in a local, so the lock outlives this method and the caller can still
    // use the item under it.
    if (volume)
        found.held = volume->lock();
    auto folder = volume ? volume->directoryForID(*directoryID) : nullptr;
    if (!folder) {
        reply(message, kFPDirNotFound);
        return nullptr;
    }
    // Unlike in doOpenFork, a folder is a valid target, since folders can carry attributes too.
    std::shared_ptr<AFPNode> item = folder;
    if (!path->empty())
        item = folder->nodeForRelativePath(*path);
    if (!item) {
        reply(message, kFPObjectNotFound);
        return nullptr;
    }
    found.bitmap = *bitmap;
    if (name)
        *name = *attribute;
    // 0 stays 0, and the caller then reports a length without any data.
    if (maxReplySize)
        *maxReplySize = std::min(*replySize, quantum());
    return item;
}

void AFPSession::doListExtAttrs(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    std::uint32_t maxReplySize = 0;
    Attributes found;
    found.maxReplySize = &maxReplySize;
    auto item = extendedAttributeItem(message, reader, found);
    if (!item)
        return;
    Bytes names(maxReplySize);
    std::size_t length = 0;
    // A volume without attributes answers with an empty list and success, whereas get, set and
    // remove reply kFPMiscErr.
    if (found.volume->supportsExtendedAttributes()) {
        if (const std::int32_t result = item->listExtendedAttributes(names, length, found.bitmap))
            return reply(message, result);
    }
    Bytes out;
    appendUInt16(out, found.bitmap);
    appendUInt32(out, static_cast<std::uint32_t>(length));
    // With a reply size of 0 the buffer is empty, so the length may be reported but not copied.
    // Otherwise the copy relies on the length not passing the size of `names`.
    if (maxReplySize > 0)
        out.insert(out.end(), names.begin(), names.begin() + static_cast<std::ptrdiff_t>(length));
    reply(message, kFPNoErr, std::move(out));
}

void AFPSession::doGetExtAttr(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    std::uint32_t maxReplySize = 0;
    std::string name;
    Attributes found;
    found.maxReplySize = &maxReplySize;
    found.name = &name;
    auto item = extendedAttributeItem(message, reader, found);
    if (!item)
        return;
    if (!found.volume->supportsExtendedAttributes())
        return reply(message, kFPMiscErr);
    Bytes value(maxReplySize);
    std::size_t length = 0;
    // The offset is a fixed 0 because the one in the request is skipped: a value is read from its
    // start.
    if (const std::int32_t result = item->getExtendedAttribute(name, value, 0, length, found.bitmap))
        return reply(message, result);
    Bytes out;
    appendUInt16(out, found.bitmap);
    appendUInt32(out, static_cast<std::uint32_t>(length));
    // As in doListExtAttrs: with no room asked for, only the value's length is sent.
    if (maxReplySize > 0)
        out.insert(out.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
    reply(message, kFPNoErr, std::move(out));
}

void AFPSession::doSetExtAttr(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    std::string name;
    Attributes found;
    found.name = &name;
    auto item = extendedAttributeItem(message, reader, found);
    if (!item)
        return;
    // The value follows the attribute's name in the request, so this read depends on
    // extendedAttributeItem having stopped right after the name.
    const auto length = reader.readBig<std::uint32_t>();
    const auto data = length ? reader.readBytes(*length) : std::nullopt;
    // Comes before the test of the volume, so a malformed request is a parameter error even where
    // attributes are not supported.
    if (!data)
        return reply(message, kFPParamErr);
    if (!found.volume->supportsExtendedAttributes())
        return reply(message, kFPMiscErr);
    reply(message, item->setExtendedAttribute(name, *data, 0, found.bitmap));
}

void AFPSession::doRemoveExtAttr(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    std::string name;
    Attributes found;
    found.name = &name;
    auto item = extendedAttributeItem(message, reader, found);
    if (!item)
        return;
    if (!found.volume->supportsExtendedAttributes())
        return reply(message, kFPMiscErr);
    reply(message, item->removeExtendedAttribute(name, found.bitmap));
}
