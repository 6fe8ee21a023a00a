// The volume commands of an AFPSession: open and close the shared volumes, read their parameters,
// take a backup date, flush, and open and close the (empty) desktop database.
#include "app/sharing/afp/AFPSession.h"

#include "app/sharing/afp/AFPMessage.h"
#include "app/sharing/afp/AFPParameters.h"
#include "app/sharing/afp/AFPResult.h"
#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPVolume.h"

namespace {

constexpr std::uint16_t kBackupDateBit = 0x0010;

} // namespace

// Replies on both paths, so a caller must not reply again whatever the result. Opening a volume
// and reading its parameters both end here.
bool AFPSession::replyVolumeParametersWithMessage(
    const std::shared_ptr<AFPMessage>& message, AFPVolume& volume, std::uint16_t bitmap)
{
    // An empty bitmap is refused like one with unknown bits.
    if (bitmap == 0 || (bitmap & ~allVolumeBits)) {
        reply(message, kFPBitmapErr);
        return false;
    }
    auto held = volume.lock();
    reply(message, kFPNoErr, volumeParameters(bitmap, volume));
    return true;
}

void AFPSession::doOpenVol(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto bitmap = reader.readBig<std::uint16_t>();
    const auto name = stringWithPascalString(reader);
    if (!bitmap || !name)
        return reply(message, kFPParamErr);
    auto volume = mServer ? mServer->volumeForName(decomposedText(*name)) : nullptr;
    if (!volume)
        return reply(message, kFPObjectNotFound);
    // The same test as in replyVolumeParametersWithMessage: an open about to be refused for its
    // bitmap enters nothing in the table. The block ends the table lock before the reply is made.
    if (*bitmap != 0 && !(*bitmap & ~allVolumeBits)) {
        // Entered before the reply leaves, so the client's next command finds it.
        std::lock_guard lock(tablesMutex);
        // The table's keys are signed, and doCloseVol reads the ID as signed too, so both reach
        // the same entry: ID 0x8001 is key -32767 in either place.
        tables.volumesByID[static_cast<std::int16_t>(volume->volumeID())] = volume;
    }
    (void)replyVolumeParametersWithMessage(message, *volume, *bitmap);
}

void AFPSession::doCloseVol(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::int16_t>();
    std::lock_guard lock(tablesMutex);
    // True only when an entry was really removed, so closing the same volume twice gives
    // kFPParamErr the second time.
    const bool open = volumeID && tables.volumesByID.erase(*volumeID) == 1;
    reply(message, open ? kFPNoErr : kFPParamErr);
}

void AFPSession::doGetVolParms(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    auto volume = volumeID ? openVolume(*volumeID) : nullptr;
    if (!volume || !bitmap)
        return reply(message, kFPParamErr);
    (void)replyVolumeParametersWithMessage(message, *volume, *bitmap);
}

void AFPSession::doSetVolParms(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    const auto bitmap = reader.readBig<std::uint16_t>();
    // The four bytes of the date must be present though their value is not used; a request too
    // short for them fails here, before its bitmap is judged.
    if (!volumeID || !bitmap || !reader.skip(4))
        return reply(message, kFPParamErr);
    // The backup date must be the one bit set: 0x0010 passes, while 0x0011 or 0 is refused, even
    // when the volume is not open.
    if (*bitmap != kBackupDateBit)
        return reply(message, kFPBitmapErr);
    auto volume = openVolume(*volumeID);
    if (!volume)
        return reply(message, kFPParamErr);
    // The date is not kept: the volume stays never backed up.
    reply(message, volume->isReadOnly() ? kFPVolLocked : kFPNoErr);
}

void AFPSession::doFlush(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    auto volume = volumeID ? openVolume(*volumeID) : nullptr;
    reply(message, volume ? volume->flush() : kFPParamErr);
}

void AFPSession::doOpenDT(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto volumeID = reader.readBig<std::uint16_t>();
    if (!volumeID || !openVolume(*volumeID))
        return reply(message, kFPParamErr);
    std::vector<std::uint8_t> reference;
    // The reference is the volume ID itself, so nothing has to be stored for an open desktop
    // database.
    appendUInt16(reference, *volumeID);
    reply(message, kFPNoErr, std::move(reference));
}

void AFPSession::doCloseDT(const std::shared_ptr<AFPMessage>& message)
{
    auto reader = message->parameters();
    const auto reference = reader.readBig<std::uint16_t>();
    // The reference is looked up as a volume ID, so it is accepted as long as that volume is open,
    // however often it is closed.
    reply(message, reference && openVolume(*reference) ? kFPNoErr : kFPParamErr);
}
