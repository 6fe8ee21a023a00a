/*
 * Builds AFP requests byte by byte and exchanges them with the server over one DSI connection. The
 * constructor opens the session, logs in without a user and opens the volume; the volume ID from
 * that last reply then goes into the requests that name an item by directory ID and path. Requests
 * on an open fork carry the fork ID from openFork's reply instead. Replies come back undecoded,
 * and callers pick fields out of them by offset with big(). Where a method has a twin that returns
 * bytes, the sending one just passes those bytes on.
 */
#include "tests/app/sharing/AFPClientSession.h"

#include <stdexcept>

namespace test {

namespace {

    using Bytes = AFPClientSession::Bytes;

    Bytes be64(std::uint64_t value)
    {
        // The high half goes first, as in the rest of the protocol: 0x100000002 becomes 00 00 00
        // 01 00 00 00 02.
        return joined({ be32(static_cast<std::uint32_t>(value >> 32)), be32(static_cast<std::uint32_t>(value)) });
    }

    Bytes text(const std::string& value)
    {
        return Bytes(value.begin(), value.end());
    }

    // Attribute names carry a two-byte length, unlike the one-byte lengths of the login strings
    // and the volume name. The value must stay below 65536 bytes for its length to fit.
    Bytes psString(const std::string& value)
    {
        return joined({ be16(static_cast<std::uint16_t>(value.size())), text(value) });
    }

    // The command byte, then the pad or flag byte.
    Bytes head(std::uint8_t command, std::uint8_t flag = 0)
    {
        return { command, flag };
    }

    // The argument must be the request from its command byte on, because the pad depends on the
    // offset within the whole payload: after 27 bytes one zero follows, after 24 none.
    Bytes even(const Bytes& before)
    {
        return before.size() % 2 ? Bytes { 0 } : Bytes {};
    }

} // namespace

AFPClientSession::AFPClientSession(std::uint16_t port, const std::string& volumeName)
    : client(port)
{
    const std::string version = "AFP3.2";
    const std::string method = "No User Authent";
    // The login goes out only after the session request was answered. A missing reply throws here,
    // but the error codes of these two replies are not looked at; the first one checked is that of
    // the volume open below.
    if (!client.call(4, joined({ { 1, 4 }, be32(0) }))
        || !client.call(2,
            joined({ { 18, static_cast<std::uint8_t>(version.size()) }, text(version),
                { static_cast<std::uint8_t>(method.size()) }, text(method) })))
        throw std::runtime_error("no AFP login");
    // The volume name has a one-byte length, so it can be at most 255 bytes long.
    opened = client.call(
        2, joined({ head(24), be16(0x0020), { static_cast<std::uint8_t>(volumeName.size()) }, text(volumeName) }));
    if (!opened || opened->errorCode != 0)
        throw std::runtime_error("volume not opened");
    // The reply repeats the two-byte bitmap first, so the volume ID asked for by 0x0020 sits at
    // offset 2.
    volumeID = static_cast<std::uint16_t>(big(opened->payload, 2, 2));
}

// The result is 7 bytes of type, hint and length followed by the name: "Plans/Old.qlf" gives 20
// bytes, with a zero where the slash was. An empty path gives the 7 bytes alone and stands for the
// directory whose ID goes with it.
Bytes AFPClientSession::pathname(const std::string& path)
{
    Bytes name = text(path);
    for (auto& byte : name) {
        if (byte == '/')
            byte = 0;
    }
    return joined({ { 3 }, be32(0x08000103), be16(static_cast<std::uint16_t>(name.size())), name });
}

// Reads a big-endian number: the bytes 01 02 give 0x0102, or 258. A reply too short for the field
// throws std::out_of_range from at() and so fails the test, and a width above 8 would push the
// first bytes out of the value.
std::uint64_t AFPClientSession::big(const Bytes& bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes.at(at + i);
    return value;
}

std::optional<DSIFrameSeen> AFPClientSession::request(const Bytes& payload)
{
    return client.call(2, payload);
}

std::optional<DSIFrameSeen> AFPClientSession::getFileDirParms(
    std::uint32_t directoryID, const std::string& path, std::uint16_t fileBitmap, std::uint16_t directoryBitmap)
{
    return request(joined(
        { head(34), be16(volumeID), be32(directoryID), be16(fileBitmap), be16(directoryBitmap), pathname(path) }));
}

// Files and folders are asked for the same two things, node ID and UTF-8 name, so a caller can
// walk the entries with one layout. A page holds at most 100 entries, or fewer when maxReplySize
// is reached first.
std::optional<DSIFrameSeen> AFPClientSession::enumerate(
    std::uint32_t directoryID, const std::string& path, std::uint32_t startIndex, std::uint32_t maxReplySize)
{
    return request(joined({ head(68), be16(volumeID), be32(directoryID), be16(0x2100), be16(0x2100), be16(100),
        be32(startIndex), be32(maxReplySize), pathname(path) }));
}

std::optional<DSIFrameSeen> AFPClientSession::createFile(std::uint32_t directoryID, const std::string& name, bool hard)
{
    return request(createFileRequest(directoryID, name, hard));
}

Bytes AFPClientSession::createFileRequest(std::uint32_t directoryID, const std::string& name, bool hard) const
{
    return joined({ head(7, hard ? 0x80 : 0), be16(volumeID), be32(directoryID), pathname(name) });
}

std::optional<DSIFrameSeen> AFPClientSession::createDir(std::uint32_t directoryID, const std::string& name)
{
    return request(joined({ head(6), be16(volumeID), be32(directoryID), pathname(name) }));
}

std::optional<DSIFrameSeen> AFPClientSession::openFork(
    std::uint32_t directoryID, const std::string& path, bool resource, std::uint16_t accessMode)
{
    return request(joined({ head(26, resource ? 0x80 : 0), be16(volumeID), be32(directoryID), be16(0x0800),
        be16(accessMode), pathname(path) }));
}

// Goes out as DSI command 6 rather than 2, with the size of the parameters, 2 + 2 + 8 + 8 = 20
// bytes, telling where the data begins. A count of 0 means the real size of the data; another
// value lets a test announce more or less than it sends.
std::optional<DSIFrameSeen> AFPClientSession::writeExt(
    std::uint16_t forkID, std::uint64_t offset, const Bytes& data, bool fromEnd, std::uint64_t count)
{
    const Bytes parameters
        = joined({ head(61, fromEnd ? 0x80 : 0), be16(forkID), be64(offset), be64(count ? count : data.size()) });
    return client.call(6, joined({ parameters, data }), static_cast<std::uint32_t>(parameters.size()));
}

std::optional<DSIFrameSeen> AFPClientSession::readExt(std::uint16_t forkID, std::uint64_t offset, std::uint64_t count)
{
    return request(joined({ head(60), be16(forkID), be64(offset), be64(count) }));
}

// The bit 0x0800 goes with an eight-byte length; a length under another bit has to be built by
// hand and sent with request().
std::optional<DSIFrameSeen> AFPClientSession::setForkLength(std::uint16_t forkID, std::uint64_t length)
{
    return request(joined({ head(31), be16(forkID), be16(0x0800), be64(length) }));
}

std::optional<DSIFrameSeen> AFPClientSession::closeFork(std::uint16_t forkID)
{
    return request(joined({ head(4), be16(forkID) }));
}

std::optional<DSIFrameSeen> AFPClientSession::remove(std::uint32_t directoryID, const std::string& path)
{
    return request(removeRequest(directoryID, path));
}

Bytes AFPClientSession::removeRequest(std::uint32_t directoryID, const std::string& path) const
{
    return joined({ head(8), be16(volumeID), be32(directoryID), pathname(path) });
}

std::optional<DSIFrameSeen> AFPClientSession::rename(
    std::uint32_t directoryID, const std::string& path, const std::string& newName)
{
    return request(renameRequest(directoryID, path, newName));
}

Bytes AFPClientSession::renameRequest(
    std::uint32_t directoryID, const std::string& path, const std::string& newName) const
{
    return joined({ head(28), be16(volumeID), be32(directoryID), pathname(path), pathname(newName) });
}

std::optional<DSIFrameSeen> AFPClientSession::moveAndRename(std::uint32_t sourceID, const std::string& sourcePath,
    std::uint32_t destinationID, const std::string& destinationPath, const std::string& newName)
{
    return request(moveAndRenameRequest(sourceID, sourcePath, destinationID, destinationPath, newName));
}

// An empty destinationPath means the folder destinationID itself, and an empty newName keeps the
// item's name.
Bytes AFPClientSession::moveAndRenameRequest(std::uint32_t sourceID, const std::string& sourcePath,
    std::uint32_t destinationID, const std::string& destinationPath, const std::string& newName) const
{
    return joined({ head(23), be16(volumeID), be32(sourceID), be32(destinationID), pathname(sourcePath),
        pathname(destinationPath), pathname(newName) });
}

Bytes AFPClientSession::setFinderInfoRequest(
    std::uint32_t directoryID, const std::string& path, const Bytes& finderInfo) const
{
    // The part before the pad is 10 bytes plus the pathname's 7 and the name, so a path of odd
    // length such as "Doc.qlf" (24 bytes) needs no pad, while "Plan 2.qlf" (27 bytes) gets one.
    const Bytes named = joined({ head(30), be16(volumeID), be32(directoryID), be16(0x0020), pathname(path) });
    return joined({ named, even(named), finderInfo });
}

Bytes AFPClientSession::setModificationDateRequest(
    std::uint32_t directoryID, const std::string& path, std::int32_t date) const
{
    const Bytes named = joined({ head(30), be16(volumeID), be32(directoryID), be16(0x0008), pathname(path) });
    return joined({ named, even(named), be32(static_cast<std::uint32_t>(date)) });
}

std::optional<DSIFrameSeen> AFPClientSession::setExtAttr(
    const std::string& path, const std::string& name, const Bytes& value)
{
    // Directory ID 2 is the root, which is why the attribute methods take a path and no directory.
    const Bytes front = joined({ head(70), be16(volumeID), be32(2), be16(0), be64(0), pathname(path) });
    return request(
        joined({ front, even(front), psString(name), be32(static_cast<std::uint32_t>(value.size())), value }));
}

std::optional<DSIFrameSeen> AFPClientSession::getExtAttr(
    const std::string& path, const std::string& name, std::uint32_t maxSize)
{
    const Bytes front
        = joined({ head(69), be16(volumeID), be32(2), be16(0), be64(0), be64(0), be32(maxSize), pathname(path) });
    return request(joined({ front, even(front), psString(name) }));
}

// The pathname comes last, so there is nothing after it to align. With a maxSize of 0 the reply
// still tells how many bytes the names would take.
std::optional<DSIFrameSeen> AFPClientSession::listExtAttrs(const std::string& path, std::uint32_t maxSize)
{
    return request(
        joined({ head(72), be16(volumeID), be32(2), be16(0), be16(0), be32(0), be32(maxSize), pathname(path) }));
}

std::optional<DSIFrameSeen> AFPClientSession::removeExtAttr(const std::string& path, const std::string& name)
{
    const Bytes front = joined({ head(71), be16(volumeID), be32(2), be16(0), pathname(path) });
    return request(joined({ front, even(front), psString(name) }));
}

// The same bit in both bitmaps makes this work for a file as well as for a folder. The ID follows
// two bitmaps and a flag and pad byte, 2 + 2 + 2 = 6 bytes in. A missing reply or an error gives
// 0.
std::uint32_t AFPClientSession::nodeID(const std::string& path)
{
    const auto reply = getFileDirParms(2, path, 0x0100, 0x0100);
    if (!reply || reply->errorCode != 0)
        return 0;
    return static_cast<std::uint32_t>(big(reply->payload, 6, 4));
}

} // namespace test
